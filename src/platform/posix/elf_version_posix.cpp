// Reads the version record that the build embeds in the executable: an ELF
// note named "QuembaBalanca", type 1, whose descriptor holds the 32-bit
// numbers major, minor, release and build.
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/files.h"

namespace qb::platform {
namespace {

constexpr char kNoteName[] = "QuembaBalanca";
constexpr std::uint32_t kNoteType = 1;
constexpr std::uint32_t kShtNote = 7;

// Random access to the file's bytes: only the headers and the note sections
// are read, never the whole executable (tens of MB with debugging data).
class Reader {
public:
    Reader(std::ifstream& in, std::uint64_t size) : in_(in), size_(size) {}
    void SetBigEndian(bool big) { big_ = big; }
    std::uint64_t size() const { return size_; }
    bool Has(std::uint64_t offset, std::uint64_t length) const { return offset <= size_ && length <= size_ - offset; }
    // The caller checks Has first; a failed read gives zeros.
    std::uint64_t U(std::uint64_t offset, int width) const {
        unsigned char bytes[8] = {};
        Read(offset, bytes, width);
        std::uint64_t v = 0;
        for (int i = 0; i < width; ++i) v = (v << 8) | bytes[big_ ? i : width - 1 - i];
        return v;
    }
    bool Equals(std::uint64_t offset, const void* data, std::size_t length) const {
        std::vector<unsigned char> bytes(length);
        return Read(offset, bytes.data(), length) && std::memcmp(bytes.data(), data, length) == 0;
    }

private:
    bool Read(std::uint64_t offset, void* into, std::size_t length) const {
        in_.clear();
        in_.seekg(static_cast<std::streamoff>(offset));
        in_.read(static_cast<char*>(into), static_cast<std::streamsize>(length));
        return in_.gcount() == static_cast<std::streamsize>(length);
    }
    std::ifstream& in_;
    std::uint64_t size_;
    bool big_ = false;
};

std::uint64_t Align4(std::uint64_t v) { return (v + 3) & ~std::uint64_t(3); }

// Walks the notes of one SHT_NOTE section; "" when ours is not among them.
std::string VersionInNotes(const Reader& r, std::uint64_t offset, std::uint64_t size) {
    if (!r.Has(offset, size)) return {};
    const std::uint64_t end = offset + size;
    std::uint64_t pos = offset;
    while (pos + 12 <= end) {
        const std::uint64_t namesz = r.U(pos, 4), descsz = r.U(pos + 4, 4), type = r.U(pos + 8, 4);
        const std::uint64_t nameAt = pos + 12;
        const std::uint64_t descAt = nameAt + Align4(namesz);
        const std::uint64_t next = descAt + Align4(descsz);
        if (next > end) return {};
        if (type == kNoteType && namesz == sizeof kNoteName &&
            r.Equals(nameAt, kNoteName, sizeof kNoteName) && descsz >= 12) {
            return std::to_string(r.U(descAt, 4)) + "." + std::to_string(r.U(descAt + 4, 4)) + "." +
                   std::to_string(r.U(descAt + 8, 4));
        }
        pos = next;
    }
    return {};
}

}  // namespace

std::string ReadFileVersion(const std::string& path) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return {};
    const std::uintmax_t fileSize = std::filesystem::file_size(path, ec);
    if (ec) return {};
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    Reader r(in, fileSize);
    if (r.size() < 52 || !r.Equals(0, "\x7f" "ELF", 4)) return {};
    const auto elfClass = r.U(4, 1), encoding = r.U(5, 1);
    if ((elfClass != 1 && elfClass != 2) || (encoding != 1 && encoding != 2)) return {};
    const bool is64 = elfClass == 2;
    r.SetBigEndian(encoding == 2);
    if (is64 && r.size() < 64) return {};

    const std::uint64_t shoff = is64 ? r.U(0x28, 8) : r.U(0x20, 4);
    const std::uint64_t shentsize = is64 ? r.U(0x3A, 2) : r.U(0x2E, 2);
    std::uint64_t shnum = is64 ? r.U(0x3C, 2) : r.U(0x30, 2);
    const std::uint64_t minEntry = is64 ? 64 : 40;
    if (shoff == 0 || shentsize < minEntry || !r.Has(shoff, shentsize)) return {};
    // Extended numbering: the real count sits in the first header's size.
    if (shnum == 0) shnum = is64 ? r.U(shoff + 0x20, 8) : r.U(shoff + 0x14, 4);
    for (std::uint64_t i = 0; i < shnum; ++i) {
        const std::uint64_t sh = shoff + i * shentsize;
        if (!r.Has(sh, shentsize)) return {};
        if (r.U(sh + 4, 4) != kShtNote) continue;
        const std::uint64_t offset = is64 ? r.U(sh + 0x18, 8) : r.U(sh + 0x10, 4);
        const std::uint64_t size = is64 ? r.U(sh + 0x20, 8) : r.U(sh + 0x14, 4);
        std::string version = VersionInNotes(r, offset, size);
        if (!version.empty()) return version;
    }
    return {};
}

}  // namespace qb::platform
