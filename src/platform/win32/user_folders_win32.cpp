// On Windows the settings and logs stay beside the executable: the installer
// puts it in a folder of the user's own (%LOCALAPPDATA%\Programs).
#include <windows.h>

#include <string>

#include "platform/user_folders.h"
#include "platform/win32/wide_text.h"

namespace qb::platform {

bool FolderWritable(const std::string& folder) {
    if (folder.empty()) return false;
    std::string probe = folder;
    if (probe.back() != '\\' && probe.back() != '/') probe += '\\';
    probe += ".quembabalanca-probe-" + std::to_string(GetCurrentProcessId());
    // Removed by the system when the handle closes.
    const HANDLE h = CreateFileW(win32::Widen(probe).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                 FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    CloseHandle(h);
    return true;
}

std::string UserConfigFolder() { return {}; }

std::string UserStateFolder() { return {}; }

std::string SystemConfigFolder() { return {}; }

}  // namespace qb::platform
