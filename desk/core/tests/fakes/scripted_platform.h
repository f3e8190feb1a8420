// SPDX-License-Identifier: Apache-2.0
// A platform for tests: records message boxes, beeps and error reports; runs scripts in between.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "tolva6/desk_platform.h"

namespace tolva6::testing {

struct ShownBox {
    std::string text;
    MessageStyle style;
    std::string title;
};

class ScriptedPlatform final : public DeskPlatform {
  public:
    std::vector<ShownBox> boxes;
    int beeps = 0;
    int doEventsCalls = 0;
    std::string directory = "/nonexistent/tolva6";
    std::vector<std::string> runtimeErrors;
    // Run while a box is "open" or while pending events run, e.g. to deliver timer ticks.
    std::function<void(const ShownBox&)> whileBoxOpen;
    std::function<void()> duringDoEvents;

    void messageBox(const std::string& text, MessageStyle style,
                    const std::string& title) override {
        boxes.push_back({text, style, title});
        if (whileBoxOpen) whileBoxOpen(boxes.back());
    }
    void beep() override { ++beeps; }
    void doEvents() override {
        ++doEventsCalls;
        if (duringDoEvents) duringDoEvents();
    }
    std::string programDirectory() const override { return directory; }
    void reportRuntimeError(const std::string& line) override { runtimeErrors.push_back(line); }
};

}  // namespace tolva6::testing
