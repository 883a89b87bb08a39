#pragma once
// The daily log file in the folder "Logs" beside the executable.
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

    // The 11-character tag of a level ("APP ERROR  " etc.).
    static const char* Tag(TLogMessage level) noexcept;

    // Folder of the log files, with its trailing delimiter. Defaults to the
    // executable's folder + "Logs"; tests may point it elsewhere.
    static std::string LogDir();
    static void SetBaseDirForTesting(const std::string& dirWithDelimiter);
    // Forgets the lines written lately, so that the next one is written even
    // when it repeats the last (a line repeated word for word is otherwise
    // written once a minute at most).
    static void ForgetRepeatsForTesting();
    // Full path of the log file for the given local date ("yyyymmdd").
    static std::string FileNameFor(int year, unsigned month, unsigned day);
};

}  // namespace qb
