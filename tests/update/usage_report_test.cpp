/*
 * These tests pin what the usage report sends, how its failures reach the log, and how it runs on
 * a background worker. The first fixture calls UpdateDataPendo directly against a local HTTPS
 * server, so the result and the log can be read as soon as the call returns. The second hands the
 * same call to UsageReportInBackground, whose caller gets false at once; those tests must wait for
 * the worker before they read the log or the connection count.
 */
#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "app/background_work.h"
#include "local_tcp_host.h"
#include "update/dm_http_request.h"
#include "update/usage_report.h"
#include "update_fixture.h"

namespace qb::test {
namespace {

using update::TdmHttpRequest;

constexpr const char* kReportError = "Exception (TdmHttpRequest.UpdateBalancaVersionInPendo). Message: ";
constexpr const char* kPath = "/api/v1/metadata/account/agent/value/123/zudovaduzevid_version";

class UsageReportTest : public UpdateTest {
protected:
    // Each call builds a new request object from fresh settings, so a test must change Sessao or
    // the server's routes before it calls this.
    bool Report() { return TdmHttpRequest(TestSettings(*server)).UpdateDataPendo(); }
    void Answer(const std::string& path, int status) {
        Route r;
        r.status = status;
        r.body = "{}";
        server->SetRoute(path, r);
    }
};

TEST_F(UsageReportTest, PutsTheVersionAsAJsonString) {
    Answer(kPath, 200);
    EXPECT_TRUE(Report());
    const auto requests = server->Requests();
    ASSERT_EQ(requests.size(), 1u);
    const RecordedRequest& r = requests[0];
    EXPECT_EQ(r.method, "PUT");
    EXPECT_EQ(r.target, kPath);
    // The body is a JSON document made of one string, so the quotes are part of it: 1.0.0 goes out
    // as seven characters.
    EXPECT_EQ(r.body, "\"1.0.0\"");
    EXPECT_EQ(r.Header("x-pendo-integration-key"), kTestPendoKey);
    EXPECT_EQ(r.Header("Content-Type"), "application/json; charset=utf-8");
    EXPECT_EQ(r.Header("Accept"), "text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8");
    EXPECT_EQ(r.Header("User-Agent"), "Mozilla/3.0 (compatible; Indy Library)");
    // The report identifies itself with the integration key header alone; the token that the
    // version check sends must not go to this service.
    EXPECT_EQ(r.HeaderCount("Authorization"), 0);
    // A direct call that succeeds writes nothing. The success line belongs to the background path,
    // which the last test covers.
    EXPECT_EQ(log->Text(), "");
}

TEST_F(UsageReportTest, EmptyStoreAndVersionAreSentAsTheyAre) {
    Sessao.FIdStore = "";
    Sessao.FCurrentVersion = "";
    // An empty store leaves an empty path segment, hence the two slashes in a row. The 204 also
    // shows that success is not limited to status 200.
    Answer("/api/v1/metadata/account/agent/value//zudovaduzevid_version", 204);
    EXPECT_TRUE(Report());
    ASSERT_EQ(server->Requests().size(), 1u);
    EXPECT_EQ(server->Requests()[0].body, "\"\"");
}

TEST_F(UsageReportTest, StoreIdentifierCannotLeaveItsSegment) {
    Sessao.FIdStore = "1/../../x?y";
    // Slash, dot and question mark are each percent-encoded, so "1/../../x?y" becomes the single
    // segment 1%2F%2E%2E%2F%2E%2E%2Fx%3Fy and the version's name still follows it.
    Answer("/api/v1/metadata/account/agent/value/1%2F%2E%2E%2F%2E%2E%2Fx%3Fy/zudovaduzevid_version", 200);
    EXPECT_TRUE(Report());
    ASSERT_EQ(server->Requests().size(), 1u);
    EXPECT_EQ(server->Requests()[0].target,
              "/api/v1/metadata/account/agent/value/1%2F%2E%2E%2F%2E%2E%2Fx%3Fy/zudovaduzevid_version");
}

TEST_F(UsageReportTest, RefusedReportsAreLoggedAsFailures) {
    // The logged message is the status line of the answer. A 302 counts as a failure just like a
    // 401 or a 500.
    const std::pair<int, const char*> cases[] = {
        {401, "HTTP/1.1 401 Unauthorized"},
        {500, "HTTP/1.1 500 Internal Server Error"},
        {302, "HTTP/1.1 302 Found"},
    };
    for (const auto& [status, line] : cases) {
        SCOPED_TRACE(status);
        // A new log for each case keeps an error from an earlier status out of this one's
        // expectation.
        FreshLog();
        Answer(kPath, status);
        EXPECT_FALSE(Report());
        EXPECT_TRUE(log->Contains(std::string(kReportError) + line)) << log->Text();
    }
}

TEST_F(UsageReportTest, UnreachableOrUnconfiguredServiceIsAFailure) {
    auto settings = TestSettings(*server);
    settings.analyticsHost = "localhost:1";  // nothing listens there
    EXPECT_FALSE(TdmHttpRequest(settings).UpdateDataPendo());
    EXPECT_TRUE(log->Contains(kReportError));

    settings.analyticsHost.clear();
    EXPECT_FALSE(TdmHttpRequest(settings).UpdateDataPendo());
    // The log still holds the failure of the unreachable host, so the full message is needed here
    // to prove that the empty host was reported too.
    EXPECT_TRUE(log->Contains(std::string(kReportError) + "Endereço do serviço de análise não configurado"));
    // Checked last so that it covers the text of both failures: neither may reveal the integration
    // key.
    EXPECT_EQ(log->Text().find(kTestPendoKey), std::string::npos);
}

// The report as the window hands it over, on the background work.
class UsageReportInBackgroundTest : public UpdateTest {
protected:
    BackgroundWork work;

    // True once the state holds; false after a generous 30 s.
    static bool Eventually(const std::function<bool()>& state) {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        // The state is tested before the time limit, so one that already holds returns true
        // without any sleep.
        while (!state()) {
            if (std::chrono::steady_clock::now() > limit) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
    bool Idle() {
        return Eventually([this] { return !work.Busy(); });
    }
};

// An analytics host that accepts and never answers: the asking thread (the
// window's) has its answer before the host says anything, a second report
// while the first is pending is not queued, and the failure is logged once
// the connection ends.
TEST_F(UsageReportInBackgroundTest, TheAskingThreadNeverWaitsForAHostThatDoesNotAnswer) {
    SilentHost host(SilentHost::Mode::Hold);
    auto settings = TestSettings(*server);
    settings.analyticsHost = host.HostPort();
    update::UsageReportInBackground report(work, [&] { return TdmHttpRequest(settings).UpdateDataPendo(); });

    // False here means that no outcome is known yet, not that the report failed.
    EXPECT_FALSE(report.UpdateDataPendo());
    // The worker has to reach the host first; only then is the report surely pending when the
    // second call is made.
    ASSERT_TRUE(Eventually([&] { return host.Connections() == 1; }));
    // back here while the host holds the report
    EXPECT_TRUE(work.Busy());
    // The return value is false for a started and for a skipped report alike, so the connection
    // count below tells them apart.
    EXPECT_FALSE(report.UpdateDataPendo());

    host.Release();
    ASSERT_TRUE(Idle());
    EXPECT_EQ(host.Connections(), 1) << "a second report was queued behind the pending one";
    EXPECT_TRUE(log->Contains(kReportError)) << log->Text();
    EXPECT_FALSE(log->Contains("Pendo Atualizado com sucesso.")) << log->Text();

    // the next due time may send again
    report.UpdateDataPendo();
    // The host counts connections from its creation, so the new report makes it two.
    ASSERT_TRUE(Eventually([&] { return host.Connections() == 2; }));
    host.Release();
    // The job uses the settings and the host of this test body by reference, so it has to end
    // before they go out of scope.
    EXPECT_TRUE(Idle());
}

TEST_F(UsageReportInBackgroundTest, AnAcceptedReportIsLoggedByTheWorker) {
    Route accepted;
    accepted.body = "{}";
    server->SetRoute(kPath, accepted);
    update::UsageReportInBackground report(work,
                                           [] { return TdmHttpRequest(TestSettings(*server)).UpdateDataPendo(); });
    EXPECT_FALSE(report.UpdateDataPendo()) << "the outcome is not the caller's to wait for";
    // The worker writes the success line, so the log can be judged only after it has finished.
    ASSERT_TRUE(Idle());
    ASSERT_EQ(server->Requests().size(), 1u);
    EXPECT_TRUE(log->Contains("APP MESSAGE - Pendo Atualizado com sucesso.")) << log->Text();
}

}  // namespace
}  // namespace qb::test
