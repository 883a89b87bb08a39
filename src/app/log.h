#pragma once
// The daily log file in the folder "Logs" beside the executable.
#include <cstdint>
#include <string>

namespace qb {

enum class TLogMessage {
    lmUserAction,
    lmApplicationError,
    lmApplicationDebug,
    lmApplicationMessage,
    lmApplicationWarning,
};
using enum TLogMessage;

class TLogTxt {
public:
    // Writes one line; callable from any thread; never throws. Debug lines are
    // written only while Sessao.GravaLogsExecucao is on.
    static void Log(const std::string& AMessage, TLogMessage ALogMessage) noexcept;
    // The same for a line written before the run has its identifier (the
    // settings' load): held until the first line that has one, and written
    // just before it with that identifier.
    static void LogWhenIdentified(const std::string& AMessage, TLogMessage ALogMessage) noexcept;

    // The 11-character tag of a level ("APP ERROR  " etc.).
    static const char* Tag(TLogMessage level) noexcept;

    // Folder of the log files, with its trailing delimiter. Defaults to the
    // executable's folder + "Logs"; tests may point it elsewhere.
    static std::string LogDir();
    static void SetBaseDirForTesting(const std::string& dirWithDelimiter);
    // Forgets the lines written lately, so that the next one is written even
    // when it repeats the last (an error or refusal repeated word for word is
    // otherwise written once a minute at most).
    static void ForgetRepeatsForTesting();
    // The size at which a day's file stops growing (50 MB otherwise; a new
    // base folder sets it back).
    static void SetDayLimitForTesting(std::int64_t bytes);
    // Full path of the log file for the given local date ("yyyymmdd").
    static std::string FileNameFor(int year, unsigned month, unsigned day);
};

}  // namespace qb
