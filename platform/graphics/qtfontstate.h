// What a Qt canvas knows of its fonts: the text cache that the canvases of a thread share
// (family names, font states, measured and shaped text), and the state of each font
// (metrics, the plain glyph table, and the measuring and shaping of its text).
//
// Internal to the canvas (qtcanvas.cpp and qtfontstate.cpp).
#pragma once

#include "platform/graphics/canvas.h"
#include "platform/graphics/graphics.h"
#include "platform/graphics/lru_cache.h"
#include "platform/graphics/plain_shaper.h"
#include "platform/graphics/qtcanvas.h"

#include <QFont>
#include <QFontMetrics>
#include <QGlyphRun>
#include <QString>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace corvela {

// ---------------------------------------------------------------------------------------
// The text cache
// ---------------------------------------------------------------------------------------

enum class CacheKind : std::uint8_t { Family, Font, Text };

// Measured and shaped text belongs to one font state, named by its serial number; family
// names and font states are found by their text.
struct TextKeyView {
    std::uint64_t font;
    CacheKind kind;
    std::string_view text;
};
struct TextKey {
    std::uint64_t font;
    CacheKind kind;
    std::string text;
};
inline TextKeyView View(const TextKeyView& k) { return k; }
inline TextKeyView View(const TextKey& k) { return {k.font, k.kind, k.text}; }

struct TextKeyHash {
    using is_transparent = void;
    template <class K> std::size_t operator()(const K& key) const {
        const TextKeyView k = View(key);
        return std::hash<std::string_view>{}(k.text) ^ (std::hash<std::uint64_t>{}(k.font) * 31u) ^
               static_cast<std::size_t>(k.kind);
    }
};
struct TextKeyEqual {
    using is_transparent = void;
    template <class A, class B> bool operator()(const A& a, const B& b) const {
        const TextKeyView x = View(a), y = View(b);
        return x.font == y.font && x.kind == y.kind && x.text == y.text;
    }
};

// A text's width and, once it has been drawn, its glyph runs: one entry, so that measuring
// and then drawing a new word looks it up, and keeps it, once.
struct MeasuredText {
    int width = 0;
    std::shared_ptr<const GlyphRuns> runs; // none while the text has only been measured
};

using CacheValue = std::variant<QString, std::shared_ptr<const QtFontState>, MeasuredText>;
using TextCache = TLruCache<TextKey, CacheValue, TextKeyHash, TextKeyEqual>;

// The cache of the calling thread (the GUI thread's, as everything that paints; one per
// thread keeps that true for tests).
TextCache& Cache();

// What a key's text holds on the heap (short texts live inside the string).
inline std::size_t TextBytes(std::string_view text) { return text.size() < 16 ? 0 : text.size() + 1; }

// A rough size of shaped text: glyph indexes and positions plus each run's own data.
std::size_t GlyphRunBytes(const GlyphRuns& runs);

inline void AppendAsciiLower(std::string& out, std::string_view s) {
    for (char c : s) out += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
inline std::string AsciiLower(std::string_view s) {
    std::string r;
    AppendAsciiLower(r, s);
    return r;
}

// What a canvas needs of its font, made once per name, size and style and then shared.
struct QtFontState {
    QFont font;
    QFontMetrics metrics;
    int height;
    int ascent;
    bool symbol;
    std::uint64_t serial; // names this state's widths and shaped text in the cache
    TPlainShaper plain;
    TFont shape; // the name, size and style this state is made for
    mutable bool fallbacksLoaded_ = false;

    QtFontState(const TFont& f, std::uint64_t serialNumber)
        : font(QtCanvas::ToQFont(f)), metrics(font), height(metrics.height()), ascent(metrics.ascent()),
          symbol(AsciiLower(f.Name()) == "symbol"), serial(serialNumber), plain(font) {
        shape.Assign(f);
    }

    // Qt measures characters the font lacks (control characters among them) one way until the
    // font's fallbacks are loaded, and another way after: a character no font has loads them
    // before the state measures or draws any text, so that a text measures the same the first
    // time as every time. Plain ASCII words, measured and drawn from the glyph table, never
    // reach a fallback: a state that shows only them (and a state asked only for its height)
    // loads nothing.
    void Ready() const {
        if (fallbacksLoaded_) return;
        fallbacksLoaded_ = true;
        metrics.horizontalAdvance(QString(QChar(0x0090)));
    }

    QString Text(std::string_view bytes) const {
        QString s = QtCanvas::DecodeText(bytes);
        if (symbol) s.replace(QChar(0x00B7), QChar(0x2022));
        return s;
    }

    // Runs longer than a piece are measured and drawn piece by piece: a long word then costs
    // time in proportion to its length, and drawing it only what can be seen. Kerning is off,
    // so pieces measure as the whole would.
    static constexpr std::size_t kPiece = 512;
    static constexpr std::size_t kShortText = 16;

    // The end of the piece starting at from, moved back to the start of a UTF-8 character.
    static std::size_t PieceEnd(std::string_view t, std::size_t from) {
        std::size_t end = std::min(t.size(), from + kPiece);
        while (end < t.size() && end > from + 1 && (static_cast<unsigned char>(t[end]) & 0xC0) == 0x80) --end;
        return end;
    }

    // forDrawing: the text is measured to be drawn right after, so one shaping serves both;
    // a canvas that only measures keeps no glyph runs.
    int Width(std::string_view bytes, bool forDrawing = true) const {
        if (bytes.empty()) return 0;
        if (bytes.size() > kPiece) {
            int w = 0;
            for (std::size_t at = 0, end; at < bytes.size(); at = end) {
                end = PieceEnd(bytes, at);
                w = SatAdd(w, Width(bytes.substr(at, end - at), forDrawing));
            }
            return w;
        }
        // Short plain text is measured from the glyph table sooner than it is looked up.
        int w = 0;
        if (last && lastText == bytes) return last->width;
        if (bytes.size() < kShortText && plain.Width(bytes, w)) return w;
        if (const MeasuredText* known = Recall(bytes)) return known->width;
        if (forDrawing) return Shape(bytes).width;
        if (!WithPlainText(bytes, [&](auto text) { return plain.Width(text, w); })) {
            // Letters that join may take the pen back past the start (GlyphsStandOutside):
            // measured as they are drawn.
            Ready();
            const QString text = Text(bytes);
            w = HasJoiningLetter(text) ? ShapeWithLayout(text, font).width : metrics.horizontalAdvance(text);
        }
        Cache().Put(TextKey{serial, CacheKind::Text, std::string(bytes)}, MeasuredText{w, nullptr},
                    TextBytes(bytes));
        Remember(bytes, MeasuredText{w, nullptr});
        return w;
    }

    // Calls draw(piece, x) for the pieces of a text starting at x that reach into [left, right).
    template <class Draw> void ForEachPiece(std::string_view bytes, int x, int left, int right, Draw draw) const {
        if (bytes.size() <= kPiece) {
            draw(bytes, x);
            return;
        }
        for (std::size_t at = 0, end; at < bytes.size() && x < right; at = end) {
            end = PieceEnd(bytes, at);
            const std::string_view piece = bytes.substr(at, end - at);
            const int w = Width(piece);
            if (SatAdd(x, w) > left) draw(piece, x);
            x = SatAdd(x, w);
        }
    }

    // The front of a text that is at least width pixels wide (all of a short text).
    std::string_view Prefix(std::string_view bytes, int width) const {
        if (bytes.size() <= kPiece) return bytes;
        int w = 0;
        std::size_t end = 0;
        while (end < bytes.size() && w <= width) {
            const std::size_t next = PieceEnd(bytes, end);
            w = SatAdd(w, Width(bytes.substr(end, next - end)));
            end = next;
        }
        return bytes.substr(0, end);
    }

    // Shaped text, so that a caption painted again (every repaint, every hover) is not
    // shaped again: shaping costs more than drawing the glyphs.
    std::shared_ptr<const GlyphRuns> Shaped(std::string_view bytes) const {
        const MeasuredText* known = Recall(bytes);
        if (known && known->runs) return known->runs;
        return Shape(bytes).runs;
    }

    // The text looked up last and what was found: drawing a text measures it, draws it and
    // measures it again, and only the first of those needs the cache.
    mutable std::string lastText;
    mutable std::optional<MeasuredText> last;

    const MeasuredText* Recall(std::string_view bytes) const {
        if (last && lastText == bytes) return &*last;
        auto hit = Cache().Find(TextKeyView{serial, CacheKind::Text, bytes});
        if (!hit) return nullptr;
        Remember(bytes, std::get<MeasuredText>(std::move(*hit)));
        return &*last;
    }
    void Remember(std::string_view bytes, MeasuredText found) const {
        lastText.assign(bytes);
        last = std::move(found);
    }

    // Calls f with the text of bytes as the plain shaper takes it: the bytes themselves,
    // then, when they are not all ASCII, the decoded text.
    template <class F> bool WithPlainText(std::string_view bytes, F f) const {
        if (f(bytes)) return true;
        const bool ascii = std::none_of(bytes.begin(), bytes.end(), [](char c) { return c & 0x80; });
        if (ascii) return false;
        Ready(); // the plain table checks a character past ASCII against the layout
        return f(QStringView(Text(bytes)));
    }

    // Shapes the text once and keeps both its glyph runs and its width.
    MeasuredText Shape(std::string_view bytes) const {
        auto runs = std::make_shared<GlyphRuns>(1);
        int width = 0;
        if (!WithPlainText(bytes, [&](auto text) { return plain.Shape(text, runs->front(), width); })) {
            if (!ahead.empty()) { // a word of the stretch told of, maybe: it and its fellows at once
                const bool told = HoldsWord(ahead, bytes);
                if (told) ShapeStretch(ahead);
                ahead.clear();
                if (const MeasuredText* known = told ? Recall(bytes) : nullptr; known && known->runs) return *known;
            }
            Ready();
            ShapedRuns shaped = ShapeWithLayout(Text(bytes), font);
            *runs = std::move(shaped.runs);
            width = shaped.width;
        }
        MeasuredText shaped{width, std::move(runs)};
        Cache().Put(TextKey{serial, CacheKind::Text, std::string(bytes)}, shaped,
                    TextBytes(bytes) + GlyphRunBytes(*shaped.runs));
        Remember(bytes, shaped);
        return shaped;
    }

    // The words of a stretch of text (each with the blank after it) are about to be
    // measured and drawn one by one: when the first of them needs a layout, those of them
    // that would each need one are shaped in one (ShapeStretch). Text in the scripts the
    // plain table covers so costs nothing more than keeping the stretch.
    void ShapeAhead(std::string_view stretch) const { ahead.assign(stretch); }
    mutable std::string ahead; // the stretch told of last, until a word of it needs a layout

    // Of the words of a stretch, shapes those that Shape would lay out one by one in one
    // layout, and keeps each as Shape would keep it, where that gives what Shape gives (see
    // qtfontstate.cpp).
    void ShapeStretch(std::string_view stretch) const;
    // Whether word (with its trailing blank, if any) is one of the words of stretch.
    static bool HoldsWord(std::string_view stretch, std::string_view word);
};

// One state per font shape for the whole GUI thread, so that repeated paints of the same
// captions measure each word once.
std::shared_ptr<const QtFontState> FontStateOf(const TFont& font);

} // namespace corvela
