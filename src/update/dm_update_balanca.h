#pragma once
// The self-update module: asks the vendor API whether a newer version exists
// for this store, downloads its installer with progress in the notification
// window, checks the installer's signature and starts it silently.
// Created for one update step and destroyed after it.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "app/clock.h"
#include "platform/platform.h"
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
};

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
    // own file. Replaced by each download. "" when the user has no such folder.
    static std::string DefaultInstallerPath();

    void SetInstallerPath(std::string path) { FTempFileUpdate = std::move(path); }
    void SetInstallerHooks(InstallerHooks hooks) { fHooks = std::move(hooks); }
    void SetTimeouts(HttpTimeouts check, HttpTimeouts download);

    std::int32_t VersaoUpdate() const { return FVersaoUpdate; }
    const std::string& TempFileUpdate() const { return FTempFileUpdate; }

private:
    std::string GetApiUrl() const;
    bool DownloadNewVersion(const std::string& pUrl);
    // Raises qb::Error when no installer could ever be accepted from pUrl.
    void CheckDownloadAllowed(const std::string& pUrl) const;
    bool DownloadFile(const std::string& pUrl, const std::string& pFileName);
    bool ApplyVersion();
    void ProcessMessages();

    // Progress of the installer download.
    void WorkBegin(const HttpTransfer& transfer, std::int64_t countMax) override;
    void Work(const HttpTransfer& transfer, std::int64_t count) override;
    void WorkEnd(const HttpTransfer& transfer) override;

    DeploymentSettings fSettings;
    IClock& fClock;
    InstallerHooks fHooks;
    HttpTimeouts fCheckTimeouts;
    HttpTimeouts fDownloadTimeouts;
    std::unique_ptr<INotificationWindow> FFrmCarregando;
    std::string FTempFileUpdate;
    std::int32_t FVersaoUpdate = 0;
};

}  // namespace qb::update
