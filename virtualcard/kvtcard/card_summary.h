// SPDX-License-Identifier: Apache-2.0
// A card's state in a few lines, in the monitor's words: the notification icon's tooltip.
#pragma once

#include <string>

#include "kvtcard/card_snapshot.h"

namespace kvt {

// "Virtuelle Karte 0x100: eingesteckt, Ausgabe läuft" and a line per output
// ("sACN 239.255.0.1:5568, Universum 1: sendet"), or "keine Netzausgänge". UTF-8.
std::string cardSummary(const CardSnapshot& card);

// Cut to at most maxChars characters (UTF-16 units, as Windows counts a tooltip), ending in
// "…" when cut, and never inside a character.
std::string cutForTooltip(const std::string& text, std::size_t maxChars);

}  // namespace kvt
