/*
 * These tests run the version check against a local HTTPS server and compare three things: the
 * request that arrives, the fields read from the answer, and the lines written to the log. Sessao
 * supplies the service address and the store, the fixture's route supplies the answer, and Check
 * runs one check at a fixed time. A failed check does not throw: it returns a result without an
 * update and logs its reason after kCheckError, so failures are told apart by their log text.
 */
#include <gtest/gtest.h>

#include "update/dm_update_balanca.h"
#include "update_fixture.h"

namespace qb::test {
namespace {

using update::TdmUpdateBalanca;

constexpr const char* kCheckError = "Exception (TdmHttpRequest.GetWinServiceCurrentVersion). Message: ";
constexpr const char* kReturnLine = "TdmHttpRequest.GetWinServiceCurrentVersion. Return: ";

class VersionCheckTest : public UpdateTest {
protected:
    // The fixed local time is where sync_hour=14:05:09 in the expected requests comes from. Module
    // and clock are new for each call, so nothing carries over from one check to the next except
    // Sessao, the locale, the server and the log.
    update::TBalancaCurrentVersion Check() {
        FakeClock clock(LocalTime(2026, 3, 2, 14, 5, 9));
        TdmUpdateBalanca module(TestSettings(*server), clock);
        return module.GetPrinterCurrentVersion();
    }
};

TEST_F(VersionCheckTest, SendsTheDocumentedRequestWithTheToken) {
    AnswerCheck(R"({"update_available":false})");
    Check();
    const auto requests = server->Requests();
    ASSERT_EQ(requests.size(), 1u);
    const RecordedRequest& r = requests[0];
    EXPECT_EQ(r.method, "GET");
    // The store appears twice, in the path and as id_store, and the colons of the hour are sent
    // unencoded.
    EXPECT_EQ(r.target,
              "/v1/stores/123/sync-update?sync_version=1.0.0&sync_hour=14:05:09&id_store=123"
              "&application_name=zudovaduzevid");
    EXPECT_EQ(r.Header("Authorization"), kTestToken);
    EXPECT_EQ(r.Header("Content-Type"), "application/json; charset=utf-8");
    EXPECT_EQ(r.Header("Accept"), "text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8");
    EXPECT_EQ(r.Header("User-Agent"), "Mozilla/3.0 (compatible; Indy Library)");
    EXPECT_EQ(r.HeaderCount("Proxy-Authorization"), 0);
    EXPECT_TRUE(log->Contains("TdmHttpRequest.GetWinServiceCurrentVersion. URL: " + server->Origin() +
                              "/v1/stores/123/sync-update?sync_version=1.0.0"));
    EXPECT_TRUE(log->Contains(std::string(kReturnLine) + R"({"update_available":false})"));
}

TEST_F(VersionCheckTest, StoreIdentifierIsEncodedAndBaseUrlTakenAsItIs) {
    struct Case {
        std::string base, store, expectedTarget;
    };
    // The part of the query that is the same in each case; the encoded store is added after it.
    const std::string q = "/sync-update?sync_version=1.0.0&sync_hour=14:05:09&id_store=";
    const Case cases[] = {
        {"/v1", "123", "/v1/stores/123" + q + "123&application_name=zudovaduzevid"},
        // the slash of the base URL is kept: two slashes before "stores"
        {"/v1/", "123", "/v1//stores/123" + q + "123&application_name=zudovaduzevid"},
        // text that would leave the store's path or add a query stays inside it
        {"/v1", "../x?a=1#f",
         "/v1/stores/%2E%2E%2Fx%3Fa%3D1%23f" + q + "%2E%2E%2Fx%3Fa%3D1%23f&application_name=zudovaduzevid"},
        {"/v1", "loja 7&b", "/v1/stores/loja%207%26b" + q + "loja%207%26b&application_name=zudovaduzevid"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.store);
        // Requests of the earlier cases have to go, or the count of one below would fail from the
        // second case on.
        server->ClearRequests();
        Sessao.UrlWebService = server->Origin() + c.base;
        Sessao.FIdStore = c.store;
        // Only the request matters here, so the result is dropped.
        Check();
        const auto requests = server->Requests();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].target, c.expectedTarget);
    }
}

TEST_F(VersionCheckTest, ReadsTheAnswerMembers) {
    struct Case {
        const char* body;
        bool available, required;
        double timer;
        const char* url;
    };
    // Flags accept true and the number 1, while the text "true" counts as false. The timer may be
    // a number or text, and a missing one gives 0. The URL is the member's JSON text with the
    // quotes removed and the ends trimmed: a\"b therefore becomes a\b, "null" gives an empty URL
    // just as null does, and an array comes back as its own text, [1,2].
    const Case cases[] = {
        {R"({"update_available":true,"update_url":"https://h/x/versions/1.2.3"})", true, false, 0,
         "https://h/x/versions/1.2.3"},
        {R"({"update_available":"true","update_required":true})", false, true, 0, ""},
        {R"({"update_available":1,"update_required":0})", true, false, 0, ""},
        {R"({"update_available":null,"update_url":null})", false, false, 0, ""},
        {R"({"update_available":"null","update_url":"null"})", false, false, 0, ""},
        {R"({})", false, false, 0, ""},
        {R"({"update_available":TRUE})", false, false, 0, ""},  // not JSON: the check fails
        {R"({"update_timer":"4","update_available":true})", true, false, 4, ""},
        {R"({"update_timer":4,"update_available":true})", true, false, 4, ""},
        {R"({"update_timer":" 2 ","update_url":"  https://h/a\"b/versions/2.0.0/ "})", false, false, 2,
         "https://h/a\\b/versions/2.0.0/"},
        // the first of two members with the same name counts
        {R"({"update_available":true,"update_available":false})", true, false, 0, ""},
        {R"({"update_available":{"x":1},"update_url":[1,2]})", false, false, 0, "[1,2]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        AnswerCheck(c.body);
        const auto v = Check();
        EXPECT_EQ(v.UpdateAvailable, c.available);
        EXPECT_EQ(v.UpdateRequired, c.required);
        EXPECT_DOUBLE_EQ(v.UpdateTimer, c.timer);
        EXPECT_EQ(v.UpdateUrl, c.url);
        // The raw answer is kept unchanged, even in the case where it cannot be parsed.
        EXPECT_EQ(v.JSONValue, c.body);
    }
}

// The timer is converted with the decimal separator of the locale. With a point 1.5 is read; with
// a comma the same answer fails and the text "1,5" is read instead.
TEST_F(VersionCheckTest, FractionalTimerFollowsTheLocale) {
    const std::string body = R"({"update_timer":1.5,"update_available":true})";
    const std::string asText = R"({"update_timer":"1,5","update_available":true})";
    AnswerCheck(body);
    auto v = Check();
    EXPECT_DOUBLE_EQ(v.UpdateTimer, 1.5);
    EXPECT_TRUE(v.UpdateAvailable);
    EXPECT_FALSE(log->Contains(kCheckError));

    SetLocale(',');
    v = Check();
    // A timer that cannot be converted fails the whole check, so update_available is lost although
    // the answer says true.
    EXPECT_FALSE(v.UpdateAvailable);
    // The raw answer survives the failure, which shows that it is stored before the timer is
    // converted.
    EXPECT_EQ(v.JSONValue, body);
    EXPECT_TRUE(log->Contains(std::string(kCheckError) + "'1.5' is not a valid floating point value"));

    AnswerCheck(asText);
    v = Check();
    EXPECT_DOUBLE_EQ(v.UpdateTimer, 1.5);
    EXPECT_TRUE(v.UpdateAvailable);

    // whole numbers read the same under both separators
    for (const char* whole : {R"({"update_timer":4})", R"({"update_timer":"4"})"}) {
        // The comma is still set here; under the point, "4" and 4 are covered by the test of the
        // answer members.
        AnswerCheck(whole);
        EXPECT_DOUBLE_EQ(Check().UpdateTimer, 4.0) << whole;
    }
}

TEST_F(VersionCheckTest, FailedAnswersLeaveNoUpdate) {
    struct Case {
        int status;
        const char* body;
        bool returnLogged;
        const char* message;
    };
    // With an error status the body is neither kept nor logged, even if it announces an update.
    // With status 200 it is kept and logged first and parsed afterwards, so a body that is not a
    // JSON object still shows up in the log. The array is valid JSON but is refused because the
    // outermost value must be an object.
    const Case cases[] = {
        {404, "{\"update_available\":true}", false, "HTTP/1.1 404 Not Found"},
        {500, "{\"update_available\":true}", false, "HTTP/1.1 500 Internal Server Error"},
        {200, "[{\"update_available\":true}]", true, "A resposta não é um objeto JSON"},
        {200, "update_available=true", true, "parse error"},
        {200, "", true, "parse error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        FreshLog();
        AnswerCheck(c.body, c.status);
        const auto v = Check();
        EXPECT_FALSE(v.UpdateAvailable);
        EXPECT_EQ(v.JSONValue, c.returnLogged ? c.body : "");
        // For the empty body JSONValue is "" whether or not it was kept, so this line is what
        // proves that the answer was taken in.
        EXPECT_EQ(log->Contains(kReturnLine), c.returnLogged);
        EXPECT_TRUE(log->Contains(std::string(kCheckError))) << log->Text();
        EXPECT_TRUE(log->Contains(c.message)) << log->Text();
    }
}

// An answer beyond the check's limit ends the check before it is kept,
// whether its length is announced or it comes in chunks.
TEST_F(VersionCheckTest, AnAnswerOverTheLimitEndsTheCheck) {
    // Without an announced length the excess can be noticed only while the body arrives, so both
    // ways of sending need their own run.
    for (bool chunked : {false, true}) {
        SCOPED_TRACE(chunked ? "chunked" : "with Content-Length");
        FreshLog();
        Route big;
        big.chunked = chunked;
        // One byte over is the smallest answer that must be refused.
        big.generatedBytes = update::kMaxCheckBodyBytes + 1;
        server->SetRoute("/v1/stores/123/sync-update", big);
        const auto v = Check();
        EXPECT_FALSE(v.UpdateAvailable);
        // Nothing of the oversized answer is handed on, not even the part within the limit.
        EXPECT_EQ(v.JSONValue, "");
        EXPECT_FALSE(log->Contains(kReturnLine));
        EXPECT_TRUE(log->Contains(std::string(kCheckError) + "resposta maior que o limite de 1048576 bytes"))
            << log->Text();
    }
    // One at the limit is read.
    AnswerCheck(R"({"update_available":true})" + std::string(update::kMaxCheckBodyBytes - 25, ' '));
    // The JSON text has 25 characters, so the padding brings the body to exactly 1048576 bytes.
    // Spaces after the value are valid JSON, so only the size is put to the test.
    EXPECT_TRUE(Check().UpdateAvailable);
}

TEST_F(VersionCheckTest, RedirectIsAFailureAndNotFollowed) {
    Route moved;
    moved.status = 301;
    moved.location = server->Origin() + "/elsewhere";
    server->SetRoute("/v1/stores/123/sync-update", moved);
    Route target;
    target.body = R"({"update_available":true})";
    // The target offers an update, so following the redirect would show both in the result and as
    // a second request.
    server->SetRoute("/elsewhere", target);

    const auto v = Check();
    EXPECT_FALSE(v.UpdateAvailable);
    EXPECT_EQ(server->Requests().size(), 1u);
    EXPECT_TRUE(log->Contains(std::string(kCheckError) + "HTTP/1.1 301"));
    EXPECT_FALSE(log->Contains(kReturnLine));
}

TEST_F(VersionCheckTest, UntrustedCertificateIsRefused) {
    AnswerCheck(R"({"update_available":true})");
    FakeClock clock(LocalTime(2026, 3, 2, 14, 5, 9));
    auto settings = TestSettings(*server);
    settings.testCaFile.clear();  // only the system's roots: the test CA is unknown there
    // Check always uses the unchanged test settings, so this test builds its own module.
    TdmUpdateBalanca module(settings, clock);
    EXPECT_FALSE(module.GetPrinterCurrentVersion().UpdateAvailable);
    // The handshake fails before any HTTP is sent, so the server never sees the path or the token.
    EXPECT_TRUE(server->Requests().empty());
    EXPECT_TRUE(log->Contains(std::string(kCheckError) + "SSL peer certificate"));
}

TEST_F(VersionCheckTest, HostNameMustMatchTheCertificate) {
    AnswerCheck(R"({"update_available":true})");
    // The certificate names localhost only; the same server reached by its
    // address does not prove who it is.
    Sessao.UrlWebService = "https://127.0.0.1:" + std::to_string(server->Port()) + "/v1";
    EXPECT_FALSE(Check().UpdateAvailable);
    EXPECT_TRUE(server->Requests().empty());
    EXPECT_TRUE(log->Contains(std::string(kCheckError) + "SSL peer certificate"));
}

TEST_F(VersionCheckTest, ServerWithoutTls12IsRefused) {
    TestHttpsServer tls13(true);
    Route r;
    r.body = R"({"update_available":true})";
    // The fixture's routes belong to its own server, so this second one needs the answer itself.
    // It offers an update, which would show if the connection were accepted.
    tls13.SetRoute("/v1/stores/123/sync-update", r);
    Sessao.UrlWebService = tls13.Origin() + "/v1";
    EXPECT_FALSE(Check().UpdateAvailable);
    EXPECT_TRUE(tls13.Requests().empty());
    EXPECT_TRUE(log->Contains(kCheckError));
}

TEST_F(VersionCheckTest, PlainHttpIsRefused) {
    // Host and port are those of the running HTTPS server; only the scheme differs.
    Sessao.UrlWebService = "http://localhost:" + std::to_string(server->Port()) + "/v1";
    EXPECT_FALSE(Check().UpdateAvailable);
    EXPECT_TRUE(log->Contains(kCheckError));
}

}  // namespace
}  // namespace qb::test
