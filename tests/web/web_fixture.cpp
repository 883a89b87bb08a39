/*
 * Gives each web test its own surroundings: a temporary directory for settings and logs, comma
 * regional settings, a weighing service on a fake serial line, and a server on a free port. The
 * scale's behaviour is set through the shared FakeSerialLine, always under its mutex. Hold parks
 * the service's worker inside a job so that requests pile up, and Release lets it go on. SetUp
 * builds the scale, a test starts the server when it is ready, and TearDown stops the service
 * before the server and then restores the global state.
 */
#include "web_fixture.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <future>
#include <fstream>
#include <sstream>
#include <thread>

#include "app/format.h"
#include "app/log.h"
#include "app/sessao.h"
#include "app/util.h"
#include "scale/balanca.h"

namespace qb::test {
using namespace qb::web;

// Encodes a weight as the scale would send it: grams in five digits between the bytes 0x02 and
// 0x03, so 1.5 becomes "01500". The values -1, -2 and -10 select five-letter bodies instead, and
// -9 yields no bytes at all, like a scale that stays silent.
std::string FilizolaReply(double peso) {
    if (peso == -9.0) return {};
    std::string corpo;
    if (peso == -1.0)
        corpo = "IIIII";
    else if (peso == -2.0)
        corpo = "NNNNN";
    else if (peso == -10.0)
        corpo = "SSSSS";
    else {
        char digitos[16];
        // Rounding matters because a product such as 0.29 * 1000 may fall just under the whole
        // number, and truncation would lose a gram.
        std::snprintf(digitos, sizeof digitos, "%05ld", std::lround(peso * 1000));
        corpo = digitos;
    }
    return "\x02" + corpo + "\x03";
}

ServiceScale::ServiceScale() {
    // With this factory in place, the COM5 below is only a label: ports come from the fake line.
    service_.Balanca().Device().SetPortFactoryForTesting(&FakeSerialLine::CreatePort);
    scale::ScaleParameters tela;
    tela.modelo = scale::balFilizola;
    tela.dataBits = "8";
    tela.baudRate = "9600";
    tela.porta = "COM5";
    tela.timeOut = "1";
    service_.Publish(tela);
    SetReading([] { return 1.5; });
}

ServiceScale::~ServiceScale() {
    // A job parked by Hold waits until held_ is false, so it has to be let go before the service
    // is stopped.
    Release();
    service_.Stop();
}

void ServiceScale::SetReading(std::function<double()> reading) {
    std::lock_guard lock(FakeSerialLine::Current().mutex);
    // The reading function runs for each enquiry, so a test can return a different weight every
    // time. Bytes sent without 0x05 get an empty answer.
    FakeSerialLine::Current().responder = [reading = std::move(reading)](const std::string& sent) {
        return sent.find('\x05') != std::string::npos ? FilizolaReply(reading()) : std::string();
    };
}

void ServiceScale::SetReadDelay(std::chrono::milliseconds delay) {
    std::lock_guard lock(FakeSerialLine::Current().mutex);
    FakeSerialLine::Current().replyDelayMs = static_cast<int>(delay.count());
}

void ServiceScale::FailOpen(const std::string& message) {
    std::lock_guard lock(FakeSerialLine::Current().mutex);
    FakeSerialLine::Current().openError = message;
}

void ServiceScale::UseRealPort(const std::string& path, const std::string& timeOutSeconds) {
    service_.Balanca().Device().SetPortFactoryForTesting(nullptr);
    // Starting from the published parameters keeps the model and line settings; only the port and
    // the timeout change.
    scale::ScaleParameters tela = service_.Parameters();
    tela.porta = path;
    tela.timeOut = timeOutSeconds;
    service_.Publish(tela);
}

void ServiceScale::Hold() {
    {
        std::lock_guard lock(holdLock_);
        // Set before the job is submitted; otherwise the worker could find held_ false and run
        // straight through.
        held_ = true;
    }
    std::promise<void> holding;
    auto started = holding.get_future();
    service_.SubmitWork({[this, &holding] {
                             holding.set_value();
                             std::unique_lock lock(holdLock_);
                             // The condition covers both a spurious wake-up and a Release that
                             // came before the wait began.
                             released_.wait(lock, [this] { return !held_; });
                         },
                         {},
                         {}});
    // Returns only when the worker is inside the job, so whatever the test sends next has to queue
    // behind it. The wait also keeps the local promise alive until the job has used it.
    started.wait();
}

// Harmless when nothing is held, which lets TearDown and the destructor call it unconditionally.
void ServiceScale::Release() {
    {
        std::lock_guard lock(holdLock_);
        held_ = false;
    }
    released_.notify_all();
}

bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // The condition is tested before the deadline, so one that already holds succeeds even with a
    // zero timeout.
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

void WebTest::SetUp() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "qb-web-XXXXXX").string();
    // mkdtemp replaces the X characters inside tmpl itself, which then holds the real directory
    // name.
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl + "/";
    TUtil::SetBalancaDirForTesting(dir_);
    TLogTxt::SetBaseDirForTesting(dir_);
    Sessao.Clear();
    Sessao.GravaLogsExecucao = true;  // the debug lines are part of what is checked
    Sessao.SetIdStore("0");
    platform::RegionalSettings comma;
    comma.decimalSeparator = ',';
    comma.thousandSeparator = '.';
    SetRegionalForTesting(comma);
    // The ServiceScale constructor installs its reading on this shared line, so the reset has to
    // come first.
    qb::test::FakeSerialLine::Reset();
    scale_ = std::make_unique<ServiceScale>();
}

void WebTest::TearDown() {
    // the service's jobs end first: every queued request gets its reply
    if (scale_) {
        scale_->Release();  // a test that failed while holding the scale
        scale_->Service().Stop();
    }
    if (server_) server_->StopServer();
    // The server was built on the service inside scale_, so it is destroyed before it.
    server_.reset();
    scale_.reset();
    ResetRegionalForTesting();
    Sessao.Clear();
    TUtil::SetBalancaDirForTesting("");
    TLogTxt::SetBaseDirForTesting("");
    std::error_code ec;
    // The error_code form keeps a failed cleanup from throwing out of TearDown.
    std::filesystem::remove_all(dir_, ec);
}

void WebTest::StartServer(StoreIdRule rule) {
    // Port 0 lets the system pick a free port, so these tests do not depend on 7473; BoundPort
    // gives the number chosen.
    server_ = std::make_unique<WeightServer>(scale_->Service(), 0, std::move(rule));
    server_->StartServer();
    ASSERT_TRUE(server_->Active());
    ASSERT_GT(server_->BoundPort(), 0);
}

namespace {
// A file that cannot be opened reads as an empty string, so callers cannot tell it from an empty
// file.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}
}  // namespace

// Counts store changes by their text in the logs, so rewording that log message would make this
// return 0.
int WebTest::IdStoreWrites() const {
    const std::string log = LogText();
    int count = 0;
    for (auto at = log.find("IDStore alterado"); at != std::string::npos; at = log.find("IDStore alterado", at + 1))
        ++count;
    return count;
}

std::string WebTest::SettingsText() const { return ReadAll(SettingsFilePath()); }

// Joins the files in directory order, which is unspecified, so text from different files may not
// be in time order. Without a log directory the result is empty.
std::string WebTest::LogText() const {
    std::string all;
    if (!std::filesystem::exists(TLogTxt::LogDir())) return all;
    for (const auto& entry : std::filesystem::directory_iterator(TLogTxt::LogDir()))
        all += ReadAll(entry.path().string());
    return all;
}

}  // namespace qb::test
