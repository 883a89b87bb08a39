#pragma once
// The event by which a newer copy asks a running one to end the orderly way:
// a window program has no console to receive Ctrl+C, and no signals exist.
// One per process, in the session's own namespace.
#include <windows.h>

#include <string>

namespace qb::platform::win32 {

inline std::wstring EndEventName(DWORD pid) { return L"Local\\QuembaBalanca.Fim." + std::to_wstring(pid); }

}  // namespace qb::platform::win32
