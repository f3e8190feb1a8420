// SPDX-License-Identifier: Apache-2.0
// The card's names in the user's private directory, the checks of what they name, and mappings.
#include "kvtcard/shared_card.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace kvt {
namespace {

std::string uidText() { return std::to_string(static_cast<unsigned>(::geteuid())); }

std::string modeText(mode_t mode) {
    char text[8];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

// Whether path is a directory of this user's that nobody else may write into or read.
bool isPrivateParent(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
           (st.st_mode & 077) == 0;
}

// Makes dir (when create) and checks it: a real directory of this user's, mode 0700.
bool checkPrivateDirectory(const std::string& dir, bool create, const char* wayOut,
                           std::string& error, bool* missing) {
    if (create && ::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
        error = dir + ": " + std::strerror(errno);
        return false;
    }
    struct stat st {};
    if (::lstat(dir.c_str(), &st) != 0) {
        if (missing != nullptr) *missing = errno == ENOENT;
        error = dir + ": " + std::strerror(errno);
        return false;
    }
    if (S_ISLNK(st.st_mode)) {
        error = dir + " is a symbolic link, not a directory of yours; " + wayOut;
    } else if (!S_ISDIR(st.st_mode)) {
        error = dir + " is not a directory; " + wayOut;
    } else if (st.st_uid != ::geteuid()) {
        error = dir + " belongs to user " + std::to_string(st.st_uid) + ", not to you; " + wayOut;
    } else if ((st.st_mode & 07777) != 0700) {
        // Only this user can have made it; kvtcard run puts its access rights right.
        if (create && ::chmod(dir.c_str(), 0700) == 0) return true;
        error = dir + " has access rights " + modeText(st.st_mode) + ", not 0700; run " +
                "\"chmod 700 " + dir + "\"";
    } else {
        return true;
    }
    return false;
}

// "/proc/<pid>/fd/<n>": the only form of a card's name that kvtcard writes.
bool isProcFdPath(const std::string& target) {
    auto digits = [&](std::size_t from, std::size_t& end) {
        end = from;
        while (end < target.size() && std::isdigit(static_cast<unsigned char>(target[end]))) ++end;
        return end > from && end - from <= 10;
    };
    if (target.rfind("/proc/", 0) != 0) return false;
    std::size_t end = 0;
    if (!digits(6, end) || target.compare(end, 4, "/fd/") != 0) return false;
    std::size_t last = 0;
    return digits(end + 4, last) && last == target.size();
}

}  // namespace

bool cardIsLive(const CardState& card, std::int64_t nowNs) {
    auto& c = const_cast<CardState&>(card);
    if (atomicField(c.magic).load(std::memory_order_acquire) != kCardMagic) return false;
    return beatIsFresh(atomicField(c.heartbeatNs).load(std::memory_order_relaxed), nowNs) &&
           ownerHoldsCard(c);
}

std::string cardDirectory(bool create, std::string& error, bool* missing) {
    if (missing != nullptr) *missing = false;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && *runtime) {
        const std::string parent = runtime;
        if (parent.front() != '/' || !isPrivateParent(parent)) {
            error = "XDG_RUNTIME_DIR (" + parent +
                    ") is not a private directory of yours (mode 0700); fix or unset it";
            return {};
        }
        const std::string dir = parent + "/kvtcard";
        if (!checkPrivateDirectory(dir, create, "remove it", error, missing)) return {};
        return dir;
    }
    // The directory the login manager makes for the user, where XDG_RUNTIME_DIR is not passed on
    // (cron, su): the same place as the user's desktop session.
    const std::string session = "/run/user/" + uidText();
    if (isPrivateParent(session)) {
        const std::string dir = session + "/kvtcard";
        if (!checkPrivateDirectory(dir, create, "remove it", error, missing)) return {};
        return dir;
    }
    // /dev/shm is writable by everyone: another user may have made the name first.
    const std::string dir = "/dev/shm/kvtcard-" + uidText();
    if (!checkPrivateDirectory(dir, create,
                               "set XDG_RUNTIME_DIR to a private directory of yours (mode 0700)",
                               error, missing)) {
        return {};
    }
    return dir;
}

std::string cardFileName(Port base) {
    const auto bus = cardBusName();
    if (!bus) return {};
    char name[96];
    std::snprintf(name, sizeof name, "%s0x%03x", bus->c_str(), static_cast<unsigned>(base));
    return name;
}

std::string cardNamePath(Port base, bool createDirectory, std::string& error, bool* missing) {
    if (missing != nullptr) *missing = false;
    const std::string file = cardFileName(base);
    if (file.empty()) {
        error = kBadBusMessage;
        return {};
    }
    const std::string dir = cardDirectory(createDirectory, error, missing);
    if (dir.empty()) return {};
    return dir + "/" + file;
}

std::string cardMemoryName(Port base) { return "kvtcard-" + uidText() + "-" + cardFileName(base); }

std::string checkCardObject(int fd, Port base) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return std::string("fstat: ") + std::strerror(errno);
    if (!S_ISREG(st.st_mode)) return "it is not a shared memory object";
    if (st.st_uid != ::geteuid()) {
        return "it belongs to user " + std::to_string(st.st_uid) + ", not to you";
    }
    if ((st.st_mode & 07777) != 0600) {
        return "its access rights are " + modeText(st.st_mode) + ", not 0600";
    }
    if (st.st_size != static_cast<off_t>(sizeof(CardState))) {
        return "its size is " + std::to_string(st.st_size) + " bytes, not " +
               std::to_string(sizeof(CardState));
    }
    // Sealed, its size can never change, so no mapping of it can ever fault.
    const int seals = ::fcntl(fd, F_GET_SEALS);
    constexpr int kSizeSeals = F_SEAL_SHRINK | F_SEAL_GROW;
    if (seals < 0 || (seals & kSizeSeals) != kSizeSeals) return "its size is not sealed";
    if ((seals & (F_SEAL_WRITE | F_SEAL_FUTURE_WRITE)) != 0) return "it is sealed against writes";
    // The kernel's name of the memory: a live card of another base or bus is not this one.
    char link[256];
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t n = ::readlink(self.c_str(), link, sizeof link - 1);
    const std::string expected = "/memfd:" + cardMemoryName(base) + " (deleted)";
    if (n < 0 || std::string(link, static_cast<std::size_t>(n)) != expected) {
        return "it is not the memory of a card at this base";
    }
    return {};
}

UniqueFd openCardObject(Port base, std::string& error, bool* missing) {
    bool noDirectory = false;
    const std::string path = cardNamePath(base, false, error, &noDirectory);
    if (missing != nullptr) *missing = noDirectory;
    if (path.empty()) return UniqueFd();
    char link[128];
    const ssize_t n = ::readlink(path.c_str(), link, sizeof link - 1);
    if (n < 0) {
        if (missing != nullptr) *missing = errno == ENOENT;
        error = errno == EINVAL ? path + " is not a card's name (no symbolic link)"
                                : path + ": " + std::strerror(errno);
        return UniqueFd();
    }
    const std::string target(link, static_cast<std::size_t>(n));
    if (!isProcFdPath(target)) {
        error = path + " is not a card's name (it names " + target + ")";
        return UniqueFd();
    }
    // The memory of the kvtcard that made the name; gone once that process has ended.
    UniqueFd fd(::open(target.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!fd) {
        if (missing != nullptr) *missing = errno == ENOENT;
        error = path + " names " + target + ": " + std::strerror(errno);
        return fd;
    }
    if (std::string why = checkCardObject(fd.get(), base); !why.empty()) {
        error = path + " names no usable card: " + why;
        return UniqueFd();
    }
    return fd;
}

std::unique_ptr<CardMapping> CardMapping::map(int fd, std::string& error) {
    void* p = ::mmap(nullptr, sizeof(CardState), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (p == MAP_FAILED) {
        error = std::string("mmap: ") + std::strerror(errno);
        return nullptr;
    }
    return std::unique_ptr<CardMapping>(new CardMapping(static_cast<CardState*>(p)));
}

std::unique_ptr<CardMapping> CardMapping::open(Port base, std::string& error, bool* missing) {
    UniqueFd fd = openCardObject(base, error, missing);
    if (!fd) return nullptr;
    return map(fd.get(), error);
}

CardMapping::~CardMapping() { ::munmap(state_, sizeof(CardState)); }

}  // namespace kvt
