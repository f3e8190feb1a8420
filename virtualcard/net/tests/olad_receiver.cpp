// SPDX-License-Identifier: Apache-2.0
// Starts, patches, reads and stops the olad that tests use as an independent receiver.
#include "olad_receiver.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "kvt/testing/child_process.h"
#include "private_network.h"

namespace kvt::net::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Every plugin olad 0.10.9 knows; a missing file would be created with the plugin enabled.
constexpr const char* kAllPlugins[] = {
    "artnet",     "dmx4linux", "dummy",  "e131",     "espnet",  "ftdidmx",
    "gpio",       "karate",    "kinet",  "milinst",  "opendmx", "openpixelcontrol",
    "osc",        "pathport",  "renard", "sandnet",  "shownet", "spi",
    "stageprofi", "uartdmx",   "usbdmx", "usbserial"};

// olad's E1.31 plugin never picks a loopback interface: it listens on the namespace's bridge
// address and receives unicast to 127.0.0.1 through its socket bound to 0.0.0.0:5568.
constexpr const char* kE131Config =
    "enabled = true\n"
    "ip = 127.0.0.2\n"
    "cid = 4f4c4100-0000-4000-8000-000000000001\n"
    "input_ports = 1\n"
    "output_ports = 0\n"
    "ignore_preview = true\n"
    "draft_discovery = false\n"
    "prepend_hostname = false\n"
    "revision = 0.46\n"
    "dscp = 0\n";

// start() changes the ip, use_loopback and output_ports lines by searching for their exact text.
// If one is reworded here, its pattern there has to follow, or the replacement silently does
// nothing.
constexpr const char* kArtNetConfig =
    "enabled = true\n"
    "ip = 127.0.0.1\n"
    "use_loopback = true\n"
    "net = 0\n"
    "subnet = 0\n"
    "output_ports = 0\n"
    "always_broadcast = false\n"
    "use_limited_broadcast = false\n"
    "short_name = kvt-test\n"
    "long_name = kvtcard test receiver\n";

// Returns the whole reply, headers included, or an empty string when connecting or sending fails.
// HTTP/1.0 lets the server mark the end by closing the connection, so the loop reads until recv
// gives 0.
std::string httpGet(const std::string& path) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return {};
    // Keeps a hanging olad from blocking the callers' own deadlines for long; on a timeout recv
    // fails and what has arrived so far is returned.
    timeval timeout{2, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(kOlaHttpPort);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string reply;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        const std::string request = "GET " + path + " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n";
        // MSG_NOSIGNAL turns a connection closed by olad into a failed send instead of a SIGPIPE
        // that would end the test.
        if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) ==
            static_cast<ssize_t>(request.size())) {
            char buffer[4096];
            ssize_t n;
            while ((n = ::recv(fd, buffer, sizeof buffer, 0)) > 0)
                reply.append(buffer, static_cast<std::size_t>(n));
        }
    }
    ::close(fd);
    return reply;
}

int countMatches(const std::string& text, const std::regex& pattern) {
    return static_cast<int>(std::distance(std::sregex_iterator(text.begin(), text.end(), pattern),
                                          std::sregex_iterator()));
}

}  // namespace

// stop() does nothing the second time, so an earlier call by the test is fine.
OladReceiver::~OladReceiver() { stop(); }

// Returns an empty string once olad is up and patched, otherwise what went wrong. It needs root
// for chown and for changing the user. After a failure the folder and process stay until stop() or
// the destructor clears them, so log() can still be read.
std::string OladReceiver::start(Plugins plugins) {
    const passwd* user = ::getpwnam("olad");
    if (user == nullptr) return "no user 'olad': is Debian's ola package installed?";
    char pattern[] = "/tmp/kvtcard-olad-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) return std::string("mkdtemp: ") + std::strerror(errno);
    folder_ = pattern;
    const fs::path config = folder_ / "config";
    fs::create_directory(config);
    // Every plugin is switched off first; the files of the wanted ones are then overwritten below.
    for (const char* plugin : kAllPlugins)
        std::ofstream(config / (std::string("ola-") + plugin + ".conf")) << "enabled = false\n";
    if (plugins.e131) {
        std::string e131 = kE131Config;
        if (plugins.e131Ip != nullptr)
            e131 = std::regex_replace(e131, std::regex("ip = 127.0.0.2"),
                                      std::string("ip = ") + plugins.e131Ip);
        std::ofstream(config / "ola-e131.conf") << e131;
    }
    if (plugins.artnet) {
        std::string artnet = kArtNetConfig;
        // With an address of its own, the plugin leaves loopback and works on that interface.
        if (plugins.artnetIp != nullptr) {
            artnet = std::regex_replace(artnet, std::regex("ip = 127.0.0.1"),
                                        std::string("ip = ") + plugins.artnetIp);
            artnet = std::regex_replace(artnet, std::regex("use_loopback = true"),
                                        "use_loopback = false");
            // An output port, which makes olad poll once it is patched.
            artnet = std::regex_replace(artnet, std::regex("output_ports = 0"), "output_ports = 1");
        }
        std::ofstream(config / "ola-artnet.conf") << artnet;
    }
    // mkdtemp makes the folder for its owner alone, here root, so olad could not even enter it
    // without this.
    for (const auto& path : {folder_, config}) {
        if (::chown(path.c_str(), user->pw_uid, user->pw_gid) != 0)
            return "chown " + path.string() + ": " + std::strerror(errno);
    }
    // Has to follow the last write above, since a file created later would still belong to root.
    for (const auto& entry : fs::directory_iterator(config))
        if (::chown(entry.path().c_str(), user->pw_uid, user->pw_gid) != 0)
            return "chown " + entry.path().string() + ": " + std::strerror(errno);

    // setpriv replaces itself with olad, so the process started here is olad and the SIGTERM from
    // stop() reaches it directly. Changing the group with --regid also requires saying what
    // happens to the supplementary groups.
    const std::vector<std::string> argv = {"setpriv",
                                           "--reuid=" + std::to_string(user->pw_uid),
                                           "--regid=" + std::to_string(user->pw_gid),
                                           "--clear-groups",
                                           "--no-new-privs",
                                           "--",
                                           "olad",
                                           "--config-dir",
                                           config.string(),
                                           "--http-port",
                                           std::to_string(kOlaHttpPort),
                                           "--log-level",
                                           "3",
                                           "--no-register-with-dns-sd"};
    olad_ = std::make_unique<kvt::testing::Background>(
        kvt::testing::Command{argv[0], {argv.begin() + 1, argv.end()}, {}});
    // Catches only an immediate end; the loop below asks again on each round.
    if (olad_->ended(nullptr)) return "cannot start setpriv/olad:\n" + log();

    struct Wanted {
        const char* device;
        unsigned universe;
    };
    // Its size is also the number of devices, and later of patched ports, to wait for.
    std::vector<Wanted> wanted;
    if (plugins.e131) wanted.push_back({"E1.31", kOlaSacnUniverse});
    if (plugins.artnet) wanted.push_back({"ArtNet", kOlaArtNetUniverse});

    // Up: HTTP answers and every wanted device is there.
    const std::regex device(R"(Device (\d+): (E1\.31|ArtNet) )");
    // Outside the loop so that the timeout message can show the last list seen.
    std::string devices;
    // One deadline for both loops: time spent on coming up is missing from the wait after
    // patching.
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (true) {
        if (olad_->ended(nullptr)) return "olad ended at start:\n" + log();
        // Any reply will do, even an error about universe 1, which need not exist yet. The
        // command-line tool is run only once HTTP answers.
        if (!httpGet("/get_dmx?u=1").empty()) {
            devices = runCommand({"ola_dev_info"}).output;
            if (countMatches(devices, device) == static_cast<int>(wanted.size())) break;
        }
        if (std::chrono::steady_clock::now() > deadline)
            return "olad did not come up within 20 s:\n" + devices + log();
        std::this_thread::sleep_for(50ms);
    }
    // olad assigns the device numbers, so they are read from its list: a line starting "Device 3:
    // ArtNet " gives 3.
    for (const Wanted& w : wanted) {
        std::smatch m;
        // The dot in E1.31 has to be escaped for the pattern, so the name cannot be inserted as it
        // stands; its first letter tells the two devices apart.
        const std::regex mine(std::string(R"(Device (\d+): )") +
                              (w.device[0] == 'E' ? R"(E1\.31)" : "ArtNet") + " ");
        if (!std::regex_search(devices, m, mine)) return std::string("no device ") + w.device;
        // --input patches the receiving side, which brings data from the network into the
        // universe.
        const CommandResult patch =
            runCommand({"ola_patch", "--device", m[1].str(), "--port", "0", "--input", "--universe",
                        std::to_string(w.universe)});
        if (patch.exitCode != 0) return "ola_patch failed: " + patch.output;
    }
    // Ready: every universe exists and every port reports its patch.
    const std::regex patched("patched to universe");
    while (true) {
        // Both signs are needed: the count covers the ports, dmx() the universes. Once one is
        // missing, the remaining HTTP requests of this round are left out.
        bool ready = countMatches(runCommand({"ola_dev_info"}).output, patched) ==
                     static_cast<int>(wanted.size());
        for (const Wanted& w : wanted) ready = ready && dmx(w.universe).has_value();
        if (ready) return {};
        if (std::chrono::steady_clock::now() > deadline)
            return "olad not ready after patching:\n" + log();
        std::this_thread::sleep_for(50ms);
    }
}

// May be called at any time, also twice. The process goes first, so olad no longer uses the folder
// when it is removed; clearing folder_ makes the next call do nothing.
void OladReceiver::stop() {
    if (olad_) olad_->stop(SIGTERM);
    olad_.reset();
    if (!folder_.empty()) {
        // The overload with an error code does not throw on a failed removal, which matters
        // because the destructor comes through here.
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
        folder_.clear();
    }
}

// Nothing means olad gave no usable answer; an empty vector means the universe exists but lists no
// slots. A reply with "dmx": [10,20] and "error": "" gives 10 and 20.
std::optional<std::vector<int>> OladReceiver::dmx(unsigned universe) const {
    const std::string reply = httpGet("/get_dmx?u=" + std::to_string(universe));
    std::smatch m;
    static const std::regex error(R"re("error"\s*:\s*"([^"]*)")re");
    static const std::regex values(R"re("dmx"\s*:\s*\[([^\]]*)\])re");
    // The error field has to be present and empty, so an empty or cut-off reply without it is
    // refused too.
    if (!std::regex_search(reply, m, error) || !m[1].str().empty()) return std::nullopt;
    if (!std::regex_search(reply, m, values)) return std::nullopt;
    std::vector<int> dmx;
    std::stringstream list(m[1].str());
    std::string item;
    // Blank items are skipped, because stoi would throw on them.
    while (std::getline(list, item, ','))
        if (item.find_first_not_of(" \n") != std::string::npos) dmx.push_back(std::stoi(item));
    return dmx;
}

// Channels count from 1. The first read comes before the clock is checked, so even a timeout of 0
// reads once.
bool OladReceiver::waitForChannel(unsigned universe, int channel, int value,
                                  std::chrono::milliseconds timeout) const {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    do {
        const auto frame = dmx(universe);
        // olad may list fewer slots than a full frame, so the length is checked before indexing:
        // channel 512 needs 512 entries.
        if (frame && static_cast<int>(frame->size()) >= channel &&
            (*frame)[static_cast<std::size_t>(channel - 1)] == value)
            return true;
        std::this_thread::sleep_for(20ms);
    } while (std::chrono::steady_clock::now() < deadline);
    return false;
}

// Without --input this patches an output port. Only a start() with artnetIp configures one; the
// plain configuration has output_ports = 0. Returns an empty string on success.
std::string OladReceiver::patchArtNetOutput(unsigned universe) const {
    const std::string devices = runCommand({"ola_dev_info"}).output;
    std::smatch m;
    if (!std::regex_search(devices, m, std::regex(R"(Device (\d+): ArtNet )")))
        return "no Art-Net device:\n" + devices;
    const CommandResult patch = runCommand({"ola_patch", "--device", m[1].str(), "--port", "0",
                                            "--universe", std::to_string(universe)});
    return patch.exitCode == 0 ? std::string() : "ola_patch failed: " + patch.output;
}

// Empty again after stop(), which drops the process together with its output, so read it before.
std::string OladReceiver::log() const { return olad_ ? olad_->out() + olad_->err() : ""; }

}  // namespace kvt::net::testing
