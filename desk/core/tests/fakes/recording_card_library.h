// SPDX-License-Identifier: Apache-2.0
// A card library for tests: records every call and answers like a card with memory at a base port.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "tolva6/card_library.h"

namespace tolva6::testing {

struct CardCall {
    std::string function;
    std::vector<int> args;
    bool operator==(const CardCall&) const = default;
};

class RecordingCardLibrary final : public CardLibrary {
  public:
    // What vbCardAdr answers: 0 for no card. probeScript, when not empty, answers first.
    std::int32_t base = 0;
    std::deque<std::int32_t> probeScript;
    std::array<std::uint8_t, 65536> memory{};
    std::vector<CardCall> calls;
    std::function<void(const CardCall&)> onCall;

    std::int32_t vbCardAdr(std::int16_t unused) override {
        record("vbCardAdr", {unused});
        std::int32_t result = base;
        if (!probeScript.empty()) {
            result = probeScript.front();
            probeScript.pop_front();
        }
        if (result >= 256) memory[0] = 0xAA;
        return result;
    }
    std::int32_t vbWByte(std::int16_t b, std::int16_t address, std::int16_t value) override {
        record("vbWByte", {b, address, value});
        memory[static_cast<std::uint16_t>(address)] = static_cast<std::uint8_t>(value);
        return 0;
    }
    std::int32_t vbRByte(std::int16_t b, std::int16_t address) override {
        record("vbRByte", {b, address});
        return memory[static_cast<std::uint16_t>(address)];
    }
    std::int32_t vbDMXStart(std::int16_t b) override {
        record("vbDMXStart", {b});
        return b + 3;
    }
    std::int32_t vbDMXStop(std::int16_t b) override {
        record("vbDMXStop", {b});
        return b;
    }

    // The addresses of the vbWByte calls from call number `from` on.
    std::vector<int> writtenAddresses(std::size_t from = 0) const {
        std::vector<int> out;
        for (std::size_t n = from; n < calls.size(); ++n) {
            if (calls[n].function == "vbWByte") out.push_back(calls[n].args[1]);
        }
        return out;
    }
    std::vector<std::string> functionNames(std::size_t from = 0) const {
        std::vector<std::string> out;
        for (std::size_t n = from; n < calls.size(); ++n) out.push_back(calls[n].function);
        return out;
    }

  private:
    void record(const char* function, std::vector<int> args) {
        calls.push_back({function, std::move(args)});
        if (onCall) onCall(calls.back());
    }
};

}  // namespace tolva6::testing
