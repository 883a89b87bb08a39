#include "app/log.h"

#include <atomic>
#include <filesystem>
#include <cstdint>
#include <fstream>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

#include "app/system_clock.h"
#include "app/format.h"
#include "app/sessao.h"
#include "base/text_util.h"
#include "app/util.h"
#include "platform/files.h"
#include "platform/own_files.h"
#include "platform/text_encoding.h"
#include "platform/utf8_path.h"

namespace qb {
namespace {

// CriticalSectionLog: one line at a time, across every thread.
std::mutex& LogLock() {
    static std::mutex lock;
    return lock;
}

std::mutex gBaseDirMutex;
std::optional<std::string> gBaseDirOverride;

enum class Encoding { Ansi, Utf8Bom, Utf16Le, Utf16Be };

using text::ZeroPad;

// "dd/mm/yyyy hh:mm:ss.zzz - " with the regional separators.
std::string Stamp(DateTime now) { return FormatDateTime("dd/mm/yyyy hh:nn:ss.zzz", now) + " - "; }

struct ExistingFile {
    Encoding encoding = Encoding::Ansi;
    bool needsLineBreak = false;  // the last line was cut off before its break
};

// Looks only at the head (byte-order mark) and the tail of the day's file.
ExistingFile Inspect(const std::string& path) {
    ExistingFile info;
    std::ifstream in(platform::Utf8Path(path), std::ios::binary | std::ios::ate);
    if (!in) return info;
    const std::streamoff size = in.tellg();
    if (size <= 0) return info;
    unsigned char head[3] = {0, 0, 0};
    in.seekg(0);
    in.read(reinterpret_cast<char*>(head), std::min<std::streamoff>(size, 3));
    std::size_t markSize = 0;
    if (size >= 3 && head[0] == 0xEF && head[1] == 0xBB && head[2] == 0xBF) {
        info.encoding = Encoding::Utf8Bom;
        markSize = 3;
    } else if (size >= 2 && head[0] == 0xFF && head[1] == 0xFE) {
        info.encoding = Encoding::Utf16Le;
        markSize = 2;
    } else if (size >= 2 && head[0] == 0xFE && head[1] == 0xFF) {
        info.encoding = Encoding::Utf16Be;
        markSize = 2;
    }
    const bool wide = info.encoding == Encoding::Utf16Le || info.encoding == Encoding::Utf16Be;
    const std::streamoff unit = wide ? 2 : 1;
    if (size <= std::streamoff(markSize)) return info;
    char tail[2] = {0, 0};
    in.seekg(size - unit);
    in.read(tail, unit);
    const bool endsWithBreak =
        wide ? (info.encoding == Encoding::Utf16Le ? tail[0] == '\n' && tail[1] == 0 : tail[0] == 0 && tail[1] == '\n')
             : tail[0] == '\n';
    info.needsLineBreak = !endsWithBreak;
    return info;
}

std::string ToUtf16(const std::string& utf8, bool bigEndian) {
    std::string out;
    auto unit = [&](std::uint16_t u) {
        const char hi = char(u >> 8), lo = char(u & 0xFF);
        out += bigEndian ? hi : lo;
        out += bigEndian ? lo : hi;
    };
    for (std::size_t i = 0; i < utf8.size();) {
        const unsigned char c = static_cast<unsigned char>(utf8[i]);
        std::uint32_t cp = 0xFFFD;
        std::size_t len = 1;
        if (c < 0x80) {
            cp = c;
        } else if ((c >> 5) == 6 && i + 1 < utf8.size()) {
            cp = ((c & 0x1Fu) << 6) | (static_cast<unsigned char>(utf8[i + 1]) & 0x3Fu);
            len = 2;
        } else if ((c >> 4) == 14 && i + 2 < utf8.size()) {
            cp = ((c & 0x0Fu) << 12) | ((static_cast<unsigned char>(utf8[i + 1]) & 0x3Fu) << 6) |
                 (static_cast<unsigned char>(utf8[i + 2]) & 0x3Fu);
            len = 3;
        } else if ((c >> 3) == 30 && i + 3 < utf8.size()) {
            cp = ((c & 0x07u) << 18) | ((static_cast<unsigned char>(utf8[i + 1]) & 0x3Fu) << 12) |
                 ((static_cast<unsigned char>(utf8[i + 2]) & 0x3Fu) << 6) |
                 (static_cast<unsigned char>(utf8[i + 3]) & 0x3Fu);
            len = 4;
        }
        if (cp >= 0x10000) {
            cp -= 0x10000;
            unit(std::uint16_t(0xD800 + (cp >> 10)));
            unit(std::uint16_t(0xDC00 + (cp & 0x3FF)));
        } else {
            unit(std::uint16_t(cp));
        }
        i += len;
    }
    return out;
}

std::string Encode(const std::string& utf8, Encoding encoding) {
    switch (encoding) {
        case Encoding::Utf8Bom:
            return utf8;
        case Encoding::Utf16Le:
            return ToUtf16(utf8, false);
        case Encoding::Utf16Be:
            return ToUtf16(utf8, true);
        case Encoding::Ansi:
            break;
    }
    return platform::Utf8ToAnsi(utf8);
}

std::string BaseDir() {
    {
        std::lock_guard lock(gBaseDirMutex);
        if (gBaseDirOverride) return *gBaseDirOverride;
    }
    return TUtil::GetStateDir();
}

// A line that a flood can repeat (an error or a refusal, same level and
// same text) is written at most once in this span; the next one written says
// how many were left out and when. A client that makes every request fail
// cannot fill the disk with the log. Weighings, the technician's actions and
// every other line are always written.
constexpr auto kRepeatWindow = std::chrono::seconds(60);
constexpr std::size_t kRepeatMemory = 512;  // distinct lines remembered

bool FloodCanRepeat(TLogMessage level, const std::string& message) {
    return level == lmApplicationError || level == lmApplicationWarning || message.find("recusad") != std::string::npos;
}

struct RepeatedLine {
    std::chrono::steady_clock::time_point written;
    std::uint64_t leftOut = 0;
    DateTime firstLeftOut{}, lastLeftOut{};
};
std::unordered_map<std::string, RepeatedLine> gRecentLines;  // under LogLock

// A day's file stops growing at this size, with one line saying so; the
// next day's file starts afresh.
constexpr std::int64_t kDefaultDayLimit = std::int64_t(50) << 20;
std::int64_t gDayLimit = kDefaultDayLimit;  // under LogLock

// Lines of the settings' load, written before the run has its identifier:
// kept until the first line that has one (the start line) and written just
// before it.
struct HeldLine {
    std::string text;
    bool flushToDisk;
    DateTime when;
};
constexpr std::size_t kHeldLinesMax = 32;
std::vector<HeldLine> gHeldLines;  // under LogLock

// The day's file stays open between lines. Whether the path still names it
// (someone removed or replaced it) is looked at when the day changes and at
// most once a second otherwise; a line in between goes to the file held.
constexpr auto kRecheckEvery = std::chrono::seconds(1);

struct OpenDayFile {
    std::string path;
    platform::AppendFile file;
    Encoding encoding = Encoding::Ansi;
    std::int64_t size = -1;  // after our last line: another size means someone else wrote to it
    std::chrono::steady_clock::time_point checked;
    bool full = false;  // the day's limit was reached and said so
};
OpenDayFile gDay;  // under LogLock

// Opens the day's file (and its folder, when missing) and learns its encoding.
bool OpenDay(const std::string& path, std::chrono::steady_clock::time_point steady, bool& needsLineBreak) {
    gDay.file.Close();
    gDay.path.clear();
    // The folder is made (0700) on the first file of a run, or again when
    // someone removed it; one of ours others could write to is closed, one
    // of another user refused. Failures stay silent.
    std::string error;
    if (platform::MakeOwnFolder(TLogTxt::LogDir(), error) != platform::OwnFolder::Ready || !gDay.file.Open(path, error))
        return false;
    const ExistingFile existing = Inspect(path);
    gDay.path = path;
    gDay.encoding = existing.encoding;
    gDay.size = gDay.file.Size();
    gDay.checked = steady;
    gDay.full = false;
    needsLineBreak = existing.needsLineBreak;
    return true;
}

// The moment as the log line writes it, with the date only when it is not today's.
std::string Moment(DateTime when, DateTime now) {
    const auto day = [](DateTime t) { return std::chrono::floor<std::chrono::days>(t); };
    return FormatDateTime(day(when) == day(now) ? "hh:nn:ss" : "dd/mm/yyyy hh:nn:ss", when);
}

// Whether the line is written, with the count of the copies left out before
// it appended to its text.
bool PassesRepeatRule(std::string& text, const std::string& key, DateTime now,
                      std::chrono::steady_clock::time_point steady, bool& flushToDisk) {
    auto seen = gRecentLines.find(key);
    if (seen != gRecentLines.end()) {
        RepeatedLine& r = seen->second;
        if (steady - r.written < kRepeatWindow) {
            if (r.leftOut++ == 0) r.firstLeftOut = now;
            r.lastLeftOut = now;
            return false;
        }
        // Written again after its pause: not flushed, only its first was.
        if (r.leftOut > 0)
            text += " (repetida " + std::to_string(r.leftOut) + " vezes sem registro entre " +
                    Moment(r.firstLeftOut, now) + " e " + Moment(r.lastLeftOut, now) + ")";
        r = RepeatedLine{steady, 0, {}, {}};
        flushToDisk = false;
        return true;
    }
    if (gRecentLines.size() >= kRepeatMemory) {
        // Forget what has served its pause; if all are recent, start over.
        std::erase_if(gRecentLines, [&](const auto& each) {
            return steady - each.second.written >= kRepeatWindow && each.second.leftOut == 0;
        });
        if (gRecentLines.size() >= kRepeatMemory) gRecentLines.clear();
    }
    gRecentLines.emplace(key, RepeatedLine{steady, 0, {}, {}});
    return true;
}

// The day's file for this moment, open and with its encoding known.
bool DayFileReady(DateTime now, std::chrono::steady_clock::time_point steady, bool& needsLineBreak) {
    const std::chrono::year_month_day ymd{std::chrono::floor<std::chrono::days>(now)};
    const std::string file = TLogTxt::FileNameFor(int(ymd.year()), unsigned(ymd.month()), unsigned(ymd.day()));
    const bool recheck = steady - gDay.checked >= kRecheckEvery || steady < gDay.checked;
    if (!gDay.file.IsOpen() || gDay.path != file || (recheck && !gDay.file.StillAt(file)))
        return OpenDay(file, steady, needsLineBreak);
    if (recheck) gDay.checked = steady;
    // Written to by someone else since our last line (an editor, say):
    // its encoding and last line break are read again.
    const std::int64_t size = gDay.file.Size();
    if (size != gDay.size) {
        const ExistingFile existing = Inspect(file);
        gDay.encoding = existing.encoding;
        needsLineBreak = existing.needsLineBreak;
        gDay.size = size;
    }
    return true;
}

// "50 MB", or "64 KB" for a limit that is no whole number of megabytes.
std::string SizeText(std::int64_t bytes) {
    if (bytes % (std::int64_t(1) << 20) == 0) return std::to_string(bytes >> 20) + " MB";
    return std::to_string(bytes >> 10) + " KB";
}

// One line at the end of the day's file; past the day's limit, one line
// saying so and nothing more that day.
void AppendLine(const std::string& identificador, const std::string& text, DateTime when, DateTime now,
                bool flushToDisk) {
    bool needsLineBreak = false;
    if (!DayFileReady(now, DefaultClock().SteadyNow(), needsLineBreak) || gDay.full) return;
    std::string line = identificador + " - " + Stamp(when) + text + "\r\n";
    if (needsLineBreak) line = "\r\n" + line;
    std::string bytes = Encode(line, gDay.encoding);
    if (gDay.size >= 0 && gDay.size + std::int64_t(bytes.size()) > gDayLimit) {
        gDay.full = true;
        line = identificador + " - " + Stamp(now) + TLogTxt::Tag(lmApplicationMessage) +
               " - Log do dia atingiu o limite de " + SizeText(gDayLimit) +
               "; as próximas linhas deste dia não são gravadas\r\n";
        bytes = Encode((needsLineBreak ? "\r\n" : "") + line, gDay.encoding);
        flushToDisk = true;
    }
    std::string error;
    if (!gDay.file.Append(bytes, flushToDisk, error)) {
        gDay.file.Close();
        return;
    }
    if (gDay.size >= 0) gDay.size += std::int64_t(bytes.size());
}

// GravaLog: the line is appended to the day's file in its own encoding, with
// one write: once this returns, a killed process cannot lose it. Appending
// (instead of rewriting the whole day) keeps earlier lines safe if the process
// is killed mid-write. Only error lines are flushed to the disk at once (a
// diagnostic log may lose its last lines to a power cut, never its errors):
// with detailed logging on, a flush per line would cost every request a disk
// round trip.
void GravaLog(TLogMessage level, const std::string& message, bool holdUntilIdentified) {
    std::lock_guard lock(LogLock());
    IClock& clock = DefaultClock();
    const DateTime now = clock.Now();
    std::string text = std::string(TLogTxt::Tag(level)) + " - " + message;
    bool flushToDisk = level == lmApplicationError;
    if (FloodCanRepeat(level, message) && !PassesRepeatRule(text, text, now, clock.SteadyNow(), flushToDisk)) return;

    const std::string identificador = Sessao.Identificador;
    if (identificador.empty() && holdUntilIdentified) {
        if (gHeldLines.size() < kHeldLinesMax) gHeldLines.push_back({text, flushToDisk, now});
        return;
    }
    if (!identificador.empty()) {
        for (const HeldLine& held : gHeldLines) AppendLine(identificador, held.text, held.when, now, held.flushToDisk);
        gHeldLines.clear();
    }
    AppendLine(identificador, text, now, now, flushToDisk);
}

void LogLine(const std::string& AMessage, TLogMessage ALogMessage, bool holdUntilIdentified) noexcept {
    try {
        // The filter takes no lock: a thread that holds the settings lock
        // while it waits for a logging thread must not dead-lock with it.
        if (ALogMessage == lmApplicationDebug &&
            !std::atomic_ref<bool>(Sessao.GravaLogsExecucao).load(std::memory_order_relaxed))
            return;
        GravaLog(ALogMessage, AMessage, holdUntilIdentified);
    } catch (...) {
        // the log never disturbs its caller; the line is lost
    }
}

}  // namespace

const char* TLogTxt::Tag(TLogMessage level) noexcept {
    switch (level) {
        case lmUserAction:
            return "USER ACTION";
        case lmApplicationError:
            return "APP ERROR  ";
        case lmApplicationDebug:
            return "APP DEBUG  ";
        case lmApplicationMessage:
            return "APP MESSAGE";
        case lmApplicationWarning:
            return "APP WARNING";
    }
    return "APP MESSAGE";
}

void TLogTxt::Log(const std::string& AMessage, TLogMessage ALogMessage) noexcept {
    LogLine(AMessage, ALogMessage, false);
}

void TLogTxt::LogWhenIdentified(const std::string& AMessage, TLogMessage ALogMessage) noexcept {
    LogLine(AMessage, ALogMessage, true);
}

std::string TLogTxt::LogDir() { return BaseDir() + "Logs" + platform::PathDelimiter(); }

void TLogTxt::SetBaseDirForTesting(const std::string& dirWithDelimiter) {
    // Another folder starts afresh: no file held, no repeats remembered.
    std::lock_guard logLock(LogLock());
    gDay.file.Close();
    gDay.path.clear();
    gRecentLines.clear();
    gHeldLines.clear();
    gDayLimit = kDefaultDayLimit;
    std::lock_guard lock(gBaseDirMutex);
    if (dirWithDelimiter.empty())
        gBaseDirOverride.reset();
    else
        gBaseDirOverride = dirWithDelimiter;
}

void TLogTxt::ForgetRepeatsForTesting() {
    std::lock_guard logLock(LogLock());
    gRecentLines.clear();
}

void TLogTxt::SetDayLimitForTesting(std::int64_t bytes) {
    std::lock_guard logLock(LogLock());
    gDayLimit = bytes;
}

std::string TLogTxt::FileNameFor(int year, unsigned month, unsigned day) {
    return LogDir() + "Log_" + ZeroPad(year, 4) + ZeroPad(long(month), 2) + ZeroPad(long(day), 2) + ".txt";
}

}  // namespace qb
