// SPDX-License-Identifier: Apache-2.0
// The card directory as every command sees it: one not made yet is no card and no fault, one that
// is not private is a fault that no command may take for "no card".
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

#include "kvtcard/shared_card.h"

namespace kvt {
namespace {

// Gives each test an empty runtime directory of its own, with the process id in its name so that
// test processes running side by side do not meet. The card directory inside it is only named
// here, not made, since its absence is itself a case under test.
class CardDirectoryTest : public ::testing::Test {
  protected:
    // Both paths are initialised before this body runs, so the directory exists and the
    // environment points to it before a test makes its first lookup. An inherited KVTCARD_BUS is
    // dropped to keep the caller's environment out of the results.
    CardDirectoryTest() {
        ::mkdir(runtime.c_str(), 0700);
        ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        ::unsetenv("KVTCARD_BUS");
    }
    // remove_all deletes a symbolic link itself and does not follow it, so the case that links to
    // /tmp leaves /tmp alone.
    ~CardDirectoryTest() override { std::filesystem::remove_all(runtime); }

    const std::string runtime = std::filesystem::temp_directory_path() /
                                ("kvtcard-directory-test-" + std::to_string(::getpid()));
    // Built from runtime, so it has to stay declared after it: members are initialised in order of
    // declaration.
    const std::string dir = runtime + "/kvtcard";
};

TEST_F(CardDirectoryTest, NotMadeYetIsNoCardAndNoFault) {
    const auto found = cardDirectory(false);
    ASSERT_TRUE(found) << found.error();
    EXPECT_FALSE(found->exists);
    EXPECT_EQ(found->path, dir);
    EXPECT_TRUE(checkCardNamespace());
    // Two levels of answer: the result is a success, and the memory inside it is empty. Callers
    // have to test both to tell "no card" from a fault.
    const auto memory = openCardMemory(0x100);
    ASSERT_TRUE(memory) << memory.error();
    EXPECT_FALSE(*memory);
    // A path into it is not there to be used, and says why.
    const auto name = cardNamePath(0x100, false);
    ASSERT_FALSE(name);
    EXPECT_EQ(name.error(), dir + ": No such file or directory");
    EXPECT_FALSE(std::filesystem::exists(dir)) << "looking made nothing";
}

TEST_F(CardDirectoryTest, MadeWhenAskedForPrivately) {
    const auto made = cardDirectory(true);
    ASSERT_TRUE(made) << made.error();
    EXPECT_TRUE(made->exists);
    struct stat st {};
    ASSERT_EQ(::lstat(dir.c_str(), &st), 0);
    // The mask 07777 takes in the set-id and sticky bits besides the access rights, so an extra
    // bit of either kind fails the test as well.
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    const auto name = cardNamePath(0x120, false);
    ASSERT_TRUE(name) << name.error();
    EXPECT_EQ(*name, dir + "/0x120");
}

// One way to spoil the card directory. make gets the path while nothing exists there yet, said is
// a part of the expected error, and putRightByARun tells whether cardDirectory(true) succeeds on
// what make left behind.
struct Unfit {
    const char* what;
    std::function<void(const std::string& dir)> make;
    const char* said;
    bool putRightByARun;
};

class UnfitCardDirectory : public CardDirectoryTest, public ::testing::WithParamInterface<Unfit> {};

// The looks that must not create anything come first and have to agree on one error text.
// cardDirectory(true) comes last because it may repair the directory, after which the earlier
// checks would find nothing wrong.
TEST_P(UnfitCardDirectory, IsAFaultForEveryLookNeverNoCard) {
    GetParam().make(dir);
    const auto found = cardDirectory(false);
    ASSERT_FALSE(found);
    EXPECT_NE(found.error().find(GetParam().said), std::string::npos) << found.error();
    const auto checked = checkCardNamespace();
    ASSERT_FALSE(checked);
    EXPECT_EQ(checked.error(), found.error());
    const auto memory = openCardMemory(0x100);
    ASSERT_FALSE(memory) << "an unfit directory read as no card";
    EXPECT_EQ(memory.error(), found.error());
    EXPECT_FALSE(cardNamePath(0x100, false));
    EXPECT_EQ(static_cast<bool>(cardDirectory(true)), GetParam().putRightByARun);
}

// mkdir applies the umask, so the 0755 case needs one such as 022 that lets those bits through.
// The link points to a real directory, so only a look at the link itself can refuse it.
INSTANTIATE_TEST_SUITE_P(
    Cases, UnfitCardDirectory,
    ::testing::Values(Unfit{"OpenToOthers", [](const std::string& d) { ::mkdir(d.c_str(), 0755); },
                            "has access rights 0755, not 0700", true},
                      Unfit{"SymbolicLink",
                            [](const std::string& d) { ::symlink("/tmp", d.c_str()); },
                            "is a symbolic link, not a directory of yours; remove it", false},
                      Unfit{"PlainFile",
                            [](const std::string& d) {
                                std::FILE* f = std::fopen(d.c_str(), "w");
                                if (f != nullptr) std::fclose(f);
                            },
                            "is not a directory; remove it", false}),
    [](const auto& param) { return std::string(param.param.what); });

}  // namespace
}  // namespace kvt
