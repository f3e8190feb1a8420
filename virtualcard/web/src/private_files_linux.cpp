// SPDX-License-Identifier: Apache-2.0
// The page's files on Linux: beside the card's name, or under $XDG_CONFIG_HOME; written into a
// folder of this user's alone, mode 0600.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "kvt/unique_fd.h"
#include "kvtcard/shared_card.h"
#include "kvtcard/web/web_access.h"
#include "private_files.h"

namespace kvt::web {

Result<std::string> cardPrivateFilePath(Port base, std::string_view kind, bool createDirectory) {
    const auto name = cardNamePath(base, createDirectory);
    if (!name) return name.failure();
    return *name + "." + std::string(kind);
}

Result<std::filesystem::path> configFilePath(Port base) {
    char name[16];
    std::snprintf(name, sizeof name, "0x%03x.conf", static_cast<unsigned>(base));
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config != nullptr && *config == '/')
        return std::filesystem::path(config) / "kvtcard" / name;
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0')
        return std::filesystem::path(home) / ".config" / "kvtcard" / name;
    return fail("neither XDG_CONFIG_HOME nor HOME is set");
}

Result<void> makePrivateFolder(const std::filesystem::path& folder) {
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return fail("cannot make the folder " + folder.string() + ": " + std::strerror(errno));
    // A folder made with mkdir's usual 0755 is the user's all the same: made private, not
    // refused. Another's, or a link, is refused by writePrivateFile.
    UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW));
    struct stat st {};
    if (dir && ::fstat(dir.get(), &st) == 0 && st.st_uid == ::geteuid() && (st.st_mode & 077) != 0)
        ::fchmod(dir.get(), 0700);
    return {};
}

Result<bool> isPrivateFile(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return fail(path + ": " + std::strerror(errno));
    return S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
}

bool othersMayRead(const std::filesystem::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && (st.st_mode & 077) != 0;
}

Result<void> writePrivateFile(const std::string& path, const std::string& text) {
    const std::string fresh = path + ".new";
    // The file holds the card's secret: it goes only into a folder of this user's alone, held
    // open from the look until the rename, so a folder put in its place meanwhile gets nothing.
    const std::filesystem::path where(path);
    const std::string folder = where.parent_path().string();
    const std::string name = where.filename().string();
    const std::string freshName = name + ".new";
    UniqueFd dir(::open(folder.empty() ? "." : folder.c_str(),
                        O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW));
    struct stat st {};
    if (!dir || ::fstat(dir.get(), &st) != 0)
        return fail("cannot open " + folder + ": " + std::strerror(errno));
    if (st.st_uid != ::geteuid() || (st.st_mode & 077) != 0)
        return fail("cannot write " + path + ": its folder is not this user's alone");
    ::unlinkat(dir.get(), freshName.c_str(), 0);
    UniqueFd fd(::openat(dir.get(), freshName.c_str(),
                         O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!fd) return fail("cannot make " + fresh + ": " + std::strerror(errno));
    const bool written =
        ::write(fd.get(), text.data(), text.size()) == static_cast<ssize_t>(text.size());
    if (!written || ::renameat(dir.get(), freshName.c_str(), dir.get(), name.c_str()) != 0) {
        auto failure = fail("cannot write " + path + ": " + std::strerror(errno));
        ::unlinkat(dir.get(), freshName.c_str(), 0);
        return failure;
    }
    return {};
}

std::uint32_t thisProcessId() { return static_cast<std::uint32_t>(::getpid()); }

}  // namespace kvt::web
