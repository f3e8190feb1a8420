// SPDX-License-Identifier: Apache-2.0
// Creating or taking over a card's section on Windows, the heartbeat, and unplugging.
#include <windows.h>
// After windows.h, which it needs.
#include <sddl.h>

#include <cstdio>

#include "card_owner.h"
#include "heartbeat.h"
#include "kvt/windows_error.h"
#include "kvtcard/card_plug.h"
#include "kvtcard/virtual_card_ports.h"
#include "kvtdmx32/card_ports.h"

namespace kvt {
namespace {

struct Section {
    UniqueHandle handle;
    bool created = false;  // made now, not one that was there
};

// The section for a base, made with access for this user alone, or the one that is there. A
// Failure saying why when neither works.
Result<Section> createOrOpenSection(const std::string& name) {
    const std::string sid = currentUserSid();
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (sid.empty() ||
        !::ConvertStringSecurityDescriptorToSecurityDescriptorA(
            cardSecurityDescriptor(sid).c_str(), SDDL_REVISION_1, &descriptor, nullptr)) {
        return fail("cannot build the access rights for " + name);
    }
    SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};
    UniqueHandle section(::CreateFileMappingA(INVALID_HANDLE_VALUE, &attributes, PAGE_READWRITE, 0,
                                              static_cast<DWORD>(sizeof(CardState)), name.c_str()));
    const DWORD code = ::GetLastError();
    ::LocalFree(descriptor);
    if (!section) {
        return fail(code == ERROR_ACCESS_DENIED
                        ? name + " exists, but you may not open it: another user made it"
                        : name + ": " + windowsErrorText(code));
    }
    // An existing section keeps the rights and size it was made with.
    return Section{std::move(section), code != ERROR_ALREADY_EXISTS};
}

}  // namespace

Result<std::unique_ptr<CardPlug>> CardPlug::plugIn(Port base, std::uint8_t typeCode) {
    const std::string name = cardObjectName(base);
    if (name.empty()) {
        return fail(kBadBusMessage);
    }
    const std::string where = "base " + baseText(base);
    // The wake-up first: a program that finds the card's section finds its event too.
    auto made = CardWakeEvent::create(base);
    if (!made) {
        return fail("cannot plug a card in at " + where + ": " + made.error() +
                    "; end the programs that hold it or use another base");
    }
    std::unique_ptr<CardWakeEvent> wakeEvent = std::move(made).value();
    auto opened = createOrOpenSection(name);
    if (!opened) return fail("cannot plug a card in at " + where + ": " + opened.error());
    UniqueHandle section = std::move(opened->handle);
    const bool created = opened->created;
    if (!created) {
        if (const auto checked = checkCardSection(section.get()); !checked) {
            return fail("cannot plug a card in at " + where + ": " + name + " exists, but " +
                        checked.error() + "; end the programs that hold it or use another base");
        }
    }
    auto mapped = CardMapping::map(std::move(section));
    if (!mapped) {
        return fail("cannot plug a card in at " + where + ": " + name + ": " + mapped.error());
    }
    std::unique_ptr<CardMapping> mapping = std::move(mapped).value();

    // A section outlives its kvtcard while programs still map it: the next kvtcard takes it
    // over, which those programs then see as the same card coming back.
    CardState& card = mapping->state();
    auto heartbeat = atomicField(card.heartbeatNs);
    std::int64_t now = monotonicNowNs();
    std::int64_t seen = heartbeat.load();
    if (!created) {
        // An owner that has ended left its last beat fresh for a moment: wait it out, so that a
        // kvtcard started right after a crash takes the base over. The beat going stale stays
        // the one way to win the card, so two such kvtcards still cannot both win it.
        // A beat from the future or other junk is not fresh (beatIsFresh), so it is never waited
        // for: such a beat would never go stale.
        // A beat that stays fresh longer than a dead owner's can, with no owner running, is kept
        // so by some other process: refused rather than waited for.
        OwnerProcess owner;
        const std::int64_t giveUp = now + 2 * kHeartbeatStaleNs;
        while (beatIsFresh(seen, now) && !owner.runs(card)) {
            if (now > giveUp) {
                return fail("cannot plug a card in at " + where + ": " + name +
                            " is kept beating by a process that is no kvtcard; end the programs "
                            "that hold it or use another base");
            }
            ::Sleep(10);
            now = monotonicNowNs();
            seen = heartbeat.load();
        }
        if (beatIsFresh(seen, now)) {
            return fail(alreadyPluggedInText(where, atomicField(card.ownerPid).load()));
        }
    }
    // Of several kvtcards taking over a dead card at once, the one whose beat lands first wins.
    if (!heartbeat.compare_exchange_strong(seen, monotonicNowNs())) {
        return fail(alreadyPluggedInText(where, atomicField(card.ownerPid).load()));
    }
    const std::uint64_t token = freshOwnerToken(::GetCurrentProcessId());
    atomicField(card.ownerToken).store(token);
    atomicField(card.ownerPid).store(static_cast<std::int32_t>(::GetCurrentProcessId()));
    atomicField(card.ownerCreationTime).store(currentProcessCreationTime());
    resetCard(card, typeCode);
    atomicField(card.magic).store(kCardMagic, std::memory_order_release);
    return std::unique_ptr<CardPlug>(
        new CardPlug(base, std::move(wakeEvent), std::move(mapping), token));
}

CardPlug::CardPlug(Port base, std::unique_ptr<CardWakeEvent> wakeEvent,
                   std::unique_ptr<CardMapping> mapping, std::uint64_t token)
    : base_(base),
      wakeEvent_(std::move(wakeEvent)),
      mapping_(std::move(mapping)),
      token_(token),
      lostEvent_(::CreateEventW(nullptr, TRUE, FALSE, nullptr)),
      heartbeat_([this] { beat(); }) {
    // The first beat is in place already; the thread only keeps it fresh. Nothing to wait for
    // (Linux waits for its owner word): and mingw's std::latch, built on the condition-variable
    // fallback of std::atomic::wait, can miss the wake-up and leave run hanging here for good.
}

void CardPlug::beat() {
    // Windows has no lock that marks its holder's death in shared memory: programs ask the
    // kernel about the owner's process instead (OwnerProcess), so there is nothing to hold.
    // Unlike Linux, where a taker makes a card of its own and marks the old one with
    // kTakenOverBeat, a taker here beats in this very section and writes itself in as the owner.
    // The card is lost only when the owner words name another process that runs; anything else
    // is junk some process wrote into the header, and our words are put back at every beat: a
    // card whose words name no running owner would be no card to programs, and a second
    // kvtcard would wait for its fresh beat to go stale for good.
    const auto pid = static_cast<std::int32_t>(::GetCurrentProcessId());
    const std::uint64_t created = currentProcessCreationTime();
    CardState& card = state();
    bool saidJunk = false;
    auto stillOurs = [&, pid, created] {
        bool junk = false;
        if (atomicField(card.ownerPid).load() != pid ||
            atomicField(card.ownerCreationTime).load() != created) {
            OwnerProcess other;
            if (other.runs(card)) return false;
            atomicField(card.ownerPid).store(pid);
            atomicField(card.ownerCreationTime).store(created);
            junk = true;
        }
        if (atomicField(card.ownerToken).load() != token_) {
            atomicField(card.ownerToken).store(token_);
            junk = true;
        }
        if (atomicField(card.magic).load() != kCardMagic) {
            atomicField(card.magic).store(kCardMagic, std::memory_order_release);
            junk = true;
        }
        if (junk && !saidJunk) {
            std::fprintf(stderr,
                         "kvtcard: the card at %s: junk in the card's owner words; put right\n",
                         baseText(base_).c_str());
            saidJunk = true;
        }
        return true;
    };
    auto takenOver = [&stillOurs](std::int64_t) { return !stillOurs(); };
    if (keepBeating(card, heartbeatStop_, takenOver, stillOurs)) {
        lost_ = true;
        ::SetEvent(lostEvent_.get());
    }
}

// A section has no directory that could be removed with what lies beside its name.
void CardPlug::whenDirectoryMadeAgain(std::function<void()>) {}

bool CardPlug::lostBaseLock() const { return false; }

CardPlug::~CardPlug() {
    heartbeatStop_.request();
    heartbeat_.join();
    CardState& card = state();
    if (lost_ || atomicField(card.ownerToken).load() != token_) return;
    // A section has no name to remove: it goes with its last handle. A zero beat unplugs it
    // for the programs that still map it.
    atomicField(card.heartbeatNs).store(0);
}

}  // namespace kvt
