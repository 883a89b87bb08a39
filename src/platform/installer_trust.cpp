/*
 * Matches a signer's fingerprints against the configured lists, and parses PE files for their
 * certificate table and version record. SignerIsAccepted works on facts already extracted and
 * reads no file. The two PE readers get their bytes through the ReadAt callback and both start
 * with ReadHeaders and Directory. ReadCertificateTable then checks the layout of the signature
 * entry, not the signature itself, while ReadPeVersionInfo follows the resource tree to the
 * version node and its strings.
 */
#include "platform/installer_trust.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace qb::platform {

// Colons, blanks and tabs are dropped and capitals lowered, so "AB:CD" is read as "abcd". Another
// character, or a count other than 64 digits, gives "", which callers must treat as no
// fingerprint.
std::string NormalizeSha256(const std::string& text) {
    std::string hex;
    for (char c : text) {
        if (c == ':' || c == ' ' || c == '\t') continue;
        if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return {};
        hex += c;
    }
    return hex.size() == 64 ? hex : std::string();
}

std::string HexOf(const unsigned char* bytes, std::size_t size) {
    static const char* const kHex = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < size; ++i) {
        out += kHex[bytes[i] >> 4];
        out += kHex[bytes[i] & 0x0F];
    }
    return out;
}

bool HasAcceptedSigners(const InstallerTrust& trust, std::string& error) {
    if (!trust.signerSha256.empty() || !trust.signerKeySha256.empty()) return true;
    error = "nenhum assinante autorizado ([Deploy] SignerKeySha256 e SignerSha256 vazios)";
    return false;
}

// The order decides which error is reported: empty lists first, then the certificate's purpose,
// then the fingerprints. One match on either list is enough.
bool SignerIsAccepted(const SignerFacts& signer, const InstallerTrust& trust, std::string& error) {
    if (!HasAcceptedSigners(trust, error)) return false;
    if (!signer.codeSigningPurpose) {
        error = "o certificado do assinante não é de assinatura de código";
        return false;
    }
    // Only the list entry is normalized, so the signer's fingerprint must already be lower-case
    // hex without separators, the form HexOf produces. An empty fingerprint is refused up front;
    // otherwise a malformed entry, which normalizes to "", would match a signer whose fingerprint
    // is absent.
    auto onList = [](const std::vector<std::string>& list, const std::string& fingerprint) {
        return !fingerprint.empty() && std::any_of(list.begin(), list.end(), [&](const std::string& each) {
            return !each.empty() && NormalizeSha256(each) == fingerprint;
        });
    };
    // The key pin survives a renewal; the certificate pin is what files
    // deployed before key pins carry.
    const bool listed = onList(trust.signerKeySha256, signer.spkiSha256) || onList(trust.signerSha256, signer.sha256);
    if (!listed)
        error = "assinante não autorizado (chave SHA-256 " + signer.spkiSha256 + ", certificado SHA-256 " +
                signer.sha256 + ")";
    return listed;
}

namespace {

// Built byte by byte, so neither the host's byte order nor the alignment of p matters. The top
// byte is cast first because shifting a value of 0x80 or more by 24 would overflow int.
std::uint32_t Le32(const unsigned char* p) { return p[0] | p[1] << 8 | p[2] << 16 | std::uint32_t(p[3]) << 24; }
std::uint16_t Le16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

constexpr std::uint16_t kPkcsSignedData = 0x0002;          // WIN_CERT_TYPE_PKCS_SIGNED_DATA
constexpr std::uint32_t kMaxCertificateTable = 16u << 20;  // far beyond any real signature
constexpr std::uint32_t kMaxVersionRecord = 64u << 10;
constexpr int kResourceDirectory = 2;
constexpr int kSecurityDirectory = 4;
constexpr std::uint32_t kRtVersion = 16;

// The optional header's data directories of a PE file.
struct PeHeaders {
    std::uint64_t directories = 0;  // file offset of the first entry
    std::uint32_t directoryCount = 0;
    std::uint64_t sections = 0;  // file offset of the first section header
    std::uint16_t sectionCount = 0;
};

// The DOS header holds the offset of the PE signature at 0x3C. Four signature bytes and the
// 20-byte file header follow there, hence the 24 in the offsets below; the two extra bytes read
// are the optional header's magic.
bool ReadHeaders(const ReadAt& read, PeHeaders& headers) {
    unsigned char dos[64];
    if (!read(0, dos, sizeof dos) || dos[0] != 'M' || dos[1] != 'Z') return false;
    const std::uint32_t pe = Le32(dos + 0x3C);
    unsigned char head[24 + 2];
    if (!read(pe, head, sizeof head) || head[0] != 'P' || head[1] != 'E' || head[2] != 0 || head[3] != 0) return false;
    const std::uint16_t optionalSize = Le16(head + 20);
    const std::uint16_t magic = Le16(head + 24);
    // The directory count sits 16 bytes later in PE32+ (0x20b) than in PE32 (0x10b). Another magic
    // leaves 0 and is rejected.
    const std::uint32_t countAt = magic == 0x20b ? 108 : magic == 0x10b ? 92 : 0;
    if (countAt == 0) return false;
    unsigned char count[4];
    if (!read(pe + 24 + countAt, count, 4)) return false;
    headers.directoryCount = Le32(count);
    headers.directories = pe + 24 + countAt + 4;
    headers.sectionCount = Le16(head + 6);
    // Uses the size the file header states for the optional header, so the section table is found
    // whatever the number of directories.
    headers.sections = pe + 24 + optionalSize;
    return true;
}

// The index is checked against the file's own count, as a file may carry fewer directories. A zero
// address or size counts as absent. For the security directory the address is a plain file offset;
// for the others it is relative to the loaded image and needs FileOffsetOf.
bool Directory(const ReadAt& read, const PeHeaders& headers, int index, std::uint32_t& address, std::uint32_t& size) {
    if (headers.directoryCount <= std::uint32_t(index)) return false;
    unsigned char entry[8];
    if (!read(headers.directories + 8 * std::uint64_t(index), entry, 8)) return false;
    address = Le32(entry);
    size = Le32(entry + 4);
    return address != 0 && size != 0;
}

// File offset of a relative virtual address, through the section table.
bool FileOffsetOf(const ReadAt& read, const PeHeaders& headers, std::uint32_t rva, std::uint64_t& offset) {
    for (std::uint16_t i = 0; i < headers.sectionCount && i < 96; ++i) {
        unsigned char section[40];
        if (!read(headers.sections + 40 * std::uint64_t(i), section, sizeof section)) return false;
        const std::uint32_t virtualSize = Le32(section + 8), virtualAddress = Le32(section + 12);
        const std::uint32_t rawSize = Le32(section + 16), rawOffset = Le32(section + 20);
        // With virtualAddress 0x3000, rawOffset 0x1200 and rawSize 0x200, rva 0x3010 gives offset
        // 0x1210.
        const std::uint32_t span = std::max(virtualSize, rawSize);
        if (rva >= virtualAddress && rva - virtualAddress < span) {
            // The section can be larger in memory than on disk; an address in that tail has no
            // bytes in the file.
            if (rva - virtualAddress >= rawSize) return false;
            offset = std::uint64_t(rawOffset) + (rva - virtualAddress);
            return true;
        }
    }
    return false;
}

// The offset (from the resource section's start) of the first entry of a
// resource directory with the given id, or of its first entry at all.
bool ResourceEntry(const ReadAt& read, std::uint64_t base, std::uint32_t directory, std::uint32_t wantedId, bool anyId,
                   std::uint32_t& target) {
    unsigned char head[16];
    if (!read(base + directory, head, sizeof head)) return false;
    const std::uint32_t named = Le16(head + 12), ids = Le16(head + 14);
    // Named entries come first and id entries follow directly, so one loop covers both. The limit
    // of 256 bounds the reads when the counts are damaged.
    for (std::uint32_t i = 0; i < named + ids && i < 256; ++i) {
        unsigned char entry[8];
        if (!read(base + directory + 16 + 8 * i, entry, sizeof entry)) return false;
        const std::uint32_t name = Le32(entry);
        // A set top bit means the entry is named by a string, whose offset must not be mistaken
        // for an id.
        if (anyId || ((name & 0x80000000u) == 0 && name == wantedId)) {
            target = Le32(entry + 4);
            return true;
        }
    }
    return false;
}

std::string Utf16ToUtf8(const unsigned char* p, std::size_t units) {
    std::string out;
    for (std::size_t i = 0; i < units; ++i) {
        std::uint32_t cp = Le16(p + 2 * i);
        if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < units) {
            const std::uint32_t low = Le16(p + 2 * (i + 1));
            if (low >= 0xDC00 && low < 0xE000) {
                // The pair D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. An unpaired
                // surrogate skips this step and is encoded in three bytes like other values of its
                // range.
                cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                ++i;
            }
        }
        if (cp < 0x80) {
            out += char(cp);
        } else if (cp < 0x800) {
            out += char(0xC0 | (cp >> 6));
            out += char(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += char(0xE0 | (cp >> 12));
            out += char(0x80 | ((cp >> 6) & 0x3F));
            out += char(0x80 | (cp & 0x3F));
        } else {
            out += char(0xF0 | (cp >> 18));
            out += char(0x80 | ((cp >> 12) & 0x3F));
            out += char(0x80 | ((cp >> 6) & 0x3F));
            out += char(0x80 | (cp & 0x3F));
        }
    }
    return out;
}

// One node of a version record: length, value length, type, key, value, children.
struct VersionNode {
    // Positions in this struct count from the start of the whole blob, not of the node, because
    // the 4-byte alignment is measured from there.
    std::size_t start = 0, end = 0;  // the node's bytes
    std::uint16_t valueLength = 0, type = 0;
    std::string key;
    std::size_t value = 0;     // where the value starts
    std::size_t children = 0;  // where the children start
};

std::size_t Align4(std::size_t at) { return (at + 3) & ~std::size_t(3); }

// Succeeds only when the header, the key with its closing zero and the value fit inside the node,
// and the node inside limit. As a length below 6 is refused, loops that continue at the node's end
// always move forward. children may lie past end when there are none, so callers compare it with
// end first.
bool ReadNode(const std::vector<unsigned char>& blob, std::size_t at, std::size_t limit, VersionNode& node) {
    if (at + 6 > limit) return false;
    const std::uint16_t length = Le16(&blob[at]);
    if (length < 6 || at + length > limit) return false;
    node.start = at;
    node.end = at + length;
    node.valueLength = Le16(&blob[at + 2]);
    node.type = Le16(&blob[at + 4]);
    std::size_t p = at + 6;
    std::size_t units = 0;
    while (p + 2 * units + 1 < node.end && Le16(&blob[p + 2 * units]) != 0) ++units;
    if (p + 2 * units + 1 >= node.end) return false;
    node.key = Utf16ToUtf8(&blob[p], units);
    node.value = Align4(p + 2 * units + 2);
    // Text values (type 1) state their length in UTF-16 units, binary ones in bytes: a valueLength
    // of 5 means 10 bytes or 5.
    const std::size_t valueBytes = node.type == 1 ? 2 * std::size_t(node.valueLength) : node.valueLength;
    node.children = Align4(node.value + valueBytes);
    return node.value + valueBytes <= node.end;
}

void ReadStrings(const std::vector<unsigned char>& blob, const VersionNode& table, PeVersionInfo& info) {
    VersionNode text;
    for (std::size_t at = table.children; at < table.end && ReadNode(blob, at, table.end, text);
         at = Align4(text.end)) {
        std::size_t units = text.valueLength;
        while (units > 0 && Le16(&blob[text.value + 2 * (units - 1)]) == 0) --units;  // the closing zero
        if (text.type == 1) info.strings.emplace(text.key, Utf16ToUtf8(&blob[text.value], units));
    }
}

// The whole length (tag and length bytes included) of the DER SEQUENCE that
// starts at offset, which must fit in room bytes.
bool ReadDerLength(const ReadAt& read, std::uint64_t offset, std::uint64_t room, std::uint32_t& total) {
    // The bytes 30 82 01 F4 announce two length bytes holding 500, so total becomes 4 + 500 = 504.
    unsigned char head[6] = {0};
    if (room < 2 || !read(offset, head, 2) || head[0] != 0x30) return false;
    std::uint64_t content = head[1];
    std::uint64_t headSize = 2;
    if (head[1] & 0x80) {
        const std::size_t lengthBytes = head[1] & 0x7F;
        // DER: the long form only when needed, at most four bytes here
        if (lengthBytes == 0 || lengthBytes > 4 || room < 2 + lengthBytes || !read(offset + 2, head + 2, lengthBytes))
            return false;
        content = 0;
        for (std::size_t i = 0; i < lengthBytes; ++i) content = (content << 8) | head[2 + i];
        // DER demands the shortest form: a leading zero byte, or a length below 128 in the long
        // form, is refused.
        if (head[2] == 0 || content < 0x80) return false;
        headSize += lengthBytes;
    }
    if (headSize + content > room) return false;
    total = std::uint32_t(headSize + content);
    return true;
}

}  // namespace

// table is filled only on success. A missing or unusable entry gives "No signature found"; an
// entry whose lengths or padding disagree gives the longer message with both sizes.
bool ReadCertificateTable(const ReadAt& read, std::uint64_t fileSize, PeCertificateTable& table, std::string& error) {
    PeHeaders headers;
    std::uint32_t offset = 0, size = 0;
    if (!ReadHeaders(read, headers) || !Directory(read, headers, kSecurityDirectory, offset, size) || size <= 8 ||
        size > kMaxCertificateTable) {
        error = "No signature found";
        return false;
    }
    unsigned char certHead[8];
    if (!read(offset, certHead, sizeof certHead) || Le16(certHead + 6) != kPkcsSignedData) {
        error = "No signature found";
        return false;
    }
    // The entry holds the PKCS#7 and at most the zeros that round it to 8
    // bytes: its length must be the signature's own DER length (with or
    // without that rounding), and the table must end with the entry. Bytes
    // beyond the DER are outside the signed digest, so anything could be
    // carried there.
    const std::uint32_t length = Le32(certHead);
    std::uint32_t derLength = 0;
    const std::uint64_t rounded = (std::uint64_t(length) + 7) & ~std::uint64_t(7);
    // The evaluation order matters: length and size are compared before the DER header is read,
    // and derLength stays 0 when that step is not reached or fails.
    bool exact = length > 8 && rounded == size && std::uint64_t(offset) + size == fileSize &&
                 ReadDerLength(read, std::uint64_t(offset) + 8, size - 8, derLength);
    // The 8 is the entry's own header. A DER length of 1500 gives signedEnd 1508 and signedRounded
    // 1512, so length may be 1508 or 1512 while size must be 1512.
    const std::uint64_t signedEnd = 8 + std::uint64_t(derLength);
    const std::uint64_t signedRounded = (signedEnd + 7) & ~std::uint64_t(7);
    exact = exact && (length == signedEnd || length == signedRounded) && signedRounded == size;
    if (exact) {
        unsigned char padding[8] = {0};
        // At most 7, since size equals the rounded end by now, so the buffer is large enough. With
        // no padding, read is called for zero bytes and must still return true.
        const std::size_t paddingSize = std::size_t(size - signedEnd);
        exact = read(std::uint64_t(offset) + signedEnd, padding, paddingSize);
        for (std::size_t i = 0; exact && i < paddingSize; ++i) exact = padding[i] == 0;
    }
    if (!exact) {
        error = "tabela de certificados com bytes além da assinatura (" + std::to_string(size) + " bytes para " +
                std::to_string(derLength != 0 ? derLength : length) + " de assinatura)";
        return false;
    }
    table.offset = offset;
    table.size = size;
    table.firstLength = length;
    table.derLength = derLength;
    return true;
}

// Returns false until the fixed version block is found and valid. After that the strings are
// optional: a malformed child ends the loop, and the version with the strings read so far still
// counts as success.
bool ReadPeVersionInfo(const ReadAt& read, PeVersionInfo& info) {
    PeHeaders headers;
    std::uint32_t rva = 0, size = 0;
    std::uint64_t base = 0;
    if (!ReadHeaders(read, headers) || !Directory(read, headers, kResourceDirectory, rva, size) ||
        !FileOffsetOf(read, headers, rva, base))
        return false;
    // type RT_VERSION, then its first name, then its first language.
    std::uint32_t entry = 0;
    // A set top bit in the target marks a subdirectory, and the remaining bits are its offset from
    // base. The first two levels must lead to one; the third must lead to a data entry instead.
    if (!ResourceEntry(read, base, 0, kRtVersion, false, entry) || (entry & 0x80000000u) == 0) return false;
    if (!ResourceEntry(read, base, entry & 0x7FFFFFFFu, 0, true, entry) || (entry & 0x80000000u) == 0) return false;
    if (!ResourceEntry(read, base, entry & 0x7FFFFFFFu, 0, true, entry) || (entry & 0x80000000u) != 0) return false;
    unsigned char data[8];
    std::uint64_t at = 0;
    // Unlike the directory offsets, the address in the data entry is relative to the image, not to
    // base, so it goes through the section table again.
    if (!read(base + entry, data, sizeof data) || !FileOffsetOf(read, headers, Le32(data), at)) return false;
    const std::uint32_t length = Le32(data + 4);
    if (length < 6 || length > kMaxVersionRecord) return false;
    std::vector<unsigned char> blob(length);
    if (!read(at, blob.data(), blob.size())) return false;

    VersionNode root;
    // The fixed block read below takes 52 bytes; ReadNode has already made sure that valueLength
    // bytes are present.
    if (!ReadNode(blob, 0, blob.size(), root) || root.key != "VS_VERSION_INFO" || root.valueLength < 52) return false;
    const unsigned char* fixed = &blob[root.value];
    if (Le32(fixed) != 0xFEEF04BDu) return false;
    // Each half packs two numbers, the higher one first: ms 0x00020005 is version 2.5.
    const std::uint32_t ms = Le32(fixed + 8), ls = Le32(fixed + 12);
    info.version[0] = std::uint16_t(ms >> 16);
    info.version[1] = std::uint16_t(ms & 0xFFFF);
    info.version[2] = std::uint16_t(ls >> 16);
    info.version[3] = std::uint16_t(ls & 0xFFFF);
    VersionNode child;
    for (std::size_t p = root.children; p < root.end && ReadNode(blob, p, root.end, child); p = Align4(child.end)) {
        if (child.key != "StringFileInfo") continue;
        VersionNode table;
        for (std::size_t q = child.children; q < child.end && ReadNode(blob, q, child.end, table);
             q = Align4(table.end))
            ReadStrings(blob, table, info);
    }
    return true;
}

// The fourth number is left out. The longest text, 65535.65535.65535, needs 18 bytes with its
// closing zero.
std::string PeVersionInfo::VersionText() const {
    char text[24];
    std::snprintf(text, sizeof text, "%u.%u.%u", unsigned(version[0]), unsigned(version[1]), unsigned(version[2]));
    return text;
}

}  // namespace qb::platform
