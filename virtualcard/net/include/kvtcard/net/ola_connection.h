// SPDX-License-Identifier: Apache-2.0
// The link to a running olad: one small interface, the real one through OLA's StreamingClient
// and, for tests, a recording one.
#pragma once

#include <cstdint>
#include <memory>

#include "kvt/result.h"
#include "kvtcard/dmx_output.h"

namespace kvt::net {

inline constexpr std::uint16_t kOladRpcPort = 9010;

class OlaConnection {
  public:
    virtual ~OlaConnection() = default;
    // Connects to olad; false when it is not running. Never starts an olad of its own.
    virtual bool connect() = 0;
    // false when the connection is gone (olad ended); connect() again to go on.
    virtual bool send(std::uint32_t universe, const DmxFrame& slots) = 0;
    virtual void close() = 0;
};

// olad on this machine at its RPC port. Broken connections must not kill the process, so the
// first connection also makes the process ignore SIGPIPE, as olad itself does. A Failure when
// OLA's client cannot be had here (kvtcard loads it as a module; Windows has none).
Result<std::unique_ptr<OlaConnection>> makeOladConnection(std::uint16_t rpcPort = kOladRpcPort);

// Why --ola is refused where the build has no olad to talk to (Windows).
inline constexpr const char* kNoOlaOnWindowsText =
    "--ola: OLA runs on Linux only; on Windows the card sends with --sacn or --artnet";

}  // namespace kvt::net
