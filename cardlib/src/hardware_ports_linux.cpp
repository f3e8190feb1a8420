// Real ports on Linux through /dev/port: offset N is I/O port N. Needs CAP_SYS_RAWIO.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "hardware_ports.h"

namespace kvt {
namespace {

class DevPortSpace final : public PortSpace {
  public:
    explicit DevPortSpace(int fd) : fd_(fd) {}
    ~DevPortSpace() override { ::close(fd_); }
    DevPortSpace(const DevPortSpace&) = delete;
    DevPortSpace& operator=(const DevPortSpace&) = delete;

    Byte in(Port port) override {
        Byte value = 0xFF;
        // The library reports no errors: a failed read reads like an empty bus.
        if (::pread(fd_, &value, 1, port) != 1) value = 0xFF;
        return value;
    }
    void out(Port port, Byte value) override {
        // As with a read, nothing is reported: a refused write is lost like one to an empty bus.
        if (::pwrite(fd_, &value, 1, port) != 1) return;
    }

  private:
    int fd_;
};

}  // namespace

std::unique_ptr<PortSpace> openHardwarePorts(std::string& error) {
#if defined(__i386__) || defined(__x86_64__)
    const int fd = ::open("/dev/port", O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        error = std::string("/dev/port: ") + std::strerror(errno);
        return nullptr;
    }
    return std::make_unique<DevPortSpace>(fd);
#else
    error = "this processor has no x86 I/O ports";
    return nullptr;
#endif
}

}  // namespace kvt
