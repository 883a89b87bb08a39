#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "test_support.h"
#include "update/deployment_settings.h"

namespace qb::test {
namespace {

TEST(DeploymentSettings, FileValuesWithEnvironmentOverrides) {
    TempDir dir;
    const std::string path = dir.Path() + update::NOME_ARQUIVO_DEPLOY;
    std::ofstream(path) << "; installer\n[Outra]\nApiToken=wrong\n[deploy]\n apitoken = tok \nPendoKey=key\n"
                           "AnalyticsHost=pendo.example\n";
    for (const char* v : {"API_QUEMBA_TOKEN", "PENDO_UPDATE_KEY", "QUEMBA_ANALYTICS_HOST",
                          "QUEMBA_TEST_CA_FILE"})
        unsetenv(v);

    auto s = update::LoadDeploymentSettings(path);
    EXPECT_EQ(s.apiToken, "tok");
    EXPECT_EQ(s.pendoKey, "key");
    EXPECT_EQ(s.analyticsHost, "pendo.example");
    EXPECT_EQ(s.testCaFile, "");

    setenv("API_QUEMBA_TOKEN", "env-token", 1);
    setenv("QUEMBA_TEST_CA_FILE", "/tmp/ca.pem", 1);
    setenv("PENDO_UPDATE_KEY", "", 1);  // empty: the file's value stays
    s = update::LoadDeploymentSettings(path);
    EXPECT_EQ(s.apiToken, "env-token");
    EXPECT_EQ(s.testCaFile, "/tmp/ca.pem");
    EXPECT_EQ(s.pendoKey, "key");

    s = update::LoadDeploymentSettings(dir.Path() + "missing.deploy");
    EXPECT_EQ(s.apiToken, "env-token");
    EXPECT_EQ(s.analyticsHost, "");
    unsetenv("API_QUEMBA_TOKEN");
    unsetenv("QUEMBA_TEST_CA_FILE");
    unsetenv("PENDO_UPDATE_KEY");
}

}  // namespace
}  // namespace qb::test
