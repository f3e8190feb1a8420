// SPDX-License-Identifier: Apache-2.0
// The card's names in the user's private directory, the checks of what they name, and mappings.
#include <fcntl.h>
#include <stddef.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "kvtcard/shared_card.h"
#include "kvtdmx32/card_ports.h"

namespace kvt {
namespace {

// Finds a card's memory through a symbolic link in a directory private to the user, checks it and
// maps it. The names are made in two ways that must agree: cardDirectory() and cardNamePath()
// build strings and word their failures, while CardNames fills fixed buffers and answers with an
// outcome. openCardMemory() goes through CardNames, prepare() before open(), and asks
// cardDirectory() only to word a bad directory. checkCardObject() judges the opened descriptor
// before it is handed on, and CardMapping holds the mapping until it is destroyed.
std::string uidText() { return std::to_string(static_cast<unsigned>(::geteuid())); }

// The mask drops the file type: a directory's 040700 gives "0700". Four octal digits and the end
// mark fit the buffer.
std::string modeText(mode_t mode) {
    char text[8];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

// Whether path is a directory of this user's that nobody else may write into or read.
bool isPrivateParent(const char* path) {
    struct stat st {};
    // stat follows a symbolic link, so the parent may be reached through one, unlike the card's
    // own directory. Only the bits of group and others count: 0500 passes, 0750 does not.
    return ::stat(path, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
           (st.st_mode & 077) == 0;
}

// Makes dir (when create) and checks it: a real directory of this user's, mode 0700. Without
// create, one that does not exist is no failure: the answer says so.
Result<CardDirectory> checkPrivateDirectory(const std::string& dir, bool create,
                                            const char* wayOut) {
    // A name that exists already is left to the checks below, whatever it is. The umask can take
    // bits off the 0700 asked for; the chmod further down restores them.
    if (create && ::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
        return fail(dir + ": " + std::strerror(errno));
    struct stat st {};
    // lstat looks at the name itself, so a link shows as a link. The link and owner checks must
    // stay ahead of the chmod, which would follow a link.
    if (::lstat(dir.c_str(), &st) != 0) {
        // With create, a directory missing here has gone since the mkdir, and that is a failure.
        if (errno == ENOENT && !create) return CardDirectory{dir, false};
        return fail(dir + ": " + std::strerror(errno));
    }
    if (S_ISLNK(st.st_mode))
        return fail(dir + " is a symbolic link, not a directory of yours; " + wayOut);
    if (!S_ISDIR(st.st_mode)) return fail(dir + " is not a directory; " + wayOut);
    if (st.st_uid != ::geteuid()) {
        return fail(dir + " belongs to user " + std::to_string(st.st_uid) + ", not to you; " +
                    wayOut);
    }
    // All twelve bits are compared: 02700, as made below a parent with the setgid bit, does not
    // pass either.
    if ((st.st_mode & 07777) != 0700) {
        // Only this user can have made it; kvtcard run puts its access rights right.
        if (create && ::chmod(dir.c_str(), 0700) == 0) return CardDirectory{dir, true};
        return fail(dir + " has access rights " + modeText(st.st_mode) + ", not 0700; run " +
                    "\"chmod 700 " + dir + "\"");
    }
    return CardDirectory{dir, true};
}

// "/proc/<pid>/fd/<n>": the only form of a card's name that kvtcard writes. Its pid into pid.
bool isProcFdPath(const char* target, std::size_t size, pid_t& pid) {
    // Reads digits from a position and leaves end behind the last one. At least one and at most
    // nine are accepted, so the number fits pid_t.
    auto digits = [&](std::size_t from, std::size_t& end) {
        end = from;
        while (end < size && std::isdigit(static_cast<unsigned char>(target[end]))) ++end;
        return end > from && end - from <= 9;
    };
    if (size < 6 || std::memcmp(target, "/proc/", 6) != 0) return false;
    std::size_t end = 0;
    // In "/proc/1234/fd/5" the first digits end at 10, "/fd/" fills 10 to 13, and the last digit
    // ends at 15, the whole size. The size is compared first, so memcmp stays within the text.
    if (!digits(6, end) || size < end + 4 || std::memcmp(target + end, "/fd/", 4) != 0) {
        return false;
    }
    // atol stops by itself at the slash behind the pid.
    pid = static_cast<pid_t>(std::atol(target + 6));
    std::size_t last = 0;
    return digits(end + 4, last) && last == size;
}

// Whether dir is, right now, a real directory of this user's with mode 0700 (no symbolic link).
bool isCardDirectory(const char* dir, bool& missing) {
    // The rule of checkPrivateDirectory() without its words or its repair. missing is written only
    // when lstat fails, so the caller sets it beforehand.
    struct stat st {};
    if (::lstat(dir, &st) != 0) {
        missing = errno == ENOENT;
        return false;
    }
    return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 07777) == 0700;
}

// Fixed texts without numbers; openCardMemory() words the owner, mode and size faults itself, from
// the stat result.
const char* faultText(CardFault fault) {
    switch (fault) {
        case CardFault::None:
            return "";
        case CardFault::NotMemory:
            return "it is not a shared memory object";
        case CardFault::ForeignOwner:
            return "it belongs to another user";
        case CardFault::WrongMode:
            return "its access rights are not 0600";
        case CardFault::WrongSize:
            return "its size is not the card's";
        case CardFault::NotSealed:
            return "its size is not sealed";
        case CardFault::WriteSealed:
            return "it is sealed against writes";
        case CardFault::OtherBase:
            return "it is not the memory of a card at this base";
        case CardFault::NotMade:
            return "no card was made in it";
        case CardFault::NotTheOwners:
            return "it is not the memory its card was made in (a copy)";
        case CardFault::StatFailed:
            return "it cannot be looked at";
    }
    return "";
}

}  // namespace

bool cardIsLive(const CardState& card, std::int64_t nowNs) {
    auto& c = const_cast<CardState&>(card);
    // Without the magic no other field counts. Acquire keeps the reads of the beat and the owner
    // behind this one.
    if (atomicField(c.magic).load(std::memory_order_acquire) != kCardMagic) return false;
    return beatIsFresh(atomicField(c.heartbeatNs).load(std::memory_order_relaxed), nowNs) &&
           ownerHoldsCard(c);
}

// The first place that applies decides, and a fault there is not made good by trying the next one:
// a process would otherwise look for cards where the others do not.
Result<CardDirectory> cardDirectory(bool create) {
    // An empty variable counts as unset; a set but unfit one is a failure.
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && *runtime) {
        const std::string parent = runtime;
        if (parent.front() != '/' || !isPrivateParent(parent.c_str())) {
            return fail("XDG_RUNTIME_DIR (" + parent +
                        ") is not a private directory of yours (mode 0700); fix or unset it");
        }
        return checkPrivateDirectory(parent + "/kvtcard", create, "remove it");
    }
    // The directory the login manager makes for the user, where XDG_RUNTIME_DIR is not passed on
    // (cron, su): the same place as the user's desktop session.
    const std::string session = "/run/user/" + uidText();
    if (isPrivateParent(session.c_str()))
        return checkPrivateDirectory(session + "/kvtcard", create, "remove it");
    // /dev/shm is writable by everyone: another user may have made the name first.
    return checkPrivateDirectory("/dev/shm/kvtcard-" + uidText(), create,
                                 "set XDG_RUNTIME_DIR to a private directory of yours (mode 0700)");
}

// Empty when the bus name is refused, which callers must check. The base has at least three hex
// digits: 0x50 becomes 0x050.
std::string cardFileName(Port base) {
    const auto bus = cardBusName();
    if (!bus) return {};
    char name[96];
    std::snprintf(name, sizeof name, "%s0x%03x", bus->c_str(), static_cast<unsigned>(base));
    return name;
}

Result<std::string> cardNamePath(Port base, bool createDirectory) {
    const std::string file = cardFileName(base);
    if (file.empty()) return fail(kBadBusMessage);
    const auto dir = cardDirectory(createDirectory);
    if (!dir) return dir.failure();
    // cardDirectory(false) counts a missing directory as success, but there is no name to give in
    // it, so it becomes a failure here.
    if (!dir->exists) return fail(dir->path + ": " + std::strerror(ENOENT));
    return dir->path + "/" + file;
}

std::string cardMemoryName(Port base) { return "kvtcard-" + uidText() + "-" + cardFileName(base); }

// The text Linux shows for a memfd's descriptor link: its name between a fixed prefix and suffix.
std::string cardMemoryLinkText(Port base) {
    return "/memfd:" + cardMemoryName(base) + " (deleted)";
}

// Returns the first fault found. memoryName is the whole link text, as from cardMemoryLinkText(),
// and st is filled for the caller's messages. A namedPid of 0 or less leaves out the check of the
// owner.
CardFault checkCardObject(int fd, const char* memoryName, pid_t namedPid, struct stat& st) {
    if (::fstat(fd, &st) != 0) return CardFault::StatFailed;
    if (!S_ISREG(st.st_mode)) return CardFault::NotMemory;
    if (st.st_uid != ::geteuid()) return CardFault::ForeignOwner;
    if ((st.st_mode & 07777) != 0600) return CardFault::WrongMode;
    if (st.st_size != static_cast<off_t>(sizeof(CardState))) return CardFault::WrongSize;
    // Sealed, its size can never change, so no mapping of it can ever fault.
    const int seals = ::fcntl(fd, F_GET_SEALS);
    constexpr int kSizeSeals = F_SEAL_SHRINK | F_SEAL_GROW;
    // The sign is tested first: fcntl gives -1 for a file that cannot have seals, and -1 has all
    // bits set, so the mask alone would pass it.
    if (seals < 0 || (seals & kSizeSeals) != kSizeSeals) return CardFault::NotSealed;
    // CardMapping::map() asks for a shared writable mapping, which the kernel refuses under either
    // of these seals.
    if ((seals & (F_SEAL_WRITE | F_SEAL_FUTURE_WRITE)) != 0) return CardFault::WriteSealed;
    // The kernel's name of the memory: a live card of another base or bus is not this one.
    char self[48];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
    char link[192];
    const ssize_t n = ::readlink(self, link, sizeof link);
    const std::size_t expected = std::strlen(memoryName);
    // readlink writes no end mark, so the lengths must agree before the bytes are compared.
    if (n < 0 || static_cast<std::size_t>(n) != expected || std::memcmp(link, memoryName, expected))
        return CardFault::OtherBase;
    if (namedPid <= 0) return CardFault::None;
    // The card says whose memory it is: a copy in another process's object says the original's.
    struct {
        std::uint64_t magic;
        std::int32_t ownerPid;
        std::uint64_t memoryInode;
    } owner{};
    // Read with pread, before anything is mapped; a short read counts as no card.
    if (::pread(fd, &owner.magic, sizeof owner.magic, offsetof(CardState, magic)) !=
            sizeof owner.magic ||
        owner.magic != kCardMagic) {
        return CardFault::NotMade;
    }
    // A card made by process 1200 in inode 77 keeps saying so when its bytes are copied. The copy
    // held by process 1300 has another inode and is named by another pid, so it fails here.
    if (::pread(fd, &owner.ownerPid, sizeof owner.ownerPid, offsetof(CardState, ownerPid)) !=
            sizeof owner.ownerPid ||
        ::pread(fd, &owner.memoryInode, sizeof owner.memoryInode,
                offsetof(CardState, memoryInode)) != sizeof owner.memoryInode ||
        owner.ownerPid != namedPid || owner.memoryInode != st.st_ino) {
        return CardFault::NotTheOwners;
    }
    return CardFault::None;
}

// Fills the buffers that directory() and open() read, so it must have returned true before them.
// The environment is read only here; a later change needs a new call.
bool CardNames::prepare(Port base) {
    // The same names as cardFileName() and cardMemoryName(), made without allocating: this runs
    // at a program's first call into the library, where malloc may already fail.
    const char* bus = std::getenv("KVTCARD_BUS");
    if (bus == nullptr) bus = "";
    if (!isTameBusName(bus)) return false;
    const unsigned uid = static_cast<unsigned>(::geteuid());
    // The hyphen comes only with a bus name: bus "b" and base 0x378 give "b-0x378", an empty bus
    // gives "0x378".
    std::snprintf(file_, sizeof file_, "%s%s0x%03x", bus, *bus != '\0' ? "-" : "",
                  static_cast<unsigned>(base));
    // For user 1000 and file "0x378" this is "/memfd:kvtcard-1000-0x378 (deleted)", which must
    // equal cardMemoryLinkText().
    std::snprintf(memoryName_, sizeof memoryName_, "/memfd:kvtcard-%u-%s (deleted)", uid, file_);
    std::snprintf(session_, sizeof session_, "/run/user/%u", uid);
    std::snprintf(shared_, sizeof shared_, "/dev/shm/kvtcard-%u", uid);
    // An empty runtime_ means XDG_RUNTIME_DIR is not set. A relative path is kept with
    // runtimeUsable_ false, so that directory() refuses it instead of passing on to the next
    // place.
    runtime_[0] = '\0';
    runtimeUsable_ = false;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && *runtime) {
        const int n = std::snprintf(runtime_, sizeof runtime_, "%s/kvtcard", runtime);
        // n is the length the whole text needs, so a cut text is caught too. The limit leaves room
        // for a slash and the file name behind it.
        if (n < 0 || static_cast<std::size_t>(n) >= sizeof runtime_ - sizeof file_ - 1)
            return false;
        runtimeUsable_ = runtime[0] == '/';
    }
    return true;
}

// Writes the directory into out, or returns false with the outcome set. Until the choice is made,
// out also serves as scratch space for the parent's path.
bool CardNames::directory(char (&out)[PATH_MAX], Look& look) const {
    bool missing = false;
    const char* dir = nullptr;
    if (runtime_[0] != '\0') {
        // XDG_RUNTIME_DIR itself must be private; the same rule as cardDirectory().
        const std::size_t parent = std::strlen(runtime_) - std::strlen("/kvtcard");
        // "/run/user/1000/kvtcard" is cut back to "/run/user/1000" for the check.
        std::memcpy(out, runtime_, parent);
        out[parent] = '\0';
        if (!runtimeUsable_ || !isPrivateParent(out)) {
            look.outcome = Look::Outcome::BadDirectory;
            return false;
        }
        dir = runtime_;
    } else if (isPrivateParent(session_)) {
        std::snprintf(out, sizeof out, "%s/kvtcard", session_);
        dir = out;
    } else {
        dir = shared_;
    }
    // dir may already point at out, and snprintf must not copy a buffer onto itself.
    if (dir != out) std::snprintf(out, sizeof out, "%s", dir);
    if (!isCardDirectory(out, missing)) {
        look.outcome = missing ? Look::Outcome::NoDirectory : Look::Outcome::BadDirectory;
        return false;
    }
    return true;
}

// Returns a descriptor the caller must close, or -1 with the outcome set. path and target stay in
// look for the messages as far as they were reached.
int CardNames::open(Look& look) const {
    char dir[PATH_MAX];
    if (!directory(dir, look)) return -1;
    const std::size_t dirLength = std::strlen(dir), fileLength = std::strlen(file_);
    // The end mark needs a byte as well, hence >= and not >.
    if (dirLength + 1 + fileLength >= sizeof look.path) {
        look.outcome = Look::Outcome::BadDirectory;
        return -1;
    }
    std::memcpy(look.path, dir, dirLength);
    look.path[dirLength] = '/';
    std::memcpy(look.path + dirLength + 1, file_, fileLength + 1);
    const ssize_t n = ::readlink(look.path, look.target, sizeof look.target - 1);
    if (n < 0) {
        look.error = errno;
        // For readlink, EINVAL means the name exists but is no symbolic link.
        look.outcome = errno == EINVAL   ? Look::Outcome::NotALink
                       : errno == ENOENT ? Look::Outcome::NoName
                                         : Look::Outcome::CannotOpen;
        return -1;
    }
    look.target[n] = '\0';
    pid_t pid = 0;
    // The form is checked before the open, so a link to something else is never opened.
    if (!isProcFdPath(look.target, static_cast<std::size_t>(n), pid)) {
        look.outcome = Look::Outcome::NotACardName;
        return -1;
    }
    // The memory of the kvtcard that made the name; gone once that process has ended.
    const int fd = ::open(look.target, O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        look.error = errno;
        // A name left behind by an ended process counts as no name at all.
        look.outcome = errno == ENOENT ? Look::Outcome::NoName : Look::Outcome::CannotOpen;
        return -1;
    }
    look.fault = checkCardObject(fd, memoryName_, pid, look.st);
    if (look.fault != CardFault::None) {
        ::close(fd);
        look.outcome = Look::Outcome::Unfit;
        return -1;
    }
    look.outcome = Look::Outcome::Found;
    return fd;
}

// Only looks, creating nothing.
Result<void> checkCardNamespace() {
    if (!cardBusName()) return fail(kBadBusMessage);
    // A directory that does not exist yet is fine: no card was ever plugged in.
    if (const auto dir = cardDirectory(false); !dir) return dir.failure();
    return {};
}

// Three answers: a descriptor, an empty one when there is no card, or a failure with its reason.
Result<CardMemory> openCardMemory(Port base) {
    CardNames names;
    if (!names.prepare(base)) return fail(kBadBusMessage);
    auto look = std::make_unique<CardNames::Look>();
    UniqueFd fd(names.open(*look));
    if (fd) return fd;
    using Outcome = CardNames::Look::Outcome;
    const std::string path = look->path;
    // Empty when no link could be read; the messages below tell by it whether the name or its
    // target failed.
    const std::string target = look->target;
    std::string error;
    switch (look->outcome) {
        case Outcome::NoDirectory:
            return UniqueFd();
        case Outcome::BadDirectory: {
            // cardDirectory() words the reason.
            const auto dir = cardDirectory(false);
            // This is a second look, and the directory may have changed since the first: gone now,
            // it means no card.
            if (!dir) {
                error = dir.error();
            } else if (!dir->exists) {
                return UniqueFd();
            }
            break;
        }
        case Outcome::NoName:
            if (look->error == ENOENT) return UniqueFd();
            error = target.empty() ? path + ": " + std::strerror(look->error)
                                   : path + " names " + target + ": " + std::strerror(look->error);
            break;
        case Outcome::NotALink:
            error = path + " is not a card's name (no symbolic link)";
            break;
        case Outcome::NotACardName:
            error = path + " is not a card's name (it names " + target + ")";
            break;
        case Outcome::CannotOpen:
            error = target.empty() ? path + ": " + std::strerror(look->error)
                                   : path + " names " + target + ": " + std::strerror(look->error);
            break;
        case Outcome::Unfit: {
            error = path + " names no usable card: ";
            // The stat result in look supplies the numbers for these three faults.
            switch (look->fault) {
                case CardFault::ForeignOwner:
                    error +=
                        "it belongs to user " + std::to_string(look->st.st_uid) + ", not to you";
                    break;
                case CardFault::WrongMode:
                    error += "its access rights are " + modeText(look->st.st_mode) + ", not 0600";
                    break;
                case CardFault::WrongSize:
                    error += "its size is " + std::to_string(look->st.st_size) + " bytes, not " +
                             std::to_string(sizeof(CardState));
                    break;
                default:
                    error += faultText(look->fault);
            }
            break;
        }
        case Outcome::Found:
            break;
    }
    // Reached without words when the second look at the directory found nothing wrong.
    if (error.empty()) error = path + ": no card";
    return fail(error);
}

// Takes over the descriptor, which moves into the mapping object once mmap has succeeded.
Result<std::unique_ptr<CardMapping>> CardMapping::map(CardMemory memory) {
    void* p =
        ::mmap(nullptr, sizeof(CardState), PROT_READ | PROT_WRITE, MAP_SHARED, memory.get(), 0);
    if (p == MAP_FAILED) return fail(std::string("mmap: ") + std::strerror(errno));
    return std::unique_ptr<CardMapping>(
        new CardMapping(std::move(memory), static_cast<CardState*>(p)));
}

Result<std::unique_ptr<CardMapping>> CardMapping::open(Port base) {
    auto memory = openCardMemory(base);
    if (!memory) return memory.failure();
    // No card is a success with a null pointer, so callers must test both the result and the
    // pointer.
    if (!*memory) return std::unique_ptr<CardMapping>();
    return map(std::move(memory).value());
}

// The length must be the one map() used. Pointers into the card end with this object.
CardMapping::~CardMapping() { ::munmap(state_, sizeof(CardState)); }

}  // namespace kvt
