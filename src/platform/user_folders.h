#pragma once
// Where the program keeps its files: the executable's folder when it may be
// written, the user's own folders otherwise, the machine's settings folder.
#include <string>

namespace qb::platform {

// True when this user may create files in the folder: a probe file is created
// and removed again (permission bits, read-only mounts and ACLs all count).
bool FolderWritable(const std::string& folder);
// The user's own folders for settings and for state such as logs, used when
// the executable's folder cannot be written (a package installed by the
// administrator): POSIX $XDG_CONFIG_HOME and $XDG_STATE_HOME, by default
// ~/.config and ~/.local/state. "" on Windows: there the files stay beside the
// executable, which the installer puts in a folder of the user's own.
std::string UserConfigFolder();
std::string UserStateFolder();
// Folder, with its trailing delimiter, of the settings that the administrator
// installs for every user of the machine ("/etc/quembabalanca/" on POSIX);
// "" on Windows, where they lie beside the executable.
std::string SystemConfigFolder();

// The user's own cache folder (LOCALAPPDATA; XDG_CACHE_HOME, ~/.cache), never
// a shared temporary folder; "" when there is none.
std::string UserCacheFolder();

}  // namespace qb::platform
