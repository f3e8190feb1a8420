// SPDX-License-Identifier: Apache-2.0
// The desk's fixed German texts: captions, message texts and titles.
#pragma once

#include <string>

#include "kvt/version.h"

namespace tolva6::texts {

inline constexpr const char* kLoadCaption = "PC DMX-512 Steckkarte  als Lichtsteuerpult";
inline constexpr const char* kCaptionSuffix = " als Demo-Lichtsteuerpult mit Patching";

inline constexpr const char* kCardTitle = "KORVANT DMX-512 PC-Karte";
inline constexpr const char* kNoCardTitle = "KVT DMX-512 PC-Karte";
inline constexpr const char* kInfoTitlePrefix = "KVT DMX-512 PC-Karte: ";
inline constexpr const char* kInfoTitleSuffix = " Bytes geladen";
inline constexpr const char* kRuntimeErrorTitle = "Tolva6p";

// The offer of a card, the end of both the exit message and the card text.
inline constexpr const char* kCardOffer =
    "Vielleicht möchten Sie eine bestellen? Dann wird auch Ihr PC zu einem Lichtpult, einem "
    "Scancontroller, einer Farbwechselsteuerung, einem DMX-Tester... die Karte kann 512 Kanäle "
    "steuern und wird von vielen Softwarepaketen unterstützt. Viele Programme -so wie dieses- "
    "gibt\u00b4s sogar umsonst, und Treiber für alle gängigen Programmiersprachen (BASIC, "
    "PASCAL, C) sowie eine Windows-DLL sind im Lieferumfang enthalten. Unsere Telefonnummer: "
    "0999-4815 162. Rufen Sie doch mal an!";

inline const std::string kExitMessage =
    std::string(
        "Schade, daß Sie noch keine DMX-512-Karte haben. Somit konnten Sie die Ausgabe "
        "leider nicht live probieren. ") +
    kCardOffer;

inline const std::string kCardText =
    std::string(
        "Wenn Sie keine DMX-512-Karte haben, können Sie die Ausgabe leider nicht live "
        "probieren. ") +
    kCardOffer;

inline constexpr const char* kNoCardMessage =
    "Keine Karte gefunden!      Eine DMX-Ausgabe ist nur mit der 512-Kanal PC-DMX-Karte K40A "
    "möglich. Bestellen Sie sich eine für nur 475,-- DM zzgl. MwSt. unter Tel. 0999-4815 162";

inline constexpr const char* kProgramTitle = "A KVT VISUAL BASIC 5 DEMO";
inline const std::string kAuthorshipLine =
    std::string("Tolva6p ") + kvt::kProjectVersion +
    " - Demo-Lichtsteuerpult mit Patching für die KVT DMX-512 PC-Karte";
// The program text keeps its place for a licence sentence, and the desk has always shipped it
// empty: the message then ends with the carriage return after the authorship line.
inline constexpr const char* kLicenceSentence = "";

inline constexpr const char* kPhoneTitle = "Info";
inline constexpr const char* kPhoneText = "KORVANT Tel. 0999-4815 162";

inline constexpr const char* kUnknownCard = "unbekannt....";
inline constexpr const char* kInternetCard = "K40B-LC KVT Internet Karte";
inline constexpr const char* kProfiCard = "K40B KVT Profi-Karte";

inline constexpr const char* kFirstImage = "/KVTDMX12.BIN";
inline constexpr const char* kSecondImage = "/KVTDMX16.BIN";

}  // namespace tolva6::texts
