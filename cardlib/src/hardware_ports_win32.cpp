// SPDX-License-Identifier: Apache-2.0
// Real ports on Windows through the processor's in and out instructions. On the Windows NT family
// a user-mode program may execute them only where a port driver of the giveio kind has opened the
// ports to it; anywhere else they fault, so access is tried once first.
#include <windows.h>

#include "hardware_ports.h"

namespace kvt {
namespace {

// The one-byte forms "in al, dx" and "out dx, al": a fault leaves the instruction pointer on
// a known opcode of known length.
constexpr unsigned char kInAlDxOpcode = 0xEC;
// The first candidate's data port: reading it changes nothing on the card.
constexpr Port kProbePort = 0x102;

Byte readPort(Port port) {
    Byte value;
    asm volatile("inb %%dx, %%al" : "=a"(value) : "d"(port));
    return value;
}

void writePort(Port port, Byte value) { asm volatile("outb %%al, %%dx" : : "a"(value), "d"(port)); }

class ProcessorPorts final : public PortSpace {
  public:
    Byte in(Port port) override { return readPort(port); }
    void out(Port port, Byte value) override { writePort(port, value); }
};

// Set only while the probe runs, on the thread that runs it (under the library's one-time
// set-up, so never two probes at once).
volatile DWORD probingThread = 0;
volatile LONG probeFaulted = 0;

LONG CALLBACK skipRefusedProbe(EXCEPTION_POINTERS* info) {
    if (info->ExceptionRecord->ExceptionCode != EXCEPTION_PRIV_INSTRUCTION ||
        ::GetCurrentThreadId() != probingThread) {
        return EXCEPTION_CONTINUE_SEARCH;
    }
#if defined(__i386__)
    DWORD& ip = info->ContextRecord->Eip;
#else
    DWORD64& ip = info->ContextRecord->Rip;
#endif
    if (*reinterpret_cast<const unsigned char*>(ip) != kInAlDxOpcode)
        return EXCEPTION_CONTINUE_SEARCH;
    probeFaulted = 1;
    ip += 1;  // resume after the refused read; its value is not used
    return EXCEPTION_CONTINUE_EXECUTION;
}

// True when this process may execute port instructions.
bool portInstructionsAllowed() {
    PVOID handler = ::AddVectoredExceptionHandler(1, skipRefusedProbe);
    if (handler == nullptr) return false;
    probeFaulted = 0;
    probingThread = ::GetCurrentThreadId();
    // The memory clobber keeps the flag writes on either side of the read.
    Byte ignored;
    asm volatile("inb %%dx, %%al" : "=a"(ignored) : "d"(kProbePort) : "memory");
    (void)ignored;
    probingThread = 0;
    ::RemoveVectoredExceptionHandler(handler);
    return probeFaulted == 0;
}

}  // namespace

Result<std::unique_ptr<PortSpace>> openHardwarePorts() {
    if (!portInstructionsAllowed())
        return fail(
            "Windows refuses port instructions to this program; a port driver such as giveio "
            "must open the ports to it first");
    return std::unique_ptr<PortSpace>(std::make_unique<ProcessorPorts>());
}

}  // namespace kvt
