// SPDX-License-Identifier: Apache-2.0
// The card's state in a few lines for the notification icon.
#include "card_summary.h"

#include "kvtdmx32/card_ports.h"

namespace kvt {

std::string cardSummary(const CardSnapshot& card) {
    std::string text = "Virtuelle Karte " + baseText(card.base) + ": eingesteckt, Ausgabe " +
                       (card.running ? "läuft" : "gestoppt");
    if (card.outputs.empty()) return text + "\nkeine Netzausgänge";
    for (const OutputInfo& output : card.outputs) {
        text +=
            "\n" + output.protocol + " " + output.target + ": " + outputStateText(output.status);
    }
    return text;
}

std::string cutForTooltip(const std::string& text, std::size_t maxChars) {
    // UTF-16 units of each character: 2 for four-byte UTF-8 sequences, 1 otherwise.
    std::size_t units = 0, i = 0, fitsWithEllipsis = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const std::size_t bytes = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        const std::size_t width = bytes == 4 ? 2 : 1;
        if (units + width > maxChars) return text.substr(0, fitsWithEllipsis) + "…";
        units += width;
        i += bytes;
        if (units + 1 <= maxChars) fitsWithEllipsis = i;
    }
    return text;
}

}  // namespace kvt
