#include "platform/graphics/qtfontstate.h"

#include <QChar>
#include <QStringView>
#include <QTextLayout>
#include <QTextOption>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <vector>

namespace corvela {

TextCache& Cache() {
    thread_local TextCache cache(QtCanvas::kDefaultCacheBudget);
    return cache;
}

std::size_t GlyphRunBytes(const GlyphRuns& runs) {
    std::size_t bytes = static_cast<std::size_t>(runs.size()) * (sizeof(QGlyphRun) + 256);
    for (const QGlyphRun& r : runs)
        bytes += static_cast<std::size_t>(r.glyphIndexes().size()) * (sizeof(quint32) + sizeof(QPointF));
    return bytes;
}

namespace {

// A font state's own size: the Qt font and metrics objects and their private data, and
// the plain-text glyph table. The glyph tables behind them are Qt's, shared by all states
// of one face.
constexpr std::size_t kFontStateBytes = 2048 + sizeof(TPlainShaper);

} // namespace

// Its key: the name in lower case, then size and style as bytes, built where the last one
// was (every new canvas looks its fonts up).
std::shared_ptr<const QtFontState> FontStateOf(const TFont& font) {
    thread_local std::string key;
    key.clear();
    AppendAsciiLower(key, font.Name());
    const int size = font.Size();
    const TFontStyles style = font.Style();
    key += '\x1f';
    key.append(reinterpret_cast<const char*>(&size), sizeof size);
    key.append(reinterpret_cast<const char*>(&style), sizeof style);
    const TextKeyView view{0, CacheKind::Font, key};
    if (auto hit = Cache().Find(view)) return std::get<std::shared_ptr<const QtFontState>>(*hit);
    static std::atomic<std::uint64_t> serials{0};
    auto state = std::make_shared<const QtFontState>(font, ++serials);
    Cache().Put(TextKey{0, CacheKind::Font, key}, state, TextBytes(key) + kFontStateBytes);
    return state;
}

// ---------------------------------------------------------------------------------------
// Shaping the words of a stretch in one layout
// ---------------------------------------------------------------------------------------
//
// A word the plain table does not take is shaped by a layout of its own, and much of that
// cost is the layout's: itemizing, finding the shaping plan, laying out the line, making the
// glyph runs. The words of a stretch in one font that would each go that way are laid out
// one after the other in one line instead, and each word's glyph runs and advance are taken
// from that line, moved to start at x 0. That gives what the word's own layout gives only
// where each word is itemized, ordered and placed alike in both; the checks below take a
// line, or a word of it, only then, and leave everything else to be shaped alone:
//
//   - the line reads one way: no character of the other strong direction, no Arabic digits,
//     and in a right-to-left line no digits at all (they read left to right in it, in a
//     level of their own), no explicit direction controls or separators;
//   - no control characters (a line lays them out otherwise), no line separator;
//   - no word after a blank starts with a mark, a format character or an emoji modifier
//     (shaping would cluster it with the blank before it);
//   - in a right-to-left line the word holds a right-to-left letter (on its own, a word
//     without one reads left to right);
//   - the word holds a character of some script, and when it starts with characters of
//     none (punctuation), the script they get in the line, that of the text before them,
//     is the word's own (the runs they go in, and their fallback font, depend on it);
//   - the glyphs sit on the same baseline: the line's ascent is the largest of its fonts',
//     so a word whose fonts reach less high than the line's is left alone.

namespace {

// Of a longer stretch, the words in its front part are taken: the layout cuts an item of
// more than a few thousand characters in two, wherever that falls.
constexpr std::size_t kAheadBytes = 2048;

char32_t CodePointAt(QStringView text, qsizetype& i) {
    const QChar c = text[i++];
    if (c.isHighSurrogate() && i < text.size() && text[i].isLowSurrogate())
        return QChar::surrogateToUcs4(c, text[i++]);
    return c.unicode();
}

enum class Reading { LeftToRight, RightToLeft, Mixed };

Reading ReadingOf(QStringView text) {
    bool left = false, right = false, digits = false;
    bool wordStart = false; // after a blank
    for (qsizetype i = 0; i < text.size();) {
        const char32_t c = CodePointAt(text, i);
        if (c < 0x20 || c == QChar::LineSeparator || c == QChar::ObjectReplacementCharacter) return Reading::Mixed;
        // An emoji modifier (a skin tone) after a blank is clustered with it too.
        if (wordStart && (QChar::isMark(c) || QChar::category(c) == QChar::Other_Format || (c >= 0x1F3FB && c <= 0x1F3FF)))
            return Reading::Mixed;
        wordStart = c == ' ';
        switch (QChar::direction(c)) {
        case QChar::DirL: left = true; break;
        case QChar::DirR:
        case QChar::DirAL: right = true; break;
        case QChar::DirEN: digits = true; break;
        case QChar::DirAN:
        case QChar::DirB:
        case QChar::DirS:
        case QChar::DirLRE:
        case QChar::DirLRO:
        case QChar::DirRLE:
        case QChar::DirRLO:
        case QChar::DirPDF:
        case QChar::DirLRI:
        case QChar::DirRLI:
        case QChar::DirFSI:
        case QChar::DirPDI: return Reading::Mixed;
        default: break;
        }
    }
    if (!right) return Reading::LeftToRight;
    return left || digits ? Reading::Mixed : Reading::RightToLeft;
}

// The script the layout's itemizing gives the text that follows text, starting from script
// (Common before any letter): characters of no script, and marks, go with what is before them.
QChar::Script ScriptAfter(QStringView text, QChar::Script script) {
    for (qsizetype i = 0; i < text.size();) {
        const char32_t c = CodePointAt(text, i);
        const QChar::Script own = QChar::script(c);
        if (own <= QChar::Script_Common || own == script) continue;
        if (script <= QChar::Script_Common || !QChar::isMark(c)) script = own;
    }
    return script;
}

// Whether a word of a line, the text before it in the line having left the itemizing at
// script before, is shaped in the line as on its own (see above).
bool TakesFromStretch(QStringView word, QChar::Script before, Reading reading) {
    qsizetype i = 0;
    const QChar::Script first = QChar::script(CodePointAt(word, i));
    QChar::Script lead = QChar::Script_Common;
    bool rightToLeft = false;
    for (i = 0; i < word.size();) {
        const char32_t c = CodePointAt(word, i);
        if (lead <= QChar::Script_Common) lead = QChar::script(c);
        const QChar::Direction d = QChar::direction(c);
        rightToLeft = rightToLeft || d == QChar::DirR || d == QChar::DirAL;
    }
    if (lead <= QChar::Script_Common) return false;
    if (first <= QChar::Script_Common && before > QChar::Script_Common && before != lead) return false;
    return reading == Reading::LeftToRight || rightToLeft;
}

double LargestAscent(const GlyphRuns& runs) {
    double ascent = 0;
    for (const QGlyphRun& r : runs) ascent = std::max(ascent, r.rawFont().ascent());
    return ascent;
}

} // namespace

bool QtFontState::HoldsWord(std::string_view stretch, std::string_view word) {
    if (word.empty()) return false;
    for (std::size_t at = stretch.find(word); at != std::string_view::npos; at = stretch.find(word, at + 1))
        if ((at == 0 || stretch[at - 1] == ' ') && (word.back() == ' ' || at + word.size() == stretch.size()))
            return true;
    return false;
}

void QtFontState::ShapeStretch(std::string_view stretch) const {
    struct Word {
        std::string_view bytes;
        QString text;
        int from = 0; // where it starts in the line's text
        GlyphRuns runs;
    };
    if (stretch.size() > kAheadBytes) {
        const std::size_t blank = stretch.rfind(' ', kAheadBytes - 1);
        if (blank == std::string_view::npos) return;
        stretch = stretch.substr(0, blank + 1);
    }

    // The words measuring would shape in a layout of their own, in order.
    std::vector<Word> words;
    for (std::size_t at = 0, end; at < stretch.size(); at = end) {
        const std::size_t blank = stretch.find(' ', at);
        end = blank == std::string_view::npos ? stretch.size() : blank + 1;
        const std::string_view b = stretch.substr(at, end - at);
        int width = 0;
        if (b.size() > kPiece || plain.Width(b, width)) continue;
        if ((last && lastText == b) || Cache().Find(TextKeyView{serial, CacheKind::Text, b})) continue;
        QString text = Text(b);
        const bool ascii = std::none_of(b.begin(), b.end(), [](char c) { return c & 0x80; });
        Ready(); // this word goes the full way, or past ASCII into the plain table's checks
        if (!ascii && plain.Width(QStringView(text), width)) continue;
        words.push_back({b, std::move(text), 0, {}});
    }
    if (words.size() < 2) return;

    // Only those words are laid out, one after the other: each is shaped in that line as it
    // is on its own (see above), whatever stood between them in the stretch.
    QString all;
    for (const Word& w : words) all += w.text;
    const Reading reading = ReadingOf(all);
    if (reading == Reading::Mixed) return;
    QString text;
    QChar::Script before = QChar::Script_Common;
    std::vector<Word> laid;
    for (Word& w : words) {
        if (!TakesFromStretch(w.text, before, reading)) continue;
        before = ScriptAfter(w.text, before);
        w.from = static_cast<int>(text.size());
        text += w.text;
        laid.push_back(std::move(w));
    }
    if (laid.size() < 2) return;

    // Laid out as ShapeWithLayout lays out one word; the layout keeps its glyphs for the
    // glyph runs and places asked for below (else it shapes the text again for them).
    QTextLayout layout(text, font);
    const QTextLine line = LayOutOneLine(layout);
    if (!line.isValid() || line.textStart() != 0 || line.textLength() != text.size()) return;

    double ascent = 0; // the largest of the line's fonts
    for (Word& w : laid) {
        w.runs = layout.glyphRuns(w.from, static_cast<int>(w.text.size()));
        ascent = std::max(ascent, LargestAscent(w.runs));
    }
    double x = line.cursorToX(0);
    const bool rightToLeft = reading == Reading::RightToLeft;
    for (Word& w : laid) {
        const double a = x, b = line.cursorToX(w.from + static_cast<int>(w.text.size()));
        x = b;
        if (w.runs.isEmpty() || LargestAscent(w.runs) != ascent) continue;
        // The word's own line starts at x 0 where it ends reading right to left, its trailing
        // blank included; its advance is taken as its own line takes it (below zero where
        // joined letters take the pen back past its start).
        const double left = rightToLeft ? b : a;
        const double advance = rightToLeft ? a - b : b - a;
        for (QGlyphRun& r : w.runs) {
            QList<QPointF> at = r.positions();
            for (QPointF& p : at) p.rx() -= left;
            r.setPositions(at);
            r.setBoundingRect(r.boundingRect().translated(-left, 0));
            r.setUnderline(false);
            r.setStrikeOut(false);
            r.setOverline(false);
        }
        // A word whose glyphs stand outside its advance is made to fit alone (ShapeWithLayout).
        if (GlyphsStandOutside(w.runs, advance)) continue;
        const int width = qRound(advance);
        auto runs = std::make_shared<const GlyphRuns>(std::move(w.runs));
        const std::size_t bytes = TextBytes(w.bytes) + GlyphRunBytes(*runs);
        Cache().Put(TextKey{serial, CacheKind::Text, std::string(w.bytes)}, MeasuredText{width, std::move(runs)},
                    bytes);
    }
}

} // namespace corvela
