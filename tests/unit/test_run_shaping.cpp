// A stretch of words shaped in one go (TCanvas::ShapeAhead): the renderer tells the canvas
// of each stretch of words between tags once, and the Qt canvas then measures and draws
// every word of it exactly as it would have shaped the word alone, or leaves the stretch be.
#include "corvela/markup/render.h"
#include "platform/graphics/qtcanvas.h"
#include "unit/fixed_canvas.h"
#include "unit/render_call.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

namespace corvela {
namespace {

// ---------------------------------------------------------------------------------------
// The Qt canvas: a word measures and draws the same shaped ahead as shaped alone
// ---------------------------------------------------------------------------------------

struct StretchCase {
    const char* name;
    const char* family;
    int points;
    TFontStyles style;
    const char* stretch;
    bool shapedAhead; // the canvas takes the stretch (some of its words are shaped together)
};

std::ostream& operator<<(std::ostream& os, const StretchCase& c) { return os << c.name; }

// The words as the renderer asks for them: each with the blank after it.
std::vector<std::string> Words(const std::string& stretch) {
    std::vector<std::string> words;
    for (std::size_t at = 0, end; at < stretch.size(); at = end) {
        const std::size_t blank = stretch.find(' ', at);
        end = blank == std::string::npos ? stretch.size() : blank + 1;
        words.push_back(stretch.substr(at, end - at));
    }
    return words;
}

struct DrawnWord {
    int width = 0;
    bool reachKnown = false;
    TRect reach;
    QImage pixels;
};

class ShapedAhead : public ::testing::TestWithParam<StretchCase> {
protected:
    ~ShapedAhead() override { QtCanvas::SetCacheBudget(QtCanvas::kDefaultCacheBudget); }

    static void SetFont(QtCanvas& canvas, const StretchCase& c) {
        canvas.Font.SetName(c.family);
        canvas.Font.SetSize(c.points);
        canvas.Font.SetStyle(c.style);
        canvas.Font.SetColor(clBlack);
    }

    // Each word measured, prepared and drawn on a picture of its own, as the renderer does
    // it, on a cache emptied first; with ahead, the canvas is told of the stretch before.
    // firstBytes: what the cache holds once the first word is measured.
    static std::vector<DrawnWord> Draw(const StretchCase& c, bool ahead, std::size_t& firstBytes) {
        QtCanvas::SetCacheBudget(0);
        QtCanvas::SetCacheBudget(QtCanvas::kDefaultCacheBudget);
        QImage scratch(8, 8, QImage::Format_RGB32);
        QPainter scratchPainter(&scratch);
        QtCanvas teller(&scratchPainter);
        SetFont(teller, c);
        const int h = teller.TextHeight("");
        if (ahead) teller.ShapeAhead(c.stretch);
        std::vector<DrawnWord> drawn;
        for (const std::string& word : Words(c.stretch)) {
            DrawnWord d;
            QtCanvas measurer(&scratchPainter);
            SetFont(measurer, c);
            d.width = measurer.TextWidth(word);
            if (drawn.empty()) firstBytes = QtCanvas::CacheBytes();
            // Room around the word for ink that reaches out of its cell.
            d.pixels = QImage(d.width + 4 * h, 3 * h, QImage::Format_RGB32);
            d.pixels.fill(Qt::white);
            QPainter p(&d.pixels);
            QtCanvas canvas(&p);
            SetFont(canvas, c);
            TRect rect{2 * h, h, 2 * h + d.width, 2 * h};
            if (const auto prepared = canvas.PrepareText(word, rect, kMarkupDrawFormat))
                d.reachKnown = prepared->Reach(d.reach);
            canvas.DrawText(word, rect, kMarkupDrawFormat);
            drawn.push_back(std::move(d));
        }
        return drawn;
    }
};

TEST_P(ShapedAhead, EveryWordMeasuresAndDrawsAsShapedAlone) {
    const StretchCase& c = GetParam();
    std::size_t aloneBytes = 0, aheadBytes = 0;
    const std::vector<DrawnWord> alone = Draw(c, false, aloneBytes);
    const std::vector<DrawnWord> ahead = Draw(c, true, aheadBytes);
    // The first word, which needs a layout, brings the others that the canvas takes with it.
    EXPECT_EQ(aheadBytes > aloneBytes, c.shapedAhead);
    const std::vector<std::string> words = Words(c.stretch);
    ASSERT_EQ(alone.size(), ahead.size());
    for (std::size_t i = 0; i < words.size(); ++i) {
        SCOPED_TRACE("word " + std::to_string(i) + " \"" + words[i] + "\"");
        ASSERT_EQ(ahead[i].width, alone[i].width);
        EXPECT_EQ(ahead[i].reachKnown, alone[i].reachKnown);
        EXPECT_EQ(ahead[i].reach, alone[i].reach);
        EXPECT_TRUE(ahead[i].pixels == alone[i].pixels);
    }
}

// Sentences of the kind a caption holds, with their punctuation and a trailing " : " (a word
// of punctuation alone, which reads left to right on its own and so is shaped alone).
INSTANTIATE_TEST_SUITE_P(
    Stretches, ShapedAhead,
    ::testing::Values(
        StretchCase{"hebrew", "Noto Sans Hebrew", 11, 0, "המשלוח יגיע למחסן ביום שישי, התשלום במסירה. כמות : ",
                    true},
        StretchCase{"hebrew_underlined_bold", "Noto Sans Hebrew", 9, fsUnderline | fsBold,
                    "נא לבדוק את הכתובת ואת מספר הטלפון", true},
        StretchCase{"arabic", "Noto Sans Arabic", 11, 0,
                    "يصل الشحن إلى المستودع يوم الجمعة، والدفع عند الاستلام. الكمية : ", true},
        // Vowel signs drawn before their consonant, marks above and below, stacked
        // conjuncts: each glyph stays with its own word when the line is cut into words.
        StretchCase{"devanagari", "Noto Sans Devanagari", 11, 0,
                    "डिलीवरी शुक्रवार को गोदाम में होगी, भुगतान प्राप्ति पर. मात्रा : ", true},
        StretchCase{"bengali", "Noto Sans Bengali", 11, 0,
                    "শুক্রবার গুদামে ডেলিভারি হবে, পণ্য পেয়ে মূল্য পরিশোধ. পরিমাণ : ", true},
        StretchCase{"thai", "Noto Sans Thai", 11, 0, "จัดส่งถึงคลังสินค้า ในวันศุกร์ ชำระเงิน เมื่อรับสินค้า ที่อยู่ ", true},
        StretchCase{"armenian", "Noto Sans Armenian", 11, 0,
                    "Առաքումը պահեստ ուրբաթ օրը, վճարումը ստանալիս. Քանակ : ", true},
        StretchCase{"urdu_nastaliq", "Noto Nastaliq Urdu", 11, 0,
                    "سامان جمعہ کو گودام پہنچے گا، ادائیگی وصولی پر ہوگی۔ تعداد : ", true},
        // Han characters the font lacks (drawn as its missing glyph) beside full-width
        // punctuation from a taller fallback font: on its own a word sits as low as its own
        // fonts reach up, so the words beside the taller one are lifted to where they would be.
        StretchCase{"cjk_fallback", "DejaVu Sans", 11, 0, "货物将于 星期五送到仓库， 货到付款。 发货前请确认 地址", true},
        StretchCase{"thai_beside_a_fallback", "Noto Sans Thai", 11, 0, "จัดส่งถึงคลังสินค้า 货物 ชำระเงิน เมื่อรับสินค้า ", true},
        // Two directions, a point right after a blank (shaping clusters it with the blank),
        // digits in right-to-left text: the words are shaped alone.
        StretchCase{"hebrew_with_latin", "DejaVu Sans", 11, 0, "שלום cafe\u0301 עולם טוב ומבורך", false},
        StretchCase{"mark_after_blank", "Noto Sans Hebrew", 11, 0, "שלום \u05B0עולם טוב ומבורך", false},
        StretchCase{"hebrew_with_digits", "Noto Sans Hebrew", 11, 0, "כמות 12 יחידות במחסן הראשי", false},
        StretchCase{"arabic_with_arabic_digits", "Noto Sans Arabic", 11, 0, "الكمية ١٢ قطعة في المستودع", false},
        // Joined HAH, JEEM and CHEH in Nastaliq take the pen back past the word's start: such
        // words are made to fit alone, shaped ahead or not.
        StretchCase{"nastaliq_joined_letters", "Noto Nastaliq Urdu", 20, 0, "ححححح حح ججججج چچچچچ ہے ححح سامان",
                    true},
        // An emoji skin-tone modifier after a blank is clustered with the blank.
        StretchCase{"emoji_modifier_after_blank", "DejaVu Sans", 11, 0,
                    "\xE2\x9C\x8B \xF0\x9F\x8F\xBD\xE2\x9C\x8B \xF0\x9F\x8F\xBF ok", false}),
    [](const auto& info) { return std::string(info.param.name); });

// A word is never narrower than nothing, measures the same on a canvas that only measures as
// on one that draws, and its ink stays in its cell (its neighbours start at the cell's edges).
TEST(ShapedWords, NeverNarrowerThanNothingNorDrawnOutsideTheirCell) {
    struct Case {
        const char* family;
        const char* word;
    };
    const Case cases[] = {
        {"Noto Nastaliq Urdu", "ححححح"},      {"Noto Nastaliq Urdu", "ححححح "},
        {"Noto Nastaliq Urdu", "حححححححححح"}, {"Noto Nastaliq Urdu", "ججججج "},
        {"Noto Nastaliq Urdu", "چچچچچ"},      {"Noto Nastaliq Urdu", "حح "},
        {"Noto Nastaliq Urdu", "ححححح حح "},  {"Noto Nastaliq Urdu", "سامان "},
        {"Noto Sans Arabic", "ححححح "},       {"DejaVu Sans", "Brand "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.family) + " \"" + c.word + "\"");
        QImage image(600, 120, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter p(&image);
        QtCanvas drawing(&p), measuring;
        for (QtCanvas* canvas : {&drawing, &measuring}) {
            canvas->Font.SetName(c.family);
            canvas->Font.SetSize(20);
            canvas->Font.SetColor(clBlack);
        }
        const int w = drawing.TextWidth(c.word);
        EXPECT_GT(w, 0);
        EXPECT_EQ(measuring.TextWidth(c.word), w);
        TRect cell{200, 20, 200 + w, 100};
        drawing.DrawText(c.word, cell, kMarkupDrawFormat);
        p.end();
        int left = image.width(), right = -1;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qGray(image.pixel(x, y)) < 200) left = std::min(left, x), right = std::max(right, x);
        ASSERT_GE(right, 0);
        EXPECT_GE(left, cell.Left - 1);
        EXPECT_LE(right, cell.Right + 1);
    }
}

// ---------------------------------------------------------------------------------------
// The renderer: what it tells the canvas of
// ---------------------------------------------------------------------------------------

class TellingCanvas : public testing::FixedCanvas {
public:
    void ShapeAhead(std::string_view text) override { told.emplace_back(text); }
    std::vector<std::string> told;
};

struct TellCase {
    const char* name;
    std::string markup;
    bool wrap;
    int width; // of the block
    std::vector<std::string> told;
};

std::ostream& operator<<(std::ostream& os, const TellCase& c) { return os << c.name; }

class ToldAhead : public ::testing::TestWithParam<TellCase> {};

TEST_P(ToldAhead, EachStretchBetweenTagsOnceBeforeItsWordsAreMeasured) {
    const TellCase& c = GetParam();
    TellingCanvas canvas;
    testing::Options o;
    o.rect = TRect{0, 0, c.width, 1000};
    o.wrap = c.wrap;
    testing::Render(canvas, c.markup, o);
    EXPECT_EQ(canvas.told, c.told);
}

INSTANTIATE_TEST_SUITE_P(
    Captions, ToldAhead,
    ::testing::Values(
        TellCase{"stretches_between_tags", "one two <B>three four</B> five six", true, 1000,
                 {"one two ", "three four", " five six"}},
        // Six pixels a character: a line a word, the stretch still told once.
        TellCase{"over_several_lines", "alpha beta gamma delta", true, 40, {"alpha beta gamma delta"}},
        TellCase{"one_word_is_not_told", "<B>one</B>two", true, 1000, {}},
        TellCase{"text_with_an_entity_is_not_told", "a &amp; b <U>c d</U>", true, 1000, {"c d"}},
        TellCase{"hidden_text_is_not_told", "<Z>x y</Z>p q", true, 1000, {"p q"}},
        TellCase{"without_wrap_nothing_is_told", "one two three", false, 1000, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// A long stretch is told a part at a time, each a run of whole words, together all of it.
TEST(ToldAheadLongText, InPartsOfWholeWords) {
    std::string text;
    for (int i = 0; i < 400; ++i) text += "word" + std::to_string(i % 10) + ' ';
    TellingCanvas canvas;
    testing::Options o;
    o.rect = TRect{0, 0, 100000, 100000};
    testing::Render(canvas, text, o);
    ASSERT_GT(canvas.told.size(), 1u);
    std::string joined;
    for (const std::string& part : canvas.told) {
        EXPECT_LE(part.size(), 1024u);
        EXPECT_EQ(part.back(), ' ');
        joined += part;
    }
    EXPECT_EQ(joined, text);
}

} // namespace
} // namespace corvela
