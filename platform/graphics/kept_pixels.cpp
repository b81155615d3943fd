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
#include <vector>

namespace corvela {

namespace {

std::atomic<bool> gKeepsPixels{true};

// Larger areas are drawn each time: keeping them would cost more memory than it saves time.
// Over pixels of one colour only what the drawing changed is kept, so larger areas are
// worth it there: up to what a big screen shows, and what a look over them costs.
constexpr qsizetype kMaxKeptPixels = 256 * 1024;
constexpr qsizetype kMaxKeptOverOneColour = 8 * 1024 * 1024;
constexpr std::size_t kMaxChangedBytes = 4 * 1024 * 1024;
constexpr double kFarPixel = 1 << 24;
constexpr int kFarReach = 1 << 28;

// The rows of a 32-bit image, with the lookups done once.
class Rows {
public:
    explicit Rows(const QImage& image) : bits_(image.constBits()), bytesPerLine_(image.bytesPerLine()) {}
    const quint32* At(int y, int x) const {
        return reinterpret_cast<const quint32*>(bits_ + static_cast<qsizetype>(y) * bytesPerLine_) + x;
    }

private:
    const uchar* bits_;
    qsizetype bytesPerLine_;
};

// What a drawing changed in an area whose pixels were all one colour: the runs of changed
// pixels along each row (changed pixels a few apart make one run, the pixels between
// included), and their pixels as one byte each, an index into the 255 colours the drawing
// left most often. Antialiased text in a few colours leaves a few hundred colours, most of
// them rarely; a pixel of any other colour is the escape byte and the colour itself.
class ChangedPixels {
public:
    // Keeps what differs from colour in area; false, keeping nothing, when that would take
    // more memory than the area's pixels, or more than limit.
    bool Keep(const Rows& rows, const QRect& area, quint32 colour, std::size_t limit);
    // Puts the pixels back into area, whose pixels are all the colour again. They are written
    // into the image's memory: the painter's raster engine draws straight into that memory,
    // and area lies inside every clip, so this leaves what drawing them there would.
    void Put(const Rows& rows, const QRect& area) const;
    std::size_t Bytes() const {
        return rowRuns_.capacity() * sizeof(quint32) + runs_.capacity() * sizeof(Run) + indices_.capacity() +
               escaped_.capacity() * sizeof(quint32) + palette_.capacity() * sizeof(quint32);
    }

private:
    static constexpr int kJoinedGap = 4;
    static constexpr quint8 kEscape = 255;
    struct Run {
        quint16 x, length;
    };
    std::vector<quint32> rowRuns_; // the runs of row y are runs_[rowRuns_[y]] up to runs_[rowRuns_[y + 1]]
    std::vector<Run> runs_;
    std::vector<quint8> indices_;  // per pixel of the runs: into palette_, or kEscape
    std::vector<quint32> escaped_; // the escaped pixels, in order
    std::vector<quint32> palette_; // at most kEscape colours
};

// A number per colour (how often it occurs, then its place in the palette): an
// open-addressed table that grows.
class ColourCounts {
public:
    ColourCounts() : slots_(kFirstSize) {}
    // The colour's number, 0 when it is new.
    quint32& operator[](quint32 colour) {
        std::size_t i = SlotOf(colour);
        if (!slots_[i].used) {
            if (2 * (used_ + 1) > slots_.size()) {
                Grow();
                i = SlotOf(colour);
            }
            slots_[i] = {colour, 0, true};
            ++used_;
        }
        return slots_[i].count;
    }
    template <class F> void ForEach(F f) const {
        for (const Slot& s : slots_)
            if (s.used) f(s.colour, s.count);
    }

private:
    static constexpr std::size_t kFirstSize = 1024;
    struct Slot {
        quint32 colour = 0, count = 0;
        bool used = false;
    };
    // Where the colour is, or the free slot where it would go.
    std::size_t SlotOf(quint32 colour) const {
        const std::size_t mask = slots_.size() - 1;
        std::size_t i = (colour * 0x9E3779B1u) & mask;
        while (slots_[i].used && slots_[i].colour != colour) i = (i + 1) & mask;
        return i;
    }
    void Grow() {
        std::vector<Slot> old(slots_.size() * 2);
        old.swap(slots_);
        for (const Slot& s : old)
            if (s.used) slots_[SlotOf(s.colour)] = s;
    }
    std::vector<Slot> slots_;
    std::size_t used_ = 0;
};

bool ChangedPixels::Keep(const Rows& rows, const QRect& area, quint32 colour, std::size_t limit) {
    *this = {};
    const int width = area.width();
    if (width > 0xFFFF) return false;
    limit = std::min(limit, static_cast<std::size_t>(width) * area.height() * sizeof(quint32));
    if ((static_cast<std::size_t>(area.height()) + 1) * sizeof(quint32) > limit) return false; // tall and thin
    // The runs, and how often each colour occurs in them.
    ColourCounts counts;
    std::size_t pixels = 0;
    rowRuns_.reserve(static_cast<std::size_t>(area.height()) + 1);
    for (int y = 0; y < area.height(); ++y) {
        rowRuns_.push_back(static_cast<quint32>(runs_.size()));
        const quint32* p = rows.At(area.top() + y, area.left());
        for (int x = 0;;) {
            while (x < width && p[x] == colour) ++x;
            if (x == width) break;
            const int start = x;
            int end = x + 1; // one past the last changed pixel of the run
            for (x = end; x < width && x - end < kJoinedGap; ++x)
                if (p[x] != colour) end = x + 1;
            x = end;
            runs_.push_back({static_cast<quint16>(start), static_cast<quint16>(end - start)});
            quint32 last = ~p[start], *count = nullptr;
            for (int i = start; i < end; ++i) {
                if (p[i] != last) count = &counts[last = p[i]];
                ++*count;
            }
            pixels += static_cast<std::size_t>(end - start);
            if (rowRuns_.size() * sizeof(quint32) + runs_.size() * sizeof(Run) + pixels > limit) {
                *this = {};
                return false;
            }
        }
    }
    rowRuns_.push_back(static_cast<quint32>(runs_.size()));
    runs_.shrink_to_fit();

    // The palette: the colours that occur most often, most often first.
    std::vector<std::pair<quint32, quint32>> byCount; // (count, colour)
    counts.ForEach([&](quint32 c, quint32 n) { byCount.emplace_back(n, c); });
    const std::size_t kept = std::min<std::size_t>(byCount.size(), kEscape);
    std::partial_sort(byCount.begin(), byCount.begin() + static_cast<std::ptrdiff_t>(kept), byCount.end(),
                      [](const auto& a, const auto& b) { return a.first > b.first; });
    // Each colour's number becomes its place in the palette, or the escape.
    std::size_t escapes = 0;
    palette_.reserve(kept);
    for (std::size_t i = 0; i < byCount.size(); ++i) {
        const quint32 c = byCount[i].second;
        if (i < kept) {
            palette_.push_back(c);
            counts[c] = static_cast<quint32>(i);
        } else {
            escapes += byCount[i].first;
            counts[c] = kEscape;
        }
    }
    if (Bytes() + pixels + escapes * sizeof(quint32) > limit) {
        *this = {};
        return false;
    }
    indices_.reserve(pixels);
    escaped_.reserve(escapes);
    for (std::size_t y = 0; y + 1 < rowRuns_.size(); ++y) {
        const quint32* row = rows.At(area.top() + static_cast<int>(y), area.left());
        for (quint32 r = rowRuns_[y]; r < rowRuns_[y + 1]; ++r)
            for (const quint32* p = row + runs_[r].x; p != row + runs_[r].x + runs_[r].length; ++p) {
                const auto i = static_cast<quint8>(counts[*p]);
                indices_.push_back(i);
                if (i == kEscape) escaped_.push_back(*p);
            }
    }
    return true;
}

void ChangedPixels::Put(const Rows& rows, const QRect& area) const {
    const quint8* index = indices_.data();
    const quint32* escaped = escaped_.data();
    const quint32* palette = palette_.data();
    for (std::size_t y = 0; y + 1 < rowRuns_.size(); ++y) {
        auto* row = const_cast<quint32*>(rows.At(area.top() + static_cast<int>(y), area.left()));
        for (quint32 r = rowRuns_[y]; r < rowRuns_[y + 1]; ++r) {
            quint32* to = row + runs_[r].x;
            for (int i = 0; i < runs_[r].length; ++i, ++index)
                to[i] = *index != kEscape ? palette[*index] : *escaped++;
        }
    }
}

struct QtKeptPixels final : TKeptPixels {
    QImage::Format format = QImage::Format_Invalid;
    QPainter::RenderHints hints;
    QRect area;              // the pixels kept, in device pixels from the drawing's origin
    TRect seen;              // what the canvas could see, from the drawing's origin
    bool uniform = false;    // the pixels before were all `colour`
    quint32 colour = 0;
    QImage before;           // unless uniform
    QImage after;            // unless changed holds what the drawing changed
    ChangedPixels changed;   // over one colour
    bool setsPen = false;    // the drawing leaves the painter's pen set, to pen
    QPen pen;
    bool keeps = false;      // false: too much to keep this time
    unsigned misses = 0;     // paints since the pixels under the drawing were last as kept
    std::size_t Bytes() const override {
        return sizeof(*this) + static_cast<std::size_t>(before.sizeInBytes() + after.sizeInBytes()) + changed.Bytes();
    }
};

// Whether every pixel of area in image is colour. Rows are compared with a row of colour by
// memcmp, the fastest compare the C library has, a piece of a long row at a time.
bool AllOf(const Rows& rows, const QRect& area, quint32 colour) {
    constexpr int kPiece = 1024;
    thread_local std::vector<quint32> line;
    if (line.empty() || line.front() != colour) line.assign(kPiece, colour);
    for (int y = area.top(); y <= area.bottom(); ++y) {
        const quint32* p = rows.At(y, area.left());
        for (int x = 0; x < area.width(); x += kPiece) {
            const auto n = static_cast<std::size_t>(std::min(kPiece, area.width() - x));
            if (std::memcmp(p + x, line.data(), n * sizeof(quint32)) != 0) return false;
        }
    }
    return true;
}

bool SameAsBefore(const QImage& image, const QRect& area, const QtKeptPixels& k) {
    const Rows rows(image);
    if (k.uniform) return AllOf(rows, area, k.colour);
    const Rows before(k.before);
    const std::size_t bytes = static_cast<std::size_t>(area.width()) * sizeof(quint32);
    for (int y = 0; y < area.height(); ++y)
        if (std::memcmp(rows.At(area.top() + y, area.left()), before.At(y, 0), bytes) != 0) return false;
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
    const qsizetype pixels = static_cast<qsizetype>(area.width()) * area.height();
    if (pixels > kMaxKeptOverOneColour) return draw();

    const QPoint at(origin.X + tx, origin.Y + ty);
    const QRect relative = area.translated(-at);
    const QPainter::RenderHints hints = painter_->renderHints();
    // What the drawing leaves out as out of sight depends on the surface and the clip.
    TRect seen = VisibleBounds();
    OffsetRect(seen, -origin.X, -origin.Y);
    auto* k = dynamic_cast<QtKeptPixels*>(kept.get());
    if (k) {
        if (k->keeps && k->format == format && k->hints == hints && k->area == relative && k->seen == seen &&
            SameAsBefore(*image, area, *k)) {
            if (k->after.isNull()) {
                k->changed.Put(Rows(*image), area);
            } else {
                painter_->setCompositionMode(QPainter::CompositionMode_Source);
                painter_->drawImage(QPoint(area.left() - tx, area.top() - ty), k->after);
                painter_->setCompositionMode(QPainter::CompositionMode_SourceOver);
            }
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
    const Rows rows(*image);
    fresh->colour = *rows.At(area.top(), area.left());
    fresh->uniform = AllOf(rows, area, fresh->colour);
    const bool copies = pixels <= kMaxKeptPixels;
    if (!fresh->uniform && copies) fresh->before = image->copy(area);
    const unsigned penWrites = penWrites_;
    const QPen pen = painter_->pen();
    draw();
    if (fresh->uniform && fresh->changed.Keep(Rows(*image), area, fresh->colour, kMaxChangedBytes)) {
        fresh->keeps = true;
    } else if (copies) {
        fresh->after = image->copy(area);
        fresh->keeps = true;
    }
    // Kept or not, the record stays: one that keeps nothing is tried again as rarely as a miss.
    fresh->setsPen = penWrites_ != penWrites || painter_->pen() != pen;
    fresh->pen = painter_->pen();
    kept = std::move(fresh);
}

} // namespace corvela
