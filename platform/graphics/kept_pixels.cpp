// Pixels kept by the Qt canvas: what a piece of drawing did to the pixels it reached, put
// back when the same drawing is asked for again, placed the same way over the same pixels.
//
// Drawing on a raster image is a function of each pixel on its own: every pixel the drawing
// reaches ends up as a fixed function of what it was, given the drawing, where it is placed
// to the pixel and the painter's settings. So when all of those and every pixel in reach are
// as they were, the pixels it left then are the pixels it would leave now, to the bit.

#include "platform/graphics/qtcanvas.h"

#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QRegion>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

namespace corvela {

namespace {

std::atomic<bool> gKeepsPixels{true};

// Larger areas are drawn each time: keeping them would cost more memory than it saves time.
constexpr qsizetype kMaxKeptPixels = 256 * 1024;
constexpr double kFarPixel = 1 << 24;
constexpr int kFarReach = 1 << 28;

struct QtKeptPixels final : TKeptPixels {
    QImage::Format format = QImage::Format_Invalid;
    QPainter::RenderHints hints;
    QRect area;              // the pixels kept, in device pixels from the drawing's origin
    TRect seen;              // what the canvas could see, from the drawing's origin
    bool uniform = false;    // the pixels before were all `colour`
    quint32 colour = 0;
    QImage before;           // unless uniform
    QImage after;
    bool setsPen = false;    // the drawing leaves the painter's pen set, to pen
    QPen pen;
    unsigned misses = 0;     // paints since the pixels under the drawing were last as kept
    std::size_t Bytes() const override {
        return sizeof(*this) + static_cast<std::size_t>(before.sizeInBytes() + after.sizeInBytes());
    }
};

const quint32* Row(const QImage& image, int y, int x) {
    return reinterpret_cast<const quint32*>(image.constScanLine(y)) + x;
}

// Whether every pixel of area in image is colour.
bool AllOf(const QImage& image, const QRect& area, quint32 colour) {
    for (int y = area.top(); y <= area.bottom(); ++y) {
        const quint32* p = Row(image, y, area.left());
        quint32 differs = 0;
        for (int x = 0; x < area.width(); ++x) differs |= p[x] ^ colour;
        if (differs) return false;
    }
    return true;
}

bool SameAsBefore(const QImage& image, const QRect& area, const QtKeptPixels& k) {
    if (k.uniform) return AllOf(image, area, k.colour);
    const std::size_t bytes = static_cast<std::size_t>(area.width()) * sizeof(quint32);
    for (int y = 0; y < area.height(); ++y)
        if (std::memcmp(Row(image, area.top() + y, area.left()), Row(k.before, y, 0), bytes) != 0) return false;
    return true;
}

// A painter clip of one whole-pixel rectangle, in device pixels; false for any other clip.
bool ClipRect(const QPainter& painter, int dx, int dy, QRect& out) {
    const QRectF bounds = painter.clipBoundingRect();
    const QRect whole = bounds.toAlignedRect();
    if (QRectF(whole) != bounds) return false;
    if (painter.clipRegion().rectCount() > 1) return false;
    out = whole.translated(dx, dy);
    return true;
}

} // namespace

void QtCanvas::SetKeepsPixels(bool on) { gKeepsPixels = on; }
bool QtCanvas::KeepsPixels() { return gKeepsPixels; }

void QtCanvas::DrawKeeping(std::unique_ptr<TKeptPixels>& kept, const TRect& reach, TPoint origin, TDrawing draw) {
    QPaintEngine* engine = painter_ && gKeepsPixels ? painter_->paintEngine() : nullptr;
    QPaintDevice* device = engine && engine->type() == QPaintEngine::Raster ? engine->paintDevice() : nullptr;
    if (!device || device->devType() != QInternal::Image) return draw();
    auto* image = static_cast<QImage*>(device);
    // Formats whose pixels a plain copy puts back unchanged.
    const QImage::Format format = image->format();
    if (format != QImage::Format_RGB32 && format != QImage::Format_ARGB32_Premultiplied) return draw();
    if (painter_->compositionMode() != QPainter::CompositionMode_SourceOver || painter_->opacity() != 1.0)
        return draw();
    const QTransform& t = painter_->deviceTransform();
    if (t.type() > QTransform::TxTranslate || t.dx() != std::floor(t.dx()) || t.dy() != std::floor(t.dy()) ||
        std::abs(t.dx()) > kFarPixel || std::abs(t.dy()) > kFarPixel)
        return draw();
    const int tx = static_cast<int>(t.dx()), ty = static_cast<int>(t.dy());

    // What the drawing can change: its reach within the image and the clips.
    // Far reaches (a picture at the end of int) are cut first, so that moving them cannot overflow.
    const auto cut = [](int v) { return std::clamp(v, -kFarReach, kFarReach); };
    QRect area = QRect(QPoint(cut(reach.Left), cut(reach.Top)), QPoint(cut(reach.Right) - 1, cut(reach.Bottom) - 1))
                     .translated(tx, ty);
    area &= image->rect();
    const QRegion system = engine->systemClip();
    if (system.rectCount() == 1) {
        area &= system.boundingRect();
    } else if (!system.isEmpty() && !QRegion(area).subtracted(system).isEmpty()) {
        return draw();
    }
    if (painter_->hasClipping()) {
        QRect clip;
        if (!ClipRect(*painter_, tx, ty, clip)) return draw();
        area &= clip;
    }
    if (area.isEmpty()) return draw();
    if (static_cast<qsizetype>(area.width()) * area.height() > kMaxKeptPixels) return draw();

    const QPoint at(origin.X + tx, origin.Y + ty);
    const QRect relative = area.translated(-at);
    const QPainter::RenderHints hints = painter_->renderHints();
    // What the drawing leaves out as out of sight depends on the surface and the clip.
    TRect seen = VisibleBounds();
    OffsetRect(seen, -origin.X, -origin.Y);
    auto* k = dynamic_cast<QtKeptPixels*>(kept.get());
    if (k) {
        if (k->format == format && k->hints == hints && k->area == relative && k->seen == seen &&
            SameAsBefore(*image, area, *k)) {
            painter_->setCompositionMode(QPainter::CompositionMode_Source);
            painter_->drawImage(QPoint(area.left() - tx, area.top() - ty), k->after);
            painter_->setCompositionMode(QPainter::CompositionMode_SourceOver);
            if (k->setsPen && painter_->pen() != k->pen) painter_->setPen(k->pen);
            k->misses = 0;
            return;
        }
        // Drawn over other pixels each time (a background that keeps changing), the pixels
        // are kept again ever more rarely: the copies then cost next to nothing.
        ++k->misses;
        if ((k->misses & (k->misses - 1)) != 0) return draw();
    }

    auto fresh = std::make_unique<QtKeptPixels>();
    fresh->misses = k ? k->misses : 0;
    fresh->format = format;
    fresh->hints = hints;
    fresh->area = relative;
    fresh->seen = seen;
    fresh->colour = *Row(*image, area.top(), area.left());
    fresh->uniform = AllOf(*image, area, fresh->colour);
    if (!fresh->uniform) fresh->before = image->copy(area);
    const unsigned penWrites = penWrites_;
    const QPen pen = painter_->pen();
    draw();
    fresh->after = image->copy(area);
    fresh->setsPen = penWrites_ != penWrites || painter_->pen() != pen;
    fresh->pen = painter_->pen();
    kept = std::move(fresh);
}

} // namespace corvela
