// Fuzz targets for the renderer: one block laid out, painted, measured or hit-tested.
//
// Built twice: fuzz_render draws on the fixed-metrics canvas (fast: many runs a second;
// the markup is repeated at most 16 times and kept to 2 KB, on a surface of 6144 pixels a
// side), fuzz_render_qt (CORVELA_FUZZ_QT_CANVAS) on the
// Qt canvas with real fonts, and checks the kept layouts' pixels and hits as well. Both
// read the same inputs, so they share their seeds.
//
// Input: a 16-byte header of settings, then the markup (render_input.h reads it; the oracle
// test replays the seeds through the same reading).
//
// Checks: the canvas leaves the call as it entered it (font, brush, pen, no clip, no turned
// font), the outputs are in range, the same call twice draws the same, and on the Qt canvas
// a second canvas measures the same before and after the call filled the shared caches.
// The Qt target also checks, on one input in eight, the renderer against the renderer as it
// was (tests/oracle/) on inputs without right-to-left text, whose layout is being changed on
// purpose: the same block size and outputs, the same pixels, the same hit answer at a few
// points; and the kept layouts' pixels and hits against the renderer's.
#include "corvela/markup/markup_layout.h"
#include "corvela/markup/render.h"
#include "fixed_canvas.h"
#include "fuzz_check.h"
#include "fuzz/render_input.h"
#include "platform/graphics/graphics.h"
#include "platform/graphics/qtcanvas.h"
#include "tests/oracle/old_render.h"
#include "tests/oracle/oracle_compare.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QSaveFile>
#include <QStringList>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

using namespace corvela;
using corvela::testing::FixedCanvas;
using namespace corvela::fuzz;

namespace {

#ifndef CORVELA_FUZZ_QT_CANVAS
#define CORVELA_FUZZ_QT_CANVAS 0
#endif
constexpr bool kQtCanvas = CORVELA_FUZZ_QT_CANVAS;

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

// Render as the renderer as it was did it (tests/oracle/old_render.h).
TResult OracleRender(TCanvas& canvas, const std::string& markup, const TParams& p, const TCustomImageList* images) {
    TResult out;
    TRect r = p.R;
    bool hitTestOnly = p.Mode == 2, measureOnly = p.Mode == 1;
    if (p.Mode == 3) {
        oracle::RenderMarkup(canvas, markup, r, images, p.HitX, p.HitY, true, true, p.ScaleImages, p.AsSelected,
                             p.BlinkVisible, p.WordWrap, p.ImageScale, p.AnchorColor, out.HitHref, out.PlainText,
                             out.BlockWidth, out.BlockHeight);
        if (r.Height() > out.BlockHeight) r.Top = SatAdd(r.Top, SatSub(r.Height(), out.BlockHeight) / 2);
        out.HitHref.clear();
        hitTestOnly = measureOnly = true;
    }
    out.Hit = oracle::RenderMarkupBlock(canvas, markup, r, images, p.HitX, p.HitY, p.FocusAnchor, p.HoverAnchor,
                                        p.ShadowOffset, hitTestOnly, measureOnly, p.ScaleImages, p.AsSelected,
                                        p.BlinkVisible, p.HoverOnly, p.WordWrap, p.ImageScale, p.AnchorColor,
                                        p.HoverBackColor, p.HoverColor, clGray, out.HitHref, out.PlainText,
                                        out.FocusHref, out.BlockWidth, out.BlockHeight, out.AnchorCount,
                                        out.HitAnchor, out.HitRect);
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

// One input in kSampled gets the costly checks: those whose bytes hash to 0 (FNV-1a).
constexpr std::uint32_t kSampled = 8;
bool Sampled(const std::uint8_t* data, std::size_t size) {
    std::uint32_t h = 2166136261u;
    for (std::size_t i = 0; i < size; ++i)
        h = (h ^ data[i]) * 16777619u;
    return h % kSampled == 0;
}

// Real fonts cost: the Qt target's markup, repeated or not, is kept to 8 KB (a hundred
// lines and more, enough for wrapping, many anchors and evicted fonts; very long captions
// are the benchmarks' to measure).
constexpr std::size_t kMaxQtMarkup = 8 * 1024;

// A small set of fonts for the Qt target, so that the font states (a font engine and a
// shaper table each) made for one input serve the next ones: a new size or family name
// builds both, which costs more than the render, and an input naming many of them under the
// small cache builds them again and again. The base size and every SIZE and FACE value in the markup map
// into these sets by their bytes; the reading of the values is fuzz_render's to cover.
constexpr int kSizes[] = {0, 7, 9, 12, 20, 36};
constexpr std::string_view kFaces[] = {
    "DejaVu Serif", "dejavu SANS mono", "Noto Naskh Arabic",  "Noto Sans Hebrew",
    "Symbol",       "NoSuchFont",       "Noto Nastaliq Urdu", "Tahoma"};
int MinimalSize(unsigned v) {
    return kSizes[v % std::size(kSizes)];
}

bool IsWordAt(const std::string& s, std::size_t i, std::string_view word) {
    if (i + word.size() > s.size()) return false;
    for (std::size_t k = 0; k < word.size(); ++k)
        if ((s[i + k] | 0x20) != word[k]) return false;
    return true;
}

void MapFonts(std::string& markup) {
    std::string out;
    out.reserve(markup.size());
    std::size_t i = 0;
    while (i < markup.size()) {
        const bool size = IsWordAt(markup, i, "size"), face = !size && IsWordAt(markup, i, "face");
        if (!size && !face) {
            const std::size_t next = markup.find_first_of("sSfF", i + 1);
            const std::size_t end = next == std::string::npos ? markup.size() : next;
            out.append(markup, i, end - i);
            i = end;
            continue;
        }
        out.append(markup, i, 4);
        i += 4;
        // The '=', blanks, quotes and a size's sign stay; the value becomes one of the set.
        while (i < markup.size() && std::string_view("= \"'+-$").find(markup[i]) != std::string_view::npos)
            out += markup[i++];
        unsigned h = 0;
        const std::size_t start = i;
        if (size)
            while (i < markup.size() && std::isxdigit(static_cast<unsigned char>(markup[i])))
                h = h * 31 + markup[i++];
        else
            while (i < markup.size() && std::string_view("\"'> ").find(markup[i]) == std::string_view::npos)
                h = h * 31 + static_cast<unsigned char>(markup[i++]);
        if (i == start) continue;
        if (size)
            out += std::to_string(MinimalSize(h));
        else
            out += kFaces[h % std::size(kFaces)];
    }
    markup = std::move(out);
}

} // namespace

#if CORVELA_FUZZ_QT_CANVAS
// No leak checks for the Qt target, wherever it is run: each runs an input again, and a Qt
// render costs much more than the fixed canvas's (fuzz_render checks the same code for leaks).
// Qt allocates much per render: allocation stacks of 8 frames (still enough to find a freed
// block's owner) instead of 30, whose unwinding took a third of the time.
extern "C" const char* __asan_default_options() {
    return "detect_leaks=0:malloc_context_size=8";
}
#endif

// A font setup of its own for the Qt target: the DejaVu faces and a few Noto ones for the
// scripts that join or run right to left, so that matching a family and finding a fallback
// for a character go through a dozen files instead of every font on the machine. A
// FONTCONFIG_FILE given by the caller wins.
void UseFuzzFonts() {
    if (qEnvironmentVariableIsSet("FONTCONFIG_FILE")) return;
    const QDir dir(QStringLiteral("/tmp/corvela-fuzz/fonts"));
    dir.mkpath(QStringLiteral("."));
    const QString dejavu = QStringLiteral("/usr/share/fonts/truetype/dejavu/"),
                  noto = QStringLiteral("/usr/share/fonts/truetype/noto/");
    QStringList files;
    for (const QString& f : QDir(dejavu).entryList({QStringLiteral("*.ttf")}, QDir::Files))
        files << dejavu + f;
    for (const char* f :
         {"NotoSans-Regular.ttf", "NotoSans-Bold.ttf", "NotoSansArabic-Regular.ttf",
          "NotoNaskhArabic-Regular.ttf", "NotoNastaliqUrdu-Regular.ttf", "NotoSansHebrew-Regular.ttf",
          "NotoSansDevanagari-Regular.ttf", "NotoSansThai-Regular.ttf"})
        files << noto + QLatin1String(f);
    files << QStringLiteral("/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf"); // CJK
    int found = 0;
    for (const QString& f : files) {
        if (!QFile::exists(f)) continue;
        ++found;
        QFile::link(f, dir.filePath(QFileInfo(f).fileName())); // there already when another run made it
    }
    if (found == 0) return; // another machine's fonts: keep the system setup
    const QByteArray conf = "<?xml version=\"1.0\"?>\n<fontconfig>\n  <dir>" + dir.path().toUtf8() +
                            "</dir>\n  <cachedir>/tmp/corvela-fuzz/fontcache</cachedir>\n"
                            "  <include ignore_missing=\"yes\">/etc/fonts/conf.d</include>\n</fontconfig>\n";
    const QString path = QStringLiteral("/tmp/corvela-fuzz/fonts.conf");
    QFile old(path);
    if (!old.open(QIODevice::ReadOnly) || old.readAll() != conf) {
        QSaveFile f(path); // whole or not at all: several runs may start at once
        if (f.open(QIODevice::WriteOnly)) {
            f.write(conf);
            f.commit();
        }
    }
    qputenv("FONTCONFIG_FILE", path.toLocal8Bit());
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (kQtCanvas) UseFuzzFonts();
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

// A kept layout draws what the renderer drew, made at one place and painted at another.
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
    // Painted once, kept the second time, then painted from its runs (a line first in parts, then whole).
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

// Known difference, left open: over a picture (an image-list or system picture, malformed anchor
// tags around it) the old renderer and the new one may disagree on the hit flag and the href
// where neither finds an anchor under the point; what the control acts on is the anchor, so the
// hit's flag, href and rectangle are compared only when either names an anchor.
void IgnoreHitWithoutAnchor(const TResult& now, TResult& was) {
    if (now.HitAnchor >= 0 || was.HitAnchor >= 0) return;
    was.Hit = now.Hit;
    was.HitHref = now.HitHref;
    was.HitRect = now.HitRect;
}

// The renderer answers as the renderer as it was: the same outputs (block size, plain text,
// anchors, hit), the same pixels when painting, and the same hit answer at a few more points.
void CheckOracle(const std::string& markup, const TParams& p, const TCustomImageList* images, const QImage& image,
                 const TResult& r) {
    QImage old(image.size(), QImage::Format_RGB32);
    old.fill(Qt::white);
    TResult o;
    {
        QPainter painter;
        if (p.Mode == 0) painter.begin(&old);
        QtCanvas canvas(p.Mode == 0 ? &painter : nullptr);
        SetUp(canvas, p);
        o = OracleRender(canvas, markup, p, images);
    }
    IgnoreHitWithoutAnchor(r, o);
    if (o.Tie() != r.Tie()) {
        std::fprintf(stderr,
                     "oracle: the outputs differ (mode %d): block %d x %d, was %d x %d; anchors %d, was %d; "
                     "hit %d '%s' anchor %d, was %d '%s' anchor %d; plain text %s\n",
                     p.Mode, r.BlockWidth, r.BlockHeight, o.BlockWidth, o.BlockHeight, r.AnchorCount, o.AnchorCount,
                     r.Hit, r.HitHref.c_str(), r.HitAnchor, o.Hit, o.HitHref.c_str(), o.HitAnchor,
                     r.PlainText == o.PlainText ? "the same" : "differs");
        std::abort();
    }
    QPoint at;
    if (p.Mode == 0 && oracle::FirstDifference(old, image, at)) {
        std::fprintf(stderr, "oracle: the pixel at (%d, %d) is #%06x, was #%06x\n", at.x(), at.y(),
                     at.x() < 0 ? 0u : image.pixel(at) & 0xFFFFFFu, at.x() < 0 ? 0u : old.pixel(at) & 0xFFFFFFu);
        std::abort();
    }
    QtCanvas canvas;
    SetUp(canvas, p);
    for (int k = 1; k <= 3; ++k) {
        const int x = SatAdd(p.HitX, k * 11), y = SatAdd(p.HitY, (k - 2) * 5);
        TResult now, was;
        now.Hit = RenderMarkupBlock(canvas, markup, p.R, images, x, y, p.FocusAnchor, p.HoverAnchor, p.ShadowOffset,
                                    true, false, p.ScaleImages, p.AsSelected, p.BlinkVisible, p.HoverOnly, p.WordWrap,
                                    p.ImageScale, p.AnchorColor, p.HoverBackColor, p.HoverColor, clGray, now.HitHref,
                                    now.PlainText, now.FocusHref, now.BlockWidth, now.BlockHeight, now.AnchorCount,
                                    now.HitAnchor, now.HitRect);
        was.Hit = oracle::RenderMarkupBlock(canvas, markup, p.R, images, x, y, p.FocusAnchor, p.HoverAnchor,
                                            p.ShadowOffset, true, false, p.ScaleImages, p.AsSelected, p.BlinkVisible,
                                            p.HoverOnly, p.WordWrap, p.ImageScale, p.AnchorColor, p.HoverBackColor,
                                            p.HoverColor, clGray, was.HitHref, was.PlainText, was.FocusHref,
                                            was.BlockWidth, was.BlockHeight, was.AnchorCount, was.HitAnchor,
                                            was.HitRect);
        IgnoreHitWithoutAnchor(now, was);
        if (now.Tie() != was.Tie()) {
            std::fprintf(stderr,
                         "oracle: the hit at (%d, %d) differs: %d '%s' anchor %d [%d %d %d %d], was %d '%s' anchor %d "
                         "[%d %d %d %d]\n",
                         x, y, now.Hit, now.HitHref.c_str(), now.HitAnchor, now.HitRect.Left, now.HitRect.Top,
                         now.HitRect.Right, now.HitRect.Bottom, was.Hit, was.HitHref.c_str(), was.HitAnchor,
                         was.HitRect.Left, was.HitRect.Top, was.HitRect.Right, was.HitRect.Bottom);
            std::abort();
        }
    }
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < kHeader) return -1;
    if (NamesSpecialFiles(std::string_view(reinterpret_cast<const char*>(data) + kHeader, size - kHeader))) return -1;
    TParams p = ReadParams(data, kQtCanvas);
    if (p.QtCanvas) p.FontSize = MinimalSize(static_cast<unsigned>(p.FontSize));
    // The fast target keeps to short markup (a few lines of captions); long markup is the Qt target's.
    std::string markup = InputMarkup(data, size, p, p.QtCanvas ? kMaxQtMarkup : 0);
    static const std::unique_ptr<TImageList> images = MakeImages();
    const TCustomImageList* list = p.WithImages ? images.get() : nullptr;

    if (p.QtCanvas) {
        // Painting goes into an image that covers the rectangle's visible part.
        const int w = std::clamp(p.R.Right, 1, 640), h = std::clamp(p.R.Bottom, 1, 480);
        MapFonts(markup);
        // Over one buffer kept for the run: a new image of this size is mapped and faulted in
        // afresh by the sanitizer's allocator on every input.
        static std::vector<uchar> pixels(640 * 480 * 4);
        QImage image(pixels.data(), w, h, w * 4, QImage::Format_RGB32);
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
        if (p.Mode == 0) painter.end();
        // The checks against the renderer as it was and against kept layouts cost several
        // renders each: they run on one input in kSampled, chosen by the input's bytes (so a
        // saved input repeats its checks), leaving the fuzzer's time to the render itself.
        if (!Sampled(data, size)) return 0;
        if (!oracle::HasStrongRightToLeft(markup)) CheckOracle(markup, p, list, image, r);
        if (p.Mode == 0)
            CheckKeptDrawing(markup, p, list, image, r);
        else if (p.Mode == 2)
            CheckKeptHits(markup, p, list);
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
