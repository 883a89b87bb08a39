#include "app/log.h"

#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>

#include "app/clock.h"
#include "app/format.h"
#include "app/sessao.h"
#include "app/text_util.h"
#include "app/util.h"
#include "platform/platform.h"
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
    const bool endsWithBreak = wide ? (info.encoding == Encoding::Utf16Le ? tail[0] == '\n' && tail[1] == 0
                                                                         : tail[0] == 0 && tail[1] == '\n')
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
        case Encoding::Utf8Bom: return utf8;
        case Encoding::Utf16Le: return ToUtf16(utf8, false);
        case Encoding::Utf16Be: return ToUtf16(utf8, true);
        case Encoding::Ansi: break;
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

// What the last append left behind: while the file still has the size this
// program gave it, nobody else wrote to it, so its encoding is known and it
// ends with a line break. Saves reading its head and tail on every line.
struct LastAppend {
    std::string file;
    Encoding encoding = Encoding::Ansi;
    std::uintmax_t size = 0;
};
std::optional<LastAppend> gLastAppend;  // under LogLock

// GravaLog: the line is appended to the day's file in its own encoding, with
// one write: once this returns, a killed process cannot lose it. Appending
// (instead of rewriting the whole day) keeps earlier lines safe if the process
// is killed mid-write. Only error lines are flushed to the disk at once (a
// diagnostic log may lose its last lines to a power cut, never its errors):
// with detailed logging on, a flush per line would cost every request a disk
// round trip.
void GravaLog(const std::string& pTexto, bool flushToDisk) {
    std::lock_guard lock(LogLock());
    const DateTime now = DefaultClock().Now();
    const std::chrono::year_month_day ymd{std::chrono::floor<std::chrono::days>(now)};
    const std::string file = TLogTxt::FileNameFor(int(ymd.year()), unsigned(ymd.month()), unsigned(ymd.day()));

    std::error_code sizeError;
    const std::uintmax_t size = std::filesystem::file_size(platform::Utf8Path(file), sizeError);
    ExistingFile existing;
    if (!sizeError && gLastAppend && gLastAppend->file == file && gLastAppend->size == size)
        existing.encoding = gLastAppend->encoding;
    else
        existing = Inspect(file);
    gLastAppend.reset();

    std::string line = Sessao.Identificador + " - " + Stamp(now) + pTexto + "\r\n";
    if (existing.needsLineBreak) line = "\r\n" + line;
    const std::string bytes = Encode(line, existing.encoding);
    std::string error;
    if (!platform::AppendToFile(file, bytes, flushToDisk, error)) {
        // The folder is made on the first line of a run, or again when
        // someone removed it; failures after that stay silent.
        std::error_code ec;
        std::filesystem::create_directories(platform::Utf8Path(TLogTxt::LogDir()), ec);
        if (ec || !platform::AppendToFile(file, bytes, flushToDisk, error)) return;
    }
    gLastAppend = LastAppend{file, existing.encoding, (sizeError ? 0 : size) + bytes.size()};
}

}  // namespace

const char* TLogTxt::Tag(TLogMessage level) noexcept {
    switch (level) {
        case lmUserAction: return "USER ACTION";
        case lmApplicationError: return "APP ERROR  ";
        case lmApplicationDebug: return "APP DEBUG  ";
        case lmApplicationMessage: return "APP MESSAGE";
        case lmApplicationWarning: return "APP WARNING";
    }
    return "APP MESSAGE";
}

void TLogTxt::Log(const std::string& AMessage, TLogMessage ALogMessage) noexcept {
    try {
        // The filter takes no lock: a thread that holds the settings lock
        // while it waits for a logging thread must not dead-lock with it.
        if (ALogMessage == lmApplicationDebug &&
            !std::atomic_ref<bool>(Sessao.GravaLogsExecucao).load(std::memory_order_relaxed))
            return;
        GravaLog(std::string(Tag(ALogMessage)) + " - " + AMessage, ALogMessage == lmApplicationError);
    } catch (...) {
        // the log never disturbs its caller; the line is lost
    }
}

std::string TLogTxt::LogDir() { return BaseDir() + "Logs" + platform::PathDelimiter(); }

void TLogTxt::SetBaseDirForTesting(const std::string& dirWithDelimiter) {
    std::lock_guard lock(gBaseDirMutex);
    if (dirWithDelimiter.empty())
        gBaseDirOverride.reset();
    else
        gBaseDirOverride = dirWithDelimiter;
}

std::string TLogTxt::FileNameFor(int year, unsigned month, unsigned day) {
    return LogDir() + "Log_" + ZeroPad(year, 4) + ZeroPad(long(month), 2) + ZeroPad(long(day), 2) + ".txt";
}

}  // namespace qb
