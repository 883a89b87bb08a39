#pragma once
// Helpers shared by the core's tests: a scratch folder, whole-file I/O and a
// clock that stands still until the test moves it.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "app/system_clock.h"
#include "../util/fake_clock.h"

namespace qb::test {

class TempDir {
public:
    TempDir() {
        std::random_device rd;
        const auto base = std::filesystem::temp_directory_path();
        for (;;) {
            path_ = base / ("qb-test-" + std::to_string(rd()) + std::to_string(rd()));
            if (std::filesystem::create_directory(path_)) break;
        }
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // The folder with its trailing delimiter, as the core's folders are given.
    std::string dir() const { return (path_ / "").string(); }
    std::string file(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

inline std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void WriteAll(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// A local date-time from its parts.
inline DateTime At(int y, unsigned mo, unsigned d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
    using namespace std::chrono;
    return DateTime(local_days(year(y) / month(mo) / day(d)).time_since_epoch() + hours(h) + minutes(mi) + seconds(s) +
                    milliseconds(ms));
}

// Installs a fake clock as the default clock for one test.
class ScopedClock {
public:
    explicit ScopedClock(DateTime now) : clock_(now) { SetDefaultClock(&clock_); }
    ~ScopedClock() { SetDefaultClock(nullptr); }
    FakeClock& clock() { return clock_; }

private:
    FakeClock clock_;
};

}  // namespace qb::test
