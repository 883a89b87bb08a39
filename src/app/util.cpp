#include "app/util.h"

#include <chrono>
#include <mutex>
#include <optional>
#include <random>

#include "platform/files.h"
#include "platform/own_files.h"
#include "platform/processes.h"
#include "platform/user_folders.h"
#include "platform/utf8_path.h"

namespace qb {
namespace {

std::mutex gRandomMutex;
std::mt19937& Generator() {
    static std::mt19937 generator;
    return generator;
}

std::mutex gDirMutex;
std::optional<std::string> gBalancaDirOverride;

constexpr const char* kUserSubfolder = "QuembaBalanca";

struct FileFolders {
    std::string balancaDir;  // the executable's folder they were chosen for
    std::string config;
    std::string state;
    bool userFolders = false;
    std::string refusal;  // why a user folder of another account was not used
};

std::mutex gFoldersMutex;
std::optional<FileFolders> gFolders;

// A user folder for our files, made with its parents (0700 on POSIX); ""
// when the platform has none, it cannot be made or it is another account's
// (the reason then in refusal).
std::string OwnFolder(const std::string& base, std::string& refusal) {
    if (base.empty()) return {};
    const std::string dir = base + platform::PathDelimiter() + kUserSubfolder + platform::PathDelimiter();
    std::string error;
    const platform::OwnFolder made = platform::MakeOwnFolder(dir, error);
    if (made == platform::OwnFolder::Foreign && refusal.empty()) refusal = error;
    return made == platform::OwnFolder::Ready && platform::FolderWritable(dir) ? dir : std::string();
}

FileFolders ChooseFolders(const std::string& balancaDir) {
    FileFolders f{balancaDir, balancaDir, balancaDir, false, {}};
    if (platform::FolderWritable(balancaDir)) return f;
    std::string configRefusal, stateRefusal;
    const std::string config = OwnFolder(platform::UserConfigFolder(), configRefusal);
    const std::string state = OwnFolder(platform::UserStateFolder(), stateRefusal);
    if (!configRefusal.empty() || !stateRefusal.empty()) {
        // A folder of another account is not used; its partner still serves,
        // so that the reason reaches the log. Settings refused are not read
        // (the defaults apply) and never make the start fail.
        f.refusal = configRefusal;
        if (!config.empty()) f.config = config;
        if (!state.empty()) f.state = state;
        f.userFolders = !config.empty() || !state.empty();
        return f;
    }
    // Both or neither: half the files in one place would confuse whoever
    // looks for them. Without them the writes fail beside the executable
    // with their own messages, as they would have anyway.
    if (config.empty() || state.empty()) return f;
    return {balancaDir, config, state, true, {}};
}

FileFolders Folders() {
    const std::string balancaDir = TUtil::GetBalancaDir();
    std::lock_guard lock(gFoldersMutex);
    if (!gFolders || gFolders->balancaDir != balancaDir) gFolders = ChooseFolders(balancaDir);
    return *gFolders;
}

}  // namespace

std::string TUtil::GetConfigDir() { return Folders().config; }

std::string TUtil::GetStateDir() { return Folders().state; }

std::string TUtil::UserFoldersRefusal() { return Folders().refusal; }

std::string TUtil::UserFoldersNote() {
    const FileFolders f = Folders();
    if (!f.userFolders || f.config == f.balancaDir || f.state == f.balancaDir) return {};
    return "Pasta do programa sem permissão de escrita (" + f.balancaDir + "): configurações em " + f.config +
           ", logs em " + f.state + "Logs" + platform::PathDelimiter();
}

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
