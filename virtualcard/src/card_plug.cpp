// SPDX-License-Identifier: Apache-2.0
// Making a card and naming it, taking a dead or stalled card's name over, the heartbeat, and
// unplugging.
#include "kvtcard/card_plug.h"

#include <fcntl.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "card_owner.h"
#include "heartbeat.h"
#include "kvtcard/virtual_card_ports.h"
#include "kvtdmx32/card_ports.h"

namespace kvt {
namespace {

// How long a kvtcard waits for another one that is making, taking over or removing a name.
// Each holds the lock for a few system calls; one that holds it longer has been stopped.
constexpr auto kNameLockPatience = std::chrono::seconds(3);

// The directory's "lock" file, flocked: names are made, taken over and removed one at a time.
// The kernel lets go of it however its holder ends.
UniqueFd takeNameLock(const std::string& dir, std::string& error) {
    const std::string path = dir + "/lock";
    UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd) {
        error = path + ": " + std::strerror(errno);
        return fd;
    }
    const auto deadline = std::chrono::steady_clock::now() + kNameLockPatience;
    while (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
        if ((errno != EWOULDBLOCK && errno != EINTR) ||
            std::chrono::steady_clock::now() > deadline) {
            error = path + ": another kvtcard holds it and does not let go (" +
                    std::strerror(errno) + ")";
            return UniqueFd();
        }
        ::usleep(5'000);
    }
    return fd;
}

// A fresh card's memory: a memfd of this user's alone, its pages reserved before anything
// touches them (so missing memory is an error here, never a SIGBUS later), its size sealed.
UniqueFd makeCardMemory(Port base, std::string& error) {
    UniqueFd fd(::memfd_create(cardMemoryName(base).c_str(), MFD_CLOEXEC | MFD_ALLOW_SEALING));
    if (!fd) {
        error = std::string("memfd_create: ") + std::strerror(errno);
        return fd;
    }
    if (::fchmod(fd.get(), 0600) != 0 || ::ftruncate(fd.get(), sizeof(CardState)) != 0) {
        error = std::string("the card's memory: ") + std::strerror(errno);
        return UniqueFd();
    }
    if (const int e = ::posix_fallocate(fd.get(), 0, sizeof(CardState)); e != 0) {
        error = "cannot reserve the card's " + std::to_string(sizeof(CardState)) +
                " bytes of memory: " + std::strerror(e);
        return UniqueFd();
    }
    if (::fcntl(fd.get(), F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL) != 0) {
        error = std::string("cannot seal the card's memory: ") + std::strerror(errno);
        return UniqueFd();
    }
    return fd;
}

// Robust and shared between processes, so however the owner ends the kernel marks it.
void initOwnerLock(pthread_mutex_t& lock) {
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_setpshared(&attr, PTHREAD_PROCESS_SHARED);
    pthread_mutexattr_setrobust(&attr, PTHREAD_MUTEX_ROBUST);
    pthread_mutex_init(&lock, &attr);
    pthread_mutexattr_destroy(&attr);
}

// Looks at what the name holds now, under the name lock. Returns false with a message when a
// live card holds it; a stalled card is marked taken over, anything else is simply replaced.
bool mayTakeName(Port base, const std::string& path, const std::string& where, std::string& error) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return true;
    if (S_ISDIR(st.st_mode)) {
        error = "cannot plug a card in at " + where + ": " + path + " is a directory; remove it";
        return false;
    }
    std::string why;
    UniqueFd fd = openCardObject(base, why);
    if (!fd) return true;  // the name of an ended card, or a leftover: taken over
    auto mapping = CardMapping::map(fd.get(), why);
    if (!mapping) return true;
    CardState& card = mapping->state();
    auto heartbeat = atomicField(card.heartbeatNs);
    std::int64_t seen = heartbeat.load();
    const std::int32_t pid = atomicField(card.ownerPid).load();
    if (cardIsLive(card, monotonicNowNs())) {
        error = alreadyPluggedInText(where, pid);
        return false;
    }
    // Stalled (stopped, or starved for longer than the staleness limit): tell it the card has been
    // taken, unless it beats again at this very moment.
    if (atomicField(card.magic).load() == kCardMagic && ownerHoldsCard(card) &&
        !heartbeat.compare_exchange_strong(seen, kTakenOverBeat) &&
        beatIsFresh(seen, monotonicNowNs())) {
        error = alreadyPluggedInText(where, pid);
        return false;
    }
    return true;
}

}  // namespace

std::unique_ptr<CardPlug> CardPlug::plugIn(Port base, std::uint8_t typeCode, std::string& error) {
    const std::string where = "base " + baseText(base);
    const std::string file = cardFileName(base);
    if (file.empty()) {
        error = kBadBusMessage;
        return nullptr;
    }
    const std::string dir = cardDirectory(true, error);
    if (dir.empty()) {
        error = "cannot plug a card in at " + where + ": " + error;
        return nullptr;
    }
    const std::string path = dir + "/" + file;
    UniqueFd nameLock = takeNameLock(dir, error);
    if (!nameLock) {
        error = "cannot plug a card in at " + where + ": " + error;
        return nullptr;
    }
    if (!mayTakeName(base, path, where, error)) return nullptr;

    UniqueFd memory = makeCardMemory(base, error);
    std::unique_ptr<CardMapping> mapping;
    if (memory) mapping = CardMapping::map(memory.get(), error);
    if (!mapping) {
        error = "cannot plug a card in at " + where + ": " + error;
        return nullptr;
    }
    CardState& card = mapping->state();
    initOwnerLock(card.ownerLock);
    const std::uint64_t token = freshOwnerToken(static_cast<std::uint64_t>(::getpid()));
    atomicField(card.ownerToken).store(token);
    atomicField(card.ownerPid).store(static_cast<std::int32_t>(::getpid()));
    resetCard(card, typeCode);
    atomicField(card.heartbeatNs).store(monotonicNowNs());
    atomicField(card.magic).store(kCardMagic, std::memory_order_release);

    const std::string target =
        "/proc/" + std::to_string(::getpid()) + "/fd/" + std::to_string(memory.get());
    std::unique_ptr<CardPlug> plug(
        new CardPlug(base, std::move(memory), std::move(mapping), token));
    plug->directory_ = dir;
    plug->namePath_ = path;
    plug->target_ = target;

    // The card answers now; its name is put in place whole, replacing whatever was there.
    const std::string fresh = dir + "/." + file + ".new";
    ::unlink(fresh.c_str());
    if (::symlink(target.c_str(), fresh.c_str()) != 0 ||
        ::rename(fresh.c_str(), path.c_str()) != 0) {
        error = "cannot plug a card in at " + where + ": cannot name it in " + dir + ": " +
                std::strerror(errno);
        ::unlink(fresh.c_str());
        return nullptr;
    }
    plug->published_ = true;
    return plug;
}

CardPlug::CardPlug(Port base, UniqueFd memory, std::unique_ptr<CardMapping> mapping,
                   std::uint64_t token)
    : base_(base),
      memory_(std::move(memory)),
      mapping_(std::move(mapping)),
      token_(token),
      lostEvent_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)),
      heartbeat_([this](std::stop_token stop) { beat(stop); }) {
    // The card answers the library only once the lock is held: wait for that.
    holdsOwnerLock_.wait();
}

void CardPlug::beat(std::stop_token stop) {
    pthread_mutex_t& ownerLock = state().ownerLock;
    if (pthread_mutex_lock(&ownerLock) == EOWNERDEAD) pthread_mutex_consistent(&ownerLock);
    holdsOwnerLock_.count_down();
    // Another kvtcard that found this one stalled and took its name over marks the old card with
    // kTakenOverBeat. Anything else is junk some process wrote into the header: the card is still
    // ours. (On Windows a taker beats in the same section, so there any foreign beat is loss.)
    if (keepBeating(state(), stop, [](std::int64_t seen) { return seen == kTakenOverBeat; })) {
        lost_ = true;
        // Tells the main thread, which sleeps until a signal or this.
        const std::uint64_t one = 1;
        (void)!::write(lostEvent_.get(), &one, sizeof one);
    }
    pthread_mutex_unlock(&ownerLock);
}

bool CardPlug::named() const {
    char link[128];
    const ssize_t n = ::readlink(namePath_.c_str(), link, sizeof link - 1);
    return n >= 0 && std::string(link, static_cast<std::size_t>(n)) == target_;
}

CardPlug::~CardPlug() {
    heartbeat_.request_stop();
    heartbeat_.join();
    if (lost_) return;
    // The name goes only while it still names this card: another kvtcard may have taken it over
    // in the meantime, and its card must stay reachable.
    if (published_) {
        std::string error;
        UniqueFd nameLock = takeNameLock(directory_, error);
        if (nameLock && named()) ::unlink(namePath_.c_str());
    }
    atomicField(state().heartbeatNs).store(0);
}

}  // namespace kvt
