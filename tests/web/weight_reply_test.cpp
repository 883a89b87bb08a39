// Replies of the endpoint over real TCP, with a scale stand-in.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/format.h"
#include "app/sessao.h"
#include "raw_http.h"
#include "web_fixture.h"

namespace qb::web::testing {
namespace {

constexpr const char* kNotFoundLatin1 = "Endpoint n\xE3o encontrado";

struct ReplyCase {
    std::string method;
    std::string target;
    int status;
    bool accessHeaders;
    std::string contentType;  // "" when the reply has no body
    std::string body;
    int scaleUses;  // activations the request must cause
};

void PrintTo(const ReplyCase& c, std::ostream* os) { *os << c.method << " " << c.target; }

class ReplyTable : public WebTest, public ::testing::WithParamInterface<ReplyCase> {};

TEST_P(ReplyTable, StatusHeadersAndBody) {
    const ReplyCase& c = GetParam();
    StartServer(scale_);
    const RawReply r = Request(Port(), c.method, c.target);

    ASSERT_TRUE(r.received) << r.error;
    EXPECT_EQ(r.error, "") << "the server must close the connection after the reply";
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.Header("Connection"), "close");
    if (c.accessHeaders) {
        EXPECT_EQ(r.HeaderCount("Access-Control-Allow-Origin"), 1);
        EXPECT_EQ(r.Header("Access-Control-Allow-Origin"), "*");
        EXPECT_EQ(r.Header("Access-Control-Allow-Methods"), "GET, POST, PUT, DELETE");
        EXPECT_EQ(r.Header("Access-Control-Allow-Headers"), "Content-Type");
    } else {
        EXPECT_EQ(r.HeaderCount("Access-Control-Allow-Origin"), 0);
        EXPECT_EQ(r.HeaderCount("Access-Control-Allow-Methods"), 0);
        EXPECT_EQ(r.HeaderCount("Access-Control-Allow-Headers"), 0);
    }
    if (!c.contentType.empty()) {
        EXPECT_EQ(r.Header("Content-Type"), c.contentType);
    }
    EXPECT_EQ(r.body, c.body);
    EXPECT_EQ(scale_.activations, c.scaleUses);
    EXPECT_EQ(scale_.readings, c.scaleUses);
}

const std::string kJson = "application/json";
const std::string kHtml = "text/html; charset=ISO-8859-1";

INSTANTIATE_TEST_SUITE_P(
    Endpoint, ReplyTable,
    ::testing::Values(
        ReplyCase{"GET", "/request-weight", 200, true, kJson, R"({"peso":"1,5"})", 1},
        ReplyCase{"GET", "/request-weight?foo=bar", 200, true, kJson, R"({"peso":"1,5"})", 1},
        ReplyCase{"GET", "/request-weight/", 404, true, kHtml, kNotFoundLatin1, 0},
        ReplyCase{"GET", "/Request-Weight", 404, true, kHtml, kNotFoundLatin1, 0},
        ReplyCase{"GET", "/", 404, true, kHtml, kNotFoundLatin1, 0},
        // The path is compared as received, escapes included.
        ReplyCase{"GET", "/request%2Dweight", 404, true, kHtml, kNotFoundLatin1, 0},
        ReplyCase{"GET", "/request-weight-x?IDStore=9", 404, true, kHtml, kNotFoundLatin1, 0},
        ReplyCase{"HEAD", "/request-weight", 200, true, "", "", 0},
        ReplyCase{"POST", "/request-weight", 200, true, "", "", 0},
        ReplyCase{"POST", "/anything", 200, true, "", "", 0},
        ReplyCase{"OPTIONS", "/request-weight", 200, false, "", "", 0},
        ReplyCase{"PUT", "/request-weight", 200, false, "", "", 0},
        ReplyCase{"DELETE", "/request-weight", 200, false, "", "", 0},
        ReplyCase{"PATCH", "/request-weight", 200, false, "", "", 0},
        ReplyCase{"TRACE", "/request-weight", 200, false, "", "", 0}));

TEST_F(WebTest, MethodsTheServerCannotParseGetBadRequest) {
    // Unknown methods are refused by the HTTP layer itself before any handler.
    StartServer(scale_);
    const RawReply r = SendRaw("127.0.0.1", Port(), "BREW /request-weight HTTP/1.1\r\nHost: x\r\n\r\n");
    ASSERT_TRUE(r.received) << r.error;
    EXPECT_EQ(r.status, 400);
    EXPECT_EQ(r.body, "");
    EXPECT_EQ(scale_.activations, 0);
}

TEST_F(WebTest, WeightTextFollowsTheRegionalDecimalSeparator) {
    struct Case {
        double peso;
        char separator;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {0.75, ',', "0,75"}, {0.75, '.', "0.75"},  {1.234, ',', "1,234"}, {2.0, ',', "2"},
        {0.0, ',', "0"},     {-9.0, ',', "-9"},    {-1.0, '.', "-1"},     {12.005, '.', "12.005"},
    };
    StartServer(scale_);
    for (const Case& c : cases) {
        platform::RegionalSettings rs;
        rs.decimalSeparator = c.separator;
        rs.thousandSeparator = c.separator == ',' ? '.' : ',';
        SetRegionalForTesting(rs);
        scale_.reading = [&] { return c.peso; };
        const RawReply r = Request(Port(), "GET", "/request-weight");
        EXPECT_EQ(r.status, 200);
        EXPECT_EQ(r.body, R"({"peso":")" + c.expected + R"("})") << c.peso << " with '" << c.separator << "'";
    }
}

TEST_F(WebTest, ActivationErrorAnswersMinusNineAndIsLogged) {
    scale_.failActivation = true;
    StartServer(scale_);
    const RawReply r = Request(Port(), "GET", "/request-weight");
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.Header("Content-Type"), "application/json");
    EXPECT_EQ(r.body, R"({"peso":"-9"})");
    EXPECT_EQ(scale_.readings, 0);
    const std::string log = LogText();
    EXPECT_NE(log.find("quembaBalanca - IdHTTPServer1CommandGet: porta COM9 inexistente"), std::string::npos) << log;
    EXPECT_EQ(log.find("Peso enviado com sucesso"), std::string::npos);
}

TEST_F(WebTest, SuccessfulReadingWritesPortaAndSuccessLines) {
    StartServer(scale_);
    Request(Port(), "GET", "/request-weight");
    const std::string log = LogText();
    EXPECT_NE(log.find("quembaBalanca - PortaURL: "), std::string::npos) << log;
    EXPECT_NE(log.find("QuembaBalanca TfrmPrincipal.IdHTTPServer1CommandGe - Peso enviado com sucesso. Peso: 1,5"),
              std::string::npos)
        << log;
}

TEST_F(WebTest, StoreIdentifierIsStoredOnceAndOnlyWhenNew) {
    StartServer(scale_);
    auto get = [&](const std::string& target) {
        const RawReply r = Request(Port(), "GET", target);
        EXPECT_EQ(r.status, 200) << target;
        EXPECT_EQ(r.body, R"({"peso":"1,5"})") << target;
    };

    get("/request-weight?IDStore=1234");
    EXPECT_EQ(Sessao.IdStore(), "1234");
    EXPECT_NE(SettingsText().find("IdStore=1234"), std::string::npos) << SettingsText();
    EXPECT_EQ(scale_.idStoreWrites, 1);

    get("/request-weight?IDStore=1234");
    EXPECT_EQ(scale_.idStoreWrites, 1) << "the same identifier must not be written again";

    get("/request-weight?IDStore=");
    get("/request-weight?IDStore");
    get("/request-weight?Other=5");
    EXPECT_EQ(Sessao.IdStore(), "1234");
    EXPECT_EQ(scale_.idStoreWrites, 1);

    // Any letter case of the name; percent escapes and "+" decoded; the first
    // occurrence wins.
    get("/request-weight?idstore=loja%2077&IDStore=99");
    EXPECT_EQ(Sessao.IdStore(), "loja 77");
    get("/request-weight?a=1&IDSTORE=Loja+8");
    EXPECT_EQ(Sessao.IdStore(), "Loja 8");
    EXPECT_EQ(scale_.idStoreWrites, 3);

    // Not found: neither the scale nor the settings are touched.
    Request(Port(), "GET", "/outra?IDStore=555");
    EXPECT_EQ(Sessao.IdStore(), "Loja 8");
}

TEST_F(WebTest, StoreIdentifierWithLineBreaksIsRefused) {
    // It would otherwise write a key of its own into the settings file.
    StartServer(scale_);
    const RawReply r = Request(Port(), "GET", "/request-weight?IDStore=1%0D%0A%5BIntegracao%5D%0D%0AUrlWebService%3Dx");
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, R"({"peso":"1,5"})");
    EXPECT_EQ(Sessao.IdStore(), "0");
    EXPECT_EQ(scale_.idStoreWrites, 0);
    EXPECT_EQ(SettingsText().find("UrlWebService=x"), std::string::npos);
}

TEST_F(WebTest, SettingsThatCannotBeWrittenGive500WithTheMessage) {
    // A folder in place of the settings file makes every write fail.
    std::filesystem::remove(SettingsFilePath());
    std::filesystem::create_directory(SettingsFilePath());
    StartServer(scale_);
    const RawReply r = Request(Port(), "GET", "/request-weight?IDStore=42");
    ASSERT_TRUE(r.received) << r.error;
    EXPECT_EQ(r.status, 500);
    EXPECT_NE(r.body.find("quembaBalanca.conf"), std::string::npos) << r.body;
    EXPECT_EQ(r.body.find("peso"), std::string::npos);
    EXPECT_EQ(r.Header("Access-Control-Allow-Origin"), "*");
}

TEST_F(WebTest, SimultaneousRequestsUseTheScaleOneAtATime) {
    std::atomic<int> counter{0};
    scale_.reading = [&] { return 1.0 + ++counter; };
    scale_.readDelay = std::chrono::milliseconds(40);
    StartServer(scale_);

    constexpr int kClients = 8;
    std::vector<RawReply> replies(kClients);
    std::vector<std::thread> clients;
    for (int i = 0; i < kClients; ++i)
        clients.emplace_back([&, i] { replies[i] = Request(Port(), "GET", "/request-weight"); });
    for (auto& t : clients) t.join();

    EXPECT_FALSE(scale_.overlapped) << "two requests were between activation and reading at once";
    std::set<std::string> bodies;
    for (const RawReply& r : replies) {
        EXPECT_EQ(r.status, 200) << r.error;
        bodies.insert(r.body);
    }
    EXPECT_EQ(bodies.size(), static_cast<size_t>(kClients)) << "each request must get its own reading";
    EXPECT_EQ(scale_.readings, kClients);
}

}  // namespace
}  // namespace qb::web::testing
