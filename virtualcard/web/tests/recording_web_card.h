// SPDX-License-Identifier: Apache-2.0
// A WebCard for tests: a snapshot of the test's own, and every action the page took.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "kvtcard/web/card_settings.h"
#include "kvtcard/web/web_card.h"

namespace kvt::web::testing {

class RecordingWebCard final : public WebCard {
  public:
    CardSnapshot snapshot;
    std::vector<std::string> actions;  // "set 1 127", "blackout", "start", "stop"

    RecordingWebCard() { snapshot.base = 0x100; }
    const CardSnapshot& look(std::chrono::steady_clock::time_point) override { return snapshot; }
    void setChannels(int first, std::span<const std::uint8_t> values) override {
        std::string action = "set " + std::to_string(first);
        for (std::size_t i = 0; i < values.size(); ++i) {
            action += " " + std::to_string(values[i]);
            snapshot.channels[static_cast<std::size_t>(first) - 1 + i] = values[i];
        }
        actions.push_back(action);
    }
    void blackout() override {
        snapshot.channels.fill(0);
        actions.push_back("blackout");
    }
    void start() override {
        snapshot.running = true;
        actions.push_back("start");
    }
    void stop() override {
        snapshot.running = false;
        actions.push_back("stop");
    }
};

// CardSettings for tests: what the panel saved, or the refusal the test asks for.
class RecordingCardSettings final : public CardSettings {
  public:
    SettingsView view{{.sacnUniverse = "1"}, "/home/u/.config/kvtcard/0x100.conf", "KVT-Karte"};
    std::optional<SettingsRefusal> refusal;
    std::vector<OutputSettings> saved;

    SettingsView current() override { return view; }
    std::variant<SettingsView, SettingsRefusal> save(const OutputSettings& settings) override {
        if (refusal) return *refusal;
        saved.push_back(settings);
        view.settings = settings;
        return view;
    }
};

}  // namespace kvt::web::testing
