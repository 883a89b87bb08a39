// The folders of the user's own settings and logs (XDG base directories), for
// a program installed where its user cannot write.
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/user_folders.h"

namespace qb::platform {
namespace {

bool IsAbsolute(const char* path) { return path != nullptr && path[0] == '/'; }

std::string HomeFolder() {
    if (const char* home = std::getenv("HOME"); IsAbsolute(home)) return home;
    // No variables at all (started by a service): the account's home folder.
    if (const passwd* pw = getpwuid(geteuid()); pw != nullptr && IsAbsolute(pw->pw_dir)) return pw->pw_dir;
    return {};
}

// The XDG variable when it holds an absolute path (relative ones are invalid
// and ignored), otherwise the home folder with the default part.
std::string XdgFolder(const char* variable, const char* underHome) {
    if (const char* value = std::getenv(variable); IsAbsolute(value)) return value;
    const std::string home = HomeFolder();
    return home.empty() ? std::string() : home + underHome;
}

}  // namespace

bool FolderWritable(const std::string& folder) {
    if (folder.empty()) return false;
    std::string probe = folder;
    if (probe.back() != '/') probe += '/';
    probe += ".quembabalanca-XXXXXX";
    const int fd = mkstemp(probe.data());
    if (fd < 0) return false;
    close(fd);
    unlink(probe.c_str());
    return true;
}

std::string UserConfigFolder() { return XdgFolder("XDG_CONFIG_HOME", "/.config"); }

std::string UserStateFolder() { return XdgFolder("XDG_STATE_HOME", "/.local/state"); }

std::string SystemConfigFolder() { return "/etc/quembabalanca/"; }

}  // namespace qb::platform
