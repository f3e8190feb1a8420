// SPDX-License-Identifier: Apache-2.0
// The page's option, ports, ticket file and password.
#include "kvtcard/web/web_access.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

namespace kvt::web {
namespace {

TEST(WebListen, TakesOffOrAnAddressAndPort) {
    EXPECT_TRUE(parseWebListen("off")->off);
    const auto lan = parseWebListen("0.0.0.0:8300");
    ASSERT_TRUE(lan);
    EXPECT_EQ(lan->address, "0.0.0.0");
    EXPECT_EQ(lan->port, 8300);
    EXPECT_EQ(parseWebListen("localhost:9000")->address, "127.0.0.1");
    // Among these are a missing address or port, a host name other than localhost, three parts
    // instead of four, ports on either side of 1 to 65535, an octet above 255, a leading zero and
    // trailing text.
    for (const char* bad :
         {"", "8256", "on", "lichtpult:8256", "127.0.0:8256", "127.0.0.1:", "127.0.0.1:0",
          "127.0.0.1:65536", "256.0.0.1:80", "127.0.0.01:80", "127.0.0.1:80x"}) {
        const auto refused = parseWebListen(bad);
        ASSERT_FALSE(refused) << bad;
        // The refusal has to show the expected form, so that the user can correct the option.
        EXPECT_NE(refused.error().find("ADDRESS:PORT"), std::string::npos);
    }
}

TEST(WebListen, LoopbackIsAllOf127) {
    EXPECT_TRUE(isLoopbackAddress("127.0.0.1"));
    EXPECT_TRUE(isLoopbackAddress("127.1.2.3"));
    EXPECT_FALSE(isLoopbackAddress("0.0.0.0"));
    EXPECT_FALSE(isLoopbackAddress("192.168.1.2"));
}

TEST(PagePort, OnePerBaseAndNoneOfOladsOrQlcs) {
    // The port is 8000 plus the base: 0x100 is 256, which gives 8256, and 0x160 is 352, which
    // gives 8352. Cards at different bases thus don't compete for a port.
    EXPECT_EQ(defaultPagePort(0x100), 8256);
    EXPECT_EQ(defaultPagePort(0x120), 8288);
    EXPECT_EQ(defaultPagePort(0x140), 8320);
    EXPECT_EQ(defaultPagePort(0x160), 8352);
}

TEST(Token, RandomAndLongEnough) {
    const std::string a = makeToken();
    // 64 hex digits carry 32 bytes.
    EXPECT_EQ(a.size(), 64u);
    EXPECT_EQ(a.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_NE(a, makeToken());
}

TEST(Ticket, OnlyItsUserReadsItAndOnlyItsCardRemovesIt) {
    // The process id in the name keeps test runs at the same time out of each other's folder.
    const auto dir = std::filesystem::temp_directory_path() /
                     ("kvtcard-ticket-test-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "0x100.web").string();
    const PageTicket ticket{"http://127.0.0.1:8256/", makeToken(), 4711, ""};
    // The card's secret goes only into a folder of its user's alone, as the card's own is.
    ::chmod(dir.c_str(), 0755);
    // The folder is open to others at first, so writing must fail and leave no file behind. The
    // same call succeeds once the mode is 0700.
    const auto refused = writeTicket(path, ticket);
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().find("not this user's alone"), std::string::npos) << refused.error();
    EXPECT_FALSE(std::filesystem::exists(path));
    ::chmod(dir.c_str(), 0700);
    const auto written = writeTicket(path, ticket);
    ASSERT_TRUE(written) << written.error();
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The mask drops the file type bits from st_mode and leaves the permissions, which must be
    // exactly read and write for the owner.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    const auto read = readTicket(path);
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(read->url, ticket.url);
    EXPECT_EQ(read->token, ticket.token);
    EXPECT_EQ(read->pid, 4711u);
    // An empty network address has to survive the round trip as empty, which is how a page on
    // loopback alone is told apart.
    EXPECT_EQ(read->networkUrl, "");

    // A page on the network has its address for a phone beside the local one.
    const PageTicket network{ticket.url, ticket.token, 4711, "http://192.0.2.2:8256/"};
    // The path still holds the first ticket, so this also shows that writing replaces an existing
    // one.
    const auto writtenNetwork = writeTicket(path, network);
    ASSERT_TRUE(writtenNetwork) << writtenNetwork.error();
    const auto readNetwork = readTicket(path);
    ASSERT_TRUE(readNetwork) << readNetwork.error();
    EXPECT_EQ(readNetwork->url, network.url);
    EXPECT_EQ(readNetwork->networkUrl, network.networkUrl);

    removeTicket(path, makeToken());  // a card whose ticket was replaced leaves the new one
    EXPECT_TRUE(std::filesystem::exists(path));
    ::chmod(path.c_str(), 0644);  // readable by others: not to be trusted with the token
    EXPECT_FALSE(readTicket(path));
    ::chmod(path.c_str(), 0600);
    // With the matching token the file goes; the call above with a fresh token had to leave it.
    removeTicket(path, ticket.token);
    EXPECT_FALSE(std::filesystem::exists(path));
    std::filesystem::remove_all(dir);
}

TEST(Password, FromTheConfigurationFileAsSystemdReadsIt) {
    EXPECT_FALSE(passwordFromConfig("KVTCARD_OPTIONS=--sacn 1\n"));
    EXPECT_EQ(*passwordFromConfig("KVTCARD_WEB_PASSWORD=geheim\n"), "geheim");
    // The quotes belong to the file's syntax, not to the password, while the blank inside them is
    // kept.
    EXPECT_EQ(*passwordFromConfig("KVTCARD_WEB_PASSWORD=\"mit Blank\"\n"), "mit Blank");
    // When the key occurs twice, the last line wins.
    EXPECT_EQ(*passwordFromConfig("# alt\nKVTCARD_WEB_PASSWORD=a\nKVTCARD_WEB_PASSWORD=b\n"), "b");
    EXPECT_FALSE(passwordFromConfig("KVTCARD_WEB_PASSWORD=\n")) << "empty is no password";
    // A commented-out line must not count, although it contains the key and a value.
    EXPECT_FALSE(passwordFromConfig("#KVTCARD_WEB_PASSWORD=alt\n"));
}

}  // namespace
}  // namespace kvt::web
