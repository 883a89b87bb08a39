// The HTTPS client on Windows' own TLS (libcurl with Schannel) against the
// local HTTPS test server: the version check and the usage report succeed
// with the deployment file beside this executable, which names the test CA
// (honoured here only: this executable is linked with the test CA setting).
//
// Environment (set by tests/wine/run-program-tests.sh):
//   QB_WINE_API_URL   base URL of the vendor API on the test server
//   QB_WINE_UPDATE_URL the "update_url" the server announces
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "app/sessao.h"
#include "update/deployment_settings.h"
#include "update/dm_update_balanca.h"
#include "update/usage_report.h"

namespace qb::update {
namespace {

std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

class SchannelClient : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(Env("QB_WINE_API_URL").empty()) << "run through tests/wine/run-program-tests.sh";
        ASSERT_TRUE(TestTrustBuiltIn());
        ASSERT_FALSE(LoadDeploymentSettings().testCaFile.empty()) << "no TestCaFile beside the executable";
        Sessao.Clear();
        Sessao.UrlWebService = Env("QB_WINE_API_URL");
        Sessao.SetIdStore("1234");
        Sessao.FCurrentVersion = "1.0.0";
    }
    void TearDown() override { Sessao.Clear(); }
};

TEST_F(SchannelClient, VersionCheckReadsTheAnswerOfTheVendorApi) {
    TdmUpdateBalanca update;
    const TBalancaCurrentVersion version = update.GetPrinterCurrentVersion();
    EXPECT_TRUE(version.UpdateAvailable) << version.JSONValue;
    EXPECT_EQ(version.UpdateUrl, Env("QB_WINE_UPDATE_URL"));
    EXPECT_DOUBLE_EQ(version.UpdateTimer, 4.0);
}

TEST_F(SchannelClient, UsageReportIsAccepted) { EXPECT_TRUE(UpdateDataPendo()); }

}  // namespace
}  // namespace qb::update
