// Translation files are checked before they are installed, and texts made from a translation
// and values stay short whatever the translation or the value holds.
#include "corvela/control/param_activation.h"
#include "platform/forms/application.h"
#include "platform/text/qm_check.h"
#include "platform/text/translate.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTranslator>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace corvela {
namespace {

// Builds translation files in memory, sound and damaged, and tests that the check refuses the
// damaged ones, that installing follows the check, and that texts made from a translation stay
// bounded. Be32, Section and QmFile write the binary layout, and SectionAt finds a section's body
// in the built German file so that a test can change bytes at known places. The fixture loads that
// German file afresh for each test and collects reported errors. Translators live on the one
// application object, so they must be removed before another test, or another round of a loop,
// reads English texts.
std::string Be32(std::uint32_t v) {
    return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
}

// The length counts the body only, not the five bytes of tag and length before it: Section(0xA7,
// "de") gives A7 00 00 00 02 followed by the two letters.
std::string Section(unsigned char tag, const std::string& body) {
    return char(tag) + Be32(static_cast<std::uint32_t>(body.size())) + body;
}

// The constructor from a C string stops at a NUL, which is fine here because none of the 16 bytes
// is zero. Section bodies that do hold NULs need an explicit length.
const std::string kMagic = "\x3C\xB8\x64\x18\xCA\xEF\x9C\x95\xCD\x21\x1C\xBF\x60\xA1\xBD\xDD";

// A translation file as lrelease writes one, for messages of the context "corvela" whose
// translations are Latin-1 text.
std::string QmFile(const std::vector<std::pair<std::string, std::string>>& messages) {
    std::string records;
    // Pairs of a source text's hash and the offset of its record, counted from the start of the
    // messages section.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> hashes;
    for (const auto& [source, translation] : messages) {
        // The ELF string hash: each character shifts the value by four bits, and whatever reaches
        // the top four bits is folded back in and cleared. The value must match what the reader
        // computes from the source text, or the message is not found.
        std::uint32_t h = 0;
        for (unsigned char c : source) {
            h = (h << 4) + c;
            const std::uint32_t g = h & 0xF0000000u;
            h = (h ^ (g >> 24)) & ~g;
        }
        // A hash of 0 is stored as 1. The offset is taken before the record is appended, so it
        // points at the record's first byte.
        hashes.emplace_back(h ? h : 1, static_cast<std::uint32_t>(records.size()));
        std::string utf16;
        for (char c : translation)
            utf16 += std::string{'\0', c};
        // The fields of one record: the translation as big-endian UTF-16, an empty comment, the
        // source text, the context, and the byte 1 that ends the record.
        records += Section(3, utf16) + Section(8, "") + Section(6, source) + Section(7, "corvela") + '\x01';
    }
    // Lookup searches the table by hash, so the entries must be in ascending order; the case "hash
    // table out of order" below breaks just this.
    std::sort(hashes.begin(), hashes.end());
    std::string table;
    for (const auto& [h, at] : hashes)
        table += Be32(h) + Be32(at);
    return kMagic + Section(0xA7, "de") + Section(0x42, table) + Section(0x69, records);
}

// Returns an empty string when the file cannot be opened, which SetUp turns into a failure. The
// conversion keeps NUL bytes, since QByteArray knows its length.
std::string BuiltGerman() {
    QFile f(QStringLiteral(CORVELA_TRANSLATIONS_BUILD_DIR "/corvela_de.qm"));
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll().toStdString();
}

// Every message of the library, asked for with values in.
std::vector<std::string> EveryMessage() {
    // Tr runs anew on each call, so the texts follow the translators installed at that moment.
    // Tests compare lists taken before and after Install.
    return {Tr(QT_TRANSLATE_NOOP("corvela", "%1 is not a valid integer value"), {"'x'"}),
            Tr(QT_TRANSLATE_NOOP("corvela", "%1 is not a valid date"), {"'x'"}),
            Tr(QT_TRANSLATE_NOOP("corvela", "'%1' is outside the dates the date editor can show (%2 to %3)"),
               {"a", "b", "c"}),
            Tr(QT_TRANSLATE_NOOP("corvela", "Change %1 to %2"), {"a", "b"})};
}

void RemoveTranslators() {
    // findChildren returns a list of its own, so deleting children inside the loop does not
    // disturb it. A translator is found only if it is a child of the application.
    for (QTranslator* t : QCoreApplication::instance()->findChildren<QTranslator*>()) {
        QCoreApplication::removeTranslator(t);
        delete t;
    }
}

class TranslationCheck : public ::testing::Test {
  protected:
    void SetUp() override {
        german = BuiltGerman();
        // The tests index into these bytes, so an empty or already refused file has to stop them
        // here.
        ASSERT_FALSE(german.empty());
        ASSERT_EQ(CheckTranslationFile(german), "");
        // The handler captures the fixture, so TearDown must reset it before the fixture is
        // destroyed.
        SetErrorHandler([this](const std::string& m) { errors.push_back(m); });
    }
    void TearDown() override {
        RemoveTranslators();
        SetErrorHandler(nullptr);
    }
    // Installs bytes as the German translation, from a folder of its own.
    bool Install(const std::string& bytes) {
        QFile f(dir.filePath(QStringLiteral("corvela_de.qm")));
        // Truncate matters when one test installs several files in turn: a shorter file would
        // otherwise keep the tail of the longer one before it.
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(bytes.data(), static_cast<qint64>(bytes.size()));
        f.close();
        return InstallTranslation(QLocale(QLocale::German, QLocale::Germany), dir.path());
    }

    std::string german;
    std::vector<std::string> errors;
    QTemporaryDir dir;
};

// Where the body of the section tagged tag starts in a translation file (0 when it has none).
std::size_t SectionAt(const std::string& qm, unsigned char tag) {
    // Starts after the 16 bytes of magic and steps from header to header. Since a body starts at
    // 21 at the earliest, 0 can stand for "not found".
    for (std::size_t p = 16; p + 5 <= qm.size();) {
        std::uint32_t len = 0;
        for (std::size_t i = 1; i <= 4; ++i)
            len = len << 8 | static_cast<unsigned char>(qm[p + i]);
        if (static_cast<unsigned char>(qm[p]) == tag) return p + 5;
        p += 5 + len;
    }
    return 0;
}

TEST_F(TranslationCheck, RefusesDamagedFiles) {
    // The built file as lrelease writes it: magic, language, the hash table, the messages.
    const std::size_t kHashes = SectionAt(german, 0x42), kMessages = SectionAt(german, 0x69);
    // Without these two checks a missing section would give offset 0, and expressions such as
    // kHashes - 5 would wrap around.
    ASSERT_GT(kHashes, 0u);
    ASSERT_GT(kMessages, kHashes);
    struct Case {
        const char* name;
        std::function<void(std::string&)> damage;
    };
    // Offsets below count from a section's body: its tag is at body - 5 and its length at body -
    // 4. In the hash table each entry takes 8 bytes, hash then offset, so the first offset is at +
    // 4 and the second at + 12.
    auto put32 = [](std::string& s, std::size_t at, std::uint32_t v) { s.replace(at, 4, Be32(v)); };
    auto get32 = [](const std::string& s, std::size_t at) {
        std::uint32_t v = 0;
        for (std::size_t i = 0; i < 4; ++i)
            v = v << 8 | static_cast<unsigned char>(s[at + i]);
        return v;
    };
    const std::vector<Case> cases = {
        {"empty", [&](std::string& s) { s.clear(); }},
        {"magic", [&](std::string& s) { s[3] ^= 1; }},
        {"cut in the magic", [&](std::string& s) { s.resize(10); }},
        {"cut in a section header", [&](std::string& s) { s.resize(kHashes - 2); }},
        {"cut in the messages", [&](std::string& s) { s.resize(kMessages + 40); }},
        {"trailing byte", [&](std::string& s) { s += '\x42'; }},
        {"section longer than the file", [&](std::string& s) { put32(s, kMessages - 4, 0x7FFFFFF0); }},
        {"unknown section", [&](std::string& s) { s[kHashes - 5] = '\x43'; }},
        {"section twice", [&](std::string& s) { s += Section(0xA7, "de"); }},
        {"dependencies", [&](std::string& s) { s += Section(0x96, Section(0x96, "corvela_fr")); }},
        {"hash table not whole",
         [&](std::string& s) {
             // Shortens the length and the bytes alike, so the sections still line up and only the
             // table's size, no longer a multiple of 8, is wrong.
             const std::uint32_t len = get32(s, kHashes - 4) - 4;
             put32(s, kHashes - 4, len);
             s.erase(kHashes + len, 4);
         }},
        {"hash offset past the messages", [&](std::string& s) { put32(s, kHashes + 4, 0x00FFFFFF); }},
        {"hash offset inside a record", [&](std::string& s) { put32(s, kHashes + 12, 3); }},
        {"hash table out of order",
         [&](std::string& s) { std::swap_ranges(&s[kHashes], &s[kHashes + 8], &s[kHashes + 8]); }},
        {"hash of another message", [&](std::string& s) { s[kHashes + 3] ^= 0x10; }},
        {"translation longer than its record", [&](std::string& s) { put32(s, kMessages + 1, 0x01000000); }},
        {"translation length negative", [&](std::string& s) { put32(s, kMessages + 1, 0xFFFFFFF0); }},
        {"translation of an odd length",
         [&](std::string& s) { put32(s, kMessages + 1, get32(s, kMessages + 1) - 1); }},
        {"unknown field", [&](std::string& s) { s[kMessages] = '\x0B'; }},
        {"record without its end",
         [&](std::string& s) { s[kMessages + get32(s, kMessages - 4) - 1] = '\x07'; }},
        {"context table pointing outside",
         [&](std::string& s) { s += Section(0x2F, std::string("\x00\x01\x00\x40", 4)); }},
        {"context table without buckets",
         [&](std::string& s) { s += Section(0x2F, std::string("\x00\x00", 2)); }},
        {"context chain past the table",
         [&](std::string& s) {
             // The one bucket leads to an entry that claims 9 characters where 7 are left. The
             // literal is split because "c" is a hex digit and would be read as part of the escape
             // before it.
             s += Section(0x2F, std::string("\x00\x01\x00\x01\x00\x00\x09"
                                            "corvela",
                                            14));
         }},
        {"plural rules cut", [&](std::string& s) { s[s.size() - 2] = '\x04'; }}, // a range needs two operands
    };
    for (const Case& c : cases) {
        // Each damage works on a fresh copy, so a case shows one fault alone.
        std::string bytes = german;
        c.damage(bytes);
        EXPECT_NE(CheckTranslationFile(bytes), "") << c.name;
    }
    // A context table that leads to the library's context is sound.
    EXPECT_EQ(CheckTranslationFile(german + Section(0x2F, std::string("\x00\x01\x00\x01\x00\x00\x07"
                                                                      "corvela\x00",
                                                                      15))),
              "");
}

// Random changes of 8 bytes each: a file the check lets through is read without harm (this
// test runs under AddressSanitizer too), and the library's messages still come out.
TEST_F(TranslationCheck, RandomChangesAreRefusedOrHarmless) {
    // The fixed seed makes each run try the same changes, so the round number in a failure message
    // is enough to repeat it.
    std::mt19937 random(29);
    int refused = 0;
    const int tries = 400;
    for (int i = 0; i < tries; ++i) {
        std::string bytes = german;
        for (int k = 0; k < 8; ++k)
            bytes[random() % bytes.size()] = static_cast<char>(random());
        if (!CheckTranslationFile(bytes).empty()) {
            ++refused;
            continue;
        }
        // What the check accepts, installing must accept too.
        ASSERT_TRUE(Install(bytes)) << i;
        for (const std::string& m : EveryMessage())
            EXPECT_LT(m.size(), 300u);
        RemoveTranslators();
    }
    // Guards against a check that lets nearly everything through, with which the loop above would
    // still pass.
    EXPECT_GT(refused, tries / 2);
}

TEST_F(TranslationCheck, ABadFileIsReportedAndTheEnglishTextsStay) {
    const std::size_t kMessages = SectionAt(german, 0x69);
    // Taken before anything is installed, so these are the source texts with values put in.
    const std::vector<std::string> english = EveryMessage();
    for (const std::string& bad :
         {german.substr(0, kMessages + 40), german.substr(0, kMessages - 5) + Section(0x69, "\x03")}) {
        // The second bad file drops the messages' own header, the 5 bytes before kMessages, and
        // puts in a section whose only record breaks off after its first tag.
        errors.clear();
        EXPECT_FALSE(Install(bad));
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_NE(errors[0].find("corvela_de.qm is not used"), std::string::npos) << errors[0];
        EXPECT_EQ(EveryMessage(), english);
    }
    errors.clear();
    EXPECT_TRUE(Install(german));
    EXPECT_TRUE(errors.empty()) << errors[0];
    EXPECT_NE(EveryMessage(), english);
}

// A translation that repeats a placeholder 50,000 times: refused by the check, and bounded
// where a host installs it itself; the undo text shows a few dozen characters of each value.
TEST_F(TranslationCheck, TextsFromTranslationsAndValuesAreBounded) {
    // 2 characters and 50,000 times 3 more: 150,002 in all.
    std::string hostile = "%1";
    for (int i = 0; i < 50000; ++i)
        hostile += " %2";
    const std::string file = QmFile({{"Change %1 to %2", hostile}});
    EXPECT_EQ(CheckTranslationFile(QmFile({{"Change %1 to %2", "%1 auf %2 %2 %2 %2 \xE4ndern"}})), "");
    EXPECT_EQ(CheckTranslationFile(file), "a translation repeats a placeholder more than a few times");
    EXPECT_FALSE(Install(file));

    const std::string caption = R"(Brand : <A href="mm">Dell</A>)";
    const std::string value(10000, 'v');
    // A value over 40 characters is shown as its first 39 and an ellipsis, which is three bytes in
    // UTF-8 but one character. A value of exactly 40 is shown whole, as tested below.
    const std::string shown = std::string(39, 'v') + "\xE2\x80\xA6";
    EXPECT_EQ(ChangeText(caption, "mm", value), "Change Brand to " + shown);
    // The limit counts characters, not bytes: the two-byte letter takes one place, so 38 of the
    // v's follow it.
    EXPECT_EQ(ChangeText(caption, "mm", "\xC3\xA4" + value), "Change Brand to \xC3\xA4" + shown.substr(1));
    EXPECT_EQ(ChangeText(caption, "mm", std::string(40, 'v')), "Change Brand to " + std::string(40, 'v'));
    const std::string longName = std::string(5000, 'n') + R"( : <A href="mm">Dell</A>)";
    EXPECT_EQ(ChangeText(longName, "mm", "IBM"), "Change " + std::string(39, 'n') + "\xE2\x80\xA6 to IBM");

    // The host's own translator, not checked: each placeholder is put in a few times at most.
    auto* host = new QTranslator(QCoreApplication::instance());
    ASSERT_TRUE(host->load(reinterpret_cast<const uchar*>(file.data()), static_cast<int>(file.size())));
    // As a child of the application this translator is found by RemoveTranslators in TearDown.
    QCoreApplication::installTranslator(host);
    const std::string text = ChangeText(caption, "mm", value);
    EXPECT_LT(text.size(), 300000u); // the translation's own 150,000 characters, 4 values of 40
    // The translation starts with "%1 %2", so "Brand" and a space take 6 characters and the first
    // 6 of the shown value complete the 12.
    EXPECT_EQ(text.substr(0, 12), "Brand " + shown.substr(0, 6));
}

} // namespace
} // namespace corvela
