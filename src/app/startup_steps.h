#pragma once
// The single steps of the start-up, each testable on its own.
#include <cstdint>
#include <string>

#include "base/datetime.h"

namespace qb {

// The first argument without any "quembaBalanca:" (in any case): EncodedParam.
std::string EncodedParamOf(const std::string& firstArgument);
// EncodedParam decoded from Base64 and read as ANSI text: DecodedParam.
std::string DecodedParamOf(const std::string& encodedParam);

// The update step is due when at least four whole hours lie between now and
// the last update, in either direction, or when the argument asked for it.
bool UpdateIsDue(DateTime now, DateTime dataUltimaAtualizacao, const std::string& decodedParam);

// Terminates every process whose executable name (or its file-name part)
// equals ExeFileName, letters a-z compared as capitals, except pProcId.
// Non-zero when the last termination attempt succeeded.
int KillTask(const std::string& ExeFileName, std::uint32_t pProcId);
// The comparison KillTask uses for one process name.
bool IsSameExecutable(const std::string& processExeName, const std::string& ExeFileName);

}  // namespace qb
