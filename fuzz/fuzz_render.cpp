// Fuzz targets for the renderer: one block laid out, painted, measured or hit-tested.
//
// Built twice: fuzz_render draws on the fixed-metrics canvas (fast: many runs a second;
// the markup is repeated at most 16 times and kept to 2 KB, on a surface of 6144 pixels a
// side), fuzz_render_qt (CORVELA_FUZZ_QT_CANVAS) on the
// Qt canvas with real fonts, and checks the kept layouts' pixels and hits as well. Both
// read the same inputs, so they share their seeds.
//
// Input: a 16-byte header, then the markup.
//
//   byte  0   bit 0 word wrap, 1 ScaleImages, 2 AsSelected, 3 BlinkVisible, 4 HoverOnly,
//             5 an image list of two pictures, bits 6-7 the mode (paint, measure only,
//             hit test, or the control's measure / centre / hit-test sequence)
//   byte  1   low 3 bits: unused (once the choice of canvas, now the target's);
//             bit 3: rectangle, hit point and shadow offset from a table of extreme values
//             (bytes 3, 4, 5, 7, 9, 10 and 14 pick from it); bits 4-6: the markup repeated
//             1 to 4096 times (at most 1 MB); bit 7: a text cache of 16 KB, so that fonts
//             are evicted while another canvas still uses them
//   byte  2   colours: anchor, hover background, hover text (2 bits each, from a table)
//   bytes 3-4 rectangle left and top (signed)
//   bytes 5-8 rectangle width and height, -100 to 999 (zero and negative included)
//   bytes 9-10 hit point, relative to the rectangle's corner
//   bytes 11-12 FocusAnchor and HoverAnchor, -2 to 6
//   byte  13  ImageScale = byte / 32
//   byte  14  ShadowOffset, -8 to 7
//   byte  15  base font size, 0 to 39 points
//
// Checks: the canvas leaves the call as it entered it (font, brush, pen, no clip, no turned
// font), the outputs are in range, the same call twice draws the same, and on the Qt canvas
// a second canvas measures the same before and after the call filled the shared caches.
#include "corvela/markup/markup_layout.h"
#include "corvela/markup/render.h"
#include "fixed_canvas.h"
#include "fuzz_check.h"
#include "platform/graphics/graphics.h"
#include "platform/graphics/qtcanvas.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QSaveFile>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>

using namespace corvela;
using corvela::testing::FixedCanvas;

namespace {

// The fixed canvas with sizes bounded the way the Qt canvas bounds them: markup may ask
// for SIZE="-5" or SIZE="2147483647", and a real canvas still measures such text sensibly.
class FuzzCanvas : public FixedCanvas {
public:
    static int Points(const TFont& f) { return f.Size() == 0 ? 8 : std::clamp(std::abs(std::max(f.Size(), -750)), 1, 750); }
    int TextWidth(std::string_view text) override {
        return SatMul(static_cast<int>(text.size()), Points(Font) * 3 / 4 + ((Font.Style() & fsBold) ? 1 : 0));
    }
    int TextHeight(std::string_view) override { return Points(Font) + 5; }
    // A surface of a real size, as every painter has: a background tiled over a rectangle
    // reaching the ends of int is drawn only over it (an unbounded one records billions of
    // tiles).
    TRect VisibleBounds() const override { return TRect{-2048, -2048, 4096, 4096}; }
};

struct TParams {
    bool WordWrap, ScaleImages, AsSelected, BlinkVisible, HoverOnly, WithImages;
    int Mode; // 0 paint, 1 measure only, 2 hit test, 3 the control's hit-test sequence
    bool QtCanvas, SmallCache;
    int Repeat;
    TColor AnchorColor, HoverBackColor, HoverColor;
    TRect R;
    int HitX, HitY, FocusAnchor, HoverAnchor, ShadowOffset, FontSize;
    double ImageScale;
};
#ifndef CORVELA_FUZZ_QT_CANVAS
#define CORVELA_FUZZ_QT_CANVAS 0
#endif
constexpr bool kQtCanvas = CORVELA_FUZZ_QT_CANVAS;
constexpr std::size_t kHeader = 16;
constexpr std::size_t kMaxMarkup = 1 << 20;
constexpr std::size_t kMaxFastMarkup = 2048;

// Values at and near the ends of int, where sums of positions overflow.
int Extreme(std::uint8_t b) {
    constexpr int kMax = std::numeric_limits<int>::max(), kMin = std::numeric_limits<int>::min();
    constexpr int kTable[16] = {kMin,      kMin + 1, kMin / 2, -1000000000, -65536,   -1,       0,       1,
                                13,        100,      65536,    1000000000,  kMax / 2, kMax - 13, kMax - 1, kMax};
    return kTable[b & 15];
}

TParams ReadParams(const std::uint8_t* b) {
    constexpr TColor kColors[] = {clBlue, clNone, clRed, clHighlight};
    TParams p{};
    p.WordWrap = b[0] & 1;
    p.ScaleImages = b[0] & 2;
    p.AsSelected = b[0] & 4;
    p.BlinkVisible = b[0] & 8;
    p.HoverOnly = b[0] & 16;
    p.WithImages = b[0] & 32;
    p.Mode = b[0] >> 6;
    p.QtCanvas = kQtCanvas;
    p.SmallCache = b[1] & 0x80;
    constexpr int kRepeat[8] = {1, 1, 1, 1, 2, 16, 256, 4096};
    p.Repeat = kRepeat[(b[1] >> 4) & 7];
    if (!kQtCanvas) p.Repeat = std::min(p.Repeat, 16); // the fast target stays fast
    p.AnchorColor = kColors[b[2] & 3];
    p.HoverBackColor = kColors[(b[2] >> 2) & 3];
    p.HoverColor = kColors[(b[2] >> 4) & 3];
    const int left = static_cast<std::int8_t>(b[3]), top = static_cast<std::int8_t>(b[4]);
    const int width = (b[5] | b[6] << 8) % 1100 - 100, height = (b[7] | b[8] << 8) % 1100 - 100;
    p.R = TRect{left, top, left + width, top + height};
    p.HitX = left + b[9] * 2 - 16;
    p.HitY = top + b[10] - 16;
    p.FocusAnchor = b[11] % 9 - 2;
    p.HoverAnchor = b[12] % 9 - 2;
    p.ImageScale = b[13] / 32.0;
    p.ShadowOffset = static_cast<std::int8_t>(b[14]) % 8;
    p.FontSize = b[15] % 40;
    if (b[1] & 8) {
        p.R = TRect{Extreme(b[3]), Extreme(b[4]), Extreme(b[5]), Extreme(b[7])};
        p.HitX = Extreme(b[9]);
        p.HitY = Extreme(b[10]);
        p.ShadowOffset = Extreme(b[14]);
    }
    return p;
}

// Paths the markup may name in FILE://, BACKGROUND and SSYS: are opened and read. Device
// and kernel files can block or never end; they say nothing about our code.
bool NamesSpecialFiles(std::string_view markup) {
    for (const std::string_view dir : {"/dev", "/proc", "/sys", "/run"})
        if (markup.find(dir) != std::string_view::npos) return true;
    return false;
}

struct TResult {
    bool Hit = false;
    std::string HitHref, PlainText, FocusHref;
    int BlockWidth = 0, BlockHeight = 0, AnchorCount = 0, HitAnchor = -1;
    TRect HitRect;
    auto Tie() const {
        return std::tie(Hit, HitHref, PlainText, FocusHref, BlockWidth, BlockHeight, AnchorCount, HitAnchor,
                        HitRect.Left, HitRect.Top, HitRect.Right, HitRect.Bottom);
    }
};

TResult Render(TCanvas& canvas, const std::string& markup, const TParams& p, const TCustomImageList* images) {
    TResult out;
    TRect r = p.R;
    bool hitTestOnly = p.Mode == 2, measureOnly = p.Mode == 1;
    if (p.Mode == 3) {
        // What the control does under the mouse: measure, centre the rectangle on the block,
        // then lay out again with the point.
        RenderMarkup(canvas, markup, r, images, p.HitX, p.HitY, true, true, p.ScaleImages, p.AsSelected,
                     p.BlinkVisible, p.WordWrap, p.ImageScale, p.AnchorColor, out.HitHref, out.PlainText,
                     out.BlockWidth, out.BlockHeight);
        if (r.Height() > out.BlockHeight) r.Top = SatAdd(r.Top, SatSub(r.Height(), out.BlockHeight) / 2);
        out.HitHref.clear();
        hitTestOnly = measureOnly = true;
    }
    out.Hit = RenderMarkupBlock(canvas, markup, r, images, p.HitX, p.HitY, p.FocusAnchor, p.HoverAnchor,
                                p.ShadowOffset, hitTestOnly, measureOnly, p.ScaleImages, p.AsSelected,
                                p.BlinkVisible, p.HoverOnly, p.WordWrap, p.ImageScale, p.AnchorColor,
                                p.HoverBackColor, p.HoverColor, clGray, out.HitHref, out.PlainText, out.FocusHref,
                                out.BlockWidth, out.BlockHeight, out.AnchorCount, out.HitAnchor, out.HitRect);
    return out;
}

void CheckRestored(const TCanvas& before, const TCanvas& after) {
    FUZZ_CHECK(after.Font.Name() == before.Font.Name());
    FUZZ_CHECK(after.Font.Size() == before.Font.Size());
    FUZZ_CHECK(after.Font.Style() == before.Font.Style());
    FUZZ_CHECK(after.Font.Color() == before.Font.Color());
    FUZZ_CHECK(after.Brush.Color() == before.Brush.Color());
    FUZZ_CHECK(after.Brush.Style() == before.Brush.Style());
    FUZZ_CHECK(after.Pen.Color == before.Pen.Color);
    FUZZ_CHECK(!after.RotationSelected());
}

void CheckResult(const TResult& r, const TParams& p) {
    FUZZ_CHECK(r.AnchorCount >= 0);
    FUZZ_CHECK(r.HitAnchor == -1 || r.HitAnchor >= 1);
    if (p.Mode != 1 && p.Mode != 3) FUZZ_CHECK(r.HitAnchor <= r.AnchorCount);
}

void SetUp(TCanvas& canvas, const TParams& p) {
    canvas.Font.SetSize(p.FontSize);
    canvas.Font.SetColor(p.AsSelected ? clHighlightText : clWindowText);
    canvas.Brush.SetColor(p.AsSelected ? clHighlight : clWindow);
    canvas.Pen.Color = clBlack;
}

bool SameDrawing(const FixedCanvas& a, const FixedCanvas& b) {
    if (a.texts.size() != b.texts.size() || a.rects.size() != b.rects.size() || a.lines.size() != b.lines.size() ||
        a.bitmaps.size() != b.bitmaps.size() || a.focusRects.size() != b.focusRects.size() ||
        a.clips.size() != b.clips.size())
        return false;
    for (std::size_t i = 0; i < a.texts.size(); ++i) {
        const auto &x = a.texts[i], &y = b.texts[i];
        if (x.text != y.text || !(x.rect == y.rect) || x.format != y.format || x.font.Color() != y.font.Color() ||
            !x.font.SameShape(y.font) || x.background != y.background || x.rotation != y.rotation)
            return false;
    }
    return true;
}

// A small image list: two 16 x 16 pictures, one opaque and one with a transparent half.
std::unique_ptr<TImageList> MakeImages() {
    auto list = std::make_unique<TImageList>(16, 16);
    QImage red(16, 16, QImage::Format_ARGB32);
    red.fill(Qt::red);
    QImage half(16, 16, QImage::Format_ARGB32);
    half.fill(Qt::transparent);
    QPainter(&half).fillRect(0, 0, 8, 16, Qt::blue);
    list->Add(TBitmap(red));
    list->Add(TBitmap(half));
    return list;
}

// Pictures for FILE:// and BACKGROUND, at a fixed place so that seed inputs can name them
// (file:///tmp/corvela-fuzz/pic.png): a readable BMP and PNG, a truncated BMP and a file
// that only pretends to be a PNG.
void MakePictureFolder() {
    const QDir dir(QStringLiteral("/tmp/corvela-fuzz"));
    dir.mkpath(QStringLiteral("."));
    // Every run of either target (there may be several at once) writes the same bytes; a
    // file is replaced whole (written aside, then renamed over) and only when it differs, so
    // that a run never reads one half written by another.
    const auto put = [&dir](const char* name, const QByteArray& bytes) {
        QFile old(dir.filePath(name));
        if (old.open(QIODevice::ReadOnly) && old.readAll() == bytes) return;
        QSaveFile f(dir.filePath(name));
        if (f.open(QIODevice::WriteOnly)) {
            f.write(bytes);
            f.commit();
        }
    };
    const auto encoded = [](const QImage& image, const char* format) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, format);
        return bytes;
    };
    QImage bmp(6, 4, QImage::Format_RGB32);
    bmp.fill(Qt::green);
    const QByteArray bmpBytes = encoded(bmp, "BMP");
    put("pic.bmp", bmpBytes);
    QImage png(8, 8, QImage::Format_ARGB32);
    png.fill(QColor(0, 0, 255, 128));
    put("pic.png", encoded(png, "PNG"));
    put("cut.bmp", bmpBytes.left(bmpBytes.size() / 2));
    put("junk.png", "not a picture");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "fuzz_render";  // both targets: the name plays no part
    static char* argv[] = {name, nullptr};
    // A widgets application: the system icons of SSYS: and LSYS: come from its style. It
    // lives until the process ends: destroyed among the other statics at exit, it crashes
    // in Qt's clean-up routines.
    static QApplication* app = new QApplication(argc, argv);
    (void)app;
    MakePictureFolder();
    return 0;
}

TMarkupStyle StyleOf(const TParams& p, const TCustomImageList* images) {
    TMarkupStyle s;
    s.Images = images;
    s.FocusAnchor = p.FocusAnchor;
    s.HoverAnchor = p.HoverAnchor;
    s.ShadowOffset = p.ShadowOffset;
    s.ScaleImages = p.ScaleImages;
    s.AsSelected = p.AsSelected;
    s.BlinkVisible = p.BlinkVisible;
    s.HoverOnly = p.HoverOnly;
    s.WordWrap = p.WordWrap;
    s.ImageScale = p.ImageScale;
    s.AnchorColor = p.AnchorColor;
    s.HoverBackColor = p.HoverBackColor;
    s.HoverColor = p.HoverColor;
    return s;
}

// A kept layout draws what the renderer drew, made at one place and replayed at another.
void CheckKeptDrawing(const std::string& markup, const TParams& p, const TCustomImageList* images,
                      const QImage& direct, const TResult& r) {
    TMarkupLayout layout(markup);
    const TMarkupStyle style = StyleOf(p, images);
    auto paint = [&](const TRect& at, bool check, bool striped = false) {
        QImage image(direct.size(), QImage::Format_RGB32);
        image.fill(Qt::white);
        if (striped)
            for (int x = 0; x < image.width(); x += 3)
                for (int y = 0; y < image.height(); ++y) image.setPixel(x, y, qRgb(200, 230, 255 - y % 200));
        QPainter painter(&image);
        QtCanvas canvas(&painter);
        SetUp(canvas, p);
        TMarkupPaint out;
        layout.Paint(canvas, at, style, out);
        if (check)
            FUZZ_CHECK(out.PlainText == r.PlainText && out.FocusHref == r.FocusHref && out.BlockWidth == r.BlockWidth &&
                   out.BlockHeight == r.BlockHeight && out.AnchorCount == r.AnchorCount);
        return image;
    };
    TRect elsewhere = p.R;
    OffsetRect(elsewhere, 37, -11);
    // Painted once, recorded the second time, then replayed (a line first in parts, then whole).
    paint(elsewhere, false); // the outputs are the same there unless the moved rectangle saturates
    paint(elsewhere, false);
    FUZZ_CHECK(paint(p.R, true) == direct);
    FUZZ_CHECK(paint(p.R, true) == direct);
    // Over other pixels, the same drawing each time.
    FUZZ_CHECK(paint(p.R, true, true) == paint(p.R, true, true));
}

// A kept layout answers every point as the renderer does, whatever point it was made for.
void CheckKeptHits(const std::string& markup, const TParams& p, const TCustomImageList* images) {
    QtCanvas canvas;
    SetUp(canvas, p);
    const TMarkupStyle style = StyleOf(p, images);
    const int limit = p.R.Height() > 0 ? p.R.Height() / 2 + 1 : std::numeric_limits<int>::max();
    TMarkupLayout layout(markup);
    layout.HitTest(canvas, p.R, style, SatAdd(p.HitX, 7), SatSub(p.HitY, 5), limit);
    for (int k = 0; k < 4; ++k) {
        const int x = SatAdd(p.HitX, k * 13), y = SatAdd(p.HitY, k * 7);
        const TMarkupHit got = layout.HitTest(canvas, p.R, style, x, y, limit);
        TResult want;
        RenderMarkupBlock(canvas, markup, p.R, images, x, y, p.FocusAnchor, p.HoverAnchor, p.ShadowOffset, true, true,
                          p.ScaleImages, p.AsSelected, p.BlinkVisible, p.HoverOnly, p.WordWrap, p.ImageScale,
                          p.AnchorColor, p.HoverBackColor, p.HoverColor, clGray, want.HitHref, want.PlainText,
                          want.FocusHref, want.BlockWidth, want.BlockHeight, want.AnchorCount, want.HitAnchor,
                          want.HitRect, limit);
        FUZZ_CHECK(got.Href == want.HitHref);
        FUZZ_CHECK(got.Anchor == want.HitAnchor);
        if (want.HitAnchor >= 0)
            FUZZ_CHECK(got.Rect.Left == want.HitRect.Left && got.Rect.Top == want.HitRect.Top &&
                       got.Rect.Right == want.HitRect.Right && got.Rect.Bottom == want.HitRect.Bottom);
    }
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < kHeader) return -1;
    const TParams p = ReadParams(data);
    const std::string_view once(reinterpret_cast<const char*>(data) + kHeader, size - kHeader);
    if (NamesSpecialFiles(once)) return -1;
    std::string markup;
    // The fast target keeps to short markup (a few lines of captions): its speed is what
    // lets a run reach millions of inputs; long markup is the Qt target's.
    const std::size_t most = kQtCanvas ? kMaxMarkup : kMaxFastMarkup;
    for (int i = 0; i < p.Repeat && markup.size() + once.size() <= most; ++i) markup += once;
    if (markup.empty()) markup = once.substr(0, most);
    static const std::unique_ptr<TImageList> images = MakeImages();
    const TCustomImageList* list = p.WithImages ? images.get() : nullptr;

    if (p.QtCanvas) {
        // Painting goes into an image that covers the rectangle's visible part.
        const int w = std::clamp(p.R.Right, 1, 640), h = std::clamp(p.R.Bottom, 1, 480);
        if (markup.size() > 64 * 1024) markup.resize(64 * 1024); // real fonts: keep runs quick
        QImage image(w, h, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter;
        if (p.Mode == 0) painter.begin(&image);
        QtCanvas::SetCacheBudget(p.SmallCache ? 16 * 1024 : QtCanvas::kDefaultCacheBudget);
        // A canvas that keeps its font while the call below fills the caches with others,
        // as the tree view's measuring canvas does.
        QtCanvas other;
        other.Font.SetSize(p.FontSize + 1);
        const int otherWidth = other.TextWidth("caption");
        QtCanvas canvas(p.Mode == 0 ? &painter : nullptr);
        SetUp(canvas, p);
        QtCanvas before;
        SetUp(before, p);
        const TResult r = Render(canvas, markup, p, list);
        CheckRestored(before, canvas);
        CheckResult(r, p);
        FUZZ_CHECK(other.TextWidth("caption") == otherWidth);
        FUZZ_CHECK(QtCanvas::CacheBytes() <= QtCanvas::CacheBudget());
        if (p.Mode == 0) {
            painter.end();
            CheckKeptDrawing(markup, p, list, image, r);
        } else if (p.Mode == 2) {
            CheckKeptHits(markup, p, list);
        }
        return 0;
    }

    FuzzCanvas first, second;
    SetUp(first, p);
    SetUp(second, p);
    const TResult a = Render(first, markup, p, list);
    CheckRestored(second, first);
    FUZZ_CHECK(first.clipDepth == 0);
    CheckResult(a, p);
    // No state outlives a call: the same call again gives the same picture and results.
    const TResult b = Render(second, markup, p, list);
    FUZZ_CHECK(a.Tie() == b.Tie());
    FUZZ_CHECK(SameDrawing(first, second));
    return 0;
}
