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
    // Seeds the run's one pseudo-random generator (done once at start).
    static void SeedRandom();
    // Overrides GetBalancaDir (tests run the core from a temporary folder).
    static void SetBalancaDirForTesting(const std::string& dirWithDelimiter);
};

}  // namespace qb
