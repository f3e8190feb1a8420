// SPDX-License-Identifier: Apache-2.0
// The owner's network outputs as text in the card's shared memory, so that `kvtcard status`, a
// process of its own, can say what each output does and which interface it sends from.
#pragma once

#include <atomic>
#include <string>
#include <string_view>
#include <thread>

#include "kvtcard/card_state.h"

namespace kvt {

// The owner alone writes (one thread); a text longer than the room is cut at a line's end.
inline void publishOutputs(CardState& card, std::string_view text) {
    if (text.size() >= kOutputsTextSize) {
        const auto end = text.rfind('\n', kOutputsTextSize - 1);
        text = text.substr(0, end == std::string_view::npos ? 0 : end + 1);
    }
    auto version = atomicField(card.outputsVersion);
    const std::uint32_t v = version.load(std::memory_order_relaxed);
    version.store(v + 1, std::memory_order_relaxed);
    // Release on each byte (no fence, which ThreadSanitizer cannot follow): a reader that sees a
    // byte of this text also sees the odd version stored before it. Plain stores on x86.
    for (std::size_t i = 0; i < kOutputsTextSize; ++i)
        atomicField(card.outputsText[i])
            .store(i < text.size() ? text[i] : '\0', std::memory_order_release);
    version.store(v + 2, std::memory_order_release);
}

// Anyone reads: a text caught while the owner writes it is read again. Empty when the owner
// keeps writing (it never does for long) or has published nothing.
inline std::string publishedOutputs(CardState& card) {
    auto version = atomicField(card.outputsVersion);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::uint32_t before = version.load(std::memory_order_acquire);
        if (before % 2 != 0) {
            std::this_thread::yield();
            continue;
        }
        std::string text;
        for (std::size_t i = 0; i < kOutputsTextSize; ++i) {
            const char c = atomicField(card.outputsText[i]).load(std::memory_order_acquire);
            if (c == '\0') break;
            text += c;
        }
        // After the acquiring loads: a byte of a newer text brings its odd version with it.
        if (version.load(std::memory_order_relaxed) == before) return text;
    }
    return {};
}

}  // namespace kvt
