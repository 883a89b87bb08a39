// Reads the version record that the build embeds in the executable: an ELF
// note named "QuembaBalanca", type 1, whose descriptor holds the 32-bit
// numbers major, minor, release and build.
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/files.h"

namespace qb::platform {
namespace {

constexpr char kNoteName[] = "QuembaBalanca";
constexpr std::uint32_t kNoteType = 1;
constexpr std::uint32_t kShtNote = 7;

class Reader {
public:
    Reader(std::vector<unsigned char> bytes, bool bigEndian) : b_(std::move(bytes)), big_(bigEndian) {}
    std::size_t size() const { return b_.size(); }
    bool Has(std::uint64_t offset, std::uint64_t length) const {
        return offset <= b_.size() && length <= b_.size() - offset;
    }
    std::uint64_t U(std::uint64_t offset, int width) const {
        std::uint64_t v = 0;
        for (int i = 0; i < width; ++i) {
            const std::uint64_t byte = b_[std::size_t(offset) + std::size_t(big_ ? i : width - 1 - i)];
            v = (v << 8) | byte;
        }
        return v;
    }
    const unsigned char* At(std::uint64_t offset) const { return b_.data() + offset; }

private:
    std::vector<unsigned char> b_;
    bool big_;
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
            std::memcmp(r.At(nameAt), kNoteName, sizeof kNoteName) == 0 && descsz >= 12) {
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
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    std::ostringstream content;
    content << in.rdbuf();  // sets failbit instead of throwing on a read error
    const std::string text = content.str();
    std::vector<unsigned char> bytes(text.begin(), text.end());
    if (bytes.size() < 52 || std::memcmp(bytes.data(),
                                         "\x7f"
                                         "ELF",
                                         4) != 0)
        return {};
    const unsigned char elfClass = bytes[4], encoding = bytes[5];
    if ((elfClass != 1 && elfClass != 2) || (encoding != 1 && encoding != 2)) return {};
    const bool is64 = elfClass == 2;
    const Reader r(std::move(bytes), encoding == 2);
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
