// Creating or taking over a card object, the heartbeat, and unplugging.
#include "kvtcard/card_plug.h"

#include <fcntl.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <random>

#include "kvtcard/virtual_card_ports.h"

namespace kvt {
namespace {

std::string baseText(Port base) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%03x", static_cast<unsigned>(base));
    return text;
}

std::uint64_t freshToken() {
    std::random_device random;
    return (std::uint64_t{random()} << 32) ^ random() ^ static_cast<std::uint64_t>(::getpid());
}

// Makes the object for a base that has none. An empty fd with errno EEXIST if one exists.
UniqueFd createCardObject(const std::string& name, std::string& error) {
    UniqueFd fd(::shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd) {
        if (errno != EEXIST) error = "/dev/shm" + name + ": " + std::strerror(errno);
        return fd;
    }
    // The umask may have taken bits away; the checks of every opener want exactly 0600.
    if (::fchmod(fd.get(), 0600) != 0 || ::ftruncate(fd.get(), sizeof(CardState)) != 0) {
        error = "/dev/shm" + name + ": " + std::strerror(errno);
        ::shm_unlink(name.c_str());
        return UniqueFd();
    }
    return fd;
}

// Robust and shared between processes. Made anew at every plug-in: a dead owner's lock carries
// the kernel's mark, and a suspended one that lost the card must not keep it.
void initOwnerLock(pthread_mutex_t& lock) {
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_setpshared(&attr, PTHREAD_PROCESS_SHARED);
    pthread_mutexattr_setrobust(&attr, PTHREAD_MUTEX_ROBUST);
    pthread_mutex_init(&lock, &attr);
    pthread_mutexattr_destroy(&attr);
}

}  // namespace

std::unique_ptr<CardPlug> CardPlug::plugIn(Port base, std::uint8_t typeCode, std::string& error) {
    const std::string name = cardObjectName(base);
    if (name.empty()) {
        error = kBadBusMessage;
        return nullptr;
    }
    const std::string where = "base " + baseText(base);
    std::unique_ptr<CardMapping> mapping;
    bool created = false;

    for (int attempt = 0; attempt < 50 && !mapping; ++attempt) {
        UniqueFd fd = createCardObject(name, error);
        if (fd) {
            created = true;
        } else if (!error.empty()) {
            return nullptr;
        } else {
            fd = UniqueFd(::shm_open(name.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC, 0));
            if (!fd && errno == ENOENT) continue;  // its owner just unplugged it: create afresh
            if (!fd) {
                error = "cannot plug a card in at " + where + ": /dev/shm" + name + ": " +
                        std::strerror(errno);
                return nullptr;
            }
            struct stat st {};
            if (::fstat(fd.get(), &st) == 0 && st.st_size == 0 && st.st_uid == ::geteuid()) {
                ::usleep(10'000);  // a kvtcard starting at the same moment is still sizing it
                continue;
            }
            if (std::string why = checkCardObject(fd.get()); !why.empty()) {
                error = "cannot plug a card in at " + where + ": /dev/shm" + name + " exists, " +
                        "but " + why + "; remove it or use another base";
                return nullptr;
            }
        }
        mapping = CardMapping::map(fd.get(), error);
        if (!mapping) return nullptr;
    }
    if (!mapping) {
        error = "cannot plug a card in at " + where + ": /dev/shm" + name + " stays unfinished";
        return nullptr;
    }

    CardState& card = mapping->state();
    auto heartbeat = atomicField(card.heartbeatNs);
    std::int64_t now = monotonicNowNs();
    std::int64_t seen = heartbeat.load();
    // A fresh beat is a live card, or one being plugged in right now by another kvtcard.
    if (!created) {
        // An owner that the kernel saw die left its last beat fresh for a moment: wait it out, so
        // that a kvtcard started right after a crash takes the base over. The beat going stale
        // stays the one way to win the card, so two such kvtcards still cannot both win it.
        while (ownerDied(card) && seen != 0 && now - seen < kHeartbeatStaleNs) {
            ::usleep(10'000);
            now = monotonicNowNs();
            seen = heartbeat.load();
        }
        if (seen != 0 && now - seen < kHeartbeatStaleNs) {
            error = "a virtual card is already plugged in at " + where + " (kvtcard, process " +
                    std::to_string(atomicField(card.ownerPid).load()) + ")";
            return nullptr;
        }
    }
    // Of several kvtcards taking over a dead card at once, the one whose beat lands first wins.
    if (!heartbeat.compare_exchange_strong(seen, monotonicNowNs())) {
        error = "a virtual card is already plugged in at " + where;
        return nullptr;
    }
    initOwnerLock(card.ownerLock);
    const std::uint64_t token = freshToken();
    atomicField(card.ownerToken).store(token);
    atomicField(card.ownerPid).store(static_cast<std::int32_t>(::getpid()));
    resetCard(card, typeCode);
    atomicField(card.magic).store(kCardMagic, std::memory_order_release);
    return std::unique_ptr<CardPlug>(new CardPlug(base, std::move(mapping), token));
}

CardPlug::CardPlug(Port base, std::unique_ptr<CardMapping> mapping, std::uint64_t token)
    : base_(base),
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
    auto heartbeat = atomicField(state().heartbeatNs);
    std::int64_t mine = heartbeat.load();
    std::mutex mutex;
    std::condition_variable_any wake;
    std::unique_lock lock(mutex);
    // Returns true only once a stop is requested; otherwise after each period.
    while (!wake.wait_for(lock, stop, std::chrono::nanoseconds(kHeartbeatPeriodNs),
                          [&stop] { return stop.stop_requested(); })) {
        const std::int64_t now = monotonicNowNs();
        // Someone else beating here means they took the card over while we were not running.
        if (!heartbeat.compare_exchange_strong(mine, now)) {
            // The lock is the new owner's now (made anew); ours is gone with the card.
            lost_ = true;
            const std::uint64_t one = 1;
            (void)!::write(lostEvent_.get(), &one, sizeof one);
            return;
        }
        mine = now;
    }
    pthread_mutex_unlock(&ownerLock);
}

CardPlug::~CardPlug() {
    heartbeat_.request_stop();
    heartbeat_.join();
    CardState& card = state();
    if (lost_ || atomicField(card.ownerToken).load() != token_) return;
    // Name first, then the beat: a kvtcard that starts in between creates a fresh object
    // instead of having its new card's name removed by us.
    ::shm_unlink(cardObjectName(base_).c_str());
    atomicField(card.heartbeatNs).store(0);
}

}  // namespace kvt
