#pragma once
// The processes of the system: listing them, asking them to end, ending
// them, and starting a program detached from this one.
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace qb::platform {

struct ProcessEntry {
    std::uint32_t pid = 0;
    std::string exeName;  // executable name as the system reports it (may be a full path)
};
std::vector<ProcessEntry> SnapshotProcesses();
// Terminates the process with exit code 0 (Windows) / SIGKILL (POSIX).
// False when it cannot be opened or terminated.
bool TerminateProcessById(std::uint32_t pid);
// Asks the process to end the orderly way, without waiting: SIGTERM (POSIX);
// on Windows the end event that a copy of the program watches (end_request.h).
// False when the request could not be delivered (no such process, no
// rights, or on Windows a process that watches no such event).
bool AskProcessToEnd(std::uint32_t pid);
// Waits until every one of the processes has ended, at most limit; returns
// those still running then (a process already gone counts as ended).
std::vector<std::uint32_t> WaitForProcessesToEnd(const std::vector<std::uint32_t>& pids,
                                                 std::chrono::milliseconds limit);
std::uint32_t CurrentProcessId();
// The executable name that marks other copies of the program:
// "QuembaBalanca.exe" on Windows, "QuembaBalanca" on POSIX.
std::string InstanceExecutableName();

}  // namespace qb::platform
