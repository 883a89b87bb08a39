#pragma once
// Secrets and endpoints supplied by the installer, not by the user: read at
// run time from "quembaBalanca.deploy" beside the executable (INI format,
// section [Deploy]); environment variables of the same meaning override it.
// None of these values is ever written to the log or shown.
#include <string>

namespace qb::update {

inline constexpr const char* NOME_ARQUIVO_DEPLOY = "quembaBalanca.deploy";

struct DeploymentSettings {
    std::string apiToken;        // API_QUEMBA_TOKEN: the vendor API token
    std::string pendoKey;        // PENDO_UPDATE_KEY: the analytics integration key
    std::string analyticsHost;   // QUEMBA_ANALYTICS_HOST: host[:port] of the analytics service
    std::string testCaFile;      // QUEMBA_TEST_CA_FILE: extra trusted CA, for test rigs only
};

// Reads the deployment file at path (a missing file yields empty values),
// then applies the environment overrides.
DeploymentSettings LoadDeploymentSettings(const std::string& path);
// The same for the file beside the executable.
DeploymentSettings LoadDeploymentSettings();

}  // namespace qb::update
