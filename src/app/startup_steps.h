#pragma once
// The single steps of the start-up, each testable on its own.
#include <chrono>
#include <cstdint>
#include <string>

#include "base/datetime.h"

namespace qb {

// The first argument without any "quembaBalanca:" (in any case): EncodedParam.
std::string EncodedParamOf(const std::string& firstArgument);
// EncodedParam decoded from Base64 and read as ANSI text: DecodedParam.
std::string DecodedParamOf(const std::string& encodedParam);

// True for the payload that forces the update step ("-u").
bool ForcesUpdate(const std::string& decodedParam);
// The update step is due when at least four whole hours lie between now and
// the last update, in either direction, or when the argument asked for it.
bool UpdateIsDue(DateTime now, DateTime dataUltimaAtualizacao, const std::string& decodedParam);

// The longest a running copy takes to end the orderly way: the longest
// weighing time-out (20 s) for the reading in hand, then 2 s for the
// endpoint's last replies.
inline constexpr std::chrono::milliseconds kOrderlyEndTime = std::chrono::seconds(22);

// Ends every process whose executable name (or its file-name part) equals
// ExeFileName, letters a-z compared as capitals, except pProcId: each is asked
// to end the orderly way (so the requests it holds get their replies), and
// those still running after endTime are terminated. Returns when all are
// gone or terminated. Non-zero when the last one ended.
int KillTask(const std::string& ExeFileName, std::uint32_t pProcId,
             std::chrono::milliseconds endTime = kOrderlyEndTime);
// The comparison KillTask uses for one process name.
bool IsSameExecutable(const std::string& processExeName, const std::string& ExeFileName);

}  // namespace qb
