// SPDX-License-Identifier: Apache-2.0
// What the handlers need of the platform beyond the window: message boxes, beep, events, paths.
#pragma once

#include <string>

namespace tolva6 {

// The message box styles by their codes; every box has the OK button alone.
enum class MessageStyle { Critical = 16, Question = 32, Information = 64 };

class DeskPlatform {
  public:
    virtual ~DeskPlatform() = default;

    // Modal; returns when the user has closed it. Timer ticks keep running meanwhile.
    // A line break in text is a single carriage return.
    virtual void messageBox(const std::string& text, MessageStyle style,
                            const std::string& title) = 0;
    virtual void beep() = 0;
    // Lets the pending events (timer ticks among them) run once.
    virtual void doEvents() = 0;
    // The directory that holds the program file, without a trailing separator.
    virtual std::string programDirectory() const = 0;
    // The run-time error report: the line on stderr and in a critical box titled "Tolva6p",
    // then the end of the program with a failure status. The real one does not return.
    virtual void reportRuntimeError(const std::string& line) = 0;
};

}  // namespace tolva6
