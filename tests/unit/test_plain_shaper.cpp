// Plain words shaped from the font's table must come out exactly as the full layout shapes
// them (the same glyphs, places and width), or captions would move and change their pixels.
// Checked on the fonts the tests and the demo use, over every printable ASCII pair, the
// demo's words and Latin letters; and what shaping does change must go the full way.
#include "platform/graphics/plain_shaper.h"
#include "platform/graphics/qtcanvas.h"

#include <QFile>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QRawFont>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

namespace corvela {
namespace {

struct FontCase {
    const char* name;
    int points;
    TFontStyles style;
};

std::string CaseName(const ::testing::TestParamInfo<FontCase>& info) {
    std::string n = info.param.name;
    for (char& c : n)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    n += "_" + std::to_string(info.param.points) + "pt";
    if (info.param.style & fsBold) n += "_bold";
    if (info.param.style & fsItalic) n += "_italic";
    if (info.param.style & fsUnderline) n += "_underline";
    return n;
}

QFont FontOf(const FontCase& c) {
    TFont f;
    f.SetName(c.name);
    f.SetSize(c.points);
    f.SetStyle(c.style);
    return QtCanvas::ToQFont(f);
}

std::vector<QString> Words() {
    std::vector<QString> words;
    for (char16_t a = 0x20; a < 0x7F; ++a)
        for (char16_t b = 0x20; b < 0x7F; ++b)
            words.push_back(QString(QChar(a)) + QChar(b));
    // Every character of the table above ASCII, alone and inside a word of its own script.
    for (const TPlainShaper::Range& r : TPlainShaper::kRanges)
        for (char16_t c = std::max<char16_t>(r.first, 0xA0); c <= r.last; ++c) {
            const QChar neighbour(r.first >= 0x370 && r.first < 0x530 ? char16_t(c < 0x400 ? 0x3B1 : 0x43E) : u'x');
            words.push_back(QString(QChar(c)));
            words.push_back(QString(neighbour) + QChar(c) + QStringLiteral("o"));
            words.push_back(QString(neighbour) + QChar(c) + neighbour);
        }
    for (const char* w : {"Computer supplies",
                          "Case : ",
                          "Desktop",
                          "CPU : ",
                          "Pentium 750",
                          "Keyboard : ",
                          "Cherry",
                          "Brand : ",
                          "IBM",
                          "Compaq",
                          "Dell",
                          "Software",
                          "OS installed : ",
                          "Yes",
                          "Customer",
                          "Customer name : ",
                          "?",
                          "Order date : ",
                          "17/07/2001",
                          "Number of users : ",
                          "1",
                          "Wavy AV To Ty LT 1/2 (x) [y] {z} \"q\" 'a' #1 $2 %3 &4 *5 +6 -7 =8 @9 ^0 _ ` | ~"})
        words.push_back(QString::fromUtf8(w));
    for (const char* w : {"naïve", "Ærøskøbing", "façade", "Straße", "Łódź", "Dvořák", "Ğüşıöç", "señor¿?",
                          "żółć ĳ œuvre", "ǅemal", "Корпус : Настольный", "Процессор", "Ελληνικά λέξεις",
                          "Ιούλιος ΆΈΉ", "Tiếng Việt", "Nguyễn Thị Hồng", "Ђурђевак Љубљана", "Ґанок їжак"})
        words.push_back(QString::fromUtf8(w));
    return words;
}

struct Flat {
    QList<quint32> glyphs;
    QList<QPointF> positions;
};
Flat Flatten(const GlyphRuns& runs) {
    Flat f;
    for (const QGlyphRun& r : runs) {
        f.glyphs += r.glyphIndexes();
        f.positions += r.positions();
    }
    return f;
}

class PlainShaping : public ::testing::TestWithParam<FontCase> {};

TEST_P(PlainShaping, GivesTheLayoutsGlyphsPlacesAndWidth) {
    const QFont font = FontOf(GetParam());
    const TPlainShaper shaper(font);
    const QFontMetrics metrics(font);
    int fast = 0;
    std::vector<std::string> wrong;
    for (const QString& word : Words()) {
        QGlyphRun run;
        int width = -1, widthAlone = -1;
        const bool shaped = shaper.Shape(word, run, width);
        EXPECT_EQ(shaped, shaper.Width(word, widthAlone)) << word.toStdString();
        if (!shaped) continue;
        ++fast;
        const ShapedRuns full = ShapeWithLayout(word, font);
        const Flat expected = Flatten(full.runs);
        bool sameFace = true;
        for (const QGlyphRun& r : full.runs)
            sameFace = sameFace && r.rawFont() == run.rawFont();
        if (!sameFace || width != full.width || widthAlone != width ||
            width != metrics.horizontalAdvance(word) || run.glyphIndexes() != expected.glyphs ||
            run.positions() != expected.positions)
            wrong.push_back(word.toStdString());
        // ASCII words also go as bytes; other bytes never do, they need decoding first.
        const std::string bytes = word.toStdString();
        const bool ascii = std::all_of(bytes.begin(), bytes.end(), [](char c) { return !(c & 0x80); });
        QGlyphRun byteRun;
        int byteWidth = -1;
        if (ascii != shaper.Shape(std::string_view(bytes), byteRun, byteWidth) ||
            (ascii && (byteWidth != width || byteRun.glyphIndexes() != run.glyphIndexes() ||
                       byteRun.positions() != run.positions())))
            wrong.push_back(bytes + " (as bytes)");
    }
    EXPECT_TRUE(wrong.empty()) << wrong.size() << " words differ, the first: '" << wrong.front() << "'";
    // The table must serve what captions are made of, or the check above proves nothing.
    for (char16_t c : u"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 .,:;!?()/-éüßøÆ"
                      u"авгдеёжзийклмнопрстуфхцчшщъыьэюяЖЯαβγδεζηθλμξπσςτφψωΩάέήίόύώđươạỳ")
        if (c) {
            EXPECT_TRUE(shaper.Covers(c)) << "U+" << std::hex << int(c);
        }
    EXPECT_GT(fast, 9000);
}

TEST_P(PlainShaping, DrawsTheSamePixels) {
    const QFont font = FontOf(GetParam());
    const TPlainShaper shaper(font);
    const QString text = QStringLiteral("Pentium 750 : Dvo\u0159\u00e1k, Stra\u00dfe (17/07/2001)");
    QGlyphRun run;
    int width = 0;
    ASSERT_TRUE(shaper.Shape(text, run, width));
    const auto paint = [&](const GlyphRuns& runs) {
        QImage image(width + 10, 40, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter p(&image);
        for (const QGlyphRun& r : runs)
            p.drawGlyphRun(QPointF(3, 5), r);
        return image;
    };
    EXPECT_EQ(paint({run}), paint(ShapeWithLayout(text, font).runs));
}

INSTANTIATE_TEST_SUITE_P(Fonts, PlainShaping,
                         ::testing::Values(FontCase{"DejaVu Sans", 8, 0}, FontCase{"DejaVu Sans", 9, fsBold},
                                           FontCase{"DejaVu Sans", 10, fsItalic},
                                           FontCase{"DejaVu Sans", 12, fsBold | fsItalic},
                                           FontCase{"DejaVu Sans", 14, 0}, FontCase{"DejaVu Sans", 8, fsBold},
                                           FontCase{"DejaVu Sans", 18, fsItalic},
                                           FontCase{"MS Sans Serif", 0, 0}, FontCase{"DejaVu Serif", 11, 0},
                                           FontCase{"DejaVu Sans Mono", 10, 0},
                                           FontCase{"DejaVu Sans", 9, fsUnderline}),
                         CaseName);

// What shaping changes, or what the table cannot know, goes the full way.
TEST(PlainShaper, LeavesToTheLayoutWhatShapingChanges) {
    const QFont font = FontOf({"DejaVu Sans", 10, 0});
    const TPlainShaper shaper(font);
    // The reason for the ligature guard: this font joins "fi" into one glyph.
    ASSERT_EQ(Flatten(ShapeWithLayout(QStringLiteral("fi"), font).runs).glyphs.size(), 1);
    const struct {
        const char* why;
        QString text;
    } cases[] = {
        {"ligature", QStringLiteral("fi")},
        {"ligature inside a word", QStringLiteral("office")},
        {"control character", QStringLiteral("a\tb")},
        {"soft hyphen", QStringLiteral("soft\u00ADhyphen")},
        {"combining mark", QStringLiteral("e\u0301")},
        {"dotted i before a mark", QStringLiteral("i\u0307")},
        {"another script", QStringLiteral("\u4E2D")},
        {"right to left", QStringLiteral("\u05D0")},
        {"zero width space", QStringLiteral("x\u200Bx")},
        {"empty", QString()},
    };
    for (const auto& c : cases) {
        QGlyphRun run;
        int width = -7;
        EXPECT_FALSE(shaper.Shape(c.text, run, width)) << c.why;
        EXPECT_EQ(width, -7) << c.why;
        EXPECT_TRUE(run.glyphIndexes().isEmpty()) << c.why;
    }
    // Letters that only start a rule together with a mark still go the quick way.
    QGlyphRun run;
    int width = 0;
    EXPECT_FALSE(shaper.Shape(QStringLiteral("jiffy"), run, width));
    EXPECT_TRUE(shaper.Shape(QStringLiteral("jigsaw"), run, width));
}

// ---------------------------------------------------------------------------------------
// The rules read from hand-written tables
// ---------------------------------------------------------------------------------------

// Big-endian 16-bit words; Hole() leaves one to fill in once an offset is known.
struct TableWriter {
    QByteArray bytes;
    std::size_t Word(unsigned v) {
        bytes.append(char(v >> 8)).append(char(v & 0xFF));
        return static_cast<std::size_t>(bytes.size()) - 2;
    }
    std::size_t Hole() { return Word(0); }
    std::size_t Here() const { return static_cast<std::size_t>(bytes.size()); }
    void Fill(std::size_t at, std::size_t v) {
        bytes[qsizetype(at)] = char(v >> 8);
        bytes[qsizetype(at + 1)] = char(v & 0xFF);
    }
    void Coverage(std::initializer_list<unsigned> glyphs) {
        Word(1), Word(unsigned(glyphs.size()));
        for (unsigned g : glyphs)
            Word(g);
    }
};

// A GSUB table of one feature with one lookup of one subtable, written by subtable(w, base).
QByteArray OneLookup(const char* tag, unsigned type,
                     const std::function<void(TableWriter&, std::size_t)>& subtable) {
    TableWriter w;
    w.Word(1), w.Word(0), w.Word(0), w.Word(10);
    const std::size_t lookupList = w.Hole();
    w.Word(1), w.Word(unsigned(tag[0]) << 8 | unsigned(tag[1])),
        w.Word(unsigned(tag[2]) << 8 | unsigned(tag[3]));
    w.Word(8);                       // the feature, after its list
    w.Word(0), w.Word(1), w.Word(0); // no parameters, lookup 0
    w.Fill(lookupList, w.Here());
    w.Word(1), w.Word(4);                          // one lookup, right after
    w.Word(type), w.Word(0), w.Word(1), w.Word(8); // its one subtable, right after
    subtable(w, w.Here());
    return w.bytes;
}

constexpr unsigned kF = 10, kI = 11, kX = 12, kMark = 700; // 1..600 are plain

QByteArray Ligature(const char* tag, std::initializer_list<unsigned> components) {
    return OneLookup(tag, 4, [&](TableWriter& w, std::size_t base) {
        w.Word(1);
        const std::size_t coverage = w.Hole();
        w.Word(1);
        const std::size_t set = w.Hole();
        w.Fill(coverage, w.Here() - base);
        w.Coverage({kF});
        const std::size_t setAt = w.Here();
        w.Fill(set, setAt - base);
        w.Word(1);
        const std::size_t ligature = w.Hole();
        w.Fill(ligature, w.Here() - setAt);
        w.Word(999), w.Word(unsigned(components.size()) + 1);
        for (unsigned c : components)
            w.Word(c);
    });
}

// A chained context at kF that needs `ahead` right after it.
QByteArray ContextBefore(unsigned ahead) {
    return OneLookup("calt", 6, [&](TableWriter& w, std::size_t base) {
        w.Word(3), w.Word(0), w.Word(1);
        const std::size_t input = w.Hole();
        w.Word(1);
        const std::size_t lookahead = w.Hole();
        w.Word(0);
        w.Fill(input, w.Here() - base);
        w.Coverage({kF});
        w.Fill(lookahead, w.Here() - base);
        w.Coverage({ahead});
    });
}

// Offsets that point back at the same rule: a hundred kilobytes asking for about
// 600 x 30,000 x 30,000 reads.
QByteArray EndlessRules() {
    return OneLookup("calt", 6, [&](TableWriter& w, std::size_t base) {
        constexpr unsigned kSets = 600, kRules = 30000;
        w.Word(1);
        const std::size_t coverage = w.Hole();
        w.Word(kSets);
        std::vector<std::size_t> sets;
        for (unsigned i = 0; i < kSets; ++i)
            sets.push_back(w.Hole());
        w.Fill(coverage, w.Here() - base);
        w.Word(2), w.Word(1), w.Word(1), w.Word(kSets), w.Word(0); // glyphs 1..600
        const std::size_t set = w.Here();
        for (std::size_t s : sets)
            w.Fill(s, set - base);
        w.Word(kRules);
        const std::size_t rule = set + 2 + 2 * kRules;
        for (unsigned i = 0; i < kRules; ++i)
            w.Word(unsigned(rule - set));
        w.Word(kRules); // a backtrack that fails only at its last glyph, which no plain text has
        for (unsigned i = 1; i < kRules; ++i)
            w.Word(5);
        w.Word(kMark);
        w.Word(1), w.Word(0), w.Word(0);
    });
}

// The table of the report's script (make_gsub_bomb.py L M): L lookups of M subtables each,
// all of them one single substitution whose coverage names glyphs 0 to 65535.
QByteArray OneRangeBomb(unsigned lookups, unsigned subtables) {
    TableWriter w;
    w.Word(1), w.Word(0), w.Word(0), w.Word(10);
    const std::size_t lookupList = w.Hole();
    w.Word(1), w.Word('c' << 8 | 'c'), w.Word('m' << 8 | 'p'), w.Word(8);
    w.Word(0), w.Word(lookups);
    for (unsigned i = 0; i < lookups; ++i)
        w.Word(i);
    const std::size_t list = w.Here();
    w.Fill(lookupList, list);
    w.Word(lookups);
    for (unsigned i = 0; i < lookups; ++i)
        w.Word(2 + 2 * lookups); // every lookup is the one after the list
    const std::size_t lookup = w.Here();
    w.Word(1), w.Word(0), w.Word(subtables);
    for (unsigned i = 0; i < subtables; ++i)
        w.Word(unsigned(6 + 2 * subtables)); // every subtable is the one after the lookup
    (void)lookup;
    w.Word(1), w.Word(6), w.Word(0);                        // single substitution, coverage at +6
    w.Word(2), w.Word(1), w.Word(0), w.Word(65535), w.Word(0); // one range: every glyph
    return w.bytes;
}

// One lookup of n different subtables, each with its own coverage of every glyph.
QByteArray ManyRangesBomb(unsigned n) {
    TableWriter w;
    w.Word(1), w.Word(0), w.Word(0), w.Word(10);
    const std::size_t lookupList = w.Hole();
    w.Word(1), w.Word('l' << 8 | 'i'), w.Word('g' << 8 | 'a'), w.Word(8);
    w.Word(0), w.Word(1), w.Word(0);
    w.Fill(lookupList, w.Here());
    w.Word(1), w.Word(4);
    const std::size_t lookup = w.Here();
    w.Word(1), w.Word(0), w.Word(n);
    std::vector<std::size_t> offsets;
    for (unsigned i = 0; i < n; ++i)
        offsets.push_back(w.Hole());
    for (unsigned i = 0; i < n; ++i) {
        w.Fill(offsets[i], w.Here() - lookup);
        w.Word(1), w.Word(6), w.Word(0);
        w.Word(2), w.Word(1), w.Word(0), w.Word(65535), w.Word(0);
    }
    return w.bytes;
}

std::vector<quint32> PlainGlyphsOf(const QRawFont& raw) {
    QString chars;
    for (const TPlainShaper::Range& r : TPlainShaper::kRanges)
        for (char16_t c = r.first; c <= r.last; ++c)
            chars.append(QChar(c));
    std::vector<quint32> plain;
    for (quint32 g : raw.glyphIndexesForString(chars))
        if (g) plain.push_back(g);
    return plain;
}

// A font's tables may ask for endless work; what the reader does is bounded by a work
// count (reads, glyphs handed on), and within a small factor of what DejaVu Sans needs for
// the tables of the report.
TEST(PlainShaperRules, WorkIsBoundedWhateverTheTablesAsk) {
    const QRawFont dejavu = QRawFont::fromFont(FontOf({"DejaVu Sans", 10, 0}));
    ASSERT_TRUE(dejavu.isValid());
    const std::vector<quint32> plain = PlainGlyphsOf(dejavu);
    ASSERT_GT(plain.size(), 400u);
    const TRuleReach real = ReadRuleReach(dejavu.fontTable("GSUB"), dejavu.fontTable("GPOS"), plain);
    ASSERT_TRUE(real.readable);
    EXPECT_LT(real.work, TRuleReach::kMaxRuleWork / 10) << "room to spare for real fonts";
    const TRuleReach kerned = ReadRuleReach(dejavu.fontTable("GSUB"), dejavu.fontTable("GPOS"), plain, true);
    ASSERT_TRUE(kerned.readable);
    EXPECT_LT(kerned.work, TRuleReach::kMaxRuleWork / 10);

    const struct {
        const char* name;
        QByteArray gsub;
        bool smallFactor; // within 4 x DejaVu Sans's work (else: at most the budget)
    } cases[] = {
        {"1,846 bytes: 300 lookups x 300 subtables of one range", OneRangeBomb(300, 300), true},
        {"9,246 bytes: 1,000 lookups x 2,599 subtables", OneRangeBomb(1000, 2599), true},
        {"2,000 different subtables of one range each", ManyRangesBomb(2000), false},
        {"offsets that loop back", EndlessRules(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TRuleReach reach = ReadRuleReach(c.gsub, dejavu.fontTable("GPOS"), plain);
        std::printf("%s: %zu units of work (DejaVu Sans: %zu), %s\n", c.name, reach.work, real.work,
                    reach.readable ? "readable" : "not taken by the fast way");
        EXPECT_LE(reach.work, TRuleReach::kMaxRuleWork + 1024);
        if (c.smallFactor) {
            EXPECT_TRUE(reach.readable);
            EXPECT_LT(reach.work, 4 * real.work);
        }
    }
}

// Qt's layout kerns some fonts (an application font, say) and not others: the fast way
// kerns as the layout does or leaves the word to it, for every word it takes.
TEST(PlainShaper, AKernedApplicationFontShapesAsTheLayout) {
    QFile file(QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // DejaVu Sans under another family name, so that the system's stays what the other
    // tests see.
    QByteArray data = file.readAll();
    data.replace(QByteArray("DejaVu"), QByteArray("Kernvu"));
    data.replace(QByteArray("D\0e\0j\0a\0V\0u", 11), QByteArray("K\0e\0r\0n\0v\0u", 11));
    const int id = QFontDatabase::addApplicationFontFromData(data);
    ASSERT_GE(id, 0);
    const QStringList families = QFontDatabase::applicationFontFamilies(id);
    ASSERT_FALSE(families.isEmpty());
    for (const int points : {9, 10, 14}) {
        SCOPED_TRACE(points);
        QFont font(families.front(), points);
        font.setKerning(true);
        // The reason for the test: the layout kerns this face.
        EXPECT_TRUE(LayoutKerns(font));
        const TPlainShaper shaper(font);
        std::vector<std::string> wrong;
        int fast = 0;
        for (const QString& word : Words()) {
            QGlyphRun run;
            int width = -1;
            if (!shaper.Shape(word, run, width)) continue;
            ++fast;
            const ShapedRuns full = ShapeWithLayout(word, font);
            const Flat expected = Flatten(full.runs);
            if (width != full.width || run.glyphIndexes() != expected.glyphs || run.positions() != expected.positions)
                wrong.push_back(word.toStdString());
        }
        EXPECT_TRUE(wrong.empty()) << wrong.size() << " words differ, the first: '" << wrong.front() << "'";
        EXPECT_GT(fast, 0);
        std::printf("kerned application font, %d pt: %d of %zu words the fast way\n", points, fast, Words().size());
        // Without kerning the face goes the fast way as the system's does.
        font.setKerning(false);
        EXPECT_FALSE(LayoutKerns(font));
    }
    QFontDatabase::removeApplicationFont(id);
}

TEST(PlainShaperRules, FindWhatTheFontsRulesMayChange) {
    std::vector<quint32> plain;
    for (quint32 g = 1; g <= 600; ++g)
        plain.push_back(g);
    using Pairs = std::vector<std::pair<quint32, quint32>>;
    const struct {
        const char* name;
        QByteArray gsub;
        bool readable;
        std::vector<quint32> starts;
        Pairs pairs;
    } cases[] = {
        {"ligature of two plain glyphs", Ligature("liga", {kI}), true, {}, Pairs{{kF, kI}}},
        {"ligature of three: its first pair", Ligature("liga", {kF, kI}), true, {}, Pairs{{kF, kF}}},
        {"ligature needing a mark", Ligature("liga", {kMark}), true, {}, {}},
        {"one-glyph ligature replaces the glyph", Ligature("rlig", {}), true, {kF}, {}},
        {"feature applied only on request", Ligature("dlig", {kI}), true, {}, {}},
        {"context needing a mark after", ContextBefore(kMark), true, {}, {}},
        {"context with a plain glyph after", ContextBefore(kX), true, {kF}, {}},
        {"cut short", Ligature("liga", {kI}).left(40), false, {}, {}},
        {"offsets that loop back", EndlessRules(), false, {}, {}},
        {"no table", QByteArray(), true, {}, {}},
    };
    for (const auto& c : cases) {
        const TRuleReach reach = ReadRuleReach(c.gsub, QByteArray(), plain);
        EXPECT_EQ(reach.readable, c.readable) << c.name;
        if (!c.readable) continue;
        EXPECT_EQ(reach.starts, c.starts) << c.name;
        EXPECT_EQ(reach.pairs, c.pairs) << c.name;
    }
}

} // namespace
} // namespace corvela
