#include "update/deployment_settings.h"

#include <cstdlib>

#include "app/ini_file.h"
#include "app/util.h"

namespace qb::update {
namespace {

struct Field {
    const char* key;     // key in [Deploy]
    const char* envVar;  // overriding environment variable
    std::string DeploymentSettings::*member;
};

const Field kFields[] = {
    {"ApiToken", "API_QUEMBA_TOKEN", &DeploymentSettings::apiToken},
    {"PendoKey", "PENDO_UPDATE_KEY", &DeploymentSettings::pendoKey},
    {"AnalyticsHost", "QUEMBA_ANALYTICS_HOST", &DeploymentSettings::analyticsHost},
    {"TestCaFile", "QUEMBA_TEST_CA_FILE", &DeploymentSettings::testCaFile},
};

}  // namespace

DeploymentSettings LoadDeploymentSettings(const std::string& path) {
    DeploymentSettings settings;
    const TIniFile file(path);  // a missing file reads as defaults
    for (const Field& f : kFields) {
        settings.*f.member = file.ReadString("Deploy", f.key, "");
        if (const char* v = std::getenv(f.envVar); v != nullptr && *v != '\0') settings.*f.member = v;
    }
    return settings;
}

DeploymentSettings LoadDeploymentSettings() {
    return LoadDeploymentSettings(TUtil::GetBalancaDir() + NOME_ARQUIVO_DEPLOY);
}

}  // namespace qb::update
