#include "corvela/markup/markup_layout.h"

#include "platform/graphics/lru_cache.h"
#include "platform/graphics/qtcanvas.h"

#include <QImage>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <optional>
#include <unordered_map>

namespace corvela {

namespace {

// Far enough from the ends of int that moving a kept layout by the distance between two
// such places cannot saturate where the renderer itself would not.
constexpr int kNear = 1 << 24;
bool Near(int v) {
    return v > -kNear && v < kNear;
}
bool Near(const TRect& r) {
    return Near(r.Left) && Near(r.Top) && Near(r.Right) && Near(r.Bottom);
}

std::size_t HeapBytes(const std::string& s) {
    return s.capacity() > 15 ? s.capacity() + 1 : 0;
}

std::atomic<std::uint64_t> gPaintings{0};

// A kept drawing's picture: what it left over one colour, in device pixels; none when the
// drawing reaches past the plain place.
struct PictureKey {
    std::uint64_t painting; // names the painting: its caption, size, look, font and colours
    int focus;              // the anchor framed in it
    TColor under;
    std::uint64_t palette; // how system colours, under's too, resolve
    double ratio;          // device pixels per pixel
    int hints;             // the painter's render hints
    int format;            // the pixel format drawn on (text is smoothed for it)
    TRect cut;             // how far inside the drawing's reach the picture's edges lie
    friend bool operator==(const PictureKey&, const PictureKey&) = default;
};
struct PictureKeyHash {
    std::size_t operator()(const PictureKey& k) const {
        std::size_t h = std::hash<std::uint64_t>{}(k.painting);
        const auto mix0 = std::hash<int>{}(k.focus);
        h ^= mix0 + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
        const auto mix = [&h](std::size_t v) { h ^= v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2); };
        mix(std::hash<TColor>{}(k.under));
        mix(std::hash<std::uint64_t>{}(k.palette));
        mix(std::hash<double>{}(k.ratio));
        mix(std::hash<int>{}(k.hints));
        mix(std::hash<int>{}(k.format));
        mix(std::hash<int>{}(k.cut.Left ^ (k.cut.Top << 8) ^ (k.cut.Right << 16) ^ (k.cut.Bottom << 24)));
        return h;
    }
};
struct Picture {
    bool asked = false; // asked for once and not made: a picture is made when it is asked for again
    QImage image;
    bool setsPen = false; // the drawing leaves the painter's pen set, to pen
    QPen pen;
};
using PictureCache = TLruCache<PictureKey, std::shared_ptr<const Picture>, PictureKeyHash>;
PictureCache& Pictures() {
    thread_local PictureCache cache(TMarkupLayout::kDefaultPixelBudget);
    return cache;
}
// The keys each painting put in the cache: a painting that is gone (its look painted anew,
// its layout ended) can never be asked for again, so its pictures go with it instead of
// filling the budget with pixels nobody will draw.
std::unordered_multimap<std::uint64_t, PictureKey>& PictureKeys() {
    thread_local std::unordered_multimap<std::uint64_t, PictureKey> keys;
    return keys;
}
void PutPicture(const PictureKey& key, std::shared_ptr<const Picture> picture, std::size_t bytes) {
    if (!Pictures().Find(key)) PictureKeys().emplace(key.painting, key);
    Pictures().Put(key, std::move(picture), bytes);
}
void DropPictures(std::uint64_t painting) {
    if (painting == 0) return;
    auto [first, last] = PictureKeys().equal_range(painting);
    for (auto it = first; it != last; ++it)
        Pictures().Erase(it->second);
    PictureKeys().erase(first, last);
}

// Far enough from the ends of int and of a double's whole numbers for device pixels.
constexpr double kFarPixel = 1 << 24;
bool WholeNear(double v) {
    return std::abs(v) < kFarPixel && v == static_cast<double>(static_cast<std::int64_t>(v));
}

} // namespace

void TMarkupLayout::SetPixelBudget(std::size_t bytes) {
    Pictures().SetBudget(bytes);
}
std::size_t TMarkupLayout::PixelBudget() {
    return Pictures().Budget();
}
std::size_t TMarkupLayout::PixelBytes() {
    return Pictures().Bytes();
}

TMarkupLayout::TMarkupLayout(std::string markup) : markup_(std::move(markup)) {}

TMarkupLayout::~TMarkupLayout() {
    for (const Look& look : looks_)
        DropPictures(look.id);
}

const std::string& TMarkupLayout::Resolved() {
    if (!resolvedValid_) {
        try {
            resolved_ = ResolveMarkup(markup_);
        } catch (const std::exception&) {
            resolved_.clear(); // out of memory on an absurd caption: nothing is laid out, as in the renderer
        }
        resolvedValid_ = true;
    }
    return resolved_;
}

bool TMarkupLayout::Context::Matches(const TCanvas& canvas, bool shapeOnly) const {
    if (!Font.SameShape(canvas.Font)) return false;
    return shapeOnly ||
           (Font.Color() == canvas.Font.Color() && BrushColor == canvas.Brush.Color() &&
            BrushClear == (canvas.Brush.Style() == TBrushStyle::bsClear) && Pen == canvas.Pen.Color &&
            Rotation == canvas.EffectiveRotation() && Palette == PaletteKey());
}

TMarkupLayout::Context TMarkupLayout::ContextOf(const TCanvas& canvas) {
    Context c;
    c.Font.Assign(canvas.Font);
    c.BrushColor = canvas.Brush.Color();
    c.BrushClear = canvas.Brush.Style() == TBrushStyle::bsClear;
    c.Pen = canvas.Pen.Color;
    c.Rotation = canvas.EffectiveRotation();
    c.Palette = PaletteKey();
    return c;
}

// Only the Qt canvas's work is kept: other canvases (test canvases, ones that watch the
// drawing) see every call.
bool TMarkupLayout::Keeps(const TCanvas& canvas, const TRect& rect) {
    return canvas.Keepable() && Near(rect);
}

TMarkupStyle ShapingStyle(TImageListRef images, bool wordWrap) {
    TMarkupStyle style;
    style.Images = images;
    style.AsSelected = true;
    style.HoverOnly = true;
    style.WordWrap = wordWrap;
    return style;
}

TRect TMarkupLayout::Place(TCanvas& canvas, const TRect& place, TImageListRef images, bool wordWrap, int limit,
                           int indent, bool rightToLeft, int* widthOut, int* heightOut) {
    int width = 0;
    const int height = MeasureHeight(canvas, place, images, false, wordWrap, 1.0, limit, &width);
    TRect t = place;
    if (t.Bottom - t.Top > height) t.Top += ((t.Bottom - t.Top) - height) / 2;
    t.Left += indent;
    if (rightToLeft && width + 2 < t.Right - t.Left) t.Left = t.Right - (width + 2);
    if (widthOut) *widthOut = width;
    if (heightOut) *heightOut = height;
    return t;
}

bool TMarkupLayout::Shape::operator==(const Shape&) const = default;

TMarkupLayout::Shape TMarkupLayout::ShapeOf(const TRect& rect, const TMarkupStyle& style) {
    Shape k;
    k.width = rect.Width();
    k.height = rect.Height();
    k.images = style.Images;
    k.scaleImages = style.ScaleImages;
    k.wordWrap = style.WordWrap;
    k.imageScale = style.ImageScale;
    return k;
}

TMarkupStyle TMarkupLayout::StyleOf(const Shape& shape) {
    TMarkupStyle style; // as MeasureMarkupHeight measures
    style.Images = shape.images;
    style.ScaleImages = shape.scaleImages;
    style.WordWrap = shape.wordWrap;
    style.ImageScale = shape.imageScale;
    return style;
}

// A measuring pass that writes where the caption's lines and anchors lie into out.
void TMarkupLayout::LayOut(TCanvas& canvas, const TRect& rect, const TMarkupStyle& style, int limit,
                           TCaptionLayout& out) {
    MeasureResolved(canvas, Resolved(), rect, style, limit, &out);
}

int TMarkupLayout::MeasureHeight(TCanvas& canvas, const TRect& rect, TImageListRef images, bool scaleImages,
                                 bool wordWrap, double imageScale, int limit, int* widthOut) {
    const Shape shape{rect.Width(), rect.Height(), images, scaleImages, wordWrap, imageScale};
    const bool keeps = Keeps(canvas, rect);
    // A caption already laid out as far answers from its lines.
    const Geometric& g = geometry_;
    if (keeps && g.valid && g.shape == shape && g.layout.Covers(limit) && g.context.Matches(canvas, true))
        return g.layout.HeightTo(limit, widthOut);
    Measured& m = measured_;
    if (keeps && m.valid && m.shape == shape && m.limit == limit && m.context.Matches(canvas, true)) {
        if (widthOut) *widthOut = m.resultWidth;
        return m.result;
    }
    const TMarkupPaint measured = MeasureResolved(canvas, Resolved(), rect, StyleOf(shape), limit);
    const int width = measured.BlockWidth, height = measured.BlockHeight;
    if (keeps) {
        m.valid = true;
        m.context = ContextOf(canvas);
        m.shape = shape;
        m.limit = limit;
        m.result = height;
        m.resultWidth = width;
    }
    if (widthOut) *widthOut = width;
    return height;
}

TCaptionLayout* TMarkupLayout::Geometry(TCanvas& canvas, const TRect& rect, const TMarkupStyle& style,
                                        int limit) {
    Geometric& g = geometry_;
    if (!Keeps(canvas, rect)) return nullptr;
    const Shape shape = ShapeOf(rect, style);
    const bool same = g.valid && g.shape == shape && g.context.Matches(canvas, true);
    if (same && g.layout.Covers(limit)) return &g.layout;
    // Laid out again only to go further: a caption asked for deeper down is laid out whole.
    LayOut(canvas, rect, StyleOf(shape), same ? std::numeric_limits<int>::max() : limit, g.layout);
    g.valid = true;
    g.context = ContextOf(canvas);
    g.shape = shape;
    placed_ = Placed();
    return &g.layout;
}

TMarkupHit TMarkupLayout::HitTest(TCanvas& canvas, const TRect& rect, const TMarkupStyle& style, int x, int y,
                                  int limit) {
    if (Near(x) && Near(y))
        if (const TCaptionLayout* layout = Geometry(canvas, rect, style, limit)) {
            const TRect& o = layout->Origin();
            return layout->AnchorAt(x, y, rect.Left - o.Left, rect.Top - o.Top, limit);
        }
    return HitTestResolved(canvas, Resolved(), rect, style, x, y, limit);
}

bool TMarkupLayout::MayTurn() {
    if (mayTurn_ < 0) {
        const std::string& m = Resolved();
        mayTurn_ = 0;
        for (std::size_t i = m.find('<'); i != std::string::npos && !mayTurn_; i = m.find('<', i + 1))
            mayTurn_ = i + 1 < m.size() && (m[i + 1] == 'R' || m[i + 1] == 'r');
    }
    return mayTurn_ != 0;
}

const TCaptionRuns* TMarkupLayout::Runs(TCanvas& canvas, const TRect& rect, const TMarkupStyle& style) {
    if (!Keeps(canvas, rect)) return nullptr;
    const Shape shape = ShapeOf(rect, style);
    TMarkupStyle look = style;
    look.FocusAnchor = -1;
    // Where a change of colour ends a turned font, which runs are turned depends on the look
    // and on the canvas's colours: such a caption keeps its runs for one look.
    const bool turns = MayTurn();
    RunsKept& k = runs_;
    if (k.valid && k.shape == shape && k.context.Matches(canvas, !turns) && (!turns || k.look == look))
        return k.runs.get();
    // Laid out anew into runs of their own: a layout handed out keeps the ones it was given.
    auto runs = std::make_shared<TCaptionRuns>();
    LayOutRuns(canvas, Resolved(), rect, turns ? look : StyleOf(shape), *runs);
    if (runs->Runs.capacity() > 2 * runs->Runs.size() + 8) runs->Runs.shrink_to_fit();
    k.runs = std::move(runs);
    k.valid = true;
    k.context = ContextOf(canvas);
    k.shape = shape;
    k.look = look;
    k.bytes = k.runs->Bytes();
    ++k.version;
    placed_ = Placed();
    return k.runs.get();
}

std::shared_ptr<const TCaptionLayout> TMarkupLayout::Layout(TCanvas& canvas, const TRect& rect,
                                                            const TMarkupStyle& style) {
    const TCaptionLayout* geometry = Geometry(canvas, rect, style, std::numeric_limits<int>::max());
    const bool kept = geometry && runs_.valid && runs_.shape == ShapeOf(rect, style) &&
                      runs_.context.Matches(canvas, true);
    if (kept && placed_.layout && placed_.layout->Origin() == rect) return placed_.layout;
    std::shared_ptr<const TCaptionRuns> runs;
    if (geometry && Runs(canvas, rect, style)) {
        runs = runs_.runs;
    } else {
        auto found = std::make_shared<TCaptionRuns>();
        LayOutRuns(canvas, Resolved(), rect, style, *found);
        runs = std::move(found);
    }
    std::vector<TMarkupAnchorFrames> frames(runs->Hrefs.size());
    for (std::size_t k = 0; k < frames.size(); ++k) {
        frames[k].Href = runs->Hrefs[k];
        frames[k].Frames = runs->Frames[k];
    }

    std::shared_ptr<TCaptionLayout> placed;
    if (geometry) {
        placed = std::make_shared<TCaptionLayout>(*geometry);
    } else { // nothing kept here: laid out for this call alone
        placed = std::make_shared<TCaptionLayout>();
        LayOut(canvas, rect, StyleOf(ShapeOf(rect, style)), std::numeric_limits<int>::max(), *placed);
    }
    placed->SetFrames(frames, runs->Origin);
    placed->SetRuns(runs);
    placed->MoveTo(rect);
    if (!geometry) return placed;
    placed_.layout = placed;
    placed_.bytes = placed->Bytes();
    return placed_.layout;
}

void TMarkupLayout::Paint(TCanvas& canvas, const TRect& rect, const TMarkupStyle& style, TMarkupPaint& out,
                          const TPlainBackground* under, const TRect* clip) {
    std::optional<TClipGuard> clipped;
    if (clip) clipped.emplace(canvas, *clip);
    TMarkupStyle lookStyle = style;
    lookStyle.FocusAnchor = -1;
    const TCaptionRuns* runs = Runs(canvas, rect, style);
    if (!runs) { // nothing kept on this canvas: laid out and painted for this call alone
        out = PaintResolved(canvas, Resolved(), rect, style);
        return;
    }
    const int dx = rect.Left - runs->Origin.Left, dy = rect.Top - runs->Origin.Top;
    out = runs->Out;
    if (style.FocusAnchor >= 0 && static_cast<std::size_t>(style.FocusAnchor) < runs->Hrefs.size())
        out.FocusHref = runs->Hrefs[static_cast<std::size_t>(style.FocusAnchor)];
    for (Look& look : looks_) {
        if (!look.valid || look.runs != runs_.version || !(look.style == lookStyle) ||
            !look.context.Matches(canvas, false))
            continue;
        if (!under || !DrawPicture(canvas, look, dx, dy, style.FocusAnchor, *under))
            look.paint.Paint(canvas, dx, dy, style.FocusAnchor);
        look.used = ++lookClock_;
        return;
    }
    // A look is kept when it is painted a second time: one painted once (a row scrolled past,
    // a selection passing by) is drawn as its runs come.
    if (!(seen_.valid && seen_.runs == runs_.version && seen_.style == lookStyle &&
          seen_.context.Matches(canvas, false))) {
        seen_.valid = true;
        seen_.runs = runs_.version;
        seen_.style = lookStyle;
        seen_.context = ContextOf(canvas);
        TCaptionPaint::PaintOnce(canvas, *runs, lookStyle, dx, dy, style.FocusAnchor);
        return;
    }
    seen_.valid = false;
    Look* slot = &looks_[0];
    for (Look& look : looks_)
        if (!look.valid || look.used < slot->used) slot = &look;
    Look& look = *slot;
    look.valid = false;
    DropPictures(look.id);
    look.id = 0;
    look.paint.Resolve(canvas, *runs, lookStyle, dx, dy);
    look.paint.Paint(canvas, dx, dy, style.FocusAnchor);
    if (!look.paint.Reusable()) {
        look.paint = TCaptionPaint();
        return;
    }
    look.valid = true;
    look.id = ++gPaintings;
    look.context = ContextOf(canvas);
    look.style = lookStyle;
    look.runs = runs_.version;
    look.used = ++lookClock_;
}

// The picture stands in for the painting only where it shows the same pixels: a raster surface
// painted plainly (source over, opaque), moved from the picture by whole device pixels, over
// the colour the picture has under it. It covers what the painting can reach within the plain
// area; where that reach goes past the area, the painting must leave every pixel there alone.
bool TMarkupLayout::DrawPicture(TCanvas& target, const Look& look, int dx, int dy, int focus,
                                const TPlainBackground& under) {
    auto* qt = dynamic_cast<QtCanvas*>(&target);
    QPainter* painter = qt ? qt->Painter() : nullptr;
    if (!painter || Pictures().Budget() == 0) return false;
    const QPaintEngine* engine = painter->paintEngine();
    const QPaintDevice* device = painter->device();
    if (!engine || engine->type() != QPaintEngine::Raster || !device) return false;
    const int kind = device->devType();
    if (kind != QInternal::Image && kind != QInternal::Pixmap && kind != QInternal::Widget) return false;
    // The picture is made in the format of the pixels drawn on (a widget's backing store, a
    // pixmap's image), so that text is smoothed for it as it would be there: an opaque
    // surface may take subpixel smoothing, one with alpha takes grey.
    QImage::Format format = QImage::Format_ARGB32_Premultiplied;
    if (const QPaintDevice* pixels = engine->paintDevice(); pixels && pixels->devType() == QInternal::Image)
        format = static_cast<const QImage*>(pixels)->format();
    if (format != QImage::Format_RGB32 && format != QImage::Format_ARGB32_Premultiplied) return false;
    if (painter->compositionMode() != QPainter::CompositionMode_SourceOver || painter->opacity() != 1.0)
        return false;

    TRect reach;
    const TCaptionPaint& paint = look.paint;
    if (!paint.Reach(reach) || reach.Right <= reach.Left || reach.Bottom <= reach.Top) return false;
    OffsetRect(reach, dx, dy);
    const TRect place = IntersectRects(reach, under.Area);
    if (place.Right <= place.Left || place.Bottom <= place.Top) return false;
    // Device pixels are the picture's pixels moved: a scale by the ratio, then whole pixels.
    const double ratio = device->devicePixelRatio();
    const QTransform& t = painter->deviceTransform();
    if (t.m11() != ratio || t.m22() != ratio || t.m12() != 0 || t.m21() != 0 || t.m13() != 0 ||
        t.m23() != 0 || t.m33() != 1)
        return false;
    const double left = ratio * place.Left + t.dx(), top = ratio * place.Top + t.dy();
    const double width = ratio * place.Width(), height = ratio * place.Height();
    if (!WholeNear(left) || !WholeNear(top) || !WholeNear(width) || !WholeNear(height)) return false;
    const std::size_t bytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
    if (bytes > Pictures().Budget() / 8) return false; // a few large captions would take it all

    const PictureKey key{look.id,
                         focus,
                         under.Color,
                         PaletteKey(),
                         ratio,
                         static_cast<int>(painter->renderHints()),
                         static_cast<int>(format),
                         TRect{place.Left - reach.Left, place.Top - reach.Top, reach.Right - place.Right,
                               reach.Bottom - place.Bottom}};
    std::shared_ptr<const Picture> picture;
    std::optional<std::shared_ptr<const Picture>> found = Pictures().Find(key);
    if (!found) { // a row painted once this way (a selection passing by) costs no picture
        auto asked = std::make_shared<Picture>();
        asked->asked = true;
        PutPicture(key, std::move(asked), sizeof(Picture));
        return false;
    }
    if (!(*found)->asked) {
        picture = std::move(*found);
    } else {
        auto made = std::make_shared<Picture>();
        const auto draw = [&](QImage& image, const TRect& at, bool fill) {
            image.setDevicePixelRatio(ratio);
            QPainter p(&image);
            p.setRenderHints(painter->renderHints());
            p.translate(-at.Left, -at.Top);
            p.setPen(Qt::NoPen);
            QtCanvas canvas(&p);
            if (fill) { // as the caller filled the place, so the colours are the same to the bit
                canvas.Brush.SetColor(under.Color);
                canvas.Brush.SetStyle(TBrushStyle::bsSolid);
                canvas.Pen.Color = under.Color;
                canvas.Rectangle(at.Left, at.Top, at.Right, at.Bottom);
            }
            paint.Paint(canvas, dx, dy, focus);
            return p.pen();
        };
        bool fits = true;
        if (place != reach) {
            // What the painting does outside the place, on nothing: any pixel it touches there
            // is no longer transparent. Tried only for a painting within the size a picture may
            // have: a caption reaching far past its place (a tall picture) is drawn from its runs
            // instead of into an image of gigabytes.
            const double reachBytes = ratio * (static_cast<double>(reach.Right) - reach.Left) * ratio *
                                      (static_cast<double>(reach.Bottom) - reach.Top) * 4;
            if (reachBytes > static_cast<double>(Pictures().Budget() / 8)) return false;
            QImage alone(static_cast<int>(ratio * reach.Width()), static_cast<int>(ratio * reach.Height()),
                         QImage::Format_ARGB32_Premultiplied);
            if (alone.isNull()) return false;
            alone.fill(Qt::transparent);
            draw(alone, reach, false);
            const QRect inside(static_cast<int>(ratio * (place.Left - reach.Left)),
                               static_cast<int>(ratio * (place.Top - reach.Top)), static_cast<int>(width),
                               static_cast<int>(height));
            for (int y = 0; y < alone.height() && fits; ++y) {
                const auto* row = reinterpret_cast<const QRgb*>(alone.constScanLine(y));
                for (int x = 0; x < alone.width(); ++x)
                    if (qAlpha(row[x]) != 0 && !inside.contains(x, y)) {
                        fits = false;
                        break;
                    }
            }
        }
        if (fits) {
            made->image = QImage(static_cast<int>(width), static_cast<int>(height), format);
            if (made->image.isNull()) return false;
            made->pen = draw(made->image, place, true);
            made->setsPen = made->pen.style() != Qt::NoPen;
        }
        picture = made;
        PutPicture(key, picture, fits ? bytes + sizeof(Picture) : sizeof(Picture));
    }
    if (picture->image.isNull()) return false; // the painting reaches past the plain place
    painter->drawImage(QPointF(place.Left, place.Top), picture->image);
    if (picture->setsPen && painter->pen() != picture->pen) painter->setPen(picture->pen);
    paint.LeaveEndState(target, dx, dy);
    return true;
}

bool TMarkupLayout::MayHaveAnchors() {
    if (mayHaveAnchors_ < 0) {
        mayHaveAnchors_ = 0;
        for (std::size_t i = markup_.find('<'); i != std::string::npos && !mayHaveAnchors_;
             i = markup_.find('<', i + 1))
            mayHaveAnchors_ = i + 1 < markup_.size() && (markup_[i + 1] == 'A' || markup_[i + 1] == 'a');
    }
    return mayHaveAnchors_ != 0;
}

std::shared_ptr<const TParamIndex> TMarkupLayout::Params() {
    if (!params_) params_ = std::make_shared<const TParamIndex>(markup_);
    return params_;
}

std::size_t TMarkupLayout::Bytes() const {
    std::size_t bytes = sizeof(*this) + HeapBytes(markup_) + HeapBytes(resolved_);
    if (params_) bytes += params_->Bytes();
    if (geometry_.valid) bytes += geometry_.layout.Bytes();
    if (runs_.valid) bytes += runs_.bytes;
    if (placed_.layout) bytes += placed_.bytes;
    for (const Look& look : looks_)
        if (look.valid) bytes += look.paint.Bytes();
    return bytes;
}

// ---------------------------------------------------------------------------------------
// The cache
// ---------------------------------------------------------------------------------------

TMarkupLayout& TMarkupLayoutCache::Get(std::uint64_t key, const std::string& markup, bool compareMarkup) {
    return Find(key, 0, markup, compareMarkup);
}

TMarkupLayout& TMarkupLayoutCache::Get(std::uint64_t key, std::uint64_t version, const std::string& markup) {
    return Find(key, version, markup, false);
}

TMarkupLayout& TMarkupLayoutCache::Find(std::uint64_t key, std::uint64_t version, const std::string& markup,
                                        bool compareMarkup) {
    const auto same = [&](const TMarkupLayout& layout, std::uint64_t was) {
        return was == version && layout.Markup().size() == markup.size() &&
               (!compareMarkup || layout.Markup() == markup);
    };
    if (std::optional<Kept> kept = cache_.Find(key)) {
        if (same(*kept->layout, kept->version)) {
            current_ = std::move(kept->layout);
            currentKey_ = key;
            currentVersion_ = version;
            return *current_;
        }
        cache_.Erase(key);
    } else if (current_ && currentKey_ == key && same(*current_, currentVersion_)) {
        return *current_; // larger than the budget, asked for again
    }
    currentKey_ = key;
    currentVersion_ = version;
    current_ = std::make_shared<TMarkupLayout>(markup);
    cache_.Put(key, Kept{current_, version}, current_->Bytes());
    return *current_;
}

// The layout has been used: it goes too when it alone is larger than the budget.
void TMarkupLayoutCache::Used(std::uint64_t key) {
    if (std::optional<Kept> kept = cache_.Find(key)) {
        const std::size_t bytes = kept->layout->Bytes();
        cache_.Put(key, std::move(*kept), bytes);
    }
}

} // namespace corvela
