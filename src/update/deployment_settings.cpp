/*
 * Builds a DeploymentSettings from an INI file and the environment, and rewrites the signer pins
 * in that file. Loading picks a path, has the file checked, reads the values and finally drops the
 * test CA where the build does not honour it. The texts of kFields can come from the environment
 * even when the file was refused; signer lists, hosts, origins and the download limit come from
 * the file alone. Fingerprints are normalised the same way when read and when written.
 */
#include "update/deployment_settings.h"

#include <atomic>
#include <cstdlib>
#include <filesystem>

#include "app/ini_file.h"
#include "app/log.h"
#include "base/text_util.h"
#include "app/util.h"
#include "platform/installers.h"
#include "platform/own_files.h"
#include "platform/user_folders.h"
#include "platform/utf8_path.h"

namespace qb::update {
namespace {

constexpr const char* kSection = "Deploy";

// The pointer to member lets a single loop in LoadDeploymentSettings fill every text setting
// listed in kFields.
struct Field {
    const char* key;     // key in [Deploy]
    const char* envVar;  // overriding environment variable
    std::string DeploymentSettings::*member;
};

// A row here is what makes a setting overridable. The signer lists stay out, so no environment
// variable decides whose installers are accepted.
const Field kFields[] = {
    {"ApiToken", "API_QUEMBA_TOKEN", &DeploymentSettings::apiToken},
    {"PendoKey", "PENDO_UPDATE_KEY", &DeploymentSettings::pendoKey},
    {"AnalyticsHost", "QUEMBA_ANALYTICS_HOST", &DeploymentSettings::analyticsHost},
    {"TestCaFile", "QUEMBA_TEST_CA_FILE", &DeploymentSettings::testCaFile},
};

// The comma-separated items of a value, without blanks, empty ones dropped.
std::vector<std::string> Items(const std::string& value) {
    std::vector<std::string> items;
    std::size_t start = 0;
    // "a, ,b" has length 5 and yields "a" and "b": the blank item is dropped, and start ends at 6.
    // An empty value takes one pass and adds nothing.
    while (start <= value.size()) {
        auto end = value.find(',', start);
        if (end == std::string::npos) end = value.size();
        const std::string item = text::Trim(value.substr(start, end - start));
        if (!item.empty()) items.push_back(item);
        start = end + 1;
    }
    return items;
}

// A bad item is logged and skipped while the others stay in force; key only names the setting in
// that log line. ReplaceSignerList is stricter and refuses the whole list.
std::vector<std::string> Fingerprints(const std::string& value, const char* key = "SignerSha256") {
    std::vector<std::string> out;
    for (const std::string& item : Items(value)) {
        const std::string fp = platform::NormalizeSha256(item);
        if (fp.empty()) {
            TLogTxt::Log(std::string("Configuração de implantação: ") + key +
                             " ignorado, não é uma impressão SHA-256: " + text::EscapeControls(item),
                         lmApplicationError);
        } else {
            out.push_back(fp);
        }
    }
    return out;
}

std::vector<std::string> HostNames(const std::string& value) {
    std::vector<std::string> out;
    // Each item is a copy, changed in place. CheckDownloadAllowed compares with plain equality, so
    // the case has to be settled here.
    for (std::string item : Items(value)) {
        for (char& c : item)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        out.push_back(item);
    }
    return out;
}

// Release builds trust only the system's roots; the setting is dropped, and
// said so once per run.
void DropTestTrust(DeploymentSettings& settings) {
    if (settings.testCaFile.empty() || TestTrustBuiltIn()) return;
    settings.testCaFile.clear();
    static std::atomic<bool> told{false};
    // exchange hands back the earlier value, so of several threads loading at once just one writes
    // the line.
    if (!told.exchange(true))
        TLogTxt::Log("Configuração de teste ignorada: QUEMBA_TEST_CA_FILE / [Deploy] TestCaFile não vale nesta versão",
                     lmApplicationWarning);
}

}  // namespace

DeploymentSettings LoadDeploymentSettings(const std::string& path) {
    DeploymentSettings settings;
    // A file that someone else could have written decides nothing.
    std::string error;
    const bool trusted = platform::CheckPrivateFile(path, error);
    if (!trusted)
        TLogTxt::Log("Configuração de implantação ignorada: " + text::EscapeControls(error), lmApplicationError);
    const IniFile file(trusted ? path : std::string());  // a missing file reads as defaults
    for (const Field& f : kFields) {
        settings.*f.member = trusted ? file.ReadString(kSection, f.key, "") : std::string();
        // A variable that is set but empty counts as unset and cannot blank a value from the file.
        if (const char* v = std::getenv(f.envVar); v != nullptr && *v != '\0') settings.*f.member = v;
    }
    if (trusted) {
        settings.signerSha256 = Fingerprints(file.ReadString(kSection, "SignerSha256", ""));
        settings.signerKeySha256 = Fingerprints(file.ReadString(kSection, "SignerKeySha256", ""), "SignerKeySha256");
        settings.downloadHosts = HostNames(file.ReadString(kSection, "DownloadHosts", ""));
        // origins are compared as the browser sends them (scheme, host, port)
        settings.posOrigins = Items(file.ReadString(kSection, "PosOrigins", ""));
        const std::int32_t mib = file.ReadInteger(kSection, "MaxDownloadMiB", std::int32_t(kDefaultMaxDownloadMiB));
        // Zero or a negative number keeps the default. The value is widened before the shift,
        // since 4096 MiB is 4294967296 bytes, more than 32 bits hold.
        if (mib > 0) settings.maxDownloadBytes = std::int64_t(mib) << 20;
        // Set only for a file that passed the check. AcceptVersion takes an empty path to mean
        // that there is no file to write new pins to.
        settings.path = path;
    }
    // Must come after the loop above, because both the file and the environment can set
    // testCaFile.
    DropTestTrust(settings);
    return settings;
}

bool ReplaceSignerList(const std::string& path, const std::string& keyList, std::string& error) {
    std::vector<std::string> keys;
    // The whole list is checked before the file is opened, so one bad item leaves the file
    // untouched.
    for (const std::string& item : Items(keyList)) {
        const std::string fp = platform::NormalizeSha256(item);
        if (fp.empty()) {
            error = "lista de chaves inválida: " + text::EscapeControls(item);
            return false;
        }
        keys.push_back(fp);
    }
    // A text such as "," has no items. Going on would empty both lists, and no installer would be
    // accepted afterwards.
    if (keys.empty()) {
        error = "lista de chaves vazia";
        return false;
    }
    std::string joined;
    for (const std::string& k : keys) joined += (joined.empty() ? "" : ",") + k;
    try {
        IniFile file(path);
        file.WriteString(kSection, "SignerKeySha256", joined);
        // Emptying the older list makes this a replacement: a certificate pin left here would
        // still be honoured beside the new keys.
        file.WriteString(kSection, "SignerSha256", "");
    } catch (const std::exception& e) {
        error = e.what();
        return false;
    }
    return true;
}

DeploymentSettings LoadDeploymentSettings() {
    // Beside the executable first; a package installed by the administrator
    // keeps it in the machine's settings folder instead.
    const std::string beside = TUtil::GetBalancaDir() + NOME_ARQUIVO_DEPLOY;
    const std::string system = platform::SystemConfigFolder();
    std::error_code ec;
    // With an error code the lookup does not raise; a failed one counts as not found. The file
    // name is appended without a delimiter, so both folder texts must end in one.
    if (system.empty() || std::filesystem::exists(platform::Utf8Path(beside), ec))
        return LoadDeploymentSettings(beside);
    return LoadDeploymentSettings(system + NOME_ARQUIVO_DEPLOY);
}

}  // namespace qb::update
