#pragma once
// Starting another program that outlives this one, shared by the POSIX files.
#include <string>
#include <vector>

namespace qb::platform::posix {

// Runs argv[0] with its arguments as a grandchild in a session of its own,
// never waited for and holding none of our files or sockets (standard input
// and output go to /dev/null when silent). argv[0] is looked up on PATH when
// searchPath is set. True when the program itself started (its exec worked).
bool SpawnDetached(const std::vector<std::string>& argv, bool searchPath, bool silent);

}  // namespace qb::platform::posix
