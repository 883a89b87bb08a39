#pragma once
// Starting another program that outlives this one, shared by the POSIX files.
#include <string>
#include <vector>

namespace qb::platform::posix {

struct SpawnOptions {
    bool searchPath = false;  // look argv[0] up on PATH
    bool silent = false;      // standard input and output go to /dev/null
    // The child's whole environment; nullptr inherits this process's.
    const std::vector<std::string>* environment = nullptr;
    // Run the program open on this descriptor (fexecve) instead of argv[0]'s
    // path: the exact file that was checked, whatever the path names now.
    int executableFd = -1;
};

// Runs argv[0] with its arguments as a grandchild in a session of its own,
// never waited for and holding none of our files or sockets. True when the
// program itself started (its exec worked).
bool SpawnDetached(const std::vector<std::string>& argv, const SpawnOptions& options);

// What a child started on this program's behalf gets to see: PATH limited to
// the system folders and, for a program with a desktop, the few variables
// that locate the user's session. No token, key or other secret passes.
std::vector<std::string> MinimalEnvironment(bool withDesktopSession);

}  // namespace qb::platform::posix
