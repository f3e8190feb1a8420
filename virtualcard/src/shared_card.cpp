// The card objects in /dev/shm: names, checks and mappings.
#include "kvtcard/shared_card.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace kvt {

const char* const kBadBusMessage =
    "KVTCARD_BUS may hold up to 64 letters, digits, '-' and '_' only";

std::int64_t monotonicNowNs() {
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return std::int64_t{ts.tv_sec} * 1'000'000'000 + ts.tv_nsec;
}

std::string cardObjectName(Port base) {
    // The bus name becomes part of a path in /dev/shm: letters, digits, '-' and '_' only.
    std::string bus;
    if (const char* value = std::getenv("KVTCARD_BUS"); value != nullptr && *value != '\0') {
        bus = value;
        const bool tame =
            bus.size() <= 64 && std::all_of(bus.begin(), bus.end(), [](char c) {
                return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_';
            });
        if (!tame) return {};
        bus += '-';
    }
    char name[128];
    std::snprintf(name, sizeof name, "/kvtcard-%u-%s0x%03x", static_cast<unsigned>(::geteuid()),
                  bus.c_str(), static_cast<unsigned>(base));
    return name;
}

bool cardIsLive(const CardState& card, std::int64_t nowNs) {
    auto& c = const_cast<CardState&>(card);
    if (atomicField(c.magic).load(std::memory_order_acquire) != kCardMagic) return false;
    const std::int64_t beat = atomicField(c.heartbeatNs).load(std::memory_order_relaxed);
    return beat != 0 && nowNs - beat < kHeartbeatStaleNs;
}

UniqueFd::~UniqueFd() {
    if (fd_ >= 0) ::close(fd_);
}

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = other.release();
    }
    return *this;
}

std::string checkCardObject(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return std::string("fstat: ") + std::strerror(errno);
    if (!S_ISREG(st.st_mode)) return "it is not a shared memory object";
    if (st.st_uid != ::geteuid()) {
        return "it belongs to user " + std::to_string(st.st_uid) + ", not to you";
    }
    if ((st.st_mode & 07777) != 0600) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
        return std::string("its access rights are ") + mode + ", not 0600";
    }
    if (st.st_size != static_cast<off_t>(sizeof(CardState))) {
        return "its size is " + std::to_string(st.st_size) + " bytes, not " +
               std::to_string(sizeof(CardState));
    }
    return {};
}

UniqueFd openCardObject(Port base, std::string& error, bool* missing) {
    const std::string name = cardObjectName(base);
    if (name.empty()) {
        if (missing != nullptr) *missing = false;
        error = kBadBusMessage;
        return UniqueFd();
    }
    UniqueFd fd(::shm_open(name.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC, 0));
    if (missing != nullptr) *missing = !fd && errno == ENOENT;
    if (!fd) {
        error = "/dev/shm" + name + ": " + std::strerror(errno);
        return fd;
    }
    if (std::string why = checkCardObject(fd.get()); !why.empty()) {
        error = "/dev/shm" + name + " is not a usable card: " + why;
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
