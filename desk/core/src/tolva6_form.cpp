// SPDX-License-Identifier: Apache-2.0
// The handlers of TOLVA6: start-up, levels, patch, transmitter, card initialisation, messages,
// exit.
#include "tolva6/tolva6_form.h"

#include <string>

#include "tolva6/desk_texts.h"
#include "tolva6/dmx_value.h"
#include "tolva6/number_text.h"

namespace tolva6 {

namespace {

constexpr std::int16_t kFirstChannelSlot = 1024;  // card address of DMX channel 1
constexpr std::int16_t kParameterBlock = 1008;
constexpr std::int16_t kCardTypeCode = 1017;
constexpr std::int16_t kHighestPatch = 100;
constexpr std::array<std::int16_t, 7> kParameterValues = {60, 0, 30, 100, 0, 0, 0};

// A patch step wraps within 1..100.
std::int16_t wrapPatch(std::int16_t value) {
    if (value > kHighestPatch) return 1;
    if (value < 1) return kHighestPatch;
    return value;
}

}  // namespace

Tolva6Form::Tolva6Form(DeskControls& controls, DeskPlatform& platform, CardLibrary& card)
    : controls_(controls), platform_(platform), card_(card), funktionen_(values_, card) {}

void Tolva6Form::Form_Load() {
    Master_Change();
    values_.CardAddress = 0;
    DMXInit_Click();
    // Last, so that ticks during the card initialisation still see the patch at 0.
    fillPatch();
}

void Tolva6Form::fillPatch() {
    for (int i = 0; i < kChannels; ++i) {
        values_.Patch[i] = static_cast<std::int16_t>(i + 1);
        controls_.setPatchText(i, NumberText(values_.Patch[i]));
    }
}

// --- Levels ---

void Tolva6Form::Fader_Change(std::int16_t index) {
    const std::int16_t product =
        checkedInt16(controls_.faderValue(index) * controls_.masterValue());
    const auto level = static_cast<std::int16_t>(product / 100);
    values_.Level[index] = level;
    controls_.setOutputText(index, level > 99 ? std::string("FF") : NumberText(level) + "%");
}

void Tolva6Form::Fader_Scroll(std::int16_t index) { Fader_Change(index); }

void Tolva6Form::Master_Change() {
    for (std::int16_t i = 0; i < kChannels; ++i) Fader_Change(i);
}

void Tolva6Form::MASTER_Scroll() { Master_Change(); }

void Tolva6Form::Flash_MouseDown(std::int16_t index, int, int, float, float) {
    // One save slot for all six buttons: the latest press decides what every release restores.
    flashSave_ = controls_.faderValue(index);
    setFaderValue(index, 100);
    Fader_Change(index);
}

void Tolva6Form::Flash_MouseUp(std::int16_t index, int, int, float, float) {
    setFaderValue(index, flashSave_);
    Fader_Change(index);
}

// --- Patch ---

void Tolva6Form::PATCH_KeyDown(std::int16_t index, int keyCode, int) {
    if (keyCode == kKeyUp) stepPatch(index, 1);
    if (keyCode == kKeyDown) stepPatch(index, -1);
    // Every key rewrites the field, so typed text shows only until the next key.
    controls_.setPatchText(index, NumberText(values_.Patch[index]));
}

void Tolva6Form::stepPatch(std::int16_t index, std::int16_t step) {
    auto& patch = values_.Patch;
    patch[index] = wrapPatch(checkedInt16(patch[index] + step));
    // Six passes always leave the value apart from the other five, which are distinct.
    for (int pass = 0; pass < kChannels; ++pass) {
        for (int j = 0; j < kChannels; ++j) {
            if (j != index && patch[index] == patch[j]) {
                patch[index] = wrapPatch(checkedInt16(patch[index] + step));
            }
        }
    }
}

// --- Transmitter ---

void Tolva6Form::DMXSTART_Click() {
    if (!cardPresent()) return;
    card_.vbDMXStart(base());
    controls_.setTimerEnabled(true);
    controls_.setMenuChecked(MenuItem::DMXSTART, true);
    controls_.setMenuChecked(MenuItem::DMXSTOP, false);
}

void Tolva6Form::DMXSTOP_CLICK() {
    if (!cardPresent()) return;
    card_.vbDMXStop(base());
    controls_.setTimerEnabled(false);
    controls_.setMenuChecked(MenuItem::DMXSTART, false);
    controls_.setMenuChecked(MenuItem::DMXSTOP, true);
}

void Tolva6Form::AutoXMit_Timer() {
    if (!cardPresent()) {
        platform_.beep();
        controls_.setTimerEnabled(false);
        return;
    }
    DMXSTOP_CLICK();
    for (int i = 0; i < kChannels; ++i) {
        const std::int16_t value = DmxValue(values_.Level[i]);
        const std::int16_t address = checkedInt16(kFirstChannelSlot + (values_.Patch[i] - 1));
        card_.vbWByte(base(), address, value);
    }
    // Enabling the timer anew puts the next tick one interval after this one's end.
    DMXSTART_Click();
}

// --- Card initialisation ---

void Tolva6Form::DMXInit_Click() {
    for (std::size_t i = 0; i < kParameterValues.size(); ++i) cardParams_[i] = kParameterValues[i];
    controls_.setTimerEnabled(false);

    // Two probes on purpose, as the desk has always made them; only the second answer counts.
    // A probe changes nothing but address 0 of the card it finds, so the first one is harmless,
    // and port traces of the desk (and the tests that read them) show both.
    values_.CardAddress = card_.vbCardAdr(0);
    values_.CardAddress = card_.vbCardAdr(0);
    if (values_.CardAddress == 0) {
        messageBox(texts::kNoCardMessage, MessageStyle::Question, texts::kNoCardTitle);
        controls_.setMenuEnabled(MenuItem::DMXSTART, false);
        controls_.setMenuEnabled(MenuItem::DMXSTOP, false);
        return;
    }
    if (values_.CardAddress <= 255) return;

    controls_.setMenuEnabled(MenuItem::DMXSTART, true);
    controls_.setMenuEnabled(MenuItem::DMXSTOP, true);

    const std::string directory = platform_.programDirectory();
    // The loader probes anew; a card that is gone now gets no call with a base port below 256.
    funktionen_.LoadFirmware(directory + texts::kFirstImage);
    if (!cardPresent()) return;
    DMXSTART_Click();
    doEvents();

    const std::int32_t typeCode = card_.vbRByte(base(), kCardTypeCode);
    std::string typeName = texts::kUnknownCard;
    if (typeCode == 128) typeName = texts::kInternetCard;
    if (typeCode == 1) {
        funktionen_.LoadFirmware(directory + texts::kSecondImage);
        if (!cardPresent()) {
            controls_.setTimerEnabled(false);
            return;
        }
        typeName = texts::kProfiCard;
    }

    messageBox("Karten-Adresse = " + NumberText(values_.CardAddress) + "\r" +
                   "DMX-Kartentyp =  " + typeName,
               MessageStyle::Information,
               texts::kInfoTitlePrefix + NumberText(values_.BytesLoaded) + texts::kInfoTitleSuffix);

    for (std::int16_t i = 0; i < 7; ++i) {
        card_.vbWByte(base(), static_cast<std::int16_t>(kParameterBlock + i), cardParams_[i]);
    }
    for (std::int16_t i = 0; i < 256; ++i) {
        card_.vbWByte(base(), static_cast<std::int16_t>(kFirstChannelSlot + i), 0);
        card_.vbWByte(base(), static_cast<std::int16_t>(kFirstChannelSlot + 256 + i), 0);
    }
    DMXSTART_Click();
    controls_.setCaption(typeName + texts::kCaptionSuffix);
}

// --- Messages and exit ---

void Tolva6Form::Programmende_Click() {
    if (values_.CardAddress == 0) {
        messageBox(texts::kExitMessage, MessageStyle::Critical, texts::kCardTitle);
    }
    ended_ = true;
    controls_.endProgram();
}

void Tolva6Form::AboutProgram_Click() {
    messageBox(std::string(texts::kAuthorshipLine) + "\r" + texts::kLicenceSentence,
               MessageStyle::Information, texts::kProgramTitle);
}

void Tolva6Form::AboutCard_Click() {
    messageBox(texts::kCardText, MessageStyle::Critical, texts::kCardTitle);
}

void Tolva6Form::Bild2_Click() {
    messageBox(texts::kPhoneText, MessageStyle::Information, texts::kPhoneTitle);
}

// --- Menu bindings ---

Tolva6Form::ClickHandler Tolva6Form::clickHandler(MenuItem item) {
    switch (item) {
        case MenuItem::Programmende:
            return &Tolva6Form::Programmende_Click;
        case MenuItem::DMXINIT:
            return &Tolva6Form::DMXInit_Click;
        case MenuItem::DMXSTART:
            return &Tolva6Form::DMXSTART_Click;
        case MenuItem::DMXSTOP:
            return &Tolva6Form::DMXSTOP_CLICK;
        case MenuItem::AboutProgram:
            return &Tolva6Form::AboutProgram_Click;
        case MenuItem::AboutCard:
            return &Tolva6Form::AboutCard_Click;
    }
    return nullptr;
}

// --- Waiting points and the end ---

void Tolva6Form::messageBox(const std::string& text, MessageStyle style, const std::string& title) {
    platform_.messageBox(text, style, title);
    stopIfEnded();
}

void Tolva6Form::doEvents() {
    platform_.doEvents();
    stopIfEnded();
}

void Tolva6Form::setFaderValue(int index, std::int16_t value) {
    controls_.setFaderValue(index, value);
    stopIfEnded();
}

void Tolva6Form::stopIfEnded() const {
    if (ended_) throw ProgramEnded{};
}

void Tolva6Form::endWithRuntimeError(const RuntimeError& error) {
    ended_ = true;
    // No tick may run while the report is open.
    controls_.setTimerEnabled(false);
    platform_.reportRuntimeError(error.reportLine());
}

}  // namespace tolva6
