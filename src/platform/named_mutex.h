#pragma once
// Whether a copy of the installed program holds its named mutex (Windows) or
// named semaphore (POSIX).
#include <string>

namespace qb::platform {

// True when a named mutex (Windows) / named semaphore (POSIX) with this name
// exists and can be opened with full access. The program never creates it.
// On POSIX the semaphore is per user: its name carries the user id, and one
// that belongs to another user counts as absent.
bool NamedMutexExists(const std::string& name);
// The name the system knows the object by: "Quemba - Balanca" on Windows,
// "/Quemba - Balanca.<uid>" on POSIX (for messages and tests).
std::string NamedMutexSystemName(const std::string& name);

}  // namespace qb::platform
