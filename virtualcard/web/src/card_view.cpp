// SPDX-License-Identifier: Apache-2.0
// The card's JSON for the page and what changed since the last message.
#include "kvtcard/web/card_view.h"

#include <cmath>
#include <cstdio>

namespace kvt::web {
namespace {

// Pads to three hex digits: 256 gives "0x100", 32 gives "0x020". snprintf cuts what does not fit,
// so the 8 bytes hold at most 7 characters and the closing zero.
std::string baseText(Port base) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%03x", static_cast<unsigned>(base));
    return text;
}

const char* stateName(OutputState state) {
    switch (state) {
        case OutputState::Sending:
            return "sending";
        case OutputState::Stopped:
            return "stopped";
        case OutputState::Error:
            return "error";
    }
    // Reached only by a value that is none of the states above. The switch has no default, so a
    // compiler can point out a state added later.
    return "?";
}

Json firmwareJson(const CardSnapshot& s) {
    Json firmware = {{"bytes", s.firmwareBytes}, {"text", firmwareText(s)}};
    if (s.firmware) {
        firmware["image"] = "KVTDMX" + std::to_string(s.firmware->model) + ".BIN";
        firmware["checksumOk"] = true;
    } else {
        firmware["image"] = nullptr;
        // Bytes that hold no image of ours: its checksum cannot be said to hold.
        firmware["checksumOk"] = s.firmwareBytes > 1 ? Json(false) : Json(nullptr);
    }
    return firmware;
}

Json outputsJson(const std::vector<OutputInfo>& outputs) {
    Json list = Json::array();
    for (const OutputInfo& o : outputs) {
        list.push_back({{"protocol", o.protocol},
                        {"target", o.target},
                        {"state", stateName(o.status.state)},
                        {"text", outputStateText(o.status)},
                        {"via", o.via}});
    }
    return list;
}

Json slotsJson(const DmxFrame& channels) {
    Json slots = Json::array();
    for (auto v : channels) slots.push_back(v);
    return slots;
}

// One decimal: 43.96 becomes 44.0. The tracker compares rates in this form too, so a change too
// small to show sends no message.
double rounded(double fps) { return std::round(fps * 10) / 10; }

}  // namespace

double FrameRate::update(std::uint64_t frames, SteadyTime now) {
    // The first call and a counter that went back both begin a new spell at rate 0; without this
    // the unsigned subtraction below would wrap to a huge rate.
    if (!started_ || frames < frames_) {
        started_ = true;
        frames_ = frames;
        since_ = now;
        rate_ = 0;
        return rate_;
    }
    const std::chrono::duration<double> spell = now - since_;
    // Until a second has passed the old rate stands. With 100 frames at the start and 155 after
    // 1.25 s the rate is 55 / 1.25 = 44, and the next spell counts from 155.
    if (spell >= std::chrono::seconds(1)) {
        rate_ = static_cast<double>(frames - frames_) / spell.count();
        frames_ = frames;
        since_ = now;
    }
    return rate_;
}

Json cardStateJson(const CardSnapshot& s, double fps) {
    Json parameters = Json::array();
    for (auto p : s.parameterBlock) parameters.push_back(p);
    return {{"base", baseText(s.base)},
            {"typeCode", s.typeCode},
            {"running", s.running},
            {"frames", s.frames},
            {"fps", rounded(fps)},
            {"firmware", firmwareJson(s)},
            {"parameters", parameters},
            {"outputs", outputsJson(s.outputs)},
            {"reach", nothingReachesText(s)},
            {"slots", slotsJson(s.channels)}};
}

std::optional<CardViewTracker::Message> CardViewTracker::next(const CardSnapshot& s,
                                                              SteadyTime now) {
    // Runs on every look, even one that sends nothing, so the rate is measured over looks and not
    // over messages. reset() leaves it running.
    const double fps = rate_.update(s.frames, now);
    if (!shown_) {
        shown_ = s;
        framesSentAt_ = now;
        fpsSent_ = rounded(fps);
        return Message{cardStateJson(s, fps), true};
    }
    CardSnapshot& last = *shown_;
    Json body = Json::object();
    if (s.base != last.base) body["base"] = baseText(s.base);
    if (s.typeCode != last.typeCode) body["typeCode"] = s.typeCode;
    if (s.running != last.running) body["running"] = s.running;
    if (s.firmwareBytes != last.firmwareBytes || s.firmware != last.firmware)
        body["firmware"] = firmwareJson(s);
    if (s.parameterBlock != last.parameterBlock) {
        Json parameters = Json::array();
        for (auto p : s.parameterBlock) parameters.push_back(p);
        body["parameters"] = parameters;
    }
    const bool outputsChanged = s.outputs != last.outputs;
    if (outputsChanged) body["outputs"] = outputsJson(s.outputs);
    // The sentence is made anew only when the outputs or the running state changed; a change
    // elsewhere in the snapshot does not send it again.
    if (outputsChanged || s.running != last.running) body["reach"] = nothingReachesText(s);
    if (s.channels != last.channels) {
        Json changes = Json::array();
        // Stops at 129 entries, one past the limit, which is enough to know that all slots must
        // go. Exactly 128 changes still go singly.
        for (std::size_t i = 0; i < kDmxSlots && changes.size() <= kMaxSlotChanges; ++i) {
            if (s.channels[i] != last.channels[i])
                changes.push_back(Json::array({static_cast<int>(i) + 1, s.channels[i]}));
        }
        if (changes.size() > kMaxSlotChanges) {
            body["slots"] = slotsJson(s.channels);
        } else {
            body["slotChanges"] = std::move(changes);
        }
    }
    // Taken before the counter is added, so a message with nothing but frames and fps leaves with
    // changed = false.
    const bool changed = !body.empty();
    // The counter rides along with any change; alone it goes at the monitor's pace. A rate
    // that fell to 0 (output stopped) is sent once, then a quiet card sends nothing.
    const bool counterMoved = s.frames != last.frames || rounded(fps) != fpsSent_;
    if (counterMoved && (changed || now - framesSentAt_ >= kCounterInterval)) {
        body["frames"] = s.frames;
        body["fps"] = rounded(fps);
        fpsSent_ = rounded(fps);
        framesSentAt_ = now;
        // Moves only when the counter is sent. While it is held back, the next look still compares
        // with the number the browser has, and so sends it once the interval is over.
        last.frames = s.frames;
    }
    // Nothing differs here but perhaps a counter held back, so the copy of what the browser shows
    // stays as it is.
    if (body.empty()) return std::nullopt;
    last.base = s.base;
    last.typeCode = s.typeCode;
    last.running = s.running;
    last.firmwareBytes = s.firmwareBytes;
    if (last.firmware != s.firmware) last.firmware = s.firmware;
    last.parameterBlock = s.parameterBlock;
    if (outputsChanged) last.outputs = s.outputs;
    last.channels = s.channels;
    return Message{std::move(body), changed};
}

}  // namespace kvt::web
