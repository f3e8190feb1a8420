// kvtcard's way to olad: OLA's client lives in kvtcard-olad.so and is loaded only when an --ola
// output is made, so a card without one never maps OLA's libraries. The module lies beside the
// program in a build tree, and in the desk's program directory in an installed tree
// (KVT_OLAD_MODULE_FROM_BIN, relative to the program's directory).
#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <stdexcept>
#include <string>

#include "kvtcard/net/ola_connection.h"

namespace kvt::net {
namespace {

std::string programDirectory() {
    char path[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return ".";
    const std::string exe(path, static_cast<std::size_t>(n));
    return exe.substr(0, exe.rfind('/'));
}

}  // namespace

std::unique_ptr<OlaConnection> makeOladConnection(std::uint16_t rpcPort) {
    using Make = OlaConnection* (*)(std::uint16_t);
    const std::string directory = programDirectory();
    std::string module = directory + "/kvtcard-olad.so";
    if (::access(module.c_str(), F_OK) != 0) {
        module = directory + "/" KVT_OLAD_MODULE_FROM_BIN "/kvtcard-olad.so";
    }
    // Loaded once and never unloaded: connections made from it live until the process ends.
    void* handle = ::dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
    auto make = handle != nullptr
                    ? reinterpret_cast<Make>(::dlsym(handle, "kvtcard_make_olad_connection"))
                    : nullptr;
    if (make == nullptr) {
        const char* why = ::dlerror();
        throw std::runtime_error("--ola: OLA's client cannot be loaded (" +
                                 std::string(why != nullptr ? why : module) + ")");
    }
    return std::unique_ptr<OlaConnection>(make(rpcPort));
}

}  // namespace kvt::net
