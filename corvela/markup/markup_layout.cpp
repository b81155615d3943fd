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
#include <typeinfo>

namespace corvela {

namespace {

// Far enough from the ends of int that moving a kept layout by the distance between two
// such places cannot saturate where the renderer itself would not.
constexpr int kNear = 1 << 24;
bool Near(int v) { return v > -kNear && v < kNear; }
bool Near(const TRect& r) { return Near(r.Left) && Near(r.Top) && Near(r.Right) && Near(r.Bottom); }

std::size_t HeapBytes(const std::string& s) { return s.capacity() > 15 ? s.capacity() + 1 : 0; }

std::atomic<std::uint64_t> gRecordings{0};

// A kept drawing's picture: what it left over one colour, in device pixels; none when the
// drawing reaches past the plain place.
struct PictureKey {
    std::uint64_t recording; // names the drawing: its caption, size, look, font and colours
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
        std::size_t h = std::hash<std::uint64_t>{}(k.recording);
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
    QImage image;
    bool setsPen = false; // the drawing leaves the painter's pen set, to pen
    QPen pen;
};
using PictureCache = TLruCache<PictureKey, std::shared_ptr<const Picture>, PictureKeyHash>;
PictureCache& Pictures() {
    thread_local PictureCache cache(TMarkupLayout::kDefaultPixelBudget);
    return cache;
}

// Far enough from the ends of int and of a double's whole numbers for device pixels.
constexpr double kFarPixel = 1 << 24;
bool WholeNear(double v) { return v == std::floor(v) && std::abs(v) < kFarPixel; }

} // namespace

void TMarkupLayout::SetPixelBudget(std::size_t bytes) { Pictures().SetBudget(bytes); }
std::size_t TMarkupLayout::PixelBudget() { return Pictures().Budget(); }
std::size_t TMarkupLayout::PixelBytes() { return Pictures().Bytes(); }

TMarkupLayout::TMarkupLayout(std::string markup) : markup_(std::move(markup)) {}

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
    return shapeOnly || (Font.Color() == canvas.Font.Color() && BrushColor == canvas.Brush.Color() &&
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

// Only the Qt canvas's work is kept: other canvases (test canvases, probes that watch the
// drawing) see every call.
bool TMarkupLayout::Keeps(const TCanvas& canvas, const TRect& rect) {
    return typeid(canvas) == typeid(QtCanvas) && Near(rect);
}

int TMarkupLayout::MeasureHeight(TCanvas& canvas, const TRect& rect, TImageListRef images, bool scaleImages,
                                 bool wordWrap, double imageScale, int limit, int* widthOut) {
    Measured& m = measured_;
    const bool keeps = Keeps(canvas, rect);
    if (keeps && m.valid && m.width == rect.Width() && m.height == rect.Height() && m.limit == limit &&
        m.images == images && m.scaleImages == scaleImages && m.wordWrap == wordWrap && m.imageScale == imageScale &&
        m.context.Matches(canvas, true)) {
        if (widthOut) *widthOut = m.resultWidth;
        return m.result;
    }
    TMarkupStyle style; // as MeasureMarkupHeight measures
    style.Images = images;
    style.ScaleImages = scaleImages;
    style.WordWrap = wordWrap;
    style.ImageScale = imageScale;
    std::string hitHref, plainText, focusHref;
    int width = 0, height = 0, anchorCount = 0, hitAnchor = -1;
    TRect hitRect;
    RenderResolvedBlock(canvas, Resolved(), rect, style, 0, 0, false, true, hitHref, plainText, focusHref, width,
                        height, anchorCount, hitAnchor, hitRect, limit);
    if (keeps) {
        m.valid = true;
        m.context = ContextOf(canvas);
        m.width = rect.Width();
        m.height = rect.Height();
        m.limit = limit;
        m.images = images;
        m.scaleImages = scaleImages;
        m.wordWrap = wordWrap;
        m.imageScale = imageScale;
        m.result = height;
        m.resultWidth = width;
    }
    if (widthOut) *widthOut = width;
    return height;
}

void TMarkupLayout::Paint(TCanvas& canvas, const TRect& rect, const TMarkupStyle& style, TMarkupPaint& out,
                          const TPlainBackground* under) {
    Painted& p = painted_;
    const bool keeps = Keeps(canvas, rect);
    const bool same = keeps && p.origin.Width() == rect.Width() && p.origin.Height() == rect.Height() &&
                      p.style == style && p.context.Matches(canvas, false);
    if (same && p.valid) {
        const int dx = rect.Left - p.origin.Left, dy = rect.Top - p.origin.Top;
        if (!under || !DrawPicture(canvas, dx, dy, *under)) p.recording.Replay(canvas, dx, dy);
        out = p.out;
        return;
    }
    std::string hitHref;
    int hitAnchor = -1;
    TRect hitRect;
    const auto render = [&](TCanvas& c) {
        RenderResolvedBlock(c, Resolved(), rect, style, 0, 0, false, false, hitHref, out.PlainText, out.FocusHref,
                            out.BlockWidth, out.BlockHeight, out.AnchorCount, hitAnchor, hitRect);
    };
    // A caption is recorded when it is painted the same way a second time: one painted once
    // (a row scrolled past) costs no more than the renderer.
    if (!keeps || !same || !p.seen) {
        p.valid = false;
        p.seen = keeps;
        if (keeps && !same) p.context = ContextOf(canvas);
        p.origin = rect;
        p.style = style;
        render(canvas);
        return;
    }
    // Recorded, then drawn from the recording: the drawing is the same either way.
    p.valid = false;
    p.recording = TCanvasRecording();
    {
        TRecordingCanvas recorder(canvas, p.recording);
        render(recorder);
    }
    if (!p.recording.Reusable()) {
        p.recording.Replay(canvas, 0, 0);
        p.recording = TCanvasRecording();
        return;
    }
    p.recording.Replay(canvas, 0, 0);
    p.valid = true;
    p.id = ++gRecordings;
    p.origin = rect;
    p.style = style;
    p.out = out;
}

// The picture stands in for the drawing only where it shows the same pixels: a raster surface
// painted plainly (source over, opaque), moved from the picture by whole device pixels, over
// the colour the picture has under it. It covers what the drawing can reach within the plain
// area; where that reach goes past the area, the drawing must leave every pixel there alone.
bool TMarkupLayout::DrawPicture(TCanvas& target, int dx, int dy, const TPlainBackground& under) {
    QPainter* painter = static_cast<QtCanvas&>(target).Painter(); // Keeps: a Qt canvas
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
    if (painter->compositionMode() != QPainter::CompositionMode_SourceOver || painter->opacity() != 1.0) return false;

    TRect reach;
    const TCanvasRecording& recording = painted_.recording;
    if (!recording.Reach(reach) || reach.Right <= reach.Left || reach.Bottom <= reach.Top) return false;
    OffsetRect(reach, dx, dy);
    const TRect place = IntersectRects(reach, under.Area);
    if (place.Right <= place.Left || place.Bottom <= place.Top) return false;
    // Device pixels are the picture's pixels moved: a scale by the ratio, then whole pixels.
    const double ratio = device->devicePixelRatio();
    const QTransform& t = painter->deviceTransform();
    if (t.m11() != ratio || t.m22() != ratio || t.m12() != 0 || t.m21() != 0 || t.m13() != 0 || t.m23() != 0 ||
        t.m33() != 1)
        return false;
    const double left = ratio * place.Left + t.dx(), top = ratio * place.Top + t.dy();
    const double width = ratio * place.Width(), height = ratio * place.Height();
    if (!WholeNear(left) || !WholeNear(top) || !WholeNear(width) || !WholeNear(height)) return false;
    const std::size_t bytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
    if (bytes > Pictures().Budget() / 8) return false; // a few large captions would take it all

    const PictureKey key{painted_.id,
                         under.Color,
                         PaletteKey(),
                         ratio,
                         static_cast<int>(painter->renderHints()),
                         static_cast<int>(format),
                         TRect{place.Left - reach.Left, place.Top - reach.Top, reach.Right - place.Right,
                               reach.Bottom - place.Bottom}};
    std::shared_ptr<const Picture> picture;
    if (auto found = Pictures().Find(key)) {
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
            recording.Replay(canvas, dx, dy);
            return p.pen();
        };
        bool fits = true;
        if (place != reach) {
            // What the drawing does outside the place, on nothing: any pixel it touches there
            // is no longer transparent.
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
        Pictures().Put(key, picture, fits ? bytes + sizeof(Picture) : sizeof(Picture));
    }
    if (picture->image.isNull()) return false; // the drawing reaches past the plain place
    painter->drawImage(QPointF(place.Left, place.Top), picture->image);
    if (picture->setsPen && painter->pen() != picture->pen) painter->setPen(picture->pen);
    recording.LeaveEndState(target, dx, dy);
    return true;
}

TMarkupHit TMarkupLayout::HitTest(TCanvas& canvas, const TRect& rect, const TMarkupStyle& style, int x, int y,
                                  int limit) {
    HitEvents& h = hits_;
    const bool keeps = Keeps(canvas, rect) && Near(x) && Near(y);
    if (keeps && h.valid && h.origin.Width() == rect.Width() && h.origin.Height() == rect.Height() &&
        h.limit == limit && h.style == style && h.context.Matches(canvas, true))
        return Answer(h, x, y, rect.Left - h.origin.Left, rect.Top - h.origin.Top);

    TMarkupHit hit;
    std::string plainText, focusHref;
    int width = 0, height = 0, anchorCount = 0;
    h.valid = false;
    h.map = TMarkupHitMap();
    h.lines = Lines();
    RenderResolvedBlock(canvas, Resolved(), rect, style, x, y, true, true, hit.Href, plainText, focusHref, width,
                        height, anchorCount, hit.Anchor, hit.Rect, limit, keeps ? &h.map : nullptr);
    if (!keeps) return hit;
    // The lines of the events, so that an answer starts at the line under the point.
    Lines& l = h.lines;
    std::size_t start = 0;
    int reach = std::numeric_limits<int>::min();
    int top = 0;
    bool topSeen = false;
    for (std::size_t i = 0; i < h.map.Events.size(); ++i) {
        const TMarkupHitEvent& e = h.map.Events[i];
        if (e.kind == TMarkupHitEvent::Text || e.kind == TMarkupHitEvent::Picture) {
            reach = std::max(reach, e.bottom);
            if (!topSeen) top = e.top, topSeen = true;
        }
        if (e.kind == TMarkupHitEvent::LineEnd) {
            l.start.push_back(start);
            l.top.push_back(topSeen ? top : std::numeric_limits<int>::max());
            l.reach.push_back(reach);
            start = i + 1;
            topSeen = false;
        }
    }
    if (start < h.map.Events.size()) { // a layout cut short by running out of memory
        l.start.push_back(start);
        l.top.push_back(topSeen ? top : std::numeric_limits<int>::max());
        l.reach.push_back(reach);
    }
    h.valid = true;
    h.context = ContextOf(canvas);
    h.origin = rect;
    h.style = style;
    h.limit = limit;
    return hit;
}

std::shared_ptr<const TMarkupAnchors> TMarkupLayout::Anchors(TCanvas& canvas, const TRect& rect,
                                                             const TMarkupStyle& style) {
    KeptAnchors& k = anchors_;
    const bool keeps = Keeps(canvas, rect);
    if (keeps && k.valid && k.origin.Width() == rect.Width() && k.origin.Height() == rect.Height() &&
        k.style == style && k.context.Matches(canvas, true)) {
        if (k.origin == rect) return k.anchors;
        const int dx = rect.Left - k.origin.Left, dy = rect.Top - k.origin.Top;
        auto moved = std::make_shared<TMarkupAnchors>(*k.anchors);
        for (TMarkupAnchor& a : *moved)
            for (TRect& f : a.Frames) OffsetRect(f, dx, dy);
        k.anchors = std::move(moved);
        k.origin = rect;
        return k.anchors;
    }
    std::vector<TMarkupAnchorFrames> frames;
    MarkupAnchorFrames(canvas, Resolved(), rect, style, frames);
    auto anchors = std::make_shared<TMarkupAnchors>(frames.size());
    std::size_t bytes = sizeof(TMarkupAnchors) + frames.size() * sizeof(TMarkupAnchor);
    for (std::size_t i = 0; i < frames.size(); ++i) {
        TMarkupAnchor& a = (*anchors)[i];
        a.Frames = std::move(frames[i].Frames);
        if (!a.Frames.empty()) a.Href = std::move(frames[i].Href);
        bytes += a.Frames.capacity() * sizeof(TRect) + HeapBytes(a.Href);
    }
    k.anchors = std::move(anchors);
    k.valid = keeps;
    k.context = ContextOf(canvas);
    k.origin = rect;
    k.style = style;
    k.bytes = bytes;
    return k.anchors;
}

// The hit test the events were recorded from, for the point (x, y) with the caption moved
// by (dx, dy): the same comparisons in the same order. No event on a line whose bands all
// end above the point can match it, so the walk starts at the first line that reaches
// down past the point and ends once nothing can change any more.
TMarkupHit TMarkupLayout::Answer(const HitEvents& h, int x, int y, int dx, int dy) const {
    TMarkupHit hit;
    x -= dx;
    y -= dy;
    const auto& events = h.map.Events;
    const Lines& l = h.lines;
    const auto first = std::upper_bound(l.reach.begin(), l.reach.end(), y);
    if (first == l.reach.end()) return hit;
    std::size_t line = static_cast<std::size_t>(first - l.reach.begin());
    // The lines passed over could have stopped the layout before the line found.
    if (line > 0) {
        const TMarkupHitEvent& end = events[l.start[line] - 1];
        if (end.rect.Top >= h.limit) return hit;
    }
    bool pending = false;
    int pendingAnchor = 0;
    for (std::size_t i = l.start[line]; i < events.size(); ++i) {
        const TMarkupHitEvent& e = events[i];
        switch (e.kind) {
        case TMarkupHitEvent::Text: {
            const int px = SatSub(x, e.lineLeft);
            if (SatSub(e.lineWidth, e.width) <= px && px <= e.lineWidth && e.top < y && y < e.bottom) {
                hit.Href = h.map.Hrefs[static_cast<std::size_t>(e.href)];
                pending = true;
                pendingAnchor = e.anchor;
            }
            break;
        }
        case TMarkupHitEvent::Picture: {
            const int px = SatSub(x, e.lineLeft);
            if (px > e.lineWidth && SatAdd(e.lineWidth, e.width) > px && e.top < y && y < e.bottom)
                hit.Href = h.map.Hrefs[static_cast<std::size_t>(e.href)];
            break;
        }
        case TMarkupHitEvent::AnchorEnd:
            if (pending && e.anchor == pendingAnchor) {
                hit.Rect = e.rect;
                OffsetRect(hit.Rect, dx, dy);
                if (e.leftRelative) hit.Rect.Left = e.rect.Left;
                hit.Anchor = e.anchor;
                pending = false;
            }
            break;
        case TMarkupHitEvent::LineEnd:
            if (e.rect.Top >= h.limit && !pending) return hit;
            ++line;
            // Lines further down start at or below the point: only a pending anchor's end matters.
            if (!pending && (line >= l.top.size() || l.top[line] >= y)) return hit;
            break;
        }
    }
    return hit;
}

std::size_t TMarkupLayout::Bytes() const {
    std::size_t bytes = sizeof(*this) + HeapBytes(markup_) + HeapBytes(resolved_);
    if (painted_.valid) bytes += painted_.recording.Bytes() + HeapBytes(painted_.out.PlainText);
    bytes += hits_.map.Events.capacity() * sizeof(TMarkupHitEvent);
    for (const std::string& s : hits_.map.Hrefs) bytes += sizeof(std::string) + HeapBytes(s);
    bytes += hits_.lines.start.capacity() * (sizeof(std::size_t) + 2 * sizeof(int));
    if (anchors_.anchors) bytes += anchors_.bytes;
    return bytes;
}

// ---------------------------------------------------------------------------------------
// The cache
// ---------------------------------------------------------------------------------------

TMarkupLayout& TMarkupLayoutCache::Get(std::uint64_t key, const std::string& markup, bool compareMarkup) {
    if (std::optional<std::shared_ptr<TMarkupLayout>> kept = cache_.Find(key)) {
        const std::string& was = (*kept)->Markup();
        if (was.size() == markup.size() && (!compareMarkup || was == markup)) {
            current_ = std::move(*kept);
            return *current_;
        }
        cache_.Erase(key);
    }
    current_ = std::make_shared<TMarkupLayout>(markup);
    cache_.Put(key, current_, current_->Bytes());
    return *current_;
}

// The layout has been used: it goes too when it alone is larger than the budget.
void TMarkupLayoutCache::Used(std::uint64_t key) {
    if (std::optional<std::shared_ptr<TMarkupLayout>> kept = cache_.Find(key)) {
        const std::size_t bytes = (*kept)->Bytes();
        cache_.Put(key, std::move(*kept), bytes);
    }
}

} // namespace corvela
