// SPDX-License-Identifier: Apache-2.0
// The run-time errors the desk can meet, numbered and worded as the desk reports them.
#include "tolva6/runtime_error.h"

#include <limits>

namespace tolva6 {

// Builds the desk's run-time errors, each a fixed number with a German description, and formats
// them for the report. The named factories pair number and text, so callers throw without knowing
// either.
RuntimeError::RuntimeError(int number, const std::string& description)
    : std::runtime_error(description), number_(number) {}

RuntimeError RuntimeError::overflow() { return {6, "Überlauf"}; }

RuntimeError RuntimeError::fileNotFound(const std::string& file) {
    return {53, "Datei nicht gefunden: " + file};
}

RuntimeError RuntimeError::fileAccess(const std::string& file) {
    return {75, "Fehler beim Zugriff auf Pfad/Datei: " + file};
}

RuntimeError RuntimeError::libraryLoad(const std::string& file) {
    return {48, "Fehler beim Laden der DLL: " + file};
}

RuntimeError RuntimeError::entryPointNotFound(const std::string& function,
                                              const std::string& library) {
    return {453, "DLL-Einsprungpunkt " + function + " in " + library + " nicht gefunden"};
}

std::string RuntimeError::reportLine() const {
    // An overflow reads: Laufzeitfehler '6': Überlauf.
    return "Laufzeitfehler '" + std::to_string(number_) + "': " + what();
}

// Passes -32768 to 32767 unchanged and throws beyond that: 32768 raises error 6, where a bare cast
// would wrap to -32768.
std::int16_t checkedInt16(std::int32_t value) {
    if (value < std::numeric_limits<std::int16_t>::min() ||
        value > std::numeric_limits<std::int16_t>::max()) {
        throw RuntimeError::overflow();
    }
    return static_cast<std::int16_t>(value);
}

}  // namespace tolva6
