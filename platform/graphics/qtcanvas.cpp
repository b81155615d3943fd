#include "platform/graphics/qtcanvas.h"

#include "platform/graphics/graphics.h"
#include "platform/graphics/plain_shaper.h"
#include "platform/graphics/qtfontstate.h"
#include "platform/text/encoding.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QGlyphRun>
#include <QGuiApplication>
#include <QPainter>
#include <unicode/ubidi.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace corvela {

namespace {

// ---------------------------------------------------------------------------------------
// Fonts
// ---------------------------------------------------------------------------------------

constexpr const char* kDefaultFamily = "DejaVu Sans";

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

} // namespace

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

TFont QtCanvas::FromQFont(const QFont& f) {
    TFont font;
    const QByteArray family = f.family().toUtf8();
    font.SetName(std::string_view(family.constData(), static_cast<std::size_t>(family.size())));
    const int points = f.pointSize() > 0 ? f.pointSize() : (f.pixelSize() * 72 + 48) / 96;
    font.SetSize(std::max(points, 1));
    TFontStyles style = 0;
    if (f.bold()) style |= fsBold;
    if (f.italic()) style |= fsItalic;
    if (f.underline()) style |= fsUnderline;
    if (f.strikeOut()) style |= fsStrikeOut;
    font.SetStyle(style);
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
        s.append(QChar(Windows1252ToUnicode(c)));
    }
    return s;
}

QtCanvas::QtCanvas(QPainter* painter) : painter_(painter) {}

QtCanvas::~QtCanvas() {
    while (clipDepth_ > 0) PopClip();
}

const QtFontState& QtCanvas::Metrics() {
    if (fonts_[0] && fontShape_ == Font.ShapeVersion()) return *fonts_[0];
    for (std::size_t i = 0; i < fonts_.size() && fonts_[i]; ++i)
        if (fonts_[i]->shape.SameShape(Font)) {
            std::rotate(fonts_.begin(), fonts_.begin() + static_cast<std::ptrdiff_t>(i),
                        fonts_.begin() + static_cast<std::ptrdiff_t>(i) + 1);
            fontShape_ = Font.ShapeVersion();
            return *fonts_[0];
        }
    std::shared_ptr<const QtFontState> state = FontStateOf(Font);
    std::rotate(fonts_.begin(), fonts_.end() - 1, fonts_.end());
    fonts_[0] = std::move(state);
    fontShape_ = Font.ShapeVersion();
    return *fonts_[0];
}

namespace {

// Coordinates handed to Qt stay within +-kFar: far beyond any surface, and far enough from
// the ends of int that Qt's own rectangle arithmetic cannot overflow.
constexpr int kFar = 1 << 24;
int Near(int v) { return std::clamp(v, -kFar, kFar); }
int NearInt(double v) { return static_cast<int>(std::clamp(v, -double(kFar), double(kFar))); }
QRect ToQRect(int left, int top, int right, int bottom) {
    left = Near(left), top = Near(top), right = Near(right), bottom = Near(bottom);
    return QRect(left, top, std::max(0, right - left), std::max(0, bottom - top));
}
QRect ToQRect(const TRect& r) { return ToQRect(r.Left, r.Top, r.Right, r.Bottom); }

QColor ToQColor(TColor c) {
    const std::uint32_t rgb = ColorToRGB(c);
    return QColor(GetRValue(rgb), GetGValue(rgb), GetBValue(rgb));
}

} // namespace

TRect QtCanvas::VisibleBounds() const {
    // A canvas that only measures draws on nothing: repeated drawing (a background's tiles)
    // has nothing to cover, however large the block it is asked for.
    if (!painter_ || !painter_->device()) return TRect{};
    const QPaintDevice* d = painter_->device();
    // The transform ends in device pixels (a device pixel ratio above 1 is a scale in it), so the
    // surface is measured in device pixels too: images and pixmaps give their size in pixels, a
    // widget and any other device in logical pixels.
    const QTransform t = painter_->combinedTransform();
    const bool inPixels = d->devType() == QInternal::Image || d->devType() == QInternal::Pixmap;
    const qreal ratio = inPixels ? 1.0 : std::max<qreal>(1.0, d->devicePixelRatioF());
    const QRectF surface(0, 0, std::ceil(d->width() * ratio), std::ceil(d->height() * ratio));
    // A moved painter (the usual one) needs no inverting.
    QRectF r = t.type() <= QTransform::TxTranslate ? surface.translated(-t.dx(), -t.dy()) : t.inverted().mapRect(surface);
    if (painter_->hasClipping()) r = r.intersected(painter_->clipBoundingRect());
    // One pixel more on each side: antialiased edges and rounding stay inside.
    return TRect{NearInt(std::floor(r.left())) - 1, NearInt(std::floor(r.top())) - 1,
                 NearInt(std::ceil(r.right())) + 1, NearInt(std::ceil(r.bottom())) + 1};
}

int QtCanvas::TextWidth(std::string_view text) {
    return Metrics().Width(text, painter_ != nullptr);
}

int QtCanvas::TextHeight(std::string_view) { return Metrics().height; }

void QtCanvas::ShapeAhead(std::string_view text) {
    // Turned text is drawn by the painter's own text drawing, from no shaped glyphs.
    if (!painter_ || text.empty() || EffectiveRotation() != 0) return;
    Metrics().ShapeAhead(text);
}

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
    const int w = m.Width(text, painter_ != nullptr);
    if (format & DT_CALCRECT) {
        rect.Right = SatAdd(rect.Left, w);
        rect.Bottom = SatAdd(rect.Top, h);
        return h;
    }
    if (!painter_ || text.empty()) return h;

    const bool singleBottom = (format & DT_SINGLELINE) && (format & DT_BOTTOM);
    const int x = rect.Left;
    const int y = singleBottom ? SatSub(rect.Bottom, h) : rect.Top;
    const int angle = EffectiveRotation();
    const bool elide = (format & DT_END_ELLIPSIS) && w > rect.Width();
    const QColor foreground = ToQColor(Font.Color());
    const QRect clip = ToQRect(rect);

    if (angle == 0 && !elide) {
        PaintText(m, text, nullptr, x, y, w, rect, Brush.FillsText() ? std::optional<QColor>(ToQColor(Brush.Color())) : std::nullopt,
                  foreground, VisibleBounds());
        return h;
    }

    // Turned or cut text goes through the painter's own text drawing: at most what fits the
    // line of a long run is handed to it, clipped to the rectangle like all text.
    const TRect seen = VisibleBounds();
    const bool visible = angle != 0 || (std::max(clip.left(), seen.Left) <= std::min(clip.right(), seen.Right) &&
                                        std::max(clip.top(), seen.Top) <= std::min(clip.bottom(), seen.Bottom));
    if (!visible) return h;
    m.Ready(); // the painter's own text drawing, any character
    QString s = m.Text(m.Prefix(text, std::max(0, angle == 0 ? rect.Width() : std::max(rect.Width(), rect.Height()))));
    int drawnWidth = std::min(w, m.metrics.horizontalAdvance(s));
    if (elide) {
        s = m.metrics.elidedText(s, Qt::ElideRight, std::max(0, rect.Width()));
        drawnWidth = m.metrics.horizontalAdvance(s);
    }
    painter_->save();
    painter_->setClipRect(clip, Qt::IntersectClip);
    painter_->setFont(m.font);
    painter_->setPen(foreground);
    if (angle == 0) {
        if (Brush.FillsText())
            painter_->fillRect(ToQRect(x, y, SatAdd(x, drawnWidth), SatAdd(y, h)), ToQColor(Brush.Color()));
        painter_->drawText(QPoint(Near(x), Near(SatAdd(y, m.ascent))), s);
    } else {
        // Turned text starts where it would start unturned, on the bottom of its rectangle.
        painter_->translate(Near(x), Near(y));
        painter_->rotate(-static_cast<qreal>(angle % 360)); // any int: INT_MIN is not negated
        if (Brush.FillsText()) painter_->fillRect(QRect(0, 0, drawnWidth, h), ToQColor(Brush.Color()));
        painter_->drawText(QPoint(0, m.ascent), s);
    }
    painter_->restore();
    return h;
}

// Unturned, uncut text: what can be seen of it, from cached glyphs, with a clip only for
// text that leaves its rectangle. whole: the glyphs of all of a short text, when known.
void QtCanvas::PaintText(const QtFontState& m, std::string_view text, const GlyphRuns* whole, int x, int y, int w,
                         const TRect& rect, std::optional<QColor> fill, const QColor& foreground, const TRect& seen) {
    const int h = m.height;
    // What can be seen of the text: nothing at all, or a part of a long run.
    const int left = std::max({x, rect.Left, seen.Left}), right = std::min({SatAdd(x, w), rect.Right, seen.Right});
    if (left >= right || std::max(y, seen.Top) >= std::min(SatAdd(y, h), seen.Bottom)) return;
    const bool inside = SatAdd(x, w) <= rect.Right && y >= rect.Top && SatAdd(y, h) <= rect.Bottom;
    if (!inside) {
        painter_->save();
        painter_->setClipRect(ToQRect(rect), Qt::IntersectClip);
    }
    if (fill) painter_->fillRect(ToQRect(x, y, SatAdd(x, w), SatAdd(y, h)), *fill);
    if (painter_->pen().color() != foreground || painter_->pen().style() != Qt::SolidLine)
        painter_->setPen(foreground);
    if (whole) {
        for (const QGlyphRun& run : *whole) painter_->drawGlyphRun(QPointF(x, Near(y)), run);
    } else {
        m.ForEachPiece(text, x, left, right, [&](std::string_view piece, int px) {
            const std::shared_ptr<const GlyphRuns> runs = m.Shaped(piece);
            for (const QGlyphRun& run : *runs) painter_->drawGlyphRun(QPointF(px, Near(y)), run);
        });
    }
    if (m.font.underline() || m.font.strikeOut()) {
        const int thickness = std::max(1, m.metrics.lineWidth());
        const int baseline = SatAdd(y, m.ascent);
        const auto line = [&](int top) { painter_->fillRect(ToQRect(left, top, right, SatAdd(top, thickness)), foreground); };
        if (m.font.underline()) line(SatSub(SatAdd(baseline, std::max(1, m.metrics.underlinePos())), thickness / 2));
        if (m.font.strikeOut()) line(SatSub(SatSub(baseline, m.metrics.strikeOutPos()), thickness / 2));
    }
    if (!inside) painter_->restore();
}

namespace {

// A short unturned, uncut text as DrawText would draw it: its shaped glyphs, place and colours.
struct QtPreparedText final : TPreparedText {
    std::shared_ptr<const QtFontState> font;
    std::shared_ptr<const GlyphRuns> runs;
    int x = 0, y = 0, w = 0;
    TRect rect;
    std::optional<QColor> fill;
    QColor foreground;
    // Words joined into one line of text. A word out of sight is not drawn on its own (its
    // glyphs may still reach into sight), so the words are drawn as one run only when all
    // are in sight. That run is made when the line is drawn a second time: a caption drawn
    // once does not pay for it.
    struct Part {
        std::shared_ptr<const GlyphRuns> runs;
        int x, w;
    };
    std::vector<Part> parts; // empty unless joined
    mutable std::shared_ptr<const GlyphRuns> joinedRuns;
    mutable bool drawnOnce = false;
    std::size_t bytes = sizeof(QtPreparedText); // with the joined run to come
    std::size_t Bytes() const override { return bytes; }
    bool Reach(TRect& out) const override;
    const GlyphRuns& JoinedRuns() const;
};

// What PaintText can touch: the cell (its fill), the glyphs' ink with a margin for hinting
// and antialiasing, and the lines; cut to the rectangle when the text leaves it, as drawn.
bool QtPreparedText::Reach(TRect& out) const {
    const QtFontState& m = *font;
    const int h = m.height;
    QRectF ink;
    const auto add = [&](const GlyphRuns& runs, int px) {
        for (const QGlyphRun& run : runs) ink |= run.boundingRect().translated(px, Near(y));
    };
    if (parts.empty()) {
        add(*runs, x);
    } else {
        for (const Part& part : parts) add(*part.runs, part.x);
    }
    constexpr int kMargin = 2;
    TRect r{x, y, SatAdd(x, w), SatAdd(y, h)};
    if (!ink.isEmpty()) {
        r.Left = std::min(r.Left, NearInt(std::floor(ink.left())) - kMargin);
        r.Top = std::min(r.Top, NearInt(std::floor(ink.top())) - kMargin);
        r.Right = std::max(r.Right, NearInt(std::ceil(ink.right())) + kMargin);
        r.Bottom = std::max(r.Bottom, NearInt(std::ceil(ink.bottom())) + kMargin);
    }
    if (m.font.underline() || m.font.strikeOut()) {
        const int thickness = std::max(1, m.metrics.lineWidth());
        const int baseline = SatAdd(y, m.ascent);
        const auto line = [&](int top) {
            r.Top = std::min(r.Top, top);
            r.Bottom = std::max(r.Bottom, SatAdd(top, thickness));
        };
        if (m.font.underline()) line(SatSub(SatAdd(baseline, std::max(1, m.metrics.underlinePos())), thickness / 2));
        if (m.font.strikeOut()) line(SatSub(SatSub(baseline, m.metrics.strikeOutPos()), thickness / 2));
    }
    const bool inside = SatAdd(x, w) <= rect.Right && y >= rect.Top && SatAdd(y, h) <= rect.Bottom;
    if (!inside) r = IntersectRects(r, rect);
    out = r;
    return true;
}

const GlyphRuns& QtPreparedText::JoinedRuns() const {
    if (!joinedRuns) {
        const QGlyphRun& first = parts.front().runs->front();
        QList<quint32> glyphs;
        QList<QPointF> positions;
        for (const Part& part : parts) {
            const QGlyphRun& r = part.runs->front();
            glyphs.append(r.glyphIndexes());
            const QPointF shift(part.x - x, 0);
            for (const QPointF& p : r.positions()) positions.append(p + shift);
        }
        QGlyphRun run = first;
        run.setGlyphIndexes(glyphs);
        run.setPositions(positions);
        joinedRuns = std::make_shared<const GlyphRuns>(GlyphRuns{run});
    }
    return *joinedRuns;
}

} // namespace

std::shared_ptr<TPreparedText> QtCanvas::PrepareText(std::string_view text, const TRect& rect, unsigned format) {
    if ((format & DT_CALCRECT) || text.empty() || text.size() > QtFontState::kPiece || EffectiveRotation() != 0 ||
        ((format & DT_EXPANDTABS) && text.find('\t') != std::string_view::npos))
        return nullptr;
    const QtFontState& m = Metrics();
    const int w = m.Width(text);
    if ((format & DT_END_ELLIPSIS) && w > rect.Width()) return nullptr;
    auto p = std::make_shared<QtPreparedText>();
    p->font = fonts_[0];
    p->runs = m.Shaped(text);
    p->x = rect.Left;
    p->y = (format & DT_SINGLELINE) && (format & DT_BOTTOM) ? SatSub(rect.Bottom, m.height) : rect.Top;
    p->w = w;
    p->rect = rect;
    if (Brush.FillsText()) p->fill = ToQColor(Brush.Color());
    p->foreground = ToQColor(Font.Color());
    return p;
}

void QtCanvas::DrawPrepared(const TPreparedText& prepared, int dx, int dy, const TRect& seen) {
    const auto* p = dynamic_cast<const QtPreparedText*>(&prepared);
    if (!p || !painter_) return;
    TRect rect = p->rect;
    OffsetRect(rect, dx, dy);
    const int y = SatAdd(p->y, dy);
    if (!p->parts.empty()) {
        const auto& first = p->parts.front();
        const auto& last = p->parts.back();
        const bool allSeen = SatAdd(SatAdd(first.x, first.w), dx) > seen.Left && SatAdd(last.x, dx) < seen.Right;
        if (!allSeen || (!p->joinedRuns && !p->drawnOnce)) {
            p->drawnOnce = true;
            for (const auto& part : p->parts)
                PaintText(*p->font, {}, part.runs.get(), SatAdd(part.x, dx), y, part.w, rect, p->fill, p->foreground,
                          seen);
            return;
        }
        PaintText(*p->font, {}, &p->JoinedRuns(), SatAdd(p->x, dx), y, p->w, rect, p->fill, p->foreground, seen);
        return;
    }
    PaintText(*p->font, {}, p->runs.get(), SatAdd(p->x, dx), y, p->w, rect, p->fill, p->foreground, seen);
}

// Two words side by side on one line, in one font and colour, each inside its rectangle, are
// drawn as one run: what is seen is the same, and the painter is called once.
bool QtCanvas::JoinPrepared(TPreparedText& first, const TPreparedText& second) {
    auto* a = dynamic_cast<QtPreparedText*>(&first);
    const auto* b = dynamic_cast<const QtPreparedText*>(&second);
    if (!a || !b || a->font != b->font || a->fill || b->fill || a->foreground != b->foreground || a->y != b->y ||
        b->x != SatAdd(a->x, a->w) || b->runs->size() != 1 || b->w <= 0 || !b->parts.empty())
        return false;
    const int h = a->font->height;
    const auto inside = [h](const QtPreparedText& p) {
        return SatAdd(p.x, p.w) <= p.rect.Right && p.y >= p.rect.Top && SatAdd(p.y, h) <= p.rect.Bottom &&
               p.x >= p.rect.Left;
    };
    if (!inside(*b)) return false;
    if (a->parts.empty()) {
        if (a->runs->size() != 1 || a->w <= 0 || !inside(*a)) return false;
        a->parts.push_back({a->runs, a->x, a->w});
        a->bytes += sizeof(QtPreparedText::Part) + GlyphRunBytes(*a->runs);
    }
    const QGlyphRun& ra = a->parts.front().runs->front();
    const QGlyphRun& rb = b->runs->front();
    if (ra.rawFont() != rb.rawFont() || ra.flags() != rb.flags()) {
        if (a->parts.size() == 1) { // as it was
            a->bytes -= sizeof(QtPreparedText::Part) + GlyphRunBytes(*a->runs);
            a->parts.clear();
        }
        return false;
    }
    a->parts.push_back({b->runs, b->x, b->w});
    a->bytes += sizeof(QtPreparedText::Part) + GlyphRunBytes(*b->runs);
    a->w = SatAdd(a->w, b->w);
    a->rect = TRect{std::min(a->rect.Left, b->rect.Left), std::max(a->rect.Top, b->rect.Top),
                    std::max(a->rect.Right, b->rect.Right), std::min(a->rect.Bottom, b->rect.Bottom)};
    return true;
}

void QtCanvas::Rectangle(int x1, int y1, int x2, int y2) {
    if (!painter_ || x2 <= x1 || y2 <= y1) return;
    const QRect r = ToQRect(x1, y1, x2, y2);
    if (Brush.Style() == TBrushStyle::bsSolid && Brush.Color() != clNone) painter_->fillRect(r, ToQColor(Brush.Color()));
    if (Pen.Color != clNone) {
        const QColor pc = ToQColor(Pen.Color);
        painter_->fillRect(QRect(r.left(), r.top(), r.width(), 1), pc);
        painter_->fillRect(QRect(r.left(), r.bottom(), r.width(), 1), pc);
        painter_->fillRect(QRect(r.left(), r.top(), 1, r.height()), pc);
        painter_->fillRect(QRect(r.right(), r.top(), 1, r.height()), pc);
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
        if (b > a) painter_->fillRect(ToQRect(from.X <= x ? a : SatAdd(a, 1), y, from.X <= x ? b : SatAdd(b, 1), SatAdd(y, 1)), pc);
    } else if (from.X == x) {
        const int a = std::min(from.Y, y), b = std::max(from.Y, y);
        if (b > a) painter_->fillRect(ToQRect(x, from.Y <= y ? a : SatAdd(a, 1), SatAdd(x, 1), from.Y <= y ? b : SatAdd(b, 1)), pc);
    } else {
        painter_->save();
        painter_->setRenderHint(QPainter::Antialiasing, false);
        painter_->setPen(QPen(pc, 0));
        painter_->drawLine(Near(from.X), Near(from.Y), Near(x), Near(y));
        painter_->restore();
    }
}

void QtCanvas::DrawFocusRect(const TRect& r) {
    if (!painter_ || r.Right <= r.Left || r.Bottom <= r.Top) return;
    // Inverting every other pixel of the frame, from its corner on: a second call restores
    // what was there. Each edge is a strip of dots drawn over it (white inverts, clear keeps),
    // laid from the frame's corner; only what can be seen of it is drawn.
    constexpr int kStrip = 1024;
    const auto strip = [](int w, int h) {
        QImage dots(w, h, QImage::Format_ARGB32_Premultiplied);
        dots.fill(Qt::transparent);
        for (int i = 0; i < std::max(w, h); i += 2) dots.setPixel(w > 1 ? i : 0, h > 1 ? i : 0, 0xFFFFFFFFu);
        return dots;
    };
    static const QImage across = strip(kStrip, 1), down = strip(1, kStrip);
    const TRect seen = VisibleBounds();
    // The edge from its start (left or top) on, its dots counted from the frame's corner.
    const auto edge = [&](TRect e, bool horizontal, int corner) {
        e = IntersectRects(e, seen);
        for (int from = horizontal ? e.Left : e.Top, end = horizontal ? e.Right : e.Bottom; from < end;) {
            const int phase = (from - corner) & 1;
            const int n = std::min(end - from, kStrip - 1);
            if (horizontal)
                painter_->drawImage(QRect(from, e.Top, n, e.Bottom - e.Top), across, QRect(phase, 0, n, 1));
            else
                painter_->drawImage(QRect(e.Left, from, e.Right - e.Left, n), down, QRect(0, phase, 1, n));
            from += n;
        }
    };
    painter_->save();
    painter_->setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    edge(TRect{r.Left, r.Top, r.Right, SatAdd(r.Top, 1)}, true, r.Left);
    if (r.Bottom - 1 > r.Top) edge(TRect{r.Left, r.Bottom - 1, r.Right, r.Bottom}, true, r.Left);
    edge(TRect{r.Left, SatAdd(r.Top, 2), SatAdd(r.Left, 1), r.Bottom - 1}, false, r.Top);
    if (r.Right - 1 > r.Left) edge(TRect{r.Right - 1, SatAdd(r.Top, 2), r.Right, r.Bottom - 1}, false, r.Top);
    painter_->restore();
}

void QtCanvas::DrawFocusFrame(const TRect& r, TColor color) {
    if (!painter_ || r.Right <= r.Left || r.Bottom <= r.Top) return;
    // In whole device pixels, wherever the painter's origin falls on the device: r's edges
    // there, rounded, and two pixels out.
    const QTransform toDevice = painter_->deviceTransform();
    if (!toDevice.isInvertible() || toDevice.isRotating()) return;
    const QTransform back = toDevice.inverted();
    const QRectF on = toDevice.mapRect(QRectF(r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top));
    const qreal l = std::round(on.left()), t = std::round(on.top()), rt = std::round(on.right()),
                b = std::round(on.bottom());
    const QColor c = ToQColor(color);
    const auto fill = [&](qreal x1, qreal y1, qreal x2, qreal y2) {
        painter_->fillRect(back.mapRect(QRectF(QPointF(x1, y1), QPointF(x2, y2))), c);
    };
    painter_->save();
    painter_->setRenderHint(QPainter::Antialiasing, false);
    fill(l - 2, t - 2, rt + 2, t);
    fill(l - 2, b, rt + 2, b + 2);
    fill(l - 2, t, l, b);
    fill(rt, t, rt + 2, b);
    painter_->restore();
}

void QtCanvas::Draw(int x, int y, const TBitmap& bitmap) {
    if (!painter_ || bitmap.Empty()) return;
    painter_->drawImage(QPoint(Near(x), Near(y)), bitmap.Image());
}

void QtCanvas::StretchDraw(const TRect& r, const TBitmap& bitmap) {
    if (!painter_ || bitmap.Empty() || r.Right <= r.Left || r.Bottom <= r.Top) return;
    // Only the part of the target that can be seen is drawn, from the matching part of the
    // picture: a target of millions of pixels costs what the surface shows.
    const TRect seen = VisibleBounds();
    const QRectF target(r.Left, r.Top, static_cast<double>(r.Right) - r.Left, static_cast<double>(r.Bottom) - r.Top);
    const QRectF shown = target.intersected(QRectF(seen.Left, seen.Top, static_cast<double>(seen.Right) - seen.Left,
                                                   static_cast<double>(seen.Bottom) - seen.Top));
    if (shown.isEmpty()) return;
    painter_->save();
    painter_->setRenderHint(QPainter::SmoothPixmapTransform, false);
    if (shown == target) {
        painter_->drawImage(QRect(r.Left, r.Top, r.Width(), r.Height()), bitmap.Image());
    } else {
        const double sx = bitmap.Width() / target.width(), sy = bitmap.Height() / target.height();
        const QRectF source((shown.left() - target.left()) * sx, (shown.top() - target.top()) * sy,
                            shown.width() * sx, shown.height() * sy);
        painter_->drawImage(shown, bitmap.Image(), source);
    }
    painter_->restore();
}

void QtCanvas::PushClipRect(const TRect& r) {
    ++clipDepth_;
    if (!painter_) return;
    painter_->save();
    painter_->setClipRect(ToQRect(r), Qt::IntersectClip);
}

void QtCanvas::PopClip() {
    if (clipDepth_ == 0) return;
    --clipDepth_;
    if (painter_) painter_->restore();
}

// ---------------------------------------------------------------------------------------
// Lines in any script
// ---------------------------------------------------------------------------------------

bool HasRightToLeft(std::string_view utf8) {
    // Right-to-left characters and controls are encoded with these lead bytes only (U+0580
    // to U+08FF, U+2000 to U+2FFF, U+F000 to U+FFFF, and planes 1 and up): Latin, Greek,
    // Cyrillic, Vietnamese and CJK text is passed over without decoding.
    const bool maybe = std::any_of(utf8.begin(), utf8.end(), [](char ch) {
        const auto c = static_cast<unsigned char>(ch);
        return (c >= 0xD6 && c <= 0xE0) || c == 0xE2 || c >= 0xEF;
    });
    if (!maybe) return false;
    const QString text = QtCanvas::DecodeText(utf8);
    return std::any_of(text.cbegin(), text.cend(), [](QChar c) {
        switch (c.direction()) {
        case QChar::DirR:
        case QChar::DirAL:
        case QChar::DirRLE:
        case QChar::DirRLO:
        case QChar::DirRLI: return true;
        default: return false;
        }
    });
}

bool QtCanvas::PlaceBidiLine(const std::vector<TLinePiece>& pieces, std::vector<int>& lefts) {
    // The line's text; an object is one object character.
    QString text;
    std::vector<std::shared_ptr<const QtFontState>> states;
    std::vector<int> starts;
    states.reserve(pieces.size());
    starts.reserve(pieces.size() + 1);
    for (const TLinePiece& piece : pieces) {
        // Pieces of a line mostly share their font: the one before is asked first.
        if (!states.empty() && states.back()->shape.SameShape(piece.Font)) {
            states.push_back(states.back());
        } else {
            states.push_back(FontStateOf(piece.Font));
            states.back()->Ready();
        }
        starts.push_back(static_cast<int>(text.size()));
        if (piece.Text.empty())
            text.append(QChar(QChar::ObjectReplacementCharacter));
        else
            text.append(states.back()->Text(piece.Text));
    }
    starts.push_back(static_cast<int>(text.size()));
    if (text.isEmpty()) return false;

    // The levels of the Unicode bidirectional algorithm, the paragraph's direction taken
    // from its first strong character (left to right when it has none), as Qt takes it.
    UErrorCode error = U_ZERO_ERROR;
    std::unique_ptr<UBiDi, decltype(&ubidi_close)> bidi(ubidi_openSized(static_cast<int32_t>(text.size()), 0, &error),
                                                        &ubidi_close);
    if (U_FAILURE(error) || !bidi) return false;
    ubidi_setPara(bidi.get(), reinterpret_cast<const UChar*>(text.utf16()), static_cast<int32_t>(text.size()),
                  UBIDI_DEFAULT_LTR, nullptr, &error);
    if (U_FAILURE(error)) return false;

    // Each piece in up to three segments (its leading blanks, the rest, its trailing blanks),
    // each at the level of its first character and as wide as the canvas measures it.
    struct Segment {
        std::size_t piece;
        int width;
        bool ink; // the part of the piece that is not blanks (or an object)
    };
    std::vector<Segment> segments;
    std::vector<UBiDiLevel> levels;
    segments.reserve(pieces.size() * 3);
    levels.reserve(pieces.size() * 3);
    std::vector<int> aloneOffset(pieces.size(), 0);
    const auto add = [&](std::size_t piece, int at, int width, bool ink) {
        segments.push_back({piece, width, ink});
        levels.push_back(ubidi_getLevelAt(bidi.get(), at));
    };
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        int a = starts[i], b = starts[i + 1];
        if (pieces[i].Text.empty()) {
            add(i, a, pieces[i].Width, true);
            continue;
        }
        int lead = 0, trail = 0;
        while (a < b && text[a] == QLatin1Char(' ')) ++a, ++lead;
        while (b > a && text[b - 1] == QLatin1Char(' ')) --b, ++trail;
        const int blank = states[i]->Width(" ");
        const int core = std::max(0, pieces[i].Width - (lead + trail) * blank);
        if (lead > 0) add(i, starts[i], lead * blank, a == b);
        if (a < b) add(i, a, core, true);
        if (trail > 0) add(i, b, trail * blank, false);
        // Drawn on its own, a piece reads in the direction of its first strong character:
        // blanks that lead a left-to-right piece or trail a right-to-left one stand before
        // its ink.
        const bool readsRightToLeft = QStringView(text).mid(starts[i], starts[i + 1] - starts[i]).isRightToLeft();
        aloneOffset[i] = (readsRightToLeft ? trail : lead) * blank;
    }

    // The segments in the order they are seen, one after another.
    std::vector<int32_t> order(segments.size());
    ubidi_reorderVisual(levels.data(), static_cast<int32_t>(levels.size()), order.data());
    lefts.assign(pieces.size(), 0);
    std::vector<bool> placed(pieces.size(), false);
    int x = 0;
    for (const int32_t k : order) {
        const Segment& seg = segments[static_cast<std::size_t>(k)];
        if (seg.ink && !placed[seg.piece]) {
            lefts[seg.piece] = SatSub(x, aloneOffset[seg.piece]);
            placed[seg.piece] = true;
        }
        x = SatAdd(x, seg.width);
    }
    return true;
}

QRect QtCanvas::ToQtRect(const TRect& r) { return ToQRect(r); }

} // namespace corvela
