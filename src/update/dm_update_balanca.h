#pragma once
// The self-update module: asks the vendor API whether a newer version exists
// for this store, downloads its installer with progress in the notification
// window, checks the installer's signature and starts it silently.
// Created for one update step and destroyed after it.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/clock.h"
#include "platform/installers.h"
#include "platform/own_files.h"
#include "update/deployment_settings.h"
#include "update/https_client.h"
#include "update/notifier.h"

namespace qb::update {

struct TBalancaCurrentVersion {
    double UpdateTimer = 0;
    bool UpdateAvailable = false;
    bool UpdateRequired = false;  // kept; nothing acts on it
    std::string UpdateUrl;        // folder that holds the installer
    std::string JSONValue;        // the answer body as received
};

// How a downloaded installer, held open from its check to its start, is
// checked and started; tests replace them.
struct InstallerHooks {
    // True when the file carries a valid signature from an accepted publisher.
    std::function<bool(platform::InstallerFile& file, std::string& error)> verify;
    // Starts the checked file with the parameter, without waiting for it.
    std::function<bool(platform::InstallerFile& file, const std::string& parameter)> launch;
    // Whether this system runs the vendor's installer at all.
    std::function<bool()> canApply;
};

// The version check's limits: an answer is a few hundred bytes, so a check
// that has not ended in this time is not worth waiting for.
inline constexpr HttpTimeouts kCheckTimeouts{std::chrono::seconds(10), std::chrono::seconds(20),
                                             std::chrono::seconds(30), kStallFloorBytesPerSecond};
// An answer larger than this ends the check before the excess is kept.
inline constexpr std::int64_t kMaxCheckBodyBytes = std::int64_t(1) << 20;
// The installer can be large and the shop's line slow: a longer total time,
// the same stall rule.
inline constexpr HttpTimeouts kDownloadTimeouts{std::chrono::seconds(10), std::chrono::minutes(15),
                                                std::chrono::seconds(30), kStallFloorBytesPerSecond};

// True when version (major.minor.release[.build]) is newer than current
// ("major.minor.release"); a current version that does not read as one
// counts as 0.0.0.
bool IsNewerVersion(const std::uint16_t version[4], const std::string& current);

class TdmUpdateBalanca final : private IHttpProgress {
public:
    static constexpr const char* kInstallerName = "QuembaBalanca_Setup.exe";
    static constexpr const char* kInstallerParameter = "/silent";

    TdmUpdateBalanca();  // deployment settings beside the executable, default clock
    TdmUpdateBalanca(DeploymentSettings settings, IClock& clock);
    ~TdmUpdateBalanca() override;

    // One version check; never raises (failures are logged).
    TBalancaCurrentVersion GetPrinterCurrentVersion();
    // The whole update operation; true only when a verified installer was
    // downloaded and handed to the system. Never raises.
    bool VerifyAndUpdatePrinter();

    // The number after "versions/" in an update URL (points removed, five
    // characters at most): ".../versions/1.2.3/" gives 123. Raises qb::Error
    // when that text is no integer.
    static std::int32_t ExtrairVersao(const std::string& pUrl);

    // Where the installer is stored: a folder of this user's own cache,
    // private to the user, never a shared temporary folder nor the program's
    // own file. Replaced by each download and removed once started. "" when
    // the user has no such folder.
    static std::string DefaultInstallerPath();

    // Test seams: another place for the installer (its folder must exist,
    // be this user's and closed to others), hooks in place of the system's
    // installer calls, and shorter network limits. The program uses the
    // defaults.
    void SetInstallerPath(std::string path);
    void SetInstallerHooks(InstallerHooks hooks) { hooks_ = std::move(hooks); }
    void SetTimeouts(HttpTimeouts check, HttpTimeouts download);

    // The version the last check offered, for the tests.
    std::int32_t VersaoUpdate() const { return FVersaoUpdate; }

private:
    std::string GetApiUrl() const;
    bool DownloadNewVersion(const std::string& pUrl);
    // Raises qb::Error when no installer could ever be accepted from pUrl.
    void CheckDownloadAllowed(const std::string& pUrl) const;
    bool DownloadFile(const std::string& pUrl, const std::string& pFileName);
    bool ApplyVersion();
    // An installer that may run: newer than this program; its signer list,
    // when it brings one, replaces the deployment file's.
    bool AcceptVersion(platform::InstallerFile& installer);
    // The version text of an update URL (what follows "versions/").
    static std::string VersionTextOf(const std::string& pUrl);
    void ProcessMessages();

    // Progress of the installer download.
    void WorkBegin(const HttpTransfer& transfer, std::int64_t countMax) override;
    void Work(const HttpTransfer& transfer, std::int64_t count) override;
    void WorkEnd(const HttpTransfer& transfer) override;

    DeploymentSettings settings_;
    IClock& clock_;
    InstallerHooks hooks_;
    HttpTimeouts checkTimeouts_;
    HttpTimeouts downloadTimeouts_;
    std::unique_ptr<INotificationWindow> FFrmCarregando;
    std::string cacheBase_;                  // the folder the download folders are made in
    std::vector<std::string> cacheFolders_;  // made below it, private
    platform::PrivateFolder folder_;         // held from the download to the start
    std::string FTempFileUpdate;
    std::int32_t FVersaoUpdate = 0;
};

}  // namespace qb::update
