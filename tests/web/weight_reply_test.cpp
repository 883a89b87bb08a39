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

// The reply bytes the endpoint writes, header order included.
const std::string kAccessHeaders =
    "Access-Control-Allow-Origin: *\r\n"
    "Access-Control-Allow-Methods: GET, POST, PUT, DELETE\r\n"
    "Access-Control-Allow-Headers: Content-Type\r\n";
const std::string kWeightReply = "HTTP/1.1 200 OK\r\n" + kAccessHeaders +
                                 "Content-Type: application/json\r\nContent-Length: 14\r\nConnection: close\r\n\r\n"
                                 R"({"peso":"1,5"})";
const std::string kNotFoundReply = "HTTP/1.1 404 Not Found\r\n" + kAccessHeaders +
                                   "Content-Type: text/html; charset=ISO-8859-1\r\nContent-Length: 23\r\n"
                                   "Connection: close\r\n\r\nEndpoint n\xE3o encontrado";
const std::string kHandlerEmptyReply =
    "HTTP/1.1 200 OK\r\n" + kAccessHeaders + "Content-Length: 0\r\nConnection: close\r\n\r\n";
const std::string kBareEmptyReply = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
const std::string kHostRefusedReply =
    "HTTP/1.1 403 Forbidden\r\nContent-Type: text/html; charset=ISO-8859-1\r\nContent-Length: 18\r\n"
    "Connection: close\r\n\r\nHost n\xE3o permitido";
const std::string kBadRequestReply = "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
const std::string kTooLargeReply = "HTTP/1.1 413 Payload Too Large\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";

struct ByteCase {
    std::string name;
    std::string request;  // "{port}" stands for the bound port
    std::string reply;
    int scaleUses;  // weighings the request must cause
};

void PrintTo(const ByteCase& c, std::ostream* os) { *os << c.name; }

std::string WithPort(std::string text, int port) {
    for (size_t at; (at = text.find("{port}")) != std::string::npos;) text.replace(at, 6, std::to_string(port));
    return text;
}

class ReplyBytes : public WebTest, public ::testing::WithParamInterface<ByteCase> {};

TEST_P(ReplyBytes, ExactReply) {
    const ByteCase& c = GetParam();
    StartServer(scale_);
    const RawReply r = SendRaw("127.0.0.1", Port(), WithPort(c.request, Port()));
    EXPECT_EQ(r.error, "") << "the server must close the connection after the reply";
    EXPECT_EQ(r.raw, c.reply);
    EXPECT_EQ(scale_.activations, c.scaleUses);
    EXPECT_EQ(scale_.readings, c.scaleUses);
}

const std::string kHost = "Host: 127.0.0.1\r\n";

INSTANTIATE_TEST_SUITE_P(
    Endpoint, ReplyBytes,
    ::testing::Values(
        ByteCase{"Weight", "GET /request-weight HTTP/1.1\r\n" + kHost + "\r\n", kWeightReply, 1},
        ByteCase{"WeightWithQuery", "GET /request-weight?foo=bar HTTP/1.1\r\n" + kHost + "\r\n", kWeightReply, 1},
        ByteCase{"WeightHttp10", "GET /request-weight HTTP/1.0\r\n" + kHost + "\r\n", kWeightReply, 1},
        ByteCase{"TrailingSlash", "GET /request-weight/ HTTP/1.1\r\n" + kHost + "\r\n", kNotFoundReply, 0},
        ByteCase{"OtherCase", "GET /Request-Weight HTTP/1.1\r\n" + kHost + "\r\n", kNotFoundReply, 0},
        ByteCase{"Root", "GET / HTTP/1.1\r\n" + kHost + "\r\n", kNotFoundReply, 0},
        // The path is compared as received, escapes included.
        ByteCase{"EscapedPath", "GET /request%2Dweight HTTP/1.1\r\n" + kHost + "\r\n", kNotFoundReply, 0},
        ByteCase{"LongerPath", "GET /request-weight-x?IDStore=9 HTTP/1.1\r\n" + kHost + "\r\n", kNotFoundReply, 0},
        ByteCase{"Head", "HEAD /request-weight HTTP/1.1\r\n" + kHost + "\r\n", kHandlerEmptyReply, 0},
        ByteCase{"HeadOtherPath", "HEAD /x HTTP/1.1\r\n" + kHost + "\r\n", kHandlerEmptyReply, 0},
        ByteCase{"Post", "POST /request-weight HTTP/1.1\r\n" + kHost + "Content-Length: 0\r\n\r\n", kHandlerEmptyReply, 0},
        ByteCase{"PostNoLength", "POST /anything HTTP/1.1\r\n" + kHost + "\r\n", kHandlerEmptyReply, 0},
        ByteCase{"PostBody", "POST /request-weight HTTP/1.1\r\n" + kHost + "Content-Length: 5\r\n\r\nabcde",
                 kHandlerEmptyReply, 0},
        ByteCase{"PostChunked",
                 "POST /request-weight HTTP/1.1\r\n" + kHost + "Transfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n0\r\n\r\n",
                 kHandlerEmptyReply, 0},
        ByteCase{"GetWithBody", "GET /request-weight HTTP/1.1\r\n" + kHost + "Content-Length: 3\r\n\r\nxyz", kWeightReply, 1},
        ByteCase{"Options", "OPTIONS /request-weight HTTP/1.1\r\n" + kHost + "\r\n", kBareEmptyReply, 0},
        ByteCase{"Put", "PUT /request-weight HTTP/1.1\r\n" + kHost + "Content-Length: 2\r\n\r\n{}", kBareEmptyReply, 0},
        ByteCase{"PutNoLength", "PUT /request-weight HTTP/1.1\r\n" + kHost + "\r\n", kBareEmptyReply, 0},
        // Answered without waiting for a body that never comes.
        ByteCase{"PutBodyNeverSent", "PUT /x HTTP/1.1\r\n" + kHost + "Content-Length: 536870912\r\n\r\n", kBareEmptyReply, 0},
        ByteCase{"PatchChunked", "PATCH /x HTTP/1.1\r\n" + kHost + "Transfer-Encoding: chunked\r\n\r\n", kBareEmptyReply, 0},
        ByteCase{"Delete", "DELETE /request-weight HTTP/1.1\r\n" + kHost + "\r\n", kBareEmptyReply, 0},
        ByteCase{"Trace", "TRACE /request-weight HTTP/1.1\r\n" + kHost + "\r\n", kBareEmptyReply, 0},
        ByteCase{"Propfind", "PROPFIND /request-weight HTTP/1.1\r\n" + kHost + "\r\n", kBareEmptyReply, 0},
        ByteCase{"UnknownMethod", "FOO /request-weight HTTP/1.1\r\n" + kHost + "\r\n", kBareEmptyReply, 0},
        ByteCase{"LowerCaseGet", "get /request-weight HTTP/1.1\r\n" + kHost + "\r\n", kBareEmptyReply, 0},
        // Host: loopback names only, with the program's port or the bound one.
        ByteCase{"HostLocalhost", "GET /request-weight HTTP/1.1\r\nHost: LocalHost:7473\r\n\r\n", kWeightReply, 1},
        ByteCase{"HostIPv6", "GET /request-weight HTTP/1.1\r\nHost: [::1]:{port}\r\n\r\n", kWeightReply, 1},
        ByteCase{"HostOther", "GET /request-weight HTTP/1.1\r\nHost: pos.example.com\r\n\r\n", kHostRefusedReply, 0},
        ByteCase{"HostRebound", "GET /request-weight HTTP/1.1\r\nHost: 127.0.0.1.nip.io:7473\r\n\r\n",
                 kHostRefusedReply, 0},
        ByteCase{"HostOtherPort", "GET /request-weight HTTP/1.1\r\nHost: localhost:8080\r\n\r\n", kHostRefusedReply, 0},
        ByteCase{"HostMissing", "GET /request-weight HTTP/1.1\r\n\r\n", kHostRefusedReply, 0},
        ByteCase{"HostTwice", "GET /request-weight HTTP/1.1\r\n" + kHost + "Host: evil.example\r\n\r\n",
                 kHostRefusedReply, 0},
        ByteCase{"HostOtherForOptions", "OPTIONS / HTTP/1.1\r\nHost: evil.example\r\n\r\n", kHostRefusedReply, 0},
        // Malformed and oversized.
        ByteCase{"Garbage", "\x16\x03\x01\x02\x01\x01\x01\xfc\x03\x03\r\n\r\n", kBadRequestReply, 0},
        ByteCase{"NoVersion", "GET /request-weight\r\n" + kHost + "\r\n", kBadRequestReply, 0},
        ByteCase{"BadHeaderLine", "GET /request-weight HTTP/1.1\r\n" + kHost + "no colon here\r\n\r\n",
                 kBadRequestReply, 0},
        ByteCase{"LengthAndChunked",
                 "POST / HTTP/1.1\r\n" + kHost + "Content-Length: 3\r\nTransfer-Encoding: chunked\r\n\r\n",
                 kBadRequestReply, 0},
        ByteCase{"HeadOver8KiB", "GET /request-weight HTTP/1.1\r\n" + kHost + "X: " + std::string(9000, 'a') + "\r\n\r\n",
                 kBadRequestReply, 0},
        ByteCase{"BodyOver64KiB", "POST / HTTP/1.1\r\n" + kHost + "Content-Length: 65537\r\n\r\n", kTooLargeReply, 0},
        ByteCase{"ChunkedOver64KiB",
                 "POST / HTTP/1.1\r\n" + kHost + "Transfer-Encoding: chunked\r\n\r\n10001\r\n" + std::string(0x10001, 'b') +
                     "\r\n0\r\n\r\n",
                 kTooLargeReply, 0}),
    [](const ::testing::TestParamInfo<ByteCase>& info) { return info.param.name; });

TEST_F(WebTest, BodyOfExactly64KiBIsReadAndAnswered) {
    StartServer(scale_);
    const RawReply r = SendRaw("127.0.0.1", Port(),
                               "POST / HTTP/1.1\r\n" + kHost + "Content-Length: 65536\r\n\r\n" + std::string(65536, 'c'));
    EXPECT_EQ(r.raw, kHandlerEmptyReply);
}

TEST_F(WebTest, RefusedHostIsLoggedAtMostOnceAMinute) {
    StartServer(scale_);
    for (const char* host : {"a.example", "b.example", "c.example"}) {
        const RawReply r =
            SendRaw("127.0.0.1", Port(), std::string("GET /request-weight HTTP/1.1\r\nHost: ") + host + "\r\n\r\n");
        EXPECT_EQ(r.status, 403) << r.error;
    }
    const std::string log = LogText();
    EXPECT_NE(log.find("APP MESSAGE - quembaBalanca - Requisi"), std::string::npos) << log;
    EXPECT_NE(log.find(" permitido: a.example"), std::string::npos) << log;
    EXPECT_EQ(log.find("b.example"), std::string::npos) << log;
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
