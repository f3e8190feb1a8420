// SPDX-License-Identifier: Apache-2.0
// The desk's run-time errors: each one ends the program with its report.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace tolva6 {

// A run-time error as the desk reports it: a number, a German text and what it concerns.
class RuntimeError : public std::runtime_error {
  public:
    RuntimeError(int number, const std::string& description);

    static RuntimeError overflow();
    static RuntimeError fileNotFound(const std::string& file);
    static RuntimeError fileAccess(const std::string& file);
    static RuntimeError libraryLoad(const std::string& file);
    static RuntimeError entryPointNotFound(const std::string& function, const std::string& library);

    int number() const { return number_; }
    // "Laufzeitfehler '53': Datei nicht gefunden: libKVTDMX32.so"
    std::string reportLine() const;

  private:
    int number_;
};

// Thrown inside a handler once the program has ended under it (a run-time error in an event that
// ran while the handler waited), so that the rest of that handler does not run either.
struct ProgramEnded {};

// Narrows to the desk's signed 16-bit integer; a value that does not fit is an overflow error.
std::int16_t checkedInt16(std::int32_t value);

}  // namespace tolva6
