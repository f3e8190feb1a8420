// SPDX-License-Identifier: Apache-2.0
// Making a card and naming it, taking a dead or stalled card's name over, the heartbeat, and
// unplugging.
#include <fcntl.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "card_owner.h"
#include "heartbeat.h"
#include "kvtcard/card_plug.h"
#include "kvtcard/virtual_card_ports.h"
#include "kvtdmx32/card_ports.h"

namespace kvt {
namespace {

// How long a kvtcard waits for another one that is making, taking over or removing a name.
// Each holds the lock for a few system calls; one that holds it longer has been stopped.
constexpr auto kNameLockPatience = std::chrono::seconds(3);
// How long a kvtcard waits for a base whose lock is held by a card that does not answer: one that
// is ending right now, or whose name was damaged and is put right at its next beat.
constexpr auto kEndingPatience = std::chrono::milliseconds(1500);

// The directory's "lock" file, flocked: names are made, taken over and removed one at a time.
// The kernel lets go of it however its holder ends.
Result<UniqueFd> takeNameLock(const std::string& dir) {
    const std::string path = dir + "/lock";
    UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd) return fail(path + ": " + std::strerror(errno));
    const auto deadline = std::chrono::steady_clock::now() + kNameLockPatience;
    while (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
        if ((errno != EWOULDBLOCK && errno != EINTR) ||
            std::chrono::steady_clock::now() > deadline) {
            return fail(path + ": another kvtcard holds it and does not let go (" +
                        std::strerror(errno) + ")");
        }
        ::usleep(5'000);
    }
    return fd;
}

// A fresh card's memory: a memfd of this user's alone, its pages reserved before anything
// touches them (so missing memory is an error here, never a SIGBUS later), its size sealed.
Result<UniqueFd> makeCardMemory(Port base) {
    UniqueFd fd(::memfd_create(cardMemoryName(base).c_str(), MFD_CLOEXEC | MFD_ALLOW_SEALING));
    if (!fd) return fail(std::string("memfd_create: ") + std::strerror(errno));
    if (::fchmod(fd.get(), 0600) != 0 || ::ftruncate(fd.get(), sizeof(CardState)) != 0)
        return fail(std::string("the card's memory: ") + std::strerror(errno));
    if (const int e = ::posix_fallocate(fd.get(), 0, sizeof(CardState)); e != 0) {
        return fail("cannot reserve the card's " + std::to_string(sizeof(CardState)) +
                    " bytes of memory: " + std::strerror(e));
    }
    if (::fcntl(fd.get(), F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL) != 0)
        return fail(std::string("cannot seal the card's memory: ") + std::strerror(errno));
    return fd;
}

// The base's lock file, "<name>.lock" beside its name, opened: a regular file of this user's.
// Whatever else lies there (a link, another user's file) is damage and replaced.
UniqueFd openBaseLock(const std::string& path) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        UniqueFd fd(
            ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600));
        struct stat st {};
        if (fd && ::fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid()) {
            return fd;
        }
        if (!fd && errno != ELOOP && errno != ENXIO && errno != EACCES) break;
        if (::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) break;
        ::unlink(path.c_str());
    }
    return UniqueFd();
}

bool tryLock(int fd) { return ::flock(fd, LOCK_EX | LOCK_NB) == 0; }

// Puts a fresh lock file, already locked, in place whole over the base's: a stalled owner keeps
// its lock on the old file and finds, when it runs again, that the base's lock is not its own.
Result<UniqueFd> replaceBaseLock(const std::string& path) {
    const std::string fresh = path + ".new";
    ::unlink(fresh.c_str());
    UniqueFd fd(::open(fresh.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd || !tryLock(fd.get()) || ::rename(fresh.c_str(), path.c_str()) != 0) {
        auto failure = fail(path + ": " + std::strerror(errno));
        ::unlink(fresh.c_str());
        return failure;
    }
    return fd;
}

// Whether path is still the file that fd holds open.
bool isSameFile(const std::string& path, int fd) {
    struct stat atPath {
    }, held{};
    return ::stat(path.c_str(), &atPath) == 0 && ::fstat(fd, &held) == 0 &&
           atPath.st_dev == held.st_dev && atPath.st_ino == held.st_ino;
}

enum class Claim {
    Ours,    // the base lock is held, the name may be replaced
    Taken,   // a live card holds the base: error says so
    Ending,  // the base's lock is held, but its card does not answer (yet, or any longer)
    Failed,  // error says why
};

// Decides, under the name lock, whether this kvtcard may take the base: the base's lock file
// decides, and a live card at the name wins even over a lock file that was damaged. A stalled
// card is marked taken over and its lock file replaced. On Ours, baseLock holds the lock.
Claim claimBase(Port base, const std::string& path, const std::string& lockPath,
                const std::string& where, UniqueFd& baseLock, std::string& error) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        error = "cannot plug a card in at " + where + ": " + path + " is a directory; remove it";
        return Claim::Failed;
    }
    baseLock = openBaseLock(lockPath);
    if (!baseLock) {
        // The lock file is part of the card's name: no room for it is no room for the name.
        const int e = errno;
        error = "cannot plug a card in at " + where + ": cannot name it in " +
                lockPath.substr(0, lockPath.rfind('/')) + ": " +
                (e != 0 ? std::strerror(e) : "its lock file cannot be made");
        return Claim::Failed;
    }
    const bool held = tryLock(baseLock.get());
    // What is there, if anything, is only looked at: an unfit object is taken over like no card.
    auto opened = CardMapping::open(base);
    const std::unique_ptr<CardMapping> mapping = opened ? std::move(opened).value() : nullptr;
    if (mapping) {
        CardState& card = mapping->state();
        auto heartbeat = atomicField(card.heartbeatNs);
        std::int64_t seen = heartbeat.load();
        const std::int32_t pid = atomicField(card.ownerPid).load();
        const std::string taken = alreadyPluggedInText(where, pid);
        if (cardIsLive(card, monotonicNowNs())) {
            error = taken;
            return Claim::Taken;
        }
        // Stalled (stopped, or starved for longer than the staleness limit): tell it the card has
        // been taken, unless it beats again at this very moment.
        if (atomicField(card.magic).load() == kCardMagic && ownerHoldsCard(card)) {
            if (!heartbeat.compare_exchange_strong(seen, kTakenOverBeat) &&
                beatIsFresh(seen, monotonicNowNs())) {
                error = taken;
                return Claim::Taken;
            }
            if (!held) {
                auto replaced = replaceBaseLock(lockPath);
                if (!replaced) {
                    error = "cannot plug a card in at " + where + ": " + replaced.error();
                    return Claim::Failed;
                }
                baseLock = std::move(*replaced);
            }
            return Claim::Ours;
        }
    }
    if (held) return Claim::Ours;  // the name of an ended card, or a leftover: taken over
    error = alreadyPluggedInText(where, "it holds " + lockPath);
    return Claim::Ending;
}

}  // namespace

Result<std::unique_ptr<CardPlug>> CardPlug::plugIn(Port base, std::uint8_t typeCode) {
    std::string error;  // the words of claimBase
    const std::string where = "base " + baseText(base);
    const std::string file = cardFileName(base);
    if (file.empty()) {
        return fail(kBadBusMessage);
    }
    const auto madeDir = cardDirectory(true);
    if (!madeDir) return fail("cannot plug a card in at " + where + ": " + madeDir.error());
    const std::string dir = madeDir->path;
    const std::string path = dir + "/" + file;
    const std::string lockPath = path + ".lock";
    UniqueFd nameLock, baseLock;
    // A card that is ending right now holds its base for a few system calls more; one whose
    // name was damaged puts it right within a beat. Both are waited for, a while.
    const auto deadline = std::chrono::steady_clock::now() + kEndingPatience;
    for (;;) {
        auto locked = takeNameLock(dir);
        if (!locked) return fail("cannot plug a card in at " + where + ": " + locked.error());
        nameLock = std::move(*locked);
        const Claim claim = claimBase(base, path, lockPath, where, baseLock, error);
        if (claim == Claim::Ours) break;
        if (claim != Claim::Ending || std::chrono::steady_clock::now() > deadline)
            return fail(error);
        nameLock.reset();
        baseLock.reset();
        ::usleep(5'000);
    }
    // Until the card is named, a failure (also a thread that cannot be started) takes the lock
    // file away again, under the name lock, which is let go after this.
    struct stat lockStat {};
    ::fstat(baseLock.get(), &lockStat);
    struct LockFileUntilNamed {
        const std::string& path;
        const struct stat& made;
        bool named = false;
        ~LockFileUntilNamed() {
            struct stat now {};
            if (!named && ::stat(path.c_str(), &now) == 0 && now.st_dev == made.st_dev &&
                now.st_ino == made.st_ino) {
                ::unlink(path.c_str());
            }
        }
    } lockFile{lockPath, lockStat};

    auto memory = makeCardMemory(base);
    if (!memory) return fail("cannot plug a card in at " + where + ": " + memory.error());
    const int memoryFd = memory->get();
    auto mapped = CardMapping::map(std::move(*memory));
    if (!mapped) {
        return fail("cannot plug a card in at " + where + ": " + mapped.error());
    }
    std::unique_ptr<CardMapping> mapping = std::move(mapped).value();
    CardState& card = mapping->state();
    struct stat memoryStat {};
    ::fstat(memoryFd, &memoryStat);
    const std::uint64_t token = freshOwnerToken(static_cast<std::uint64_t>(::getpid()));
    atomicField(card.ownerToken).store(token);
    atomicField(card.ownerPid).store(static_cast<std::int32_t>(::getpid()));
    atomicField(card.memoryInode).store(static_cast<std::uint64_t>(memoryStat.st_ino));
    resetCard(card, typeCode);
    atomicField(card.heartbeatNs).store(monotonicNowNs());
    atomicField(card.magic).store(kCardMagic, std::memory_order_release);

    const std::string target =
        "/proc/" + std::to_string(::getpid()) + "/fd/" + std::to_string(memoryFd);
    std::unique_ptr<CardPlug> plug(new CardPlug(base, std::move(mapping), token,
                                                std::move(baseLock),
                                                {dir, path, lockPath, target, memoryStat.st_ino}));

    // The card answers now; its name is put in place whole, replacing whatever was there.
    if (!plug->putName()) {
        return fail("cannot plug a card in at " + where + ": cannot name it in " + dir + ": " +
                    std::strerror(errno));
    }
    plug->published_ = true;
    lockFile.named = true;
    return plug;
}

bool CardPlug::putName() const {
    const std::string fresh = directory_ + "/." + namePath_.substr(directory_.size() + 1) + ".new";
    ::unlink(fresh.c_str());
    if (::symlink(target_.c_str(), fresh.c_str()) != 0 ||
        ::rename(fresh.c_str(), namePath_.c_str()) != 0) {
        const int e = errno;
        ::unlink(fresh.c_str());
        errno = e;
        return false;
    }
    return true;
}

CardPlug::CardPlug(Port base, std::unique_ptr<CardMapping> mapping, std::uint64_t token,
                   UniqueFd baseLock, Names names)
    : base_(base),
      directory_(std::move(names.directory)),
      namePath_(std::move(names.namePath)),
      lockPath_(std::move(names.lockPath)),
      target_(std::move(names.target)),
      memoryInode_(names.memoryInode),
      baseLock_(std::move(baseLock)),
      mapping_(std::move(mapping)),
      token_(token),
      lostEvent_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)),
      heartbeat_([this] { beat(); }) {
    // The card answers the library only once its owner word is in place: wait for that.
    holdsOwnerLock_.wait();
}

void CardPlug::beat() {
    // This thread's robust futex list, with its links in this process's memory and only the word
    // in the card: the kernel marks the word however the thread ends, and no junk a client writes
    // into the card is ever followed. (The thread locks no robust mutex of glibc's, whose own list
    // for it is put back at the end.)
    CardState& card = state();
    robustEntry_.next = &robustHead_.list;
    robustHead_.list.next = &robustEntry_;
    robustHead_.futex_offset =
        reinterpret_cast<char*>(&card.ownerThread) - reinterpret_cast<char*>(&robustEntry_);
    robustHead_.list_op_pending = nullptr;
    void* previousHead = nullptr;
    std::size_t previousSize = 0;
    const bool ownList = ::syscall(SYS_get_robust_list, 0, &previousHead, &previousSize) == 0 &&
                         ::syscall(SYS_set_robust_list, &robustHead_, sizeof robustHead_) == 0;
    const auto thread = static_cast<std::uint32_t>(::gettid());
    atomicField(card.ownerThread).store(thread);
    holdsOwnerLock_.count_down();
    // Another kvtcard that found this one stalled and took its name over marks the old card with
    // kTakenOverBeat. Anything else is junk some process wrote into the header: the card is still
    // ours. (On Windows a taker beats in the same section, so there any foreign beat is loss.)
    const bool lost = keepBeating(
        card, heartbeatStop_, [](std::int64_t seen) { return seen == kTakenOverBeat; },
        [this, thread] { return stillOurs(thread); });
    atomicField(card.ownerThread).store(0);
    if (ownList) ::syscall(SYS_set_robust_list, previousHead, previousSize);
    if (lost) {
        lost_ = true;
        // Tells the main thread, which sleeps until a signal or this.
        const std::uint64_t one = 1;
        (void)!::write(lostEvent_.get(), &one, sizeof one);
    }
}

bool CardPlug::lostBaseLock() const { return lostBaseLock_.load(); }

void CardPlug::whenDirectoryMadeAgain(std::function<void()> putBack) {
    const std::lock_guard lock(putBackLock_);
    putBack_ = std::move(putBack);
}

void CardPlug::say(const std::string& what) const {
    std::fprintf(stderr, "kvtcard: the card at %s: %s\n", baseText(base_).c_str(), what.c_str());
}

bool CardPlug::stillOurs(std::uint32_t thread) {
    CardState& card = state();
    // The words the owner wrote: put back whatever junk a client wrote into them.
    const bool wordsBroken =
        atomicField(card.magic).load() != kCardMagic ||
        atomicField(card.ownerPid).load() != static_cast<std::int32_t>(::getpid()) ||
        atomicField(card.memoryInode).load() != static_cast<std::uint64_t>(memoryInode_) ||
        atomicField(card.ownerThread).load() != thread;
    atomicField(card.ownerThread).store(thread);
    if (wordsBroken) {
        atomicField(card.ownerPid).store(static_cast<std::int32_t>(::getpid()));
        atomicField(card.memoryInode).store(static_cast<std::uint64_t>(memoryInode_));
        atomicField(card.magic).store(kCardMagic, std::memory_order_release);
        if (!repairs_.words) say("junk in the card's owner words; put right");
        repairs_.words = true;
    }
    // Its memory object: access rights and a punched hole (pages given back read as zeros and
    // would need memory again that may be missing: they are reserved anew).
    struct stat st {};
    if (::fstat(mapping_->memory().get(), &st) == 0) {
        if ((st.st_mode & 07777) != 0600 || st.st_uid != ::geteuid()) {
            const bool fixed = ::fchmod(mapping_->memory().get(), 0600) == 0 &&
                               (st.st_uid == ::geteuid() ||
                                ::fchown(mapping_->memory().get(), ::geteuid(), ::getegid()) == 0);
            if (!repairs_.mode) {
                say(fixed ? "the access rights of the card's memory were changed; put right"
                          : "the access rights of the card's memory were changed and cannot be "
                            "put right; programs no longer find the card");
            }
            repairs_.mode = true;
        }
        if (static_cast<std::uint64_t>(st.st_blocks) * 512 < sizeof(CardState)) {
            const bool fixed =
                ::posix_fallocate(mapping_->memory().get(), 0, sizeof(CardState)) == 0;
            if (!repairs_.hole) {
                say(fixed
                        ? "part of the card's memory was given back (a punched hole); reserved "
                          "again, its bytes there read 0"
                        : "part of the card's memory was given back and cannot be reserved again");
            }
            repairs_.hole = true;
        }
    }
    // The base's lock file and the card's name, as cheap looks; put right under the name lock.
    const bool lockIntact = isSameFile(lockPath_, baseLock_.get());
    if (lockIntact && named()) return true;
    // The whole directory removed: made again, so that the lock file and the name can go back.
    // Only into a directory of this user's alone: where /dev/shm holds it, another user may
    // have made one of that name in the meantime, and nothing of the card goes there.
    struct stat dirStat {};
    bool made = false;
    if (::lstat(directory_.c_str(), &dirStat) != 0 && errno == ENOENT) {
        made = ::mkdir(directory_.c_str(), 0700) == 0;
        if (!made && errno != EEXIST) {
            if (!repairs_.directory) {
                say("its directory " + directory_ + " was removed and cannot be made again (" +
                    std::strerror(errno) + ")");
            }
            repairs_.directory = true;
            return true;
        }
    }
    const bool ours = ::lstat(directory_.c_str(), &dirStat) == 0 && S_ISDIR(dirStat.st_mode) &&
                      dirStat.st_uid == ::geteuid();
    // Its access rights, as cardDirectory() puts them right.
    const bool fit =
        ours && ((dirStat.st_mode & 07777) == 0700 || ::chmod(directory_.c_str(), 0700) == 0);
    if (made) putBackPending_ = true;
    if (made || !fit) {
        if (!repairs_.directory) {
            say(fit ? "its directory " + directory_ + " was removed; made again"
                    : "its directory " + directory_ +
                          " was replaced by one that is not this user's alone; programs no "
                          "longer find the card");
        }
        repairs_.directory = true;
        if (!fit) return true;
    }
    const auto nameLock = takeNameLock(directory_);
    if (!nameLock) return true;  // another kvtcard holds it; look again at the next beat
    if (!isSameFile(lockPath_, baseLock_.get())) {
        UniqueFd fresh = openBaseLock(lockPath_);
        const int openError = errno;
        if (fresh && !tryLock(fresh.get())) {
            // Another kvtcard holds the base's lock: it took the base over.
            lostBaseLock_ = true;
            return false;
        }
        const bool putBack = static_cast<bool>(fresh);
        if (putBack) baseLock_ = std::move(fresh);
        say(putBack ? "its lock file " + lockPath_ + " was removed or replaced; put back"
                    : "its lock file " + lockPath_ + " was removed and cannot be put back (" +
                          std::strerror(openError) + ")");
    }
    if (!named()) {
        const bool fixed = putName();
        say(fixed ? "its name " + namePath_ + " was removed or changed; named it again"
                  : "its name " + namePath_ + " was removed or changed and cannot be put back (" +
                        std::strerror(errno) + ")");
    }
    if (putBackPending_) {
        putBackPending_ = false;
        const std::lock_guard lock(putBackLock_);
        if (putBack_) putBack_();
    }
    return true;
}

bool CardPlug::named() const {
    char link[128];
    const ssize_t n = ::readlink(namePath_.c_str(), link, sizeof link - 1);
    return n >= 0 && std::string(link, static_cast<std::size_t>(n)) == target_;
}

CardPlug::~CardPlug() {
    heartbeatStop_.request();
    heartbeat_.join();
    if (lost_) return;
    // The name goes only while it still names this card: another kvtcard may have taken it over
    // in the meantime, and its card must stay reachable. The lock file goes while it is ours,
    // under the name lock, where every kvtcard opens it.
    if (published_) {
        const auto nameLock = takeNameLock(directory_);
        if (nameLock && named()) ::unlink(namePath_.c_str());
        if (nameLock && isSameFile(lockPath_, baseLock_.get())) ::unlink(lockPath_.c_str());
    }
    atomicField(state().heartbeatNs).store(0);
}

}  // namespace kvt
