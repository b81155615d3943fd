// One encoding in memory: stored bytes that are not UTF-8 are read as Windows-1252, and byte
// limits cut between characters.
#include "platform/forms/streaming.h"
#include "platform/text/encoding.h"
#include "platform/treeview/treeview.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace corvela {
namespace {

TEST(TextEncoding, StoredBytesBecomeUtf8) {
    struct Case {
        const char* name;
        std::string stored, utf8;
    };
    // The choice of encoding is made for the whole text. C3 A9 alone would be a valid é, but the
    // stray E9 after it turns all three bytes into separate Windows-1252 characters. Overlong
    // forms and surrogates count as invalid UTF-8 too.
    const Case cases[] = {
        {"ascii", "Case : <A href=\"x\">Desktop</A>", "Case : <A href=\"x\">Desktop</A>"},
        {"utf-8 kept", "Caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80",
         "Caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
        {"latin letter", "Caf\xE9", "Caf\xC3\xA9"},
        {"euro and quotes", "\x80 \x93q\x94", "\xE2\x82\xAC \xE2\x80\x9Cq\xE2\x80\x9D"},
        {"undefined byte keeps its code", "\x81", "\xC2\x81"},
        {"one stray byte makes the whole text 1252", "\xC3\xA9\xE9", "\xC3\x83\xC2\xA9\xC3\xA9"},
        {"overlong form", "\xC0\xAF", "\xC3\x80\xC2\xAF"},
        {"surrogate", "\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xE2\x82\xAC"},
        {"cut character", "ab\xC3", "ab\xC3\x83"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(StoredTextToUtf8(c.stored), c.utf8) << c.name;
        EXPECT_TRUE(IsValidUtf8(StoredTextToUtf8(c.stored))) << c.name;
    }
}

TEST(TextEncoding, APrefixNeverSplitsACharacter) {
    struct Case {
        std::string text;
        // max is the byte limit and length the expected cut. When the limit falls inside a
        // character the cut moves back to its first byte: "a" plus a four-byte character needs 5
        // bytes, so a limit of 4 leaves just 1.
        std::size_t max, length;
    };
    const std::string e = "\xC3\xA9", euro = "\xE2\x82\xAC", smile = "\xF0\x9F\x98\x80";
    const Case cases[] = {
        {"abc", 5, 3},
        {"abc", 2, 2},
        {"a" + e, 2, 1},
        {"a" + e, 3, 3},
        {"a" + euro, 3, 1},
        {"a" + smile, 4, 1},
        {"a" + smile, 5, 5},
        {e + e, 3, 2},
        {"\x80\x80\x80\x80\x80", 4, 4}, // no lead byte: not UTF-8, cut where asked
    };
    for (const Case& c : cases)
        EXPECT_EQ(Utf8PrefixLength(c.text, c.max), c.length) << c.text.size() << " bytes, max " << c.max;
}

TEST(TextEncoding, NodeDataReadsWindows1252AndCutsBetweenCharacters) {
    TTreeNodes items;
    const std::string e = "\xC3\xA9";
    items.Add(nullptr, std::string(254, 'x') + e); // 256 bytes: the cut falls inside the é
    items.Add(nullptr, "Caf" + e);
    std::vector<std::uint8_t> data = items.WriteData();
    // The index skips the root count, the record size and the 24 bytes before the text length. The
    // caption limit is 255 bytes, but a cut there would split the é, so 254 are kept.
    EXPECT_EQ(data[4 + 4 + 24], 254);

    TTreeNodes back;
    back.ReadData(data);
    EXPECT_EQ(back.Item(0)->Text(), std::string(254, 'x'));
    EXPECT_EQ(back.Item(1)->Text(), "Caf" + e);

    // The same caption as an older store wrote it, one byte per character.
    const std::size_t second = 4 + 4 + 25 + 254;
    // Turns the last record into its one-byte form: the text shrinks from 5 bytes to 4 and the
    // size from 30 to 29. Both fit in the lowest byte, so the other size bytes stay zero.
    data[second + 4 + 24] = 4;
    data[second] = 25 + 4;
    // Removes the two bytes of the é after "Caf"; the single byte can simply be appended because
    // this record ends the data.
    data.erase(data.begin() + static_cast<std::ptrdiff_t>(second + 4 + 25 + 3), data.end());
    data.push_back(0xE9);
    back.ReadData(data);
    EXPECT_EQ(back.Item(1)->Text(), "Caf" + e);
}

class TText : public TComponent {
  public:
    using TComponent::TComponent;
    std::string Caption;
};

TEST(TextEncoding, StoredFormStringsReadWindows1252AndWriteBackAsUtf8) {
    TClassRegistry r;
    r.Register<TText>("TText", {StringProperty<TText>(
                                   "Caption", [](const TText& t) { return t.Caption; },
                                   [](TText& t, const std::string& v) { t.Caption = v; }, "")});
    const std::string e = "\xC3\xA9";
    struct Case {
        const char* name;
        std::string stored, caption;
    };
    // Character codes stand for bytes, so #195#169 joins into one UTF-8 é while #233 alone is read
    // as Windows-1252.
    const Case cases[] = {
        {"1252 byte in quotes", "'Caf\xE9'", "Caf" + e},
        {"1252 character code", "'Caf'#233", "Caf" + e},
        {"utf-8 in quotes", "'Caf" + e + "'", "Caf" + e},
        {"utf-8 as character codes", "'Caf'#195#169", "Caf" + e},
    };
    for (const Case& c : cases) {
        const std::string text = "object T: TText\n  Caption = " + c.stored + "\nend\n";
        std::unique_ptr<TComponent> t = ReadComponent(text, r);
        EXPECT_EQ(dynamic_cast<TText&>(*t).Caption, c.caption) << c.name;
        // The four spellings give the same output, so nothing of the stored encoding survives a
        // read and write.
        EXPECT_EQ(WriteComponent(*t, r), "object T: TText\n  Caption = 'Caf" + e + "'\nend\n") << c.name;
    }
}

} // namespace
} // namespace corvela
