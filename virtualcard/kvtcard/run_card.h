// SPDX-License-Identifier: Apache-2.0
// The sequence of `kvtcard run` that every platform shares: options, plugging in, the outputs,
// the output stage, the messages and the exit codes. A platform adds how a stop is asked for
// and how the process waits meanwhile.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "command_line.h"
#include "kvtcard/card_plug.h"
#include "kvtcard/output_stage.h"

namespace kvt {

class RunPlatform {
  public:
    virtual ~RunPlatform() = default;

    // False, after saying why on stderr, for options this build cannot serve.
    virtual bool accepts(const RunOptions& options) = 0;
    // Called before the card or any thread exists; false after saying why on stderr.
    virtual bool watchForStop(const RunOptions& options) = 0;
    // The card was not plugged in (a base that is taken, for one); error is what stderr got.
    virtual void notPlugged(Port /*base*/, const std::string& /*error*/) {}
    // Just before the stage starts and just after it stopped.
    virtual void stageStarting() {}
    virtual void stageStopped() {}
    // While the card runs: returns kExitOk when asked to stop, kExitNoCard when the card is lost.
    virtual int waitWhileRunning(CardPlug& plug, OutputStage& stage, const RunOptions& options) = 0;
    // The card is unplugged and every message written; the process is about to end.
    virtual void unplugged() {}
};

// args are the arguments after "run". Returns the exit code.
int runCard(std::span<const std::string_view> args, RunPlatform& platform);

}  // namespace kvt
