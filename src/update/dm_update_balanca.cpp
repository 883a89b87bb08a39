/*
 * Asks the web service whether an update exists, downloads its installer and starts it, while a
 * notification window shows the progress. VerifyAndUpdatePrinter runs the chain:
 * GetPrinterCurrentVersion, DownloadNewVersion, ApplyVersion, each only if the one before allowed
 * it. The last two share folder_, opened by the download and read by the start, and
 * FTempFileUpdate, which names the file in it. During the download the HTTP client reports to
 * WorkBegin, Work and WorkEnd on this object, which move the bar. FFrmCarregando may be null, and
 * the work then goes on without a window.
 */
#include "update/dm_update_balanca.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <limits>

#include "base/errors.h"
#include "app/format.h"
#include "app/log.h"
#include "app/sessao.h"
#include "app/system_clock.h"
#include "base/text_util.h"
#include "app/util.h"
#include "platform/files.h"
#include "platform/installers.h"
#include "platform/own_files.h"
#include "platform/text_encoding.h"
#include "platform/user_folders.h"
#include "platform/utf8_path.h"
#include "update/json_object_helper.h"

namespace qb::update {
namespace {

constexpr const char* kMsgVerificando = "Verificando atualização QuembaBalanca";
constexpr const char* kMsgBaixando = "Baixando atualização";
constexpr const char* kMsgInstalando = "Instalando atualização";
constexpr const char* kMsgErro = "Erro ao atualizar QuembaBalanca";
// Used by GetPrinterCurrentVersion and by DownloadFile, so a failed check and a failed download
// carry the same prefix in the log.
constexpr const char* kCheckError = "Exception (TdmHttpRequest.GetWinServiceCurrentVersion). Message: ";
constexpr auto kErrorDisplay = std::chrono::milliseconds(6000);

// The download goes straight into the private file, a piece at a time.
class FileSink final : public IHttpBodySink {
public:
    explicit FileSink(platform::PrivateFolder& folder) : folder_(folder) {}
    // Write returns nothing, so a piece that cannot be stored is reported by raising. The folder
    // is held by reference and must outlive the sink.
    void Write(const char* data, std::size_t size) override {
        std::string error;
        if (!folder_.Write(data, size, error)) throw Error("Não foi possível gravar o instalador: " + error);
    }

private:
    platform::PrivateFolder& folder_;
};

// With '/' as the delimiter, "/tmp/x/setup.exe" gives "/tmp/x", and a bare "setup.exe" gives ".",
// the current folder.
std::string FolderOf(const std::string& path) {
    const auto cut = path.find_last_of(platform::PathDelimiter());
    return cut == std::string::npos ? std::string(".") : path.substr(0, cut);
}
// Files inside folder_ are addressed by name alone, so DownloadFile and ApplyVersion cut the path
// with this first.
std::string NameOf(const std::string& path) {
    const auto cut = path.find_last_of(platform::PathDelimiter());
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

// The current local time as HH:mm:ss with the regional time separator.
std::string SyncHour(DateTime now) {
    using namespace std::chrono;
    // Subtracting the day's own midnight leaves the time of day. Fractions are cut, not rounded:
    // 14:05:09.900 is sent as 14:05:09.
    const auto day = floor<days>(now);
    const hh_mm_ss<milliseconds> t(now - day);
    const char sep = Regional().timeSeparator;
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d%c%02d%c%02d", static_cast<int>(t.hours().count()), sep,
                  static_cast<int>(t.minutes().count()), sep, static_cast<int>(t.seconds().count()));
    return buf;
}

// Byte counts of a download are 32-bit, as the progress bar's are.
std::int32_t ToInt32(std::int64_t value) {
    // Raises instead of wrapping: 3 GiB is 3221225472, above the limit of 2147483647. WorkBegin
    // and Work convert before they look for a window, so the limit holds without one too.
    if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max())
        throw Error("Range check error");
    return static_cast<std::int32_t>(value);
}

bool ContainsChunked(const std::string& transferEncoding) {
    // Looks for the word anywhere and in either case, so "gzip, chunked" counts as well.
    return text::UpperAscii(transferEncoding).find("CHUNKED") != std::string::npos;
}

}  // namespace

TdmUpdateBalanca::TdmUpdateBalanca() : TdmUpdateBalanca(LoadDeploymentSettings(), DefaultClock()) {}

TdmUpdateBalanca::TdmUpdateBalanca(DeploymentSettings settings, IClock& clock)
    : settings_(std::move(settings)),
      clock_(clock),
      checkTimeouts_(kCheckTimeouts),
      downloadTimeouts_(kDownloadTimeouts),
      cacheBase_(platform::UserCacheFolder()),
      cacheFolders_{"QuembaBalanca", "Update"},
      FTempFileUpdate(DefaultInstallerPath()) {
    // The verify hook keeps its own copy of the pins as they were at construction. Pins that
    // AcceptVersion writes to the deployment file count from the next object that loads it.
    const platform::InstallerTrust trust{settings_.signerSha256, settings_.testCaFile, settings_.signerKeySha256};
    hooks_.verify = [trust](platform::InstallerFile& file, std::string& error) { return file.Verify(trust, error); };
    hooks_.launch = [](platform::InstallerFile& file, const std::string& parameter) { return file.Start(parameter); };
    hooks_.canApply = [] { return platform::InstallersCanBeApplied(); };
}

// Makes the path's folder the base, with no subfolders below it. Only the folder matters for a
// download, because DownloadNewVersion puts kInstallerName in place of the name. The path is moved
// last, since FolderOf still reads it.
void TdmUpdateBalanca::SetInstallerPath(std::string path) {
    cacheBase_ = FolderOf(path);
    cacheFolders_.clear();
    FTempFileUpdate = std::move(path);
}

bool IsNewerVersion(const std::uint16_t version[4], const std::string& current) {
    int parts[3] = {0, 0, 0};
    std::size_t at = 0;
    // Parts that are absent stay 0, so "2.9" counts as 2.9.0. The <= lets a text ending in a dot
    // give one more, empty piece, read as 0.
    for (int i = 0; i < 3 && at <= current.size(); ++i) {
        const auto dot = current.find('.', at);
        const std::string piece = current.substr(at, dot == std::string::npos ? std::string::npos : dot - at);
        try {
            // stoi stops at the first character that is no digit, so "5b" counts as 5. A piece
            // without leading digits, or one too large for an int, raises and counts as 0.
            parts[i] = piece.empty() ? 0 : std::stoi(piece);
        } catch (const std::exception&) {
            parts[i] = 0;
        }
        if (dot == std::string::npos) break;
        at = dot + 1;
    }
    for (int i = 0; i < 3; ++i) {
        if (version[i] != parts[i]) return version[i] > parts[i];
    }
    return false;  // the same release (its build number aside) is no update
}

std::string TdmUpdateBalanca::VersionTextOf(const std::string& pUrl) {
    // The search runs on an upper-case copy and the cut on the original, so the positions agree
    // and the text keeps its case. ".../Versions/2.9.5/x" gives "2.9.5"; 9 is the length of the
    // marker. An address without the marker comes back whole.
    const auto at = text::UpperAscii(pUrl).find("VERSIONS/");
    if (at == std::string::npos) return pUrl;
    std::string version = pUrl.substr(at + 9);
    const auto end = version.find_first_of("/?#");
    if (end != std::string::npos) version.resize(end);
    return version;
}

TdmUpdateBalanca::~TdmUpdateBalanca() = default;

// Each request makes its own client, so new limits count from the next request on.
void TdmUpdateBalanca::SetTimeouts(HttpTimeouts check, HttpTimeouts download) {
    checkTimeouts_ = check;
    downloadTimeouts_ = download;
}

std::string TdmUpdateBalanca::DefaultInstallerPath() {
    const std::string base = platform::UserCacheFolder();
    // CheckDownloadAllowed turns this empty path into a refusal, so a user without a cache folder
    // gets no download.
    if (base.empty()) return {};
    const char sep = platform::PathDelimiter();
    // The folder names must match cacheFolders_ in the constructor. This path stands until
    // DownloadNewVersion opens the folder and takes the path from there.
    return base + sep + "QuembaBalanca" + sep + "Update" + sep + kInstallerName;
}

std::string TdmUpdateBalanca::GetApiUrl() const { return Sessao.UrlWebService; }

// Called between the blocking steps to give the notification window a turn; without a window it
// does nothing.
void TdmUpdateBalanca::ProcessMessages() {
    if (FFrmCarregando) FFrmCarregando->ProcessMessages();
}

// A failure of the request or of the parsing is logged and not passed on. The timer is read before
// UpdateAvailable, so an answer with a bad timer leaves that false and no update is tried.
TBalancaCurrentVersion TdmUpdateBalanca::GetPrinterCurrentVersion() {
    TBalancaCurrentVersion result;
    result.UpdateAvailable = false;
    try {
        // The store identifier comes from the weight request's query: encoded,
        // it cannot move the token to another address.
        const std::string idStore = PercentEncode(Sessao.IdStore());
        HttpRequest request;
        request.url = GetApiUrl() + "/stores/" + idStore + "/sync-update?sync_version=" + Sessao.FCurrentVersion +
                      "&sync_hour=" + SyncHour(clock_.Now()) + "&id_store=" + idStore +
                      "&application_name=zudovaduzevid";
        request.headers = {{"Authorization", settings_.apiToken}, {"Content-Type", "application/json; charset=utf-8"}};
        // The token travels in a header and is not part of the URL, which is why the URL can be
        // logged.
        TLogTxt::Log("TdmHttpRequest.GetWinServiceCurrentVersion. URL: " + text::EscapeControls(request.url),
                     lmApplicationDebug);

        HttpsClient client(settings_.testCaFile, checkTimeouts_);
        // The answer is held in memory whole, then parsed and logged, so its size is bounded
        // first.
        client.SetMaxBodyBytes(kMaxCheckBodyBytes);
        const HttpResponse response = client.Execute(request);
        const std::string body = platform::AnsiToUtf8(response.body);
        TLogTxt::Log("TdmHttpRequest.GetWinServiceCurrentVersion. Return: " + text::EscapeControls(body),
                     lmApplicationDebug);
        // Kept before parsing, so the caller has the raw answer even when it turns out not to be
        // valid JSON.
        result.JSONValue = body;

        const TJSONObject answer = TJSONObject::Parse(body);
        // A missing member counts as "0". A text that is no number in the regional format raises
        // and ends the check without an update.
        const std::string timer = ReadTextMember(answer.getValueDef("update_timer", "0"));
        const auto timerValue = StrToFloat(timer, Regional().decimalSeparator);
        if (!timerValue) throw Error("'" + timer + "' is not a valid floating point value");
        result.UpdateTimer = *timerValue;
        result.UpdateAvailable = ReadBooleanMember(answer.getValueDef("update_available", "false"));
        result.UpdateRequired = ReadBooleanMember(answer.getValueDef("update_required", "false"));
        result.UpdateUrl = ReadTextMember(answer.getValueDef("update_url", ""));
    } catch (const std::exception& e) {
        TLogTxt::Log(kCheckError + text::EscapeControls(e.what()), lmApplicationError);
    }
    return result;
}

// Takes the five characters after "versions/" and drops the dots: "versions/2.9.5/" gives 295.
// Apart from a leading sign, anything but a digit among them raises, and so does an address
// without the marker; VerifyAndUpdatePrinter then shows the error.
std::int32_t TdmUpdateBalanca::ExtrairVersao(const std::string& pUrl) {
    const auto at = text::UpperAscii(pUrl).find("VERSIONS/");
    // Without "versions/" there is no version to read.
    std::string digits;
    if (at != std::string::npos) {
        for (char ch : pUrl.substr(at + 9, 5))
            if (ch != '.') digits += ch;
    }
    const auto invalid = [&] { return Error("'" + digits + "' is not a valid integer value"); };
    std::size_t i = (!digits.empty() && (digits[0] == '-' || digits[0] == '+')) ? 1 : 0;
    // Refuses an empty text and a lone sign alike, which also guarantees that digits[0] exists
    // further down.
    if (i == digits.size()) throw invalid();
    std::int64_t value = 0;
    for (; i < digits.size(); ++i) {
        if (digits[i] < '0' || digits[i] > '9') throw invalid();
        value = value * 10 + (digits[i] - '0');
    }
    if (digits[0] == '-') value = -value;
    return static_cast<std::int32_t>(value);  // at most five digits: always in range
}

// True only when ApplyVersion got as far as starting the installer. The inner try deals with the
// window: it shows an error, waits and raises it again for the outer one to log. EAbort is caught
// ahead of the general handler in both, so an aborted run ends with false, no error message and no
// log line.
bool TdmUpdateBalanca::VerifyAndUpdatePrinter() {
    const std::string idStore = Sessao.IdStore();
    // Without a store there is nobody to ask for, so neither the window nor a request is made.
    if (idStore.empty() || idStore == "0") return false;
    try {
        FFrmCarregando = CreateNotificationWindow();
        bool result = false;
        try {
            if (FFrmCarregando) {
                FFrmCarregando->ExibeMensagem(kMsgVerificando, true);
                FFrmCarregando->SetPosition(0);
                FFrmCarregando->SetBarVisible(false);
            }
            ProcessMessages();
            TLogTxt::Log("Verificando atualizações ...", lmApplicationMessage);

            const TBalancaCurrentVersion version = GetPrinterCurrentVersion();
            if (version.UpdateAvailable) {
                // Raises when the address holds no readable version, so such an answer stops here,
                // before anything is fetched.
                FVersaoUpdate = ExtrairVersao(version.UpdateUrl);
                // A hook that is not set counts as a system that cannot apply installers.
                if (!hooks_.canApply || !hooks_.canApply()) {
                    // Here the system's packages update the program: nothing
                    // is fetched that this system would not run.
                    TLogTxt::Log("Atualização " + text::EscapeControls(VersionTextOf(version.UpdateUrl)) +
                                     " disponível; no Linux instale o pacote novo",
                                 lmApplicationMessage);
                } else if (DownloadNewVersion(version.UpdateUrl)) {
                    result = ApplyVersion();
                }
            }
        } catch (const EAbort&) {
            FFrmCarregando.reset();
            return false;
        } catch (const std::exception& e) {
            if (FFrmCarregando) FFrmCarregando->ExibeMensagemErro(kMsgErro, e.what());
            // A plain wait: the red message stays up, nothing else happens.
            clock_.Sleep(kErrorDisplay);
            FFrmCarregando.reset();
            // Hands the error to the outer handler, which writes the log line and returns false.
            throw;
        }
        FFrmCarregando.reset();
        return result;
    } catch (const EAbort&) {
        FFrmCarregando.reset();
        return false;
    } catch (const std::exception& e) {
        FFrmCarregando.reset();
        TLogTxt::Log("Exception (TdmUpdateBalanca.VerifyAndUpdatePrinter). Message: " + text::EscapeControls(e.what()),
                     lmApplicationError);
        return false;
    }
}

// Raises with the reason and changes nothing; DownloadNewVersion logs it and returns false. It has
// to run before the folder is opened and before any connection is made.
void TdmUpdateBalanca::CheckDownloadAllowed(const std::string& pUrl) const {
    // Nothing is fetched that could never be run.
    if (settings_.signerSha256.empty() && settings_.signerKeySha256.empty())
        throw Error(
            "nenhum assinante autorizado ([Deploy] SignerKeySha256 e SignerSha256 vazios): atualização não "
            "aplicada");
    const std::string host = HttpsHostOf(pUrl);
    if (host.empty()) throw Error("endereço de download recusado (só https): " + pUrl);
    const auto& hosts = settings_.downloadHosts;
    // An empty list lets any host pass. Otherwise the whole name must be equal: with "example.com"
    // listed, "cdn.example.com" is refused.
    if (!hosts.empty() && std::find(hosts.begin(), hosts.end(), host) == hosts.end())
        throw Error("endereço de download recusado: " + host + " não está em [Deploy] DownloadHosts");
    if (FTempFileUpdate.empty()) throw Error("não há pasta privada do usuário para o download");
}

bool TdmUpdateBalanca::DownloadNewVersion(const std::string& pUrl) {
    try {
        CheckDownloadAllowed(pUrl);
        // A folder of this user's alone, held from here to the start.
        std::string error;
        if (!folder_.Open(cacheBase_, cacheFolders_, error)) throw Error("Pasta de download recusada: " + error);
        // From here on the path is that of the folder really opened, whatever the constructor or
        // SetInstallerPath had put there.
        FTempFileUpdate = folder_.Path() + platform::PathDelimiter() + kInstallerName;
        folder_.Remove(kInstallerName);  // the last download's installer
        ProcessMessages();
        // Adds the slash only when it is missing, so ".../2.9.5" and ".../2.9.5/" lead to the same
        // installer.
        const std::string url = pUrl + (!pUrl.empty() && pUrl.back() == '/' ? "" : "/") + kInstallerName;
        const bool result = DownloadFile(url, FTempFileUpdate);
        ProcessMessages();
        return result;
    } catch (const std::exception& e) {
        TLogTxt::Log("Exception (TdmUpdateBalanca.DownloadNewVersion). Message: " + text::EscapeControls(e.what()),
                     lmApplicationError);
        return false;
    }
}

bool TdmUpdateBalanca::DownloadFile(const std::string& pUrl, const std::string& pFileName) {
    TLogTxt::Log("TdmUpdateBalanca.DownloadFile. Url: " + text::EscapeControls(pUrl) + ". File Name: " + pFileName,
                 lmApplicationDebug);
    TLogTxt::Log("TdmUpdateBalanca.DownloadFile. Printer Dir: " + TUtil::GetBalancaDir(), lmApplicationDebug);
    try {
        // Streamed into a file only this user can read, never held in memory
        // in full, and never more than the deployment's limit.
        std::string error;
        // The file is created before the request, so a folder that cannot be written to costs no
        // download.
        if (!folder_.Create(NameOf(pFileName), error))
            throw Error("Não foi possível gravar o arquivo " + pFileName + ": " + error);
        // Declared before the client, which keeps a pointer to it: locals are destroyed in reverse
        // order, so the sink outlives the client.
        FileSink sink(folder_);
        HttpsClient client(settings_.testCaFile, downloadTimeouts_);
        client.SetProgress(this);
        client.SetBodySink(&sink);
        client.SetMaxBodyBytes(settings_.maxDownloadBytes);
        HttpRequest request;
        request.url = pUrl;
        client.Execute(request);
        // A write can fail as late as the closing of the file, so the download counts only once
        // Finish has succeeded.
        if (!folder_.Finish(error)) throw Error("Não foi possível gravar o arquivo " + pFileName + ": " + error);
        return true;
    } catch (const std::exception& e) {
        std::string ignored;
        // Finish comes before Remove here as well. Its own error is dropped, because the one that
        // broke the download is the one to log.
        folder_.Finish(ignored);
        folder_.Remove(NameOf(pFileName));  // nothing half-downloaded stays behind
        TLogTxt::Log(kCheckError + text::EscapeControls(e.what()), lmApplicationError);
        return false;
    }
}

// Call this only after hooks_.verify has accepted the installer: the version record read here can
// replace the pins in the deployment file. A missing record or a version that is not newer refuses
// the installer before any pin is touched.
bool TdmUpdateBalanca::AcceptVersion(platform::InstallerFile& installer) {
    platform::InstallerVersion version;
    if (!installer.ReadVersion(version)) {
        TLogTxt::Log("Exception (TdmUpdateBalanca.ApplyVersion). Message: Instalador recusado: sem registro de versão",
                     lmApplicationError);
        return false;
    }
    // An older signed installer (one from before a fix, say) is no update.
    if (!IsNewerVersion(version.number, Sessao.FCurrentVersion)) {
        TLogTxt::Log("Exception (TdmUpdateBalanca.ApplyVersion). Message: Instalador recusado: versão " + version.text +
                         " não é mais nova que a versão em uso " + Sessao.FCurrentVersion,
                     lmApplicationError);
        return false;
    }
    // The vendor ships its next key ahead of a renewal in the installer's
    // own signed version record; an installer accepted by the pins in force
    // is the only one that can change them.
    if (!version.signerKeySha256.empty() && !settings_.path.empty()) {
        std::string error;
        // A failed write is logged and does not stop the update: the installer is still accepted.
        if (ReplaceSignerList(settings_.path, version.signerKeySha256, error))
            TLogTxt::Log("Assinantes autorizados substituídos pelos do instalador " + version.text + ": " +
                             text::EscapeControls(version.signerKeySha256),
                         lmApplicationMessage);
        else
            TLogTxt::Log("Exception (TdmUpdateBalanca.ApplyVersion). Message: Assinantes do instalador não gravados: " +
                             text::EscapeControls(error),
                         lmApplicationError);
    }
    return true;
}

bool TdmUpdateBalanca::ApplyVersion() {
    // The installer comes over the network: it runs only when its signature
    // is valid and from an accepted publisher, and what runs is the very file
    // that was checked (held open from the check to the start).
    platform::InstallerFile installer;
    std::string error;
    const std::string name = NameOf(FTempFileUpdate);
    // The order matters: verify gets the installer only once it is open, and it works on the same
    // object that is launched below.
    if (!installer.OpenIn(folder_, name, error) || !hooks_.verify(installer, error)) {
        TLogTxt::Log("Exception (TdmUpdateBalanca.ApplyVersion). Message: Assinatura do instalador recusada: " +
                         text::EscapeControls(error),
                     lmApplicationError);
        // Closed before the removal, because Windows can refuse to delete a file that is still
        // held open.
        installer.Close();
        folder_.Remove(name);
        return false;
    }
    if (!AcceptVersion(installer)) {
        installer.Close();
        folder_.Remove(name);
        return false;
    }
    TLogTxt::Log("Executando (TdmUpdateBalanca.VerifyAndUpdatePrinter ApplyVersion)", lmApplicationMessage);
    TLogTxt::Log("Vai executar .bat (FTempFileUpdate TdmUpdateBalanca.VerifyAndUpdatePrinter)", lmApplicationMessage);
    hooks_.launch(installer, kInstallerParameter);  // the answer is not looked at
    // Once started it is not needed again (on Windows the running installer
    // keeps its file; the next download or the uninstaller removes it).
    installer.Close();
    folder_.Remove(name);
    // True says that the start was attempted, not that the installer ran to its end.
    return true;
}

void TdmUpdateBalanca::WorkBegin(const HttpTransfer&, std::int64_t countMax) {
    const std::int32_t max = ToInt32(countMax);
    if (!FFrmCarregando) return;
    // The expected size becomes the bar's maximum, which WorkEnd later compares with the position.
    FFrmCarregando->Inicializa(kMsgBaixando, max);
    FFrmCarregando->SetPosition(0);
    ProcessMessages();
}

void TdmUpdateBalanca::Work(const HttpTransfer& transfer, std::int64_t count) {
    const std::int32_t position = ToInt32(count);
    if (!FFrmCarregando) return;
    // A chunked answer has no length to measure against: the bar stays at 0.
    if (ContainsChunked(transfer.transferEncoding) || transfer.contentLength <= 0) return;
    FFrmCarregando->SetPosition(position);
    FFrmCarregando->RepaintProgress();
    ProcessMessages();
}

void TdmUpdateBalanca::WorkEnd(const HttpTransfer&) {
    if (!FFrmCarregando) return;
    // Only a full bar announces the installation. A download of unknown length leaves the position
    // at 0, and a broken one stops short of the maximum, so neither shows that message.
    if (FFrmCarregando->Position() > 0 && FFrmCarregando->Position() == FFrmCarregando->Maximum()) {
        FFrmCarregando->ExibeMensagem(kMsgInstalando, true);
        FFrmCarregando->SetBarVisible(false);
        ProcessMessages();
    }
}

}  // namespace qb::update
