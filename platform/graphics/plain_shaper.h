// Shaping of plain text without a text layout.
//
// A word of Latin, Greek or Cyrillic letters, digits and punctuation comes out of the full shaping pipeline
// (itemizing, OpenType shaping, line layout) as one glyph per character, each at the sum of
// the advances before it, unless the font substitutes or positions something in it. For
// such words TPlainShaper builds the glyph run straight from a table made once per font:
// the same glyphs, positions and width, at a fraction of the cost. Everything else
// (other scripts, marks, control characters, characters the font lacks, glyphs the font's
// substitution or positioning rules may touch) is left to ShapeWithLayout.
#pragma once

#include <QByteArray>
#include <QFont>
#include <QGlyphRun>
#include <QList>
#include <QRawFont>
#include <QStringView>
#include <QTextLayout>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <mutex>
#include <string_view>
#include <utility>
#include <vector>

namespace corvela {

using GlyphRuns = QList<QGlyphRun>;

struct ShapedRuns {
    GlyphRuns runs;
    int width = 0; // the advance including trailing blanks, rounded as QFontMetrics rounds it
};

// The full way: a one-line QTextLayout of the text. Its runs, like TPlainShaper's, carry
// no underline or strike-out.
ShapedRuns ShapeWithLayout(const QString& text, const QFont& font);
// Lays layout's text out as ShapeWithLayout does: one line, no wrap, at (0, 0), its shaped
// glyphs kept for the runs and places asked for afterwards.
QTextLine LayOutOneLine(QTextLayout& layout);
// Whether glyphs of shaped runs stand outside [0, advance], or the advance is below zero:
// joined letters of a cursive font can take the pen back past the word's start.
// ShapeWithLayout then makes the word as wide as its glyphs reach.
bool GlyphsStandOutside(const GlyphRuns& runs, double advance);
// Whether text holds a letter that joins the next (Arabic and other cursive scripts).
bool HasJoiningLetter(QStringView text);

// Which plain glyphs a font's default substitution (GSUB) and positioning (GPOS) rules
// may act on: glyphs a rule may fire at, and glyph pairs a ligature may join; the rest
// pass through shaping untouched. readable is false for tables that are malformed, or
// that ask for more work than any real font needs: the font then goes the full way.
//
// The work is bounded: every read, every glyph a coverage range hands on and every class
// table set up counts one or more units, and a pair of tables that asks for more than
// kMaxRuleWork units (offsets may point back at the same data, one range may name 65,536
// glyphs) is not readable. DejaVu Sans takes well under a tenth of that.
struct TRuleReach {
    static constexpr std::size_t kMaxRuleWork = std::size_t{1} << 21;
    bool readable = true;
    std::vector<quint32> starts;                    // sorted
    std::vector<std::pair<quint32, quint32>> pairs; // sorted
    std::size_t work = 0;                           // the units spent reading
    bool kernFeature = false;                       // GPOS has a "kern" feature
};
// kerning: the layout applies the font's kerning ("kern" feature) to this font, whose rules
// then count like any other's; otherwise kerning is a feature that must be asked for.
TRuleReach ReadRuleReach(const QByteArray& gsub, const QByteArray& gpos,
                         const std::vector<quint32>& plainGlyphs, bool kerning = false);

// Whether Qt's layout moves glyphs apart or together for kerning in this font as given (the
// font's kerning on, and a font engine that applies it; for some fonts, the same face
// added as an application font, it does, for others not).
bool LayoutKerns(const QFont& font);

// The characters TPlainShaper's table covers, in ranges: U+0020 up to the end of Latin
// Extended-B; Greek (from its letters on: the signs before them take part in rules on Latin
// letters) and Cyrillic; Latin Extended Additional (Vietnamese's precomposed
// letters, among others). Scripts the layout shapes alike, one glyph a character, unless a
// rule says otherwise; each character is checked against the layout before it is used.
struct TPlainRange {
    char16_t first, last;
};
inline constexpr TPlainRange kPlainRanges[] = {{0x20, 0x24F}, {0x386, 0x52F}, {0x1E00, 0x1EFF}};
constexpr int PlainSlotOf(char16_t c) {
    int base = 0;
    for (const TPlainRange& r : kPlainRanges) {
        if (c < r.first) return -1;
        if (c <= r.last) return base + (c - r.first);
        base += r.last - r.first + 1;
    }
    return -1;
}

class TPlainShaper {
  public:
    // Reads the font's character map and rules, and takes the advances from one
    // ShapeWithLayout of the ASCII characters; those of the others when one is first met
    // (each character's glyph is loaded and hinted for that, a cost best paid for
    // characters a program shows).
    explicit TPlainShaper(const QFont& font);

    // The characters the table covers (see TPlainRange).
    using Range = TPlainRange;
    static constexpr const Range (&kRanges)[std::size(kPlainRanges)] = kPlainRanges;
    static constexpr char16_t kFirst = 0x20;
    // The slot of c in the table, or -1 when the table does not cover it.
    static constexpr int SlotOf(char16_t c) { return PlainSlotOf(c); }
    static constexpr int kSlots = PlainSlotOf(kPlainRanges[std::size(kPlainRanges) - 1].last) + 1;

    // Shapes text into run (all of it is set) when every character in it is plain for this
    // font; false otherwise, and nothing is written.
    bool Shape(QStringView text, QGlyphRun& run, int& width) const;
    // The width alone, under the same condition.
    bool Width(QStringView text, int& width) const;
    // The same for bytes, of which only ASCII counts as plain (decode anything else first).
    bool Shape(std::string_view ascii, QGlyphRun& run, int& width) const;
    bool Width(std::string_view ascii, int& width) const;

    // Whether c on its own is shaped here (a word may still go the full way for a pair).
    bool Covers(char16_t c) const {
        const int slot = SlotOf(c);
        if (slot < 0) return false;
        if (c > 0x7E) Calibrated(c);
        return slots_[slot].flags & kPlain;
    }

  private:
    enum : std::uint8_t { kPlain = 1, kPairStart = 2 };
    // Advances in 1/64 pixel, the layout's own fixed point: sums of them are exact.
    struct Slot {
        std::uint16_t glyph = 0;
        std::uint8_t flags = 0;
        std::int32_t advance = 0;
    };

    // Calls step(slot, index) per character; false as soon as one is not plain.
    template <class Text, class Step> bool Walk(Text text, Step step) const;
    template <class Text> bool WidthOf(Text text, int& width) const;
    template <class Text> bool ShapeOf(Text text, QGlyphRun& run, int& width) const;
    bool PairBreaks(char16_t first, char16_t second) const;
    void Calibrate(char16_t from, char16_t to) const;
    // The characters above ASCII are checked against the layout a range at a time, when a
    // character of the range is first met.
    // A range checked already costs one load: std::call_once sets thread-local state on
    // every call, and this is asked for every character of a word.
    void Calibrated(char16_t c) const {
        for (std::size_t i = 0; i < std::size(kRanges); ++i)
            if (c >= kRanges[i].first && c <= kRanges[i].last) {
                if (calibratedDone_[i].load(std::memory_order_acquire)) return;
                const char16_t from = i == 0 ? char16_t(0xA0) : kRanges[i].first;
                std::call_once(calibrated_[i], [this, from, i] {
                    Calibrate(from, kRanges[i].last);
                    calibratedDone_[i].store(true, std::memory_order_release);
                });
                return;
            }
    }

    QRawFont raw_;
    QFont font_;
    // Filled in steps: ASCII at once, each range above it once, on first need.
    mutable std::once_flag calibrated_[std::size(kRanges)];
    mutable std::atomic<bool> calibratedDone_[std::size(kRanges)] = {};
    mutable bool baselineSet_ = false;
    mutable double baseline_ = 0;
    mutable Slot slots_[kSlots];
    // Character pairs that may form a ligature, sorted; their first characters are kPairStart.
    std::vector<std::pair<char16_t, char16_t>> pairs_;
};

} // namespace corvela
