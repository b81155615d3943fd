// The translation file check. A .qm file is a magic number and then sections, each a tag
// byte and a 32-bit big-endian length:
//
//   magic(16) | 0xA7 language | 0x2F contexts | 0x42 hashes | 0x69 messages | 0x88 numerus rules
//
//   hashes     (hash, offset) pairs, sorted by hash; offset: a record in the messages
//   messages   records, each a run of (tag, length, bytes) ending in the end tag:
//              | 6 source | 7 context | 8 comment | 3 translation (UTF-16BE) | ... | 1 |
//   contexts   a table of 16-bit offsets and chains of (length byte, name) ended by 0
//
// Each part below reads only inside its section; anything a lookup could reach that is out of
// bounds, or that lrelease never writes, refuses the file.
#include "platform/text/qm_check.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

namespace corvela {

namespace {

constexpr std::array<unsigned char, 16> kMagic = {0x3C, 0xB8, 0x64, 0x18, 0xCA, 0xEF, 0x9C, 0x95,
                                                  0xCD, 0x21, 0x1C, 0xBF, 0x60, 0xA1, 0xBD, 0xDD};

enum Section : unsigned char {
    Contexts = 0x2F,
    Hashes = 0x42,
    Messages = 0x69,
    NumerusRules = 0x88,
    Dependencies = 0x96,
    Language = 0xA7,
};

enum Field : unsigned char {
    End = 1,
    Translation = 3,
    Obsolete1 = 5,
    SourceText = 6,
    Context = 7,
    Comment = 8,
};

std::uint32_t Read32(std::string_view s, std::size_t at) {
    const auto* p = reinterpret_cast<const unsigned char*>(s.data()) + at;
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

std::uint16_t Read16(std::string_view s, std::size_t at) {
    const auto* p = reinterpret_cast<const unsigned char*>(s.data()) + at;
    return static_cast<std::uint16_t>(p[0] << 8 | p[1]);
}

unsigned char Byte(std::string_view s, std::size_t at) {
    return static_cast<unsigned char>(s[at]);
}

// The hash a lookup computes for a source text and its comment.
std::uint32_t ElfHash(std::string_view source, std::string_view comment) {
    std::uint32_t h = 0;
    for (std::string_view part : {source, comment}) {
        for (char c : part) {
            if (c == '\0') break; // the lookup hashes C strings
            h = (h << 4) + static_cast<unsigned char>(c);
            const std::uint32_t g = h & 0xF0000000u;
            if (g) h ^= g >> 24;
            h &= ~g;
        }
    }
    return h ? h : 1;
}

// A translation (UTF-16BE) that uses no placeholder more than kMaxPlaceholderUses times.
bool PlaceholdersBounded(std::string_view text) {
    std::array<int, 10> uses{};
    for (std::size_t i = 0; i + 4 <= text.size(); i += 2) {
        if (Read16(text, i) != '%') continue;
        const std::uint16_t next = Read16(text, i + 2);
        if (next >= '1' && next <= '9' && ++uses[next - '0'] > kMaxPlaceholderUses) return false;
    }
    return true;
}

struct Record {
    std::size_t at = 0; // offset in the messages section
    bool hasSource = false;
    std::string_view source, comment;
};

// The records of the messages section, one after the other; an error when one does not end
// inside it.
std::string ReadRecords(std::string_view m, std::vector<Record>& records) {
    std::size_t p = 0;
    while (p < m.size()) {
        Record r;
        r.at = p;
        for (;;) {
            if (p >= m.size()) return "a message record runs past its section";
            const unsigned char tag = Byte(m, p++);
            if (tag == End) break;
            if (tag != Translation && tag != Obsolete1 && tag != SourceText && tag != Context &&
                tag != Comment)
                return "a message record holds an unknown field";
            if (m.size() - p < 4) return "a message field runs past its section";
            if (tag == Obsolete1) {
                p += 4;
                continue;
            }
            const std::uint32_t len = Read32(m, p);
            p += 4;
            if (len > m.size() - p) return "a message field runs past its section";
            const std::string_view bytes = m.substr(p, len);
            p += len;
            if (tag == Translation) {
                if (len % 2) return "a translation is not whole UTF-16";
                if (!PlaceholdersBounded(bytes))
                    return "a translation repeats a placeholder more than a few times";
            } else if (tag == SourceText) {
                r.hasSource = true;
                r.source = bytes;
            } else if (tag == Comment) {
                r.comment = bytes;
            }
        }
        records.push_back(r);
    }
    return {};
}

std::string CheckHashes(std::string_view h, const std::vector<Record>& records) {
    if (h.size() % 8) return "the hash table is not whole";
    std::uint32_t last = 0;
    for (std::size_t i = 0; i < h.size(); i += 8) {
        const std::uint32_t hash = Read32(h, i);
        const std::uint32_t offset = Read32(h, i + 4);
        if (hash < last) return "the hash table is not sorted";
        last = hash;
        // The record starting at offset (the records are in offset order).
        std::size_t lo = 0, hi = records.size();
        while (lo < hi) {
            const std::size_t mid = (lo + hi) / 2;
            if (records[mid].at < offset)
                lo = mid + 1;
            else
                hi = mid;
        }
        if (lo == records.size() || records[lo].at != offset)
            return "the hash table points outside the messages";
        const Record& r = records[lo];
        if (r.hasSource && ElfHash(r.source, r.comment) != hash)
            return "the hash table does not match its messages";
    }
    return {};
}

// The context table: every chain a lookup can start ends inside the section.
std::string CheckContexts(std::string_view c) {
    if (c.size() < 2) return "the context table is cut short";
    const std::size_t buckets = Read16(c, 0);
    if (buckets == 0) return "the context table is empty";
    const std::size_t chains = 2 + 2 * buckets;
    if (c.size() < chains) return "the context table is cut short";
    // 0: not seen, 1: a chain from here ends inside the section.
    std::vector<unsigned char> ends(c.size(), 0);
    std::vector<std::size_t> walked;
    for (std::size_t b = 0; b < buckets; ++b) {
        const std::size_t off = Read16(c, 2 + 2 * b);
        if (off == 0) continue;
        walked.clear();
        for (std::size_t p = chains + 2 * off;;) {
            if (p >= c.size()) return "the context table points outside itself";
            if (ends[p]) break;
            walked.push_back(p);
            const std::size_t len = Byte(c, p);
            if (len == 0) break;
            p += 1 + len;
        }
        for (std::size_t p : walked)
            ends[p] = 1;
    }
    return {};
}

// The plural rules, as a lookup of a message with a count evaluates them.
bool NumerusRulesSound(std::string_view r) {
    enum : unsigned char {
        Eq = 1,
        Lt = 2,
        Leq = 3,
        Between = 4,
        OpMask = 7,
        And = 0xFD,
        Or = 0xFE,
        NewRule = 0xFF
    };
    if (r.empty()) return true;
    std::size_t p = 0;
    for (;;) {
        const unsigned char opcode = Byte(r, p);
        if (opcode & 0x80) return false;
        const unsigned char op = opcode & OpMask;
        if (op < Eq || op > Between) return false;
        p += op == Between ? 3 : 2; // the opcode and its operands
        if (p > r.size()) return false;
        if (p == r.size()) return true;
        const unsigned char joint = Byte(r, p);
        if (joint != And && joint != Or && joint != NewRule) return false;
        if (++p == r.size()) return false;
    }
}

} // namespace

std::string CheckTranslationFile(std::string_view bytes) {
    if (bytes.size() < kMagic.size() || std::memcmp(bytes.data(), kMagic.data(), kMagic.size()) != 0)
        return "it is not a translation file";
    std::array<std::string_view, 256> sections{};
    std::array<bool, 256> seen{};
    for (std::size_t p = kMagic.size(); p < bytes.size();) {
        if (bytes.size() - p < 5) return "it ends inside a section header";
        const unsigned char tag = Byte(bytes, p);
        const std::uint32_t len = Read32(bytes, p + 1);
        p += 5;
        if (tag != Contexts && tag != Hashes && tag != Messages && tag != NumerusRules &&
            tag != Dependencies && tag != Language)
            return "it holds an unknown section";
        if (len == 0) return "it holds an empty section";
        if (len > bytes.size() - p) return "a section runs past the end of the file";
        if (seen[tag]) return "it holds a section twice";
        seen[tag] = true;
        sections[tag] = bytes.substr(p, len);
        p += len;
    }
    if (seen[Dependencies]) return "it depends on other translation files";
    std::vector<Record> records;
    if (std::string e = ReadRecords(sections[Messages], records); !e.empty()) return e;
    if (std::string e = CheckHashes(sections[Hashes], records); !e.empty()) return e;
    if (seen[Contexts])
        if (std::string e = CheckContexts(sections[Contexts]); !e.empty()) return e;
    if (!NumerusRulesSound(sections[NumerusRules])) return "its plural rules are not sound";
    return {};
}

} // namespace corvela
