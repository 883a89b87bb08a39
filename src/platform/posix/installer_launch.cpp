// Starting a program detached on POSIX: it runs in a session of its own and
// is never waited for, so it outlives this process.
#include <sys/stat.h>

#include <string>

#include "platform/platform.h"
#include "platform/posix/spawn_posix.h"

namespace qb::platform {

bool StartDetached(const std::string& path, const std::string& parameter) {
    // A downloaded file has no execute bit yet.
    struct stat st{};
    if (stat(path.c_str(), &st) != 0) return false;
    if ((st.st_mode & S_IXUSR) == 0) chmod(path.c_str(), st.st_mode | S_IXUSR);

    // The installer gets none of this program's files, sockets or console.
    return posix::SpawnDetached({path, parameter}, false, true);
}

}  // namespace qb::platform
