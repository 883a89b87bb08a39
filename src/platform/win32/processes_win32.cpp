// Single-instance probe and the process list used to end older copies.
#include <windows.h>
#include <tlhelp32.h>

#include <algorithm>

#include "platform/named_mutex.h"
#include "platform/processes.h"
#include "platform/win32/end_event_win32.h"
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

bool AskProcessToEnd(std::uint32_t pid) {
    // only a copy of the program that watches for it has this event
    win32::UniqueHandle event(OpenEventW(EVENT_MODIFY_STATE, FALSE, win32::EndEventName(pid).c_str()));
    return event.valid() && SetEvent(event.get()) != FALSE;
}

std::vector<std::uint32_t> WaitForProcessesToEnd(const std::vector<std::uint32_t>& pids,
                                                 std::chrono::milliseconds limit) {
    const ULONGLONG deadline = GetTickCount64() + ULONGLONG(limit.count());
    std::vector<std::uint32_t> left;
    std::vector<win32::UniqueHandle> handles;
    for (const std::uint32_t pid : pids) {
        win32::UniqueHandle process(OpenProcess(SYNCHRONIZE, FALSE, pid));
        if (!process.valid() || WaitForSingleObject(process.get(), 0) == WAIT_OBJECT_0) continue;
        left.push_back(pid);
        handles.push_back(std::move(process));
    }
    // each wait returns when the first one ends; at most 64 handles per wait
    while (!left.empty()) {
        const ULONGLONG now = GetTickCount64();
        if (now >= deadline) break;
        std::vector<HANDLE> raw;
        for (std::size_t i = 0; i < handles.size() && i < MAXIMUM_WAIT_OBJECTS; ++i) raw.push_back(handles[i].get());
        const DWORD r = WaitForMultipleObjects(DWORD(raw.size()), raw.data(), FALSE, DWORD(deadline - now));
        if (r >= WAIT_OBJECT_0 + raw.size()) break;  // time-out or failure
        const std::size_t ended = r - WAIT_OBJECT_0;
        left.erase(left.begin() + std::ptrdiff_t(ended));
        handles.erase(handles.begin() + std::ptrdiff_t(ended));
    }
    return left;
}

std::uint32_t CurrentProcessId() { return GetCurrentProcessId(); }

std::string InstanceExecutableName() { return "QuembaBalanca.exe"; }

}  // namespace qb::platform
