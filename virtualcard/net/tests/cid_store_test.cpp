// SPDX-License-Identifier: Apache-2.0
// The card's CID: made once per base, kept across runs, replaced when its file is unreadable.
#include "kvtcard/net/cid_store.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace kvt::net {
namespace {

namespace fs = std::filesystem;

class CidStoreTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp() writes the chosen name over the X characters, so this has to be a writable
        // array and not a pointer to a literal.
        char pattern[] = "/tmp/kvtcard-cid-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    void TearDown() override {
        // The overload with an error code does not throw, so a failed clean-up cannot fail the
        // test.
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }
    fs::path dir;
};

TEST_F(CidStoreTest, IsMadeOncePerBaseAndKept) {
    std::string warning;
    // The "kvtcard" folder does not exist yet; creating it is part of the call.
    const Cid first = loadOrCreateCid(dir / "kvtcard", 0x100, warning);
    EXPECT_EQ(warning, "");
    EXPECT_EQ(first[6] >> 4, 4) << "version 4 UUID";
    EXPECT_EQ(first[8] >> 6, 2) << "RFC 4122 variant";
    // A new CID would be random, so an equal one must have come from the file.
    EXPECT_EQ(loadOrCreateCid(dir / "kvtcard", 0x100, warning), first);
    EXPECT_NE(loadOrCreateCid(dir / "kvtcard", 0x120, warning), first) << "another card";

    std::ifstream file(dir / "kvtcard" / "cid-0x100");
    std::string line;
    std::getline(file, line);
    EXPECT_EQ(line, cidText(first));
}

TEST_F(CidStoreTest, DamagedFileIsReplaced) {
    std::ofstream(dir / "cid-0x140") << "not a uuid\n";
    std::string warning;
    const Cid cid = loadOrCreateCid(dir, 0x140, warning);
    // A damaged file is replaced without a warning. The equal second result proves that the new
    // CID was written and not just returned.
    EXPECT_EQ(warning, "");
    EXPECT_EQ(loadOrCreateCid(dir, 0x140, warning), cid);
}

TEST_F(CidStoreTest, UnwritableFolderGivesAWarningAndACidForThisRun) {
    // A folder cannot be created below a regular file, whatever rights the test runs with.
    std::ofstream(dir / "state") << "a file where the state folder should be\n";
    std::string warning;
    const Cid cid = loadOrCreateCid(dir / "state" / "kvtcard", 0x100, warning);
    EXPECT_EQ(cid[6] >> 4, 4);
    EXPECT_NE(warning.find("cannot keep the sACN CID"), std::string::npos);
}

TEST(CidText, RoundTripsAndRejectsMalformedText) {
    const Cid cid = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,
                     0x88, 0x99, 0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff};
    EXPECT_EQ(cidText(cid), "00112233-4455-6677-8899-aabbccddeeff");
    // Blanks around the text and capital digits are accepted. The rejected cases are empty text, a
    // missing digit, a wrong separator and a letter that is not hexadecimal.
    EXPECT_EQ(parseCidText(" 00112233-4455-6677-8899-AABBCCDDEEFF\n"), cid);
    for (const char* bad :
         {"", "00112233-4455-6677-8899-aabbccddeef", "00112233+4455-6677-8899-aabbccddeeff",
          "0011223g-4455-6677-8899-aabbccddeeff"})
        EXPECT_EQ(parseCidText(bad), std::nullopt) << bad;
}

}  // namespace
}  // namespace kvt::net
