// SPDX-License-Identifier: Apache-2.0
// The card's named sections on Windows: names, access rights, checks, mappings and the owner's
// process.
#include <windows.h>
// After windows.h, which they need.
#include <aclapi.h>
#include <sddl.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "kvt/windows_error.h"
#include "kvtcard/shared_card.h"
#include "kvtdmx32/card_ports.h"

namespace kvt {

namespace {

// Memory that a Windows call handed out with LocalAlloc.
struct LocalFreeDeleter {
    // unique_ptr skips its deleter for a null pointer, so an out-pointer that a failed call left
    // null needs no check here.
    void operator()(void* p) const { ::LocalFree(p); }
};
template <typename T>
using LocalMemory = std::unique_ptr<T, LocalFreeDeleter>;

// The token's user SID as bytes, read once: it does not change for the life of a process.
const std::vector<unsigned char>& userSidBytes() {
    // The result is cached even when a step fails: an empty vector then stays for the whole
    // process, currentUserSid() returns an empty string and isCurrentUser() matches nobody.
    static const std::vector<unsigned char> sid = [] {
        std::vector<unsigned char> bytes;
        HANDLE token = nullptr;
        if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return bytes;
        const UniqueHandle owned(token);
        // The first call, with no buffer, fails on purpose and only reports the size needed; a
        // size still at 0 means that even this went wrong.
        DWORD size = 0;
        ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
        std::vector<unsigned char> info(size);
        if (size == 0 || !::GetTokenInformation(token, TokenUser, info.data(), size, &size))
            return bytes;
        // The SID lies inside info, so its bytes must be copied out before that buffer goes away.
        const PSID user = reinterpret_cast<TOKEN_USER*>(info.data())->User.Sid;
        const auto* first = static_cast<const unsigned char*>(user);
        bytes.assign(first, first + ::GetLengthSid(user));
        return bytes;
    }();
    return sid;
}

std::string sidText(PSID sid) {
    char* text = nullptr;
    if (sid == nullptr || !::ConvertSidToStringSidA(sid, &text)) return "an unknown user";
    const LocalMemory<char> owned(text);
    return text;
}

// Fails closed: a null or malformed SID, or a process whose own SID could not be read, counts as a
// stranger. IsValidSid must come before EqualSid, which expects valid SIDs.
bool isCurrentUser(PSID sid) {
    const auto& mine = userSidBytes();
    return sid != nullptr && !mine.empty() && ::IsValidSid(sid) &&
           ::EqualSid(sid, const_cast<unsigned char*>(mine.data()));
}

// Joins the two 32-bit halves into one count of 100 ns ticks: high 1 and low 2 give 4294967298.
std::uint64_t fileTimeValue(const FILETIME& time) {
    return (std::uint64_t{time.dwHighDateTime} << 32) | time.dwLowDateTime;
}

std::uint64_t processCreationTime(HANDLE process) {
    FILETIME created{}, exited{}, kernel{}, user{};
    if (!::GetProcessTimes(process, &created, &exited, &kernel, &user)) return 0;
    return fileTimeValue(created);
}

}  // namespace

std::string currentUserSid() {
    const auto& bytes = userSidBytes();
    if (bytes.empty()) return {};
    return sidText(const_cast<unsigned char*>(bytes.data()));
}

// SDDL for an object owned by sid, with a protected access list (P: nothing inherited) whose
// single entry allows sid everything (GA). The owner is spelled out because an elevated process
// may otherwise create objects owned by the Administrators group, which checkCardSection() would
// refuse.
std::string cardSecurityDescriptor(const std::string& sid) {
    return "O:" + sid + "D:P(A;;GA;;;" + sid + ")";
}

// An empty result means that there is no usable bus name or that the user's SID is unknown;
// callers must test for it before using the name. The base goes last as at least three hex digits,
// so 0x300 ends the name in "0x300".
std::string cardObjectName(Port base) {
    const auto bus = cardBusName();
    if (!bus) return {};
    const std::string sid = currentUserSid();
    if (sid.empty()) return {};
    char name[256];
    // Local\: the session's own namespace, as a card is this login's hardware.
    std::snprintf(name, sizeof name, "Local\\kvtcard-%s-%s0x%03x", sid.c_str(), bus->c_str(),
                  static_cast<unsigned>(base));
    return name;
}

// Accepts an object only if this user owns it and each entry that grants access names this user.
// It works on any kernel object handle opened with READ_CONTROL, and the event functions below use
// it too.
Result<void> checkCardSection(void* section) {
    PSID owner = nullptr;
    PACL access = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    const DWORD rc = ::GetSecurityInfo(section, SE_KERNEL_OBJECT,
                                       OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                                       &owner, nullptr, &access, nullptr, &descriptor);
    if (rc != ERROR_SUCCESS)
        return fail("its access rights cannot be read: " + windowsErrorText(rc));
    // owner and access point into this one block, so they are valid only while it is held and are
    // not freed themselves.
    const LocalMemory<void> owned(descriptor);
    if (!isCurrentUser(owner)) return fail("it belongs to " + sidText(owner) + ", not to you");
    // A missing list grants everyone access, whereas an empty one grants nobody and passes the
    // loop below.
    if (access == nullptr) return fail("it has no access list, so anyone may open it");
    for (DWORD i = 0; i < access->AceCount; ++i) {
        void* entry = nullptr;
        if (!::GetAce(access, i, &entry)) return fail("its access list cannot be read");
        const auto* header = static_cast<const ACE_HEADER*>(entry);
        if (header->AceType == ACCESS_DENIED_ACE_TYPE) continue;  // takes rights away only
        // Other entry types may be laid out differently, so the cast below holds only for a plain
        // allow entry.
        if (header->AceType != ACCESS_ALLOWED_ACE_TYPE)
            return fail("its access list holds entries other than yours");
        auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(entry);
        // SidStart is merely the first word of the SID, which is stored in place at the end of the
        // entry.
        PSID who = &allowed->SidStart;
        if (!isCurrentUser(who)) return fail("its access list lets " + sidText(who) + " in");
    }
    return {};
}

Result<UniqueHandle> createCardEvent(const std::string& name, bool manualReset) {
    const std::string sid = currentUserSid();
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (sid.empty() ||
        !::ConvertStringSecurityDescriptorToSecurityDescriptorA(
            cardSecurityDescriptor(sid).c_str(), SDDL_REVISION_1, &descriptor, nullptr)) {
        return fail("cannot build the access rights for " + name);
    }
    const LocalMemory<void> owned(descriptor);
    SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};
    UniqueHandle event(::CreateEventA(&attributes, manualReset, FALSE, name.c_str()));
    // Read at once, before another call can overwrite it; it matters on success too, as the test
    // for ERROR_ALREADY_EXISTS shows.
    const DWORD code = ::GetLastError();
    if (!event) {
        return fail(code == ERROR_ACCESS_DENIED
                        ? name + " exists, but you may not open it: another user made it"
                        : name + ": " + windowsErrorText(code));
    }
    // For an existing name, CreateEventA opens that event and ignores the access rights and reset
    // mode passed in, so its actual rights have to be checked.
    if (code == ERROR_ALREADY_EXISTS) {
        if (const auto checked = checkCardSection(event.get()); !checked)
            return fail(name + " exists, but " + checked.error());
    }
    return event;
}

Result<UniqueHandle> openCardEvent(const std::string& name, unsigned long access) {
    // READ_CONTROL is added to what the caller asks for because checkCardSection() has to read the
    // owner and access list.
    UniqueHandle event(::OpenEventA(access | READ_CONTROL, FALSE, name.c_str()));
    if (!event) return fail(name + ": " + lastWindowsErrorText());
    if (const auto checked = checkCardSection(event.get()); !checked)
        return fail(name + " is not a usable card's: " + checked.error());
    return event;
}

Result<void> checkCardNamespace() {
    // Any base would do: what makes a name come out empty, the bus or the SID, does not depend on
    // the base.
    if (cardObjectName(kCandidateBases[0]).empty()) return fail(kBadBusMessage);
    return {};
}

// Has three outcomes: a failure, an empty handle when no card exists under the name, or the handle
// of a section that passed the check.
Result<CardMemory> openCardMemory(Port base) {
    const std::string name = cardObjectName(base);
    if (name.empty()) return fail(kBadBusMessage);
    UniqueHandle section(
        ::OpenFileMappingA(FILE_MAP_READ | FILE_MAP_WRITE | READ_CONTROL, FALSE, name.c_str()));
    if (!section) {
        const DWORD code = ::GetLastError();
        if (code == ERROR_FILE_NOT_FOUND) return UniqueHandle();
        return fail(name + ": " + windowsErrorText(code));
    }
    if (const auto checked = checkCardSection(section.get()); !checked)
        return fail(name + " is not a usable card: " + checked.error());
    return section;
}

// Folds every failure into an empty handle, so the caller cannot tell an absent card from a
// refused one.
UniqueHandle openCardSection(const char* name) {
    UniqueHandle section(
        ::OpenFileMappingA(FILE_MAP_READ | FILE_MAP_WRITE | READ_CONTROL, FALSE, name));
    if (section && !checkCardSection(section.get())) return UniqueHandle();
    return section;
}

Result<std::unique_ptr<CardMapping>> CardMapping::map(CardMemory memory) {
    void* view = ::MapViewOfFile(memory.get(), FILE_MAP_READ | FILE_MAP_WRITE, 0, 0, 0);
    if (view == nullptr) return fail("MapViewOfFile: " + lastWindowsErrorText());
    // A view spans whole pages of the section: the card's size, rounded up to a page.
    SYSTEM_INFO system{};
    ::GetSystemInfo(&system);
    const std::size_t page = system.dwPageSize;
    // With 4096-byte pages, a 5000-byte state would give (5000 + 4095) / 4096 * 4096 = 8192.
    const std::size_t expected = (sizeof(CardState) + page - 1) / page * page;
    MEMORY_BASIC_INFORMATION region{};
    // A shorter section would fault on access to fields past its end. If the query itself fails,
    // region stays zeroed and the message reports 0 bytes.
    if (::VirtualQuery(view, &region, sizeof region) != sizeof region ||
        region.RegionSize != expected) {
        ::UnmapViewOfFile(view);
        return fail("its size is " + std::to_string(region.RegionSize) + " bytes, not " +
                    std::to_string(expected));
    }
    return std::unique_ptr<CardMapping>(
        new CardMapping(std::move(memory), static_cast<CardState*>(view)));
}

Result<std::unique_ptr<CardMapping>> CardMapping::open(Port base) {
    auto memory = openCardMemory(base);
    if (!memory) return memory.failure();
    // A null pointer inside a successful result means no card is there, as distinct from a
    // failure.
    if (!*memory) return std::unique_ptr<CardMapping>();
    return map(std::move(memory).value());
}

CardMapping::~CardMapping() { ::UnmapViewOfFile(state_); }

std::uint64_t currentProcessCreationTime() { return processCreationTime(::GetCurrentProcess()); }

// Keeps the process handle between calls and opens a new one only if none is held or the card
// names another owner. Both id and creation time are compared, since Windows reuses ids.
bool OwnerProcess::runs(const CardState& card) {
    auto& c = const_cast<CardState&>(card);
    const std::int32_t pid = atomicField(c.ownerPid).load(std::memory_order_relaxed);
    const std::uint64_t created = atomicField(c.ownerCreationTime).load(std::memory_order_relaxed);
    if (!process_ || pid != pid_ || created != creationTime_) {
        pid_ = pid;
        creationTime_ = created;
        process_ = UniqueHandle(::OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION,
                                              FALSE, static_cast<DWORD>(pid)));
        // Not there, or a later process that took the id over.
        if (process_ && processCreationTime(process_.get()) != created) process_ = UniqueHandle();
    }
    // A process handle becomes signalled when the process ends, so a zero-length wait that times
    // out means it still runs.
    return process_ && ::WaitForSingleObject(process_.get(), 0) == WAIT_TIMEOUT;
}

// The acquire load of magic comes first so that the later relaxed loads cannot move ahead of it.
// The heartbeat is tested before the owner, which spares a stale card the process calls.
bool cardIsLive(const CardState& card, std::int64_t nowNs, OwnerProcess& owner) {
    auto& c = const_cast<CardState&>(card);
    if (atomicField(c.magic).load(std::memory_order_acquire) != kCardMagic) return false;
    const std::int64_t beat = atomicField(c.heartbeatNs).load(std::memory_order_relaxed);
    return beatIsFresh(beat, nowNs) && owner.runs(card);
}

// Opens the owner's process afresh on each call that gets past the heartbeat; repeated checks are
// cheaper with a kept OwnerProcess and the overload above.
bool cardIsLive(const CardState& card, std::int64_t nowNs) {
    OwnerProcess owner;
    return cardIsLive(card, nowNs, owner);
}

}  // namespace kvt
