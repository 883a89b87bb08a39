// Single-instance probe and the process list used to end older copies.
#include <windows.h>
#include <tlhelp32.h>

#include "platform/platform.h"
#include "platform/win32/wide_text.h"

namespace qb::platform {

bool NamedMutexExists(const std::string& name) {
    // Only a mutex we may fully use counts; one we cannot open is "absent".
    win32::UniqueHandle mutex(OpenMutexW(MUTEX_ALL_ACCESS, FALSE, win32::Widen(name).c_str()));
    return mutex.valid();
}

std::string NamedMutexSystemName(const std::string& name) { return name; }

std::vector<ProcessEntry> SnapshotProcesses() {
    std::vector<ProcessEntry> list;
    win32::UniqueHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot.valid()) return list;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof(entry);
    for (BOOL ok = Process32FirstW(snapshot.get(), &entry); ok; ok = Process32NextW(snapshot.get(), &entry)) {
        list.push_back({entry.th32ProcessID, win32::Narrow(entry.szExeFile)});
    }
    return list;
}

bool TerminateProcessById(std::uint32_t pid) {
    win32::UniqueHandle process(OpenProcess(PROCESS_TERMINATE, FALSE, pid));
    if (!process.valid()) return false;
    return TerminateProcess(process.get(), 0) != FALSE;
}

std::uint32_t CurrentProcessId() { return GetCurrentProcessId(); }

std::string InstanceExecutableName() { return "QuembaBalanca.exe"; }

}  // namespace qb::platform
