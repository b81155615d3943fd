#include "platform/graphics/qtcanvas.h"

#include "platform/graphics/graphics.h"
#include "platform/graphics/lru_cache.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QGlyphRun>
#include <QGuiApplication>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <variant>

namespace corvela {

namespace {

// ---------------------------------------------------------------------------------------
// Text decoding
// ---------------------------------------------------------------------------------------

constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

bool IsValidUtf8(std::string_view s) {
    std::size_t i = 0;
    const std::size_t n = s.size();
    while (i < n) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        int extra;
        unsigned cp;
        if ((c & 0xE0) == 0xC0) {
            extra = 1;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        if (i + static_cast<std::size_t>(extra) >= n) return false;
        for (int k = 1; k <= extra; ++k) {
            const auto cc = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
            if ((cc & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
        if ((extra == 1 && cp < 0x80) || (extra == 2 && cp < 0x800) || (extra == 3 && cp < 0x10000) ||
            cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += static_cast<std::size_t>(extra) + 1;
    }
    return true;
}

// ---------------------------------------------------------------------------------------
// The text cache
// ---------------------------------------------------------------------------------------

enum class CacheKind : std::uint8_t { Family, Font, Width, Shaped };

// Widths and shaped text belong to one font state, named by its serial number; family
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

using GlyphRuns = QList<QGlyphRun>;
using CacheValue =
    std::variant<int, QString, std::shared_ptr<const QtFontState>, std::shared_ptr<const GlyphRuns>>;
using TextCache = TLruCache<TextKey, CacheValue, TextKeyHash, TextKeyEqual>;

TextCache& Cache() {
    // GUI thread only, as everything that paints; one per thread keeps that true for tests.
    thread_local TextCache cache(QtCanvas::kDefaultCacheBudget);
    return cache;
}

// What a key's text holds on the heap (short texts live inside the string).
std::size_t TextBytes(std::string_view text) { return text.size() < 16 ? 0 : text.size() + 1; }

// ---------------------------------------------------------------------------------------
// Fonts
// ---------------------------------------------------------------------------------------

constexpr const char* kDefaultFamily = "DejaVu Sans";

std::string AsciiLower(std::string_view s) {
    std::string r(s);
    for (char& c : r)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return r;
}

QString ResolveFamily(const std::string& lowerName) {
    const TextKeyView key{0, CacheKind::Family, lowerName};
    if (auto hit = Cache().Find(key)) return std::get<QString>(*hit);
    QString family = QString::fromLatin1(kDefaultFamily);
    if (lowerName != "symbol" && qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        const QString wanted = QString::fromLatin1(lowerName.data(), static_cast<qsizetype>(lowerName.size()));
        for (const QString& f : QFontDatabase::families()) {
            if (f.compare(wanted, Qt::CaseInsensitive) == 0) {
                family = f;
                break;
            }
        }
    }
    Cache().Put(TextKey{0, CacheKind::Family, lowerName}, family,
                TextBytes(lowerName) + static_cast<std::size_t>(family.size()) * 2 + 32);
    return family;
}

int PixelSize(int points) {
    if (points == 0) return 11; // the platform's default height
    const long long p = points < 0 ? -static_cast<long long>(points) : points;
    // Points at 96 pixels per inch, rounded; bounded so that absurd sizes in markup stay drawable.
    return static_cast<int>(std::clamp<long long>((p * 96 + 36) / 72, 1, 1000));
}

// A font state's own size: the Qt font and metrics objects and their private data. The
// glyph tables behind them are Qt's, shared by all states of one face.
constexpr std::size_t kFontStateBytes = 2048;

// A rough size of shaped text: glyph indexes and positions plus each run's own data.
std::size_t GlyphRunBytes(const GlyphRuns& runs) {
    std::size_t bytes = static_cast<std::size_t>(runs.size()) * (sizeof(QGlyphRun) + 256);
    for (const QGlyphRun& r : runs)
        bytes += static_cast<std::size_t>(r.glyphIndexes().size()) * (sizeof(quint32) + sizeof(QPointF));
    return bytes;
}

} // namespace

// What a canvas needs of its font, made once per name, size and style and then shared.
struct QtFontState {
    QFont font;
    QFontMetrics metrics;
    int height;
    int ascent;
    bool symbol;
    std::uint64_t serial; // names this state's widths and shaped text in the cache

    QtFontState(const TFont& f, std::uint64_t serialNumber)
        : font(QtCanvas::ToQFont(f)), metrics(font), height(metrics.height()), ascent(metrics.ascent()),
          symbol(AsciiLower(f.Name()) == "symbol"), serial(serialNumber) {}

    QString Text(std::string_view bytes) const {
        QString s = QtCanvas::DecodeText(bytes);
        if (symbol) s.replace(QChar(0x00B7), QChar(0x2022));
        return s;
    }

    int Width(std::string_view bytes) const {
        if (bytes.empty()) return 0;
        const TextKeyView key{serial, CacheKind::Width, bytes};
        if (auto hit = Cache().Find(key)) return std::get<int>(*hit);
        const int w = metrics.horizontalAdvance(Text(bytes));
        Cache().Put(TextKey{serial, CacheKind::Width, std::string(bytes)}, w, TextBytes(bytes));
        return w;
    }

    // Shaped text, so that a caption painted again (every repaint, every hover) is not
    // shaped again: shaping costs more than drawing the glyphs.
    std::shared_ptr<const GlyphRuns> Shaped(std::string_view bytes) const {
        const TextKeyView key{serial, CacheKind::Shaped, bytes};
        if (auto hit = Cache().Find(key)) return std::get<std::shared_ptr<const GlyphRuns>>(*hit);
        QTextLayout layout(Text(bytes), font);
        QTextOption option;
        option.setWrapMode(QTextOption::NoWrap);
        layout.setTextOption(option);
        layout.beginLayout();
        QTextLine line = layout.createLine();
        if (line.isValid()) {
            line.setLineWidth(1e9);
            line.setPosition(QPointF(0, 0));
        }
        layout.endLayout();
        auto runs = std::make_shared<GlyphRuns>(layout.glyphRuns());
        // Decorations are drawn by DrawText itself: the painter places a run's own lines
        // wrongly under a translated painter.
        for (QGlyphRun& r : *runs) {
            r.setUnderline(false);
            r.setStrikeOut(false);
            r.setOverline(false);
        }
        std::shared_ptr<const GlyphRuns> shared = std::move(runs);
        Cache().Put(TextKey{serial, CacheKind::Shaped, std::string(bytes)}, shared,
                    TextBytes(bytes) + GlyphRunBytes(*shared));
        return shared;
    }
};

void QtCanvas::SetCacheBudget(std::size_t bytes) { Cache().SetBudget(bytes); }
std::size_t QtCanvas::CacheBudget() { return Cache().Budget(); }
std::size_t QtCanvas::CacheBytes() { return Cache().Bytes(); }

QFont QtCanvas::ToQFont(const TFont& f) {
    QFont font(ResolveFamily(AsciiLower(f.Name())));
    font.setPixelSize(PixelSize(f.Size()));
    font.setBold((f.Style() & fsBold) != 0);
    font.setItalic((f.Style() & fsItalic) != 0);
    font.setUnderline((f.Style() & fsUnderline) != 0);
    font.setStrikeOut((f.Style() & fsStrikeOut) != 0);
    font.setKerning(false);
    font.setHintingPreference(QFont::PreferFullHinting);
    return font;
}

QString QtCanvas::DecodeText(std::string_view bytes) {
    bool ascii = true;
    for (char c : bytes)
        if (static_cast<unsigned char>(c) >= 0x80) {
            ascii = false;
            break;
        }
    if (ascii) return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
    if (IsValidUtf8(bytes)) return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
    QString s;
    s.reserve(static_cast<qsizetype>(bytes.size()));
    for (char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        s.append(c >= 0x80 && c < 0xA0 ? QChar(kCp1252High[c - 0x80]) : QChar(c));
    }
    return s;
}

QtCanvas::QtCanvas(QPainter* painter) : painter_(painter) {}

QtCanvas::~QtCanvas() {
    while (clipDepth_ > 0) PopClip();
}

const QtFontState& QtCanvas::Metrics() {
    if (font_ && fontVersion_ == Font.Version()) return *font_;
    // One state per font shape for the whole GUI thread, so that repeated paints of the
    // same captions measure each word once.
    std::string key = AsciiLower(Font.Name());
    key += '\x1f';
    key += std::to_string(Font.Size());
    key += '\x1f';
    key += std::to_string(Font.Style());
    const TextKeyView view{0, CacheKind::Font, key};
    if (auto hit = Cache().Find(view)) {
        font_ = std::get<std::shared_ptr<const QtFontState>>(*hit);
    } else {
        static std::atomic<std::uint64_t> serials{0};
        font_ = std::make_shared<const QtFontState>(Font, ++serials);
        Cache().Put(TextKey{0, CacheKind::Font, key}, font_, TextBytes(key) + kFontStateBytes);
    }
    fontVersion_ = Font.Version();
    return *font_;
}

int QtCanvas::TextWidth(std::string_view text) { return Metrics().Width(text); }

int QtCanvas::TextHeight(std::string_view) { return Metrics().height; }

int QtCanvas::DrawText(std::string_view text, TRect& rect, unsigned format) {
    const QtFontState& m = Metrics();
    const int h = m.height;
    std::string expanded;
    if ((format & DT_EXPANDTABS) && text.find('\t') != std::string_view::npos) {
        expanded.reserve(text.size() + 16);
        for (char c : text) {
            if (c == '\t')
                expanded.append(8 - expanded.size() % 8, ' ');
            else
                expanded.push_back(c);
        }
        text = expanded;
    }
    const int w = m.Width(text);
    if (format & DT_CALCRECT) {
        rect.Right = rect.Left + w;
        rect.Bottom = rect.Top + h;
        return h;
    }
    if (!painter_ || text.empty()) return h;

    const bool singleBottom = (format & DT_SINGLELINE) && (format & DT_BOTTOM);
    const int x = rect.Left;
    const int y = singleBottom ? rect.Bottom - h : rect.Top;
    const int angle = EffectiveRotation();
    const bool elide = (format & DT_END_ELLIPSIS) && w > rect.Width();
    const std::uint32_t fg = ColorToRGB(Font.Color());
    const QColor foreground(GetRValue(fg), GetGValue(fg), GetBValue(fg));

    if (angle == 0 && !elide) {
        // The common case: cached glyphs, and a clip only for text that leaves its rectangle.
        const bool inside = x >= rect.Left && x + w <= rect.Right && y >= rect.Top && y + h <= rect.Bottom;
        if (!inside) {
            painter_->save();
            painter_->setClipRect(
                QRect(rect.Left, rect.Top, std::max(0, rect.Width()), std::max(0, rect.Height())),
                Qt::IntersectClip);
        }
        if (Brush.FillsText()) {
            const std::uint32_t bg = ColorToRGB(Brush.Color());
            painter_->fillRect(QRect(x, y, w, h), QColor(GetRValue(bg), GetGValue(bg), GetBValue(bg)));
        }
        if (painter_->pen().color() != foreground || painter_->pen().style() != Qt::SolidLine)
            painter_->setPen(foreground);
        const std::shared_ptr<const GlyphRuns> runs = m.Shaped(text);
        for (const QGlyphRun& run : *runs) painter_->drawGlyphRun(QPointF(x, y), run);
        if (m.font.underline() || m.font.strikeOut()) {
            const int thickness = std::max(1, m.metrics.lineWidth());
            const int baseline = y + m.ascent;
            if (m.font.underline())
                painter_->fillRect(QRect(x, baseline + std::max(1, m.metrics.underlinePos()) - thickness / 2 , w,
                                         thickness), foreground);
            if (m.font.strikeOut())
                painter_->fillRect(QRect(x, baseline - m.metrics.strikeOutPos() - thickness / 2, w, thickness),
                                   foreground);
        }
        if (!inside) painter_->restore();
        return h;
    }

    QString s = m.Text(text);
    int drawnWidth = w;
    if (elide) {
        s = m.metrics.elidedText(s, Qt::ElideRight, std::max(0, rect.Width()));
        drawnWidth = m.metrics.horizontalAdvance(s);
    }
    painter_->save();
    painter_->setFont(m.font);
    painter_->setPen(foreground);
    if (angle == 0) {
        painter_->setClipRect(QRect(rect.Left, rect.Top, std::max(0, rect.Width()), std::max(0, rect.Height())),
                              Qt::IntersectClip);
        if (Brush.FillsText()) {
            const std::uint32_t bg = ColorToRGB(Brush.Color());
            painter_->fillRect(QRect(x, y, drawnWidth, h), QColor(GetRValue(bg), GetGValue(bg), GetBValue(bg)));
        }
        painter_->drawText(QPoint(x, y + m.ascent), s);
    } else {
        // Turned text starts where it would start unturned and is not clipped to the line.
        painter_->translate(x, y);
        painter_->rotate(-angle);
        if (Brush.FillsText()) {
            const std::uint32_t bg = ColorToRGB(Brush.Color());
            painter_->fillRect(QRect(0, 0, drawnWidth, h), QColor(GetRValue(bg), GetGValue(bg), GetBValue(bg)));
        }
        painter_->drawText(QPoint(0, m.ascent), s);
    }
    painter_->restore();
    return h;
}

namespace {
QColor ToQColor(TColor c) {
    const std::uint32_t rgb = ColorToRGB(c);
    return QColor(GetRValue(rgb), GetGValue(rgb), GetBValue(rgb));
}
} // namespace

void QtCanvas::Rectangle(int x1, int y1, int x2, int y2) {
    if (!painter_ || x2 <= x1 || y2 <= y1) return;
    if (Brush.Style() == TBrushStyle::bsSolid && Brush.Color() != clNone)
        painter_->fillRect(QRect(x1, y1, x2 - x1, y2 - y1), ToQColor(Brush.Color()));
    if (Pen.Color != clNone) {
        const QColor pc = ToQColor(Pen.Color);
        painter_->fillRect(QRect(x1, y1, x2 - x1, 1), pc);
        painter_->fillRect(QRect(x1, y2 - 1, x2 - x1, 1), pc);
        painter_->fillRect(QRect(x1, y1, 1, y2 - y1), pc);
        painter_->fillRect(QRect(x2 - 1, y1, 1, y2 - y1), pc);
    }
}

void QtCanvas::LineTo(int x, int y) {
    const TPoint from = penPos_;
    penPos_ = {x, y};
    if (!painter_) return;
    const QColor pc = ToQColor(Pen.Color);
    if (from.Y == y) {
        const int a = std::min(from.X, x), b = std::max(from.X, x);
        // The end point is not drawn.
        if (b > a) painter_->fillRect(QRect(from.X <= x ? a : a + 1, y, b - a, 1), pc);
    } else if (from.X == x) {
        const int a = std::min(from.Y, y), b = std::max(from.Y, y);
        if (b > a) painter_->fillRect(QRect(x, from.Y <= y ? a : a + 1, 1, b - a), pc);
    } else {
        painter_->save();
        painter_->setRenderHint(QPainter::Antialiasing, false);
        painter_->setPen(QPen(pc, 0));
        painter_->drawLine(from.X, from.Y, x, y);
        painter_->restore();
    }
}

void QtCanvas::DrawFocusRect(const TRect& r) {
    if (!painter_ || r.Right <= r.Left || r.Bottom <= r.Top) return;
    painter_->save();
    // Inverting every other pixel of the frame: a second call restores what was there.
    painter_->setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    const QColor white(255, 255, 255);
    for (int x = r.Left; x < r.Right; x += 2) {
        painter_->fillRect(QRect(x, r.Top, 1, 1), white);
        if (r.Bottom - 1 > r.Top) painter_->fillRect(QRect(x, r.Bottom - 1, 1, 1), white);
    }
    for (int y = r.Top + 2; y < r.Bottom - 1; y += 2) {
        painter_->fillRect(QRect(r.Left, y, 1, 1), white);
        if (r.Right - 1 > r.Left) painter_->fillRect(QRect(r.Right - 1, y, 1, 1), white);
    }
    painter_->restore();
}

void QtCanvas::Draw(int x, int y, const TBitmap& bitmap) {
    if (!painter_ || bitmap.Empty()) return;
    painter_->drawImage(QPoint(x, y), bitmap.Image());
}

void QtCanvas::StretchDraw(const TRect& r, const TBitmap& bitmap) {
    if (!painter_ || bitmap.Empty() || r.Right <= r.Left || r.Bottom <= r.Top) return;
    painter_->save();
    painter_->setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter_->drawImage(QRect(r.Left, r.Top, r.Width(), r.Height()), bitmap.Image());
    painter_->restore();
}

void QtCanvas::PushClipRect(const TRect& r) {
    ++clipDepth_;
    if (!painter_) return;
    painter_->save();
    painter_->setClipRect(QRect(r.Left, r.Top, std::max(0, r.Width()), std::max(0, r.Height())), Qt::IntersectClip);
}

void QtCanvas::PopClip() {
    if (clipDepth_ == 0) return;
    --clipDepth_;
    if (painter_) painter_->restore();
}

} // namespace corvela
