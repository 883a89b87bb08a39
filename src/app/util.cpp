#include "app/util.h"

#include <chrono>
#include <mutex>
#include <optional>
#include <random>

#include "platform/platform.h"

namespace qb {
namespace {

std::mutex gRandomMutex;
std::mt19937& Generator() {
    static std::mt19937 generator;
    return generator;
}

std::mutex gDirMutex;
std::optional<std::string> gBalancaDirOverride;

}  // namespace

void TUtil::SeedRandom() {
    std::lock_guard lock(gRandomMutex);
    const auto ticks = std::chrono::high_resolution_clock::now().time_since_epoch().count();
    std::seed_seq seed{static_cast<unsigned>(ticks), static_cast<unsigned>(ticks >> 32),
                       static_cast<unsigned>(platform::CurrentProcessId())};
    Generator().seed(seed);
}

std::string TUtil::RandomString(int ALength) {
    static constexpr const char* kClasses[3] = {"abcdefghijklmnopqrstuvwxyz", "ABCDEFGHIJKLMNOPQRSTUVWXYZ",
                                                "0123456789"};
    static constexpr int kClassSizes[3] = {26, 26, 10};
    std::string result;
    if (ALength <= 0) return result;
    std::lock_guard lock(gRandomMutex);
    std::uniform_int_distribution<int> pickClass(0, 2);
    for (int i = 0; i < ALength; ++i) {
        const int c = pickClass(Generator());
        std::uniform_int_distribution<int> pickChar(0, kClassSizes[c] - 1);
        result += kClasses[c][pickChar(Generator())];
    }
    return result;
}

std::string TUtil::GetFileVersion(const std::string& Arquivo) {
    try {
        return platform::ReadFileVersion(Arquivo);
    } catch (const std::exception&) {
        return {};  // unreadable files have no version
    }
}

std::string TUtil::GetBalancaDir() {
    {
        std::lock_guard lock(gDirMutex);
        if (gBalancaDirOverride) return *gBalancaDirOverride;
    }
    // The executable does not move while it runs (an update replaces the file
    // in place), and the log asks for this folder on every line.
    static const std::string dir = [] {
        const std::string exe = platform::ExecutablePath();
        const auto cut = exe.find_last_of(platform::PathDelimiter());
        // No known executable path: the current folder, never the file system's root.
        if (cut == std::string::npos) return std::string(".") + platform::PathDelimiter();
        return exe.substr(0, cut + 1);
    }();
    return dir;
}

void TUtil::SetBalancaDirForTesting(const std::string& dirWithDelimiter) {
    std::lock_guard lock(gDirMutex);
    if (dirWithDelimiter.empty())
        gBalancaDirOverride.reset();
    else
        gBalancaDirOverride = dirWithDelimiter;
}

}  // namespace qb
