// Starting a program detached on POSIX: it runs in a session of its own, is
// never waited for, so it outlives this process, and sees none of our secrets.
#include <sys/stat.h>

#include <string>

#include "platform/installers.h"
#include "platform/posix/spawn_posix.h"

namespace qb::platform {

bool InstallerFile::Start(const std::string& parameter) {
    if (handle_ < 0) return false;
    const int fd = static_cast<int>(handle_);
    // Written as 0600, as every download is: the owner's execute bit, set on
    // the open file itself, is what the start needs.
    struct stat st {};
    if (fstat(fd, &st) != 0) return false;
    if ((st.st_mode & S_IXUSR) == 0 && fchmod(fd, (st.st_mode & 07777) | S_IXUSR) != 0) return false;

    const std::vector<std::string> env = posix::MinimalEnvironment(true);
    posix::SpawnOptions options;
    options.silent = true;  // none of this program's files, sockets or console
    options.environment = &env;
    options.executableFd = fd;  // the checked bytes, whatever the path names now
    return posix::SpawnDetached({path_, parameter}, options);
}

}  // namespace qb::platform
