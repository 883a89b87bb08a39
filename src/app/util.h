#pragma once
// Stateless helpers shared by every part of the program.
#include <string>

namespace qb {

class TUtil {
public:
    // ALength random characters from a-z, A-Z, 0-9 (class first, then the character).
    static std::string RandomString(int ALength);
    // Version of the file at Arquivo as major.minor.release; "" when it has none.
    static std::string GetFileVersion(const std::string& Arquivo);
    // Folder of the running executable, with its trailing path delimiter.
    static std::string GetBalancaDir();
    // Folder of the settings file and folder that holds "Logs", each with its
    // trailing delimiter: the executable's folder when this user can write
    // there; otherwise, where the platform has them, the user's own folders
    // (POSIX: $XDG_CONFIG_HOME/QuembaBalanca/ and $XDG_STATE_HOME/QuembaBalanca/),
    // created on first use. Chosen once per executable folder.
    static std::string GetConfigDir();
    static std::string GetStateDir();
    // The line the start-up logs when the files are kept away from the
    // executable (where the settings and the logs are); "" when they are
    // beside it.
    static std::string UserFoldersNote();
    // Why the user's settings folder was not used: another account owns it
    // (or may write to it and it cannot be closed). The settings are then
    // not read; "" otherwise.
    static std::string UserFoldersRefusal();
    // Seeds the run's one pseudo-random generator (done once at start).
    static void SeedRandom();
    // Overrides GetBalancaDir (tests run the core from a temporary folder).
    static void SetBalancaDirForTesting(const std::string& dirWithDelimiter);
};

}  // namespace qb
