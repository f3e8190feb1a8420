// SPDX-License-Identifier: Apache-2.0
// The library lives inside other people's programs: after its first call, looking for a card
// allocates nothing, and a malloc that fails never ends the program: the first call, too, is
// made without the heap. This program's
// own malloc counts every allocation and can be made to fail; each case runs in a child process
// of its own, whose library has not been called yet.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <thread>

#include "kvt/testing/child_process.h"
#include "kvt/testing/loaded_card_library.h"
#include "kvt/testing/plugged_card.h"

namespace {

std::atomic<long> allocations{0};
std::atomic<bool> failing{false};

// Counts an allocation; false when it is to fail.
[[maybe_unused]] bool admit() {
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (!failing.load(std::memory_order_relaxed)) return true;
    errno = ENOMEM;
    return false;
}

}  // namespace

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* __libc_memalign(std::size_t, std::size_t);

void* malloc(std::size_t n) { return admit() ? __libc_malloc(n) : nullptr; }
void* calloc(std::size_t n, std::size_t size) { return admit() ? __libc_calloc(n, size) : nullptr; }
void* realloc(void* p, std::size_t n) { return admit() ? __libc_realloc(p, n) : nullptr; }
void* memalign(std::size_t alignment, std::size_t n) {
    return admit() ? __libc_memalign(alignment, n) : nullptr;
}
void* aligned_alloc(std::size_t alignment, std::size_t n) { return memalign(alignment, n); }
int posix_memalign(void** out, std::size_t alignment, std::size_t n) {
    void* p = memalign(alignment, n);
    if (p == nullptr) return ENOMEM;
    *out = p;
    return 0;
}
}
#endif

namespace kvt {
namespace {

using namespace std::chrono_literals;
using testing::LoadedCardLibrary;

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

// Calls the library's look-up for `period`: every base, on the empty bus or with a card.
void callFor(LoadedCardLibrary& library, std::chrono::milliseconds period) {
    const auto end = std::chrono::steady_clock::now() + period;
    while (std::chrono::steady_clock::now() < end) {
        library.vbCardAdr(0);
        for (int base : {0x100, 0x120, 0x140, 0x160}) library.vbRByte(base, 1024);
    }
}

class LibraryAllocationTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (kSanitized) GTEST_SKIP() << "a sanitizer's malloc cannot be counted here";
    }
};

TEST_F(LibraryAllocationTest, LookUpOnTheEmptyBusAllocatesNothingAfterTheFirstCall) {
    const auto run = testing::runInChild([] {
        LoadedCardLibrary library(KVT_LIBRARY_PATH);
        library.vbCardAdr(0);
        allocations = 0;
        // Several look-ups per base (one each 50 ms) for a card that is not there.
        callFor(library, 400ms);
        return static_cast<int>(std::min(allocations.load(), 100L));
    });
    EXPECT_EQ(run.exitCode, 0) << "allocations after the first call; " << run.err;
}

TEST_F(LibraryAllocationTest, FailingMallocFromTheFirstCallNeitherEndsTheHostNorHidesTheCard) {
    testing::PluggedCard card("0x100");
    ASSERT_TRUE(card.plugged()) << card.log();
    const auto run = testing::runInChild([] {
        LoadedCardLibrary library(KVT_LIBRARY_PATH);
        // A thread made before malloc fails, as a host's audio or timer thread would be.
        std::atomic<bool> go{false};
        int found = -1, value = -1;
        std::thread caller([&] {
            while (!go) std::this_thread::yield();
            found = library.vbCardAdr(0);
            value = library.vbRByte(0x100, 1024);
        });
        failing = true;
        go = true;
        caller.join();
        failing = false;
        // Nothing on the way needs memory of the heap: the card is there, as it is.
        return found == 0x100 && value == 0 ? 0 : 1;
    });
    EXPECT_EQ(run.exitCode, 0) << run.err;
}

TEST_F(LibraryAllocationTest, CardPluggedInWhileMallocFailsIsFoundWithoutAllocating) {
    const auto run = testing::runInChild([] {
        LoadedCardLibrary library(KVT_LIBRARY_PATH);
        library.vbCardAdr(0);
        // A card that plugs in a moment later, started before malloc fails.
        const pid_t card = ::fork();
        if (card == 0) {
            ::usleep(200'000);
            ::execl(testing::kKvtcard.c_str(), "kvtcard", "run", "--headless", "--base", "0x120",
                    nullptr);
            ::_exit(127);
        }
        allocations = 0;
        failing = true;
        const auto end = std::chrono::steady_clock::now() + 4s;
        bool found = false;
        while (!found && std::chrono::steady_clock::now() < end) {
            found = library.vbCardAdr(0) == 0x120;
        }
        const long count = allocations;
        failing = false;
        ::kill(card, SIGTERM);
        ::waitpid(card, nullptr, 0);
        return found && count == 0 ? 0 : 1;
    });
    EXPECT_EQ(run.exitCode, 0) << run.err;
}

}  // namespace
}  // namespace kvt
