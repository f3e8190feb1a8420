// SPDX-License-Identifier: Apache-2.0
// Real ports on Linux through /dev/port: offset N is I/O port N. Needs CAP_SYS_RAWIO.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "hardware_ports.h"
#include "kvt/unique_fd.h"

namespace kvt {
namespace {

class DevPortSpace final : public PortSpace {
  public:
    explicit DevPortSpace(UniqueFd fd) : fd_(std::move(fd)) {}

    Byte in(Port port) override {
        Byte value = 0xFF;
        // The library reports no errors: a failed read reads like an empty bus.
        if (::pread(fd_.get(), &value, 1, port) != 1) value = 0xFF;
        return value;
    }
    void out(Port port, Byte value) override {
        // As with a read, nothing is reported: a refused write is lost like one to an empty bus.
        (void)!::pwrite(fd_.get(), &value, 1, port);
    }

  private:
    UniqueFd fd_;
};

}  // namespace

Result<std::unique_ptr<PortSpace>> openHardwarePorts() {
#if defined(__i386__) || defined(__x86_64__)
    UniqueFd fd(::open("/dev/port", O_RDWR | O_CLOEXEC));
    if (!fd) return fail(std::string("/dev/port: ") + std::strerror(errno));
    return std::unique_ptr<PortSpace>(std::make_unique<DevPortSpace>(std::move(fd)));
#else
    return fail("this processor has no x86 I/O ports");
#endif
}

}  // namespace kvt
