// The version record is read from the ELF note of any build: built here byte
// by byte in both word sizes and byte orders.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "app/test_support.h"
#include "platform/files.h"

namespace qb::platform {
namespace {

// One note record before encoding. Build adds the NUL, the lengths and the padding, so a test
// gives only what it wants the reader to find.
struct Note {
    std::string name;  // without the NUL
    std::uint32_t type;
    std::vector<std::uint32_t> desc;
};

// Lays out the smallest ELF file that can carry notes: file header, note bytes, then a table of
// two section headers. Both constructor flags affect every number written: is64 chooses the field
// widths and header sizes, bigEndian the byte order in Put.
class ElfBuilder {
public:
    ElfBuilder(bool is64, bool bigEndian) : is64_(is64), big_(bigEndian) {}

    // A claimedNoteSize other than 0 replaces the true size in the section header only; the note
    // bytes stay as they are, which gives a section that runs past the end of the file.
    std::string Build(const std::vector<Note>& notes, std::uint64_t claimedNoteSize = 0) {
        std::string noteBytes;
        for (const auto& n : notes) {
            // The stored length counts the NUL but not the padding: "QuembaBalanca" gives 14, and
            // two zero bytes then bring the name to 16.
            const std::string name = n.name + '\0';
            Put(noteBytes, name.size(), 4);
            Put(noteBytes, n.desc.size() * 4, 4);
            Put(noteBytes, n.type, 4);
            noteBytes += name;
            while (noteBytes.size() % 4) noteBytes += '\0';
            for (auto d : n.desc) Put(noteBytes, d, 4);
        }
        const std::size_t ehsize = is64_ ? 64 : 52, shentsize = is64_ ? 64 : 40;
        // With one note of four words in a 64-bit file, the note takes 12 + 16 + 16 = 44 bytes, so
        // the section table starts at 64 + 44 = 108 and the file ends at 236.
        const std::size_t noteOffset = ehsize, shoff = noteOffset + noteBytes.size();
        std::string out;
        // The literal is split because a hex escape takes in every hex digit that follows, and E
        // is one.
        out +=
            "\x7f"
            "ELF";
        out += char(is64_ ? 2 : 1);
        out += char(big_ ? 2 : 1);
        out += char(1);
        out.resize(16, '\0');
        Put(out, 2, 2);                  // e_type
        Put(out, is64_ ? 62 : 3, 2);     // e_machine
        Put(out, 1, 4);                  // e_version
        Put(out, 0, is64_ ? 8 : 4);      // e_entry
        Put(out, 0, is64_ ? 8 : 4);      // e_phoff
        Put(out, shoff, is64_ ? 8 : 4);  // e_shoff
        Put(out, 0, 4);                  // e_flags
        Put(out, ehsize, 2);
        Put(out, 0, 2);  // e_phentsize
        Put(out, 0, 2);  // e_phnum
        Put(out, shentsize, 2);
        Put(out, 2, 2);  // e_shnum
        Put(out, 0, 2);  // e_shstrndx
        out += noteBytes;
        // Index 0 of a section table is reserved, so the note section has to be the second entry.
        out += std::string(shentsize, '\0');  // the null section
        const std::uint64_t size = claimedNoteSize != 0 ? claimedNoteSize : noteBytes.size();
        std::string sh;
        Put(sh, 0, 4);              // sh_name
        Put(sh, 7, 4);              // SHT_NOTE
        Put(sh, 2, is64_ ? 8 : 4);  // SHF_ALLOC
        Put(sh, 0, is64_ ? 8 : 4);  // sh_addr
        Put(sh, noteOffset, is64_ ? 8 : 4);
        Put(sh, size, is64_ ? 8 : 4);
        // Fills the remaining header fields with zeros, 24 bytes in the 64-bit form and 16 in the
        // 32-bit one.
        sh.resize(shentsize, '\0');
        return out + sh;
    }

private:
    void Put(std::string& out, std::uint64_t v, int width) {
        for (int i = 0; i < width; ++i) {
            // Writing 2 in two bytes gives 02 00 in little-endian (shifts 0, 8) and 00 02 in
            // big-endian (shifts 8, 0).
            const int shift = 8 * (big_ ? width - 1 - i : i);
            out += char((v >> shift) & 0xFF);
        }
    }
    bool is64_, big_;
};

TEST(ReadFileVersion, FindsOurNoteInAnyElfLayout) {
    // The first three words become "2.10.4"; the fourth, 99, must not show up in the text.
    const Note ours{"QuembaBalanca", 1, {2, 10, 4, 99}};
    struct Case {
        bool is64, big;
        std::vector<Note> notes;
        std::uint64_t claimedSize;
        const char* expected;
    } cases[] = {
        {true, false, {ours}, 0, "2.10.4"},
        {false, false, {ours}, 0, "2.10.4"},
        {true, true, {ours}, 0, "2.10.4"},
        {false, true, {ours}, 0, "2.10.4"},
        {true, false, {{"GNU", 3, {1, 2, 3, 4, 5}}, ours}, 0, "2.10.4"},  // after another note
        {true, false, {{"GNU", 1, {7, 7, 7, 7}}}, 0, ""},                 // someone else's note
        {true, false, {{"QuembaBalanca", 2, {1, 2, 3, 4}}}, 0, ""},       // other type
        {true, false, {{"QuembaBalanca", 1, {1, 2}}}, 0, ""},             // too short
        {true, false, {ours}, 4096, ""},                                  // section runs past the file
    };
    test::TempDir dir;
    const std::string path = dir.file("program");
    for (const auto& c : cases) {
        test::WriteAll(path, ElfBuilder(c.is64, c.big).Build(c.notes, c.claimedSize));
        EXPECT_EQ(ReadFileVersion(path), c.expected) << c.is64 << c.big << c.notes.size();
    }
}

TEST(ReadFileVersion, FilesWithoutARecordGiveEmptyText) {
    test::TempDir dir;
    // This file has 236 bytes. The first 70 keep the header and 6 bytes of the note, while the
    // header still points to a table at 108; dropping the last 10 leaves the note complete but its
    // section header cut short.
    const std::string full = ElfBuilder(true, false).Build({{"QuembaBalanca", 1, {1, 2, 3, 4}}});
    const std::string cases[] = {"", "texto qualquer",
                                 "\x7f"
                                 "ELF",
                                 full.substr(0, 70), full.substr(0, full.size() - 10)};
    for (const auto& bytes : cases) {
        test::WriteAll(dir.file("f"), bytes);
        EXPECT_EQ(ReadFileVersion(dir.file("f")), "") << bytes.size();
    }
    EXPECT_EQ(ReadFileVersion(dir.file("absent")), "");
    EXPECT_EQ(ReadFileVersion(dir.dir()), "");         // a folder
    EXPECT_EQ(ReadFileVersion(ExecutablePath()), "");  // the test program carries no record
}

}  // namespace
}  // namespace qb::platform
