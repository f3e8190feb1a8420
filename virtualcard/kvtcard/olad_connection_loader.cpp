// kvtcard's way to olad: OLA's client lives in kvtcard-olad.so and is loaded only when an --ola
// output is made, so a card without one never maps OLA's libraries.
#include <dlfcn.h>

#include <stdexcept>
#include <string>

#include "kvtcard/net/ola_connection.h"
#include "program_module.h"

namespace kvt::net {

std::unique_ptr<OlaConnection> makeOladConnection(std::uint16_t rpcPort) {
    using Make = OlaConnection* (*)(std::uint16_t);
    const std::string module = programModulePath("kvtcard-olad.so");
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
