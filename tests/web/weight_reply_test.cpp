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

namespace qb::test {
using namespace qb::web;
namespace {

// The reply bytes the endpoint writes, header order included.
const std::string kAccessHeaders =
    "Access-Control-Allow-Origin: *\r\n"
    "Access-Control-Allow-Methods: GET, POST, PUT, DELETE\r\n"
    "Access-Control-Allow-Headers: Content-Type\r\n";
// Content-Length counts the 14 bytes of the body: two braces, "peso" in quotes (6), the colon and
// "1,5" in quotes (5). A different weight text would need a different length here.
const std::string kWeightReply = "HTTP/1.1 200 OK\r\n" + kAccessHeaders +
                                 "Content-Type: application/json\r\nContent-Length: 14\r\nConnection: close\r\n\r\n"
                                 R"({"peso":"1,5"})";
// The body is ISO-8859-1, so the accented letter is the single byte E3 and the text is 23 bytes
// long (8 + 1 + 3 + 1 + 10); in UTF-8 it would be 24. The hex escape ends by itself before "o",
// which is not a hex digit.
const std::string kNotFoundReply = "HTTP/1.1 404 Not Found\r\n" + kAccessHeaders +
                                   "Content-Type: text/html; charset=ISO-8859-1\r\nContent-Length: 23\r\n"
                                   "Connection: close\r\n\r\nEndpoint n\xE3o encontrado";
// HEAD and POST get this reply on any path: the access headers, but no Content-Type and no body.
const std::string kHandlerEmptyReply =
    "HTTP/1.1 200 OK\r\n" + kAccessHeaders + "Content-Length: 0\r\nConnection: close\r\n\r\n";
// Methods other than GET, HEAD and POST end here, without the access headers. Method names are
// case-sensitive, so "get" counts as one of these too.
const std::string kBareEmptyReply = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
// Carries no access headers, unlike the 404. The length is again in ISO-8859-1 bytes: 4 + 1 + 3 +
// 1 + 9 = 18.
const std::string kHostRefusedReply =
    "HTTP/1.1 403 Forbidden\r\nContent-Type: text/html; charset=ISO-8859-1\r\nContent-Length: 18\r\n"
    "Connection: close\r\n\r\nHost n\xE3o permitido";
// Covers requests that cannot be parsed and also a request head above 8 KiB; only an oversized
// body gets the 413 below.
const std::string kBadRequestReply = "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
const std::string kTooLargeReply = "HTTP/1.1 413 Payload Too Large\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";

// One row of the table: the bytes sent, the whole reply expected and the use of the scale. The
// name becomes part of the test's name, so it must be unique and hold only letters, digits or
// underscores.
struct ByteCase {
    std::string name;
    std::string request;  // "{port}" stands for the bound port
    std::string reply;
    int scaleUses;  // weighings the request must cause
};

// GoogleTest finds this overload through the namespace of ByteCase and uses it to print the
// parameter. Without it a failure would show the struct as a dump of raw bytes.
void PrintTo(const ByteCase& c, std::ostream* os) { *os << c.name; }

// Replaces each "{port}" (6 characters) with the decimal port: with port 50123, "[::1]:{port}"
// becomes "[::1]:50123". The search restarts from the beginning each time and ends because digits
// cannot form a new placeholder. The port is known only once the server is bound, so the table
// cannot hold it.
std::string WithPort(std::string text, int port) {
    for (size_t at; (at = text.find("{port}")) != std::string::npos;) text.replace(at, 6, std::to_string(port));
    return text;
}

// WebTest already derives from ::testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would add a second Test base.
class ReplyBytes : public WebTest, public ::testing::WithParamInterface<ByteCase> {};

// Runs once for each row, with a new fixture and server, so one case cannot leave a connection or
// a stored id to the next.
TEST_P(ReplyBytes, ExactReply) {
    const ByteCase& c = GetParam();
    StartServer();
    const RawReply r = SendRaw("127.0.0.1", Port(), WithPort(c.request, Port()));
    EXPECT_EQ(r.error, "") << "the server must close the connection after the reply";
    // Comparing the raw bytes also catches a changed header order, an extra header or anything
    // sent after the body.
    EXPECT_EQ(r.raw, c.reply);
    // Activations counts openings of the port and Readings counts weight requests sent to it.
    // Checking both means that a row with 0 must not even open the port, and a row with 1 must
    // open it once and ask once.
    EXPECT_EQ(scale_->Activations(), c.scaleUses);
    EXPECT_EQ(scale_->Readings(), c.scaleUses);
}

// Names no port, which the endpoint accepts as well. It ends its own line only, so each request
// still has to add the empty line that closes the head.
const std::string kHost = "Host: 127.0.0.1\r\n";

// The size rows sit just past the limits: 65537 is 64 * 1024 + 1, and the chunk size 10001 is the
// same number in hex. PutBodyNeverSent declares 512 MiB and still gets the bare 200, so the body
// limit is not applied to methods whose body is not read. The lambda at the end names each test
// after its row.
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
        ByteCase{"Post", "POST /request-weight HTTP/1.1\r\n" + kHost + "Content-Length: 0\r\n\r\n", kHandlerEmptyReply,
                 0},
        ByteCase{"PostNoLength", "POST /anything HTTP/1.1\r\n" + kHost + "\r\n", kHandlerEmptyReply, 0},
        ByteCase{"PostBody", "POST /request-weight HTTP/1.1\r\n" + kHost + "Content-Length: 5\r\n\r\nabcde",
                 kHandlerEmptyReply, 0},
        ByteCase{
            "PostChunked",
            "POST /request-weight HTTP/1.1\r\n" + kHost + "Transfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n0\r\n\r\n",
            kHandlerEmptyReply, 0},
        ByteCase{"GetWithBody", "GET /request-weight HTTP/1.1\r\n" + kHost + "Content-Length: 3\r\n\r\nxyz",
                 kWeightReply, 1},
        ByteCase{"Options", "OPTIONS /request-weight HTTP/1.1\r\n" + kHost + "\r\n", kBareEmptyReply, 0},
        ByteCase{"Put", "PUT /request-weight HTTP/1.1\r\n" + kHost + "Content-Length: 2\r\n\r\n{}", kBareEmptyReply, 0},
        ByteCase{"PutNoLength", "PUT /request-weight HTTP/1.1\r\n" + kHost + "\r\n", kBareEmptyReply, 0},
        // Answered without waiting for a body that never comes.
        ByteCase{"PutBodyNeverSent", "PUT /x HTTP/1.1\r\n" + kHost + "Content-Length: 536870912\r\n\r\n",
                 kBareEmptyReply, 0},
        ByteCase{"PatchChunked", "PATCH /x HTTP/1.1\r\n" + kHost + "Transfer-Encoding: chunked\r\n\r\n",
                 kBareEmptyReply, 0},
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
        ByteCase{"HeadOver8KiB",
                 "GET /request-weight HTTP/1.1\r\n" + kHost + "X: " + std::string(9000, 'a') + "\r\n\r\n",
                 kBadRequestReply, 0},
        ByteCase{"BodyOver64KiB", "POST / HTTP/1.1\r\n" + kHost + "Content-Length: 65537\r\n\r\n", kTooLargeReply, 0},
        ByteCase{"ChunkedOver64KiB",
                 "POST / HTTP/1.1\r\n" + kHost + "Transfer-Encoding: chunked\r\n\r\n10001\r\n" +
                     std::string(0x10001, 'b') + "\r\n0\r\n\r\n",
                 kTooLargeReply, 0}),
    [](const ::testing::TestParamInfo<ByteCase>& info) { return info.param.name; });

// The inclusive side of the limit: 64 * 1024 = 65536 bytes are accepted, while the table's 65537
// get a 413.
TEST_F(WebTest, BodyOfExactly64KiBIsReadAndAnswered) {
    StartServer();
    const RawReply r = SendRaw(
        "127.0.0.1", Port(), "POST / HTTP/1.1\r\n" + kHost + "Content-Length: 65536\r\n\r\n" + std::string(65536, 'c'));
    EXPECT_EQ(r.raw, kHandlerEmptyReply);
}

// Moves no clock, so the three requests have to fall within the same minute.
TEST_F(WebTest, RefusedHostIsLoggedAtMostOnceAMinute) {
    StartServer();
    // Three different hosts show that the limit holds for the log line as such and not for each
    // host separately.
    for (const char* host : {"a.example", "b.example", "c.example"}) {
        const RawReply r =
            SendRaw("127.0.0.1", Port(), std::string("GET /request-weight HTTP/1.1\r\nHost: ") + host + "\r\n\r\n");
        EXPECT_EQ(r.status, 403) << r.error;
    }
    const std::string log = LogText();
    EXPECT_NE(log.find("APP MESSAGE - quembaBalanca - Requisi"), std::string::npos) << log;
    EXPECT_NE(log.find(" permitido: a.example"), std::string::npos) << log;
    EXPECT_EQ(log.find("b.example"), std::string::npos) << log;
    // The host is checked before the weighing, so a refused request never opens the port.
    EXPECT_EQ(scale_->Activations(), 0);
}

TEST_F(WebTest, WeightTextFollowsTheRegionalDecimalSeparator) {
    struct Case {
        double peso;
        char separator;
        std::string expected;
    };
    // Trailing zeros are dropped (2.0 gives "2") and three decimals are kept (12.005). The
    // negative values are the scale's codes and pass through as plain numbers; -9 is sent as
    // silence, so that row has to wait for the scale's time-out.
    const std::vector<Case> cases = {
        {0.75, ',', "0,75"}, {0.75, '.', "0.75"}, {1.234, ',', "1,234"}, {2.0, ',', "2"},
        {0.0, ',', "0"},     {-9.0, ',', "-9"},   {-1.0, '.', "-1"},     {12.005, '.', "12.005"},
    };
    StartServer();
    for (const Case& c : cases) {
        platform::RegionalSettings rs;
        rs.decimalSeparator = c.separator;
        // The thousand separator takes the other character, so the two never coincide: with ','
        // for decimals, "1,234" can only mean 1.234.
        rs.thousandSeparator = c.separator == ',' ? '.' : ',';
        // Changed while the server runs, so the endpoint must look up the separator for each reply
        // and not keep the one from its start.
        SetRegionalForTesting(rs);
        // The lambda refers to the current element of cases, which outlives the loop. Request
        // returns only after the reply, so the reading is taken before the next row replaces the
        // lambda.
        scale_->SetReading([&] { return c.peso; });
        const RawReply r = Request(Port(), "GET", "/request-weight");
        EXPECT_EQ(r.status, 200);
        EXPECT_EQ(r.body, R"({"peso":")" + c.expected + R"("})") << c.peso << " with '" << c.separator << "'";
    }
}

// A port that cannot be opened is not an HTTP error for the caller: the status stays 200 and the
// weight text carries the code -9. The cause goes to the log only.
TEST_F(WebTest, ActivationErrorAnswersMinusNineAndIsLogged) {
    scale_->FailOpen("Porta COM5 não encontrada");
    StartServer();
    const RawReply r = Request(Port(), "GET", "/request-weight");
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.Header("Content-Type"), "application/json");
    EXPECT_EQ(r.body, R"({"peso":"-9"})");
    // Opening failed, so no weight request may have been sent.
    EXPECT_EQ(scale_->Readings(), 0);
    const std::string log = LogText();
    EXPECT_NE(log.find("quembaBalanca - IdHTTPServer1CommandGet: Porta COM5 não encontrada"), std::string::npos) << log;
    EXPECT_EQ(log.find("Peso enviado com sucesso"), std::string::npos);
}

TEST_F(WebTest, SuccessfulReadingWritesPortaAndSuccessLines) {
    StartServer();
    Request(Port(), "GET", "/request-weight");
    const std::string log = LogText();
    EXPECT_NE(log.find("quembaBalanca - PortaURL: "), std::string::npos) << log;
    EXPECT_NE(log.find("QuembaBalanca TfrmPrincipal.IdHTTPServer1CommandGe - Peso enviado com sucesso. Peso: 1,5"),
              std::string::npos)
        << log;
}

TEST_F(WebTest, StoreIdentifierIsStoredOnceAndOnlyWhenNew) {
    DefaultFakeClock clock;  // changes a minute apart, each one saved
    StartServer();
    // Each call also checks the weight, because whatever happens to the identifier must not alter
    // the reply.
    auto get = [&](const std::string& target) {
        const RawReply r = Request(Port(), "GET", target);
        EXPECT_EQ(r.status, 200) << target;
        EXPECT_EQ(r.body, R"({"peso":"1,5"})") << target;
    };

    get("/request-weight?IDStore=1234");
    EXPECT_EQ(Sessao.IdStore(), "1234");
    EXPECT_NE(SettingsText().find("IdStore=1234"), std::string::npos) << SettingsText();
    EXPECT_EQ(IdStoreWrites(), 1);

    get("/request-weight?IDStore=1234");
    EXPECT_EQ(IdStoreWrites(), 1) << "the same identifier must not be written again";

    get("/request-weight?IDStore=");
    get("/request-weight?IDStore");
    get("/request-weight?Other=5");
    // An empty value, a name without a value and a different parameter all leave the stored id as
    // it was.
    EXPECT_EQ(Sessao.IdStore(), "1234");
    EXPECT_EQ(IdStoreWrites(), 1);

    // Any letter case of the name; percent escapes decoded; the first
    // occurrence wins.
    clock.Advance(std::chrono::minutes(1));
    get("/request-weight?idstore=loja%2D77&IDStore=99");
    // "%2D" is decoded to "-", the lower-case name matches, and the later IDStore=99 is ignored.
    // The clock moved by exactly 60 s, so a full minute is enough for the next change to be saved.
    EXPECT_EQ(Sessao.IdStore(), "loja-77");
    clock.Advance(std::chrono::minutes(1));
    get("/request-weight?a=1&IDSTORE=Loja_8");
    EXPECT_EQ(Sessao.IdStore(), "Loja_8");
    // The three writes are 1234, loja-77 and Loja_8; the repeated and empty requests added none.
    EXPECT_EQ(IdStoreWrites(), 3);
    EXPECT_NE(LogText().find("IDStore alterado de \"loja-77\" para \"Loja_8\""), std::string::npos) << LogText();

    // Not found: neither the scale nor the settings are touched.
    Request(Port(), "GET", "/outra?IDStore=555");
    EXPECT_EQ(Sessao.IdStore(), "Loja_8");
}

TEST_F(WebTest, OnlyAPlainIdFromAPagesOwnFetchIsStored) {
    StartServer();
    struct Case {
        std::string name;
        std::string query;    // the IDStore value as sent
        std::string headers;  // extra header lines
    };
    // Percent escapes are decoded before the check. The first row becomes "1", a line break,
    // "[Integracao]", a line break and "UrlWebService=x", which would add a section to the
    // settings file if stored. 33 characters is one over the limit, and C3 28 is invalid because
    // C3 needs a continuation byte from 80 to BF after it. The last two rows have a valid id and
    // are refused for their Sec-Fetch-Mode alone.
    const std::vector<Case> refused = {
        {"line breaks", "1%0D%0A%5BIntegracao%5D%0D%0AUrlWebService%3Dx", ""},
        {"a path", "..%2F..%2Fx", ""},
        {"blank", "loja%2077", ""},
        {"too long", std::string(33, '7'), ""},
        {"invalid UTF-8", "%C3%28", ""},
        {"zero switches the update off", "0", ""},
        {"no-cors fetch or image", "666", "Sec-Fetch-Mode: no-cors\r\n"},
        {"navigation", "666", "Sec-Fetch-Mode: navigate\r\n"},
    };
    for (const Case& c : refused) {
        // Each entry in headers ends its own line, so the final line break forms the empty line
        // that closes the head, with or without extra headers.
        const RawReply r =
            SendRaw("127.0.0.1", Port(),
                    "GET /request-weight?IDStore=" + c.query + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + c.headers + "\r\n");
        EXPECT_EQ(r.body, R"({"peso":"1,5"})") << c.name << ": the weight is answered all the same";
        // "0" is the id before anything has been stored.
        EXPECT_EQ(Sessao.IdStore(), "0") << c.name;
    }
    EXPECT_EQ(IdStoreWrites(), 0);
    EXPECT_EQ(SettingsText().find("UrlWebService=x"), std::string::npos);

    // The accepted counterpart: 32 characters is the longest id allowed, and the mode "cors" is
    // let through. It is saved at once, so the refusals just before do not use up the minute's one
    // change.
    const RawReply cors = SendRaw("127.0.0.1", Port(),
                                  "GET /request-weight?IDStore=" + std::string(32, '7') +
                                      " HTTP/1.1\r\nHost: 127.0.0.1\r\nOrigin: https://pdv.example\r\n"
                                      "Sec-Fetch-Mode: cors\r\n\r\n");
    EXPECT_EQ(cors.status, 200);
    EXPECT_EQ(Sessao.IdStore(), std::string(32, '7'));
    EXPECT_NE(LogText().find("(Origin: https://pdv.example)"), std::string::npos) << LogText();
}

TEST_F(WebTest, StoreIdChangesAreSavedAndRefusalsLoggedAtMostOnceAMinuteWithACount) {
    DefaultFakeClock clock;
    StartServer();
    auto ask = [&](const std::string& id) {
        EXPECT_EQ(Request(Port(), "GET", "/request-weight?IDStore=" + id).body, R"({"peso":"1,5"})") << id;
    };
    // a page alternating two ids: the first change is saved, the other ten
    // changes of that minute are only counted
    for (int i = 0; i < 20; ++i) ask(i % 2 == 0 ? "loja-a" : "loja-b");
    // Of the 20 requests, the ten with an odd i ask for loja-b and count as unsaved changes. The
    // nine later ones for loja-a equal the stored id and count as nothing, which gives the "mais
    // 10" expected below.
    EXPECT_EQ(Sessao.IdStore(), "loja-a");
    EXPECT_EQ(IdStoreWrites(), 1);
    clock.Advance(std::chrono::seconds(61));
    ask("loja-b");
    EXPECT_EQ(Sessao.IdStore(), "loja-b");
    EXPECT_EQ(IdStoreWrites(), 2);
    // The count covers only the changes skipped since the previous line, not the one now saved.
    // Origin is empty because these requests send no such header.
    EXPECT_NE(LogText().find("IDStore alterado de \"loja-a\" para \"loja-b\" (Origin: ) (mais 10 alterações não "
                             "gravadas desde a linha anterior)"),
              std::string::npos)
        << LogText();

    // refused ids, each one different: one line a minute, then the count
    auto refusedLines = [&] {
        // Reads the log afresh on each call and counts the matches, moving on one character after
        // each so that the same one is not found again.
        const std::string log = LogText();
        int lines = 0;
        for (auto at = log.find("IDStore recusado"); at != std::string::npos; at = log.find("IDStore recusado", at + 1))
            ++lines;
        return lines;
    };
    for (int i = 0; i < 30; ++i) ask("x%20" + std::to_string(i));
    // The change to loja-b was saved in this same minute and the first refusal is still logged, so
    // changes and refusals are limited separately.
    EXPECT_EQ(refusedLines(), 1);
    clock.Advance(std::chrono::seconds(61));
    ask("x%2030");
    EXPECT_EQ(refusedLines(), 2);
    // The first of the 30 refusals was written and the other 29 only counted; the 31st, "x 30",
    // writes the next line and reports them. The id appears decoded, with a blank in place of
    // "%20".
    EXPECT_NE(LogText().find("IDStore recusado: \"x 30\" (Origin: , Sec-Fetch-Mode: ) (mais 29 recusados desde a "
                             "linha anterior)"),
              std::string::npos)
        << LogText();
    EXPECT_EQ(Sessao.IdStore(), "loja-b");
}

// With a list in the rule, an id from an origin outside it is ignored, but the weight is still
// answered. That refusal does not delay the change from the listed origin that follows.
TEST_F(WebTest, WithPosOriginsOnlyAListedOriginSetsTheStoreId) {
    StartServer(StoreIdRule{{"https://pdv.example"}});
    auto ask = [&](const std::string& id, const std::string& origin) {
        return SendRaw(
            "127.0.0.1", Port(),
            "GET /request-weight?IDStore=" + id + " HTTP/1.1\r\nHost: 127.0.0.1\r\nOrigin: " + origin + "\r\n\r\n");
    };
    EXPECT_EQ(ask("11", "https://outro.example").body, R"({"peso":"1,5"})");
    EXPECT_EQ(Sessao.IdStore(), "0");
    ask("22", "https://pdv.example");
    EXPECT_EQ(Sessao.IdStore(), "22");
}

TEST_F(WebTest, SettingsThatCannotBeWrittenStillAnswerTheWeight) {
    // A folder in place of the settings file makes every write fail.
    std::filesystem::remove(SettingsFilePath());
    // The file has to be removed first, since a directory cannot be created under a name that a
    // file holds.
    std::filesystem::create_directory(SettingsFilePath());
    StartServer();
    // Two different ids make two failing writes within one minute, of which only the first may be
    // logged.
    for (const char* id : {"42", "43"}) {
        const RawReply r = Request(Port(), "GET", std::string("/request-weight?IDStore=") + id);
        ASSERT_TRUE(r.received) << r.error;
        EXPECT_EQ(r.status, 200);
        EXPECT_EQ(r.body, R"({"peso":"1,5"})") << "nothing of the settings path reaches the caller";
    }
    const std::string log = LogText();
    // If this finds nothing, first + 1 wraps round to 0 and the second search just scans the whole
    // log again, so the pair is well defined even after a failure.
    const auto first = log.find("IDStore não gravado");
    EXPECT_NE(first, std::string::npos) << log;
    EXPECT_EQ(log.find("IDStore não gravado", first + 1), std::string::npos) << "at most once a minute";
}

TEST_F(WebTest, SimultaneousRequestsUseTheScaleOneAtATimeAndShareItsReadings) {
    std::atomic<int> counter{0};
    // Each reading gets its own whole number, starting at 2 (1.0 + 1), so a body tells which
    // reading it came from and holds no decimal separator.
    scale_->SetReading([&] { return 1.0 + ++counter; });
    // Keeps a reading under way long enough for other clients to arrive and wait.
    scale_->SetReadDelay(std::chrono::milliseconds(40));
    StartServer();

    constexpr int kClients = 8;
    // Sized before the threads start: each client writes only its own element and the vector never
    // reallocates, so no lock is needed. The replies are read after the joins.
    std::vector<RawReply> replies(kClients);
    std::vector<std::thread> clients;
    for (int i = 0; i < kClients; ++i)
        clients.emplace_back([&, i] { replies[i] = Request(Port(), "GET", "/request-weight"); });
    for (auto& t : clients) t.join();

    EXPECT_FALSE(scale_->Overlapped()) << "two readings were between activation and reading at once";
    std::set<std::string> bodies;
    for (const RawReply& r : replies) {
        EXPECT_EQ(r.status, 200) << r.error;
        bodies.insert(r.body);
    }
    // every reply is one of the readings made, and every reading answered someone
    EXPECT_EQ(static_cast<int>(bodies.size()), scale_->Readings());
    // Sharing is allowed but not required here, as its extent depends on when the threads arrive:
    // up to one reading per client passes.
    EXPECT_LE(scale_->Readings(), kClients);
    for (int reading = 1; reading <= scale_->Readings(); ++reading)
        EXPECT_EQ(bodies.count("{\"peso\":\"" + std::to_string(1 + reading) + "\"}"), 1u) << reading;
}

}  // namespace
}  // namespace qb::test
