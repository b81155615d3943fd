// Fuzz targets for the renderer: one block laid out, painted, measured or hit-tested.
//
// Built three times from this file, all reading the same inputs (so they share their seeds):
//   fuzz_render       on the fixed-metrics canvas (fast: many runs a second; the markup is
//                     repeated at most 16 times and kept to 2 KB, on a surface of 6144 pixels
//                     a side);
//   fuzz_render_qt    on the Qt canvas with real fonts (CORVELA_FUZZ_QT_CANVAS);
//   fuzz_render_kept  on the Qt canvas, and every input also through a kept layout
//                     (TMarkupLayout), checked against the uncached renderer
//                     (CORVELA_FUZZ_KEPT): the same pixels, measures and hits.
//
// Input: a 16-byte header of settings, then the markup (render_input.h reads it).
//
// Checks: the canvas leaves the call as it entered it (font, brush, pen, no clip, no turned
// font), the outputs are in range, the same call twice draws the same, and on the Qt canvas
// a second canvas measures the same before and after the call filled the shared caches.
#include "corvela/markup/markup_layout.h"
#include "corvela/markup/render.h"
#include "fixed_canvas.h"
#include "fuzz_check.h"
#include "fuzz/render_input.h"
#include "platform/graphics/graphics.h"
#include "platform/graphics/qtcanvas.h"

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
#ifndef CORVELA_FUZZ_KEPT
#define CORVELA_FUZZ_KEPT 0
#endif
constexpr bool kQtCanvas = CORVELA_FUZZ_QT_CANVAS || CORVELA_FUZZ_KEPT;
constexpr bool kKept = CORVELA_FUZZ_KEPT;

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

// Real fonts cost: the Qt targets' markup, repeated or not, is kept to 2 KB (dozens of
// lines, enough for wrapping and many anchors; very long captions are the benchmarks' to
// measure), and to 512 bytes under the small text cache, where every font met is made again
// and again once evicted (a few fonts are enough to evict them). Longer markup also draws the
// fuzzer: it covers more, so the corpus fills with the longest inputs and the rate falls.
constexpr std::size_t kMaxQtMarkup = 2 * 1024, kMaxQtMarkupSmallCache = 512;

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

#if CORVELA_FUZZ_QT_CANVAS || CORVELA_FUZZ_KEPT
// No leak checks for the Qt targets, wherever they are run: libFuzzer checks for a leak by
// running an input again, and a Qt render costs much more than the fixed canvas's
// (fuzz_render checks the same code for leaks). Qt allocates much per render: allocation
// stacks of 8 frames (still enough to find a freed block's owner) instead of 30, whose
// unwinding took a third of the time.
extern "C" const char* __asan_default_options() {
    return "detect_leaks=0:malloc_context_size=8";
}
#endif

namespace {

// libFuzzer reads its flags after LLVMFuzzerInitialize, which may change them: the sanitizer's
// leak check is off above, and libFuzzer's own (which runs an input again when it allocated
// more than it freed) is turned off by a flag put ahead of the caller's, which still win.
void NoLeakReruns(int* argc, char*** argv) {
    if (!argc || !argv || *argc < 1) return;
    static char flag[] = "-detect_leaks=0";
    static std::vector<char*> args;
    args.assign(*argv, *argv + *argc);
    args.insert(args.begin() + 1, flag);
    args.push_back(nullptr);
    *argc = static_cast<int>(args.size()) - 1;
    *argv = args.data();
}

} // namespace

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

extern "C" int LLVMFuzzerInitialize(int* fuzzArgc, char*** fuzzArgv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (kQtCanvas) {
        NoLeakReruns(fuzzArgc, fuzzArgv);
        UseFuzzFonts();
    }
    static int argc = 1;
    static char name[] = "fuzz_render"; // every target: the name plays no part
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

// The uncached renderer's answer at (x, y): hit-testing only, measured as far as limit.
TResult RenderedHit(TCanvas& canvas, const std::string& markup, const TParams& p, const TCustomImageList* images,
                    int x, int y, int limit) {
    TResult out;
    out.Hit = RenderMarkupBlock(canvas, markup, p.R, images, x, y, p.FocusAnchor, p.HoverAnchor, p.ShadowOffset,
                                true, true, p.ScaleImages, p.AsSelected, p.BlinkVisible, p.HoverOnly, p.WordWrap,
                                p.ImageScale, p.AnchorColor, p.HoverBackColor, p.HoverColor, clGray, out.HitHref,
                                out.PlainText, out.FocusHref, out.BlockWidth, out.BlockHeight, out.AnchorCount,
                                out.HitAnchor, out.HitRect, limit);
    return out;
}

// Stops the run with where two pictures of the same size first differ.
void CheckSamePixels(const QImage& got, const QImage& want, const char* what) {
    if (got == want) return;
    for (int y = 0; y < want.height(); ++y)
        for (int x = 0; x < want.width(); ++x)
            if (got.pixel(x, y) != want.pixel(x, y)) {
                std::fprintf(stderr, "kept layout, %s: the pixel at (%d, %d) is #%06x, the renderer's #%06x\n", what, x,
                             y, got.pixel(x, y) & 0xFFFFFFu, want.pixel(x, y) & 0xFFFFFFu);
                std::abort();
            }
    FUZZ_CHECK(got.size() == want.size());
}

// A kept layout draws what the renderer drew, made at one place and painted at another,
// from its runs and from the picture it keeps over a plain background.
void CheckKeptDrawing(const std::string& markup, const TParams& p, const TCustomImageList* images,
                      const QImage& direct, const TResult& r) {
    TMarkupLayout layout(markup);
    const TMarkupStyle style = StyleOf(p, images);
    enum Under { kWhite, kStriped, kPlain };
    auto paint = [&](const TRect& at, bool check, Under under = kWhite) {
        QImage image(direct.size(), QImage::Format_RGB32);
        image.fill(Qt::white);
        if (under == kStriped)
            for (int x = 0; x < image.width(); x += 3)
                for (int y = 0; y < image.height(); ++y) image.setPixel(x, y, qRgb(200, 230, 255 - y % 200));
        QPainter painter(&image);
        QtCanvas canvas(&painter);
        SetUp(canvas, p);
        // The whole image is white: what a row's background gives the caption it holds.
        const TPlainBackground white{clWhite, TRect{0, 0, image.width(), image.height()}};
        TMarkupPaint out;
        layout.Paint(canvas, at, style, out, under == kPlain ? &white : nullptr);
        // A block wider than half the range of int (an indent near its end) saturates at a width
        // that depends on where it was laid out, which for a kept painting is where it was made.
        constexpr int kSaturated = std::numeric_limits<int>::max() / 2;
        const bool sameWidth = out.BlockWidth == r.BlockWidth || (out.BlockWidth > kSaturated && r.BlockWidth > kSaturated);
        if (check)
            FUZZ_CHECK(out.PlainText == r.PlainText && out.FocusHref == r.FocusHref && sameWidth &&
                       out.BlockHeight == r.BlockHeight && out.AnchorCount == r.AnchorCount);
        return image;
    };
    TRect elsewhere = p.R;
    OffsetRect(elsewhere, 37, -11);
    // Painted once, kept the second time, then painted from its runs (a line first in parts, then whole).
    paint(elsewhere, false); // the outputs are the same there unless the moved rectangle saturates
    paint(elsewhere, false);
    CheckSamePixels(paint(p.R, true), direct, "runs");
    CheckSamePixels(paint(p.R, true), direct, "runs again");
    // Over other pixels, the same drawing each time.
    CheckSamePixels(paint(p.R, true, kStriped), paint(p.R, true, kStriped), "over stripes");
    // Over a plain background: the picture made the first time, drawn from it the second.
    CheckSamePixels(paint(p.R, true, kPlain), direct, "over white");
    CheckSamePixels(paint(p.R, true, kPlain), direct, "its picture");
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
        const TResult want = RenderedHit(canvas, markup, p, images, x, y, limit);
        // Where neither finds an anchor the href is not compared: over a malformed anchor tag
        // the renderer may name one no anchor holds, and nothing acts on a hit without an anchor.
        const bool named = got.Anchor >= 0 || want.HitAnchor >= 0;
        if (got.Anchor != want.HitAnchor || (named && (got.Href != want.HitHref || !(got.Rect == want.HitRect)))) {
            std::fprintf(stderr,
                         "kept layout: the hit at (%d, %d) is '%s' anchor %d [%d %d %d %d], the renderer's '%s' "
                         "anchor %d [%d %d %d %d]\n",
                         x, y, got.Href.c_str(), got.Anchor, got.Rect.Left, got.Rect.Top, got.Rect.Right,
                         got.Rect.Bottom, want.HitHref.c_str(), want.HitAnchor, want.HitRect.Left, want.HitRect.Top,
                         want.HitRect.Right, want.HitRect.Bottom);
            std::abort();
        }
    }
}

// A kept layout measures as MeasureMarkupHeight does, as far down as each limit (below it, the
// same height and width; at or past it, both past it): measured alone first, then answered
// from the lines of the whole layout.
void CheckKeptMeasures(const std::string& markup, const TParams& p, const TCustomImageList* images) {
    QtCanvas canvas;
    SetUp(canvas, p);
    const int half = p.R.Height() > 0 ? p.R.Height() / 2 + 1 : 1;
    const int limits[] = {std::numeric_limits<int>::max(), half, 1, std::max(p.FontSize, 1) * 3};
    int want[std::size(limits)], wantWidth[std::size(limits)];
    for (std::size_t i = 0; i < std::size(limits); ++i) {
        // MeasureMarkupHeight's own call, for the width it does not return.
        std::string hitHref, plainText, focusHref;
        int anchorCount = 0, hitAnchor = -1;
        TRect hitRect;
        RenderMarkupBlock(canvas, markup, p.R, images, 0, 0, -1, -1, 1, false, true, p.ScaleImages, false, true,
                          false, p.WordWrap, p.ImageScale, clBlue, clNone, clNone, clGray, hitHref, plainText,
                          focusHref, wantWidth[i], want[i], anchorCount, hitAnchor, hitRect, limits[i]);
        FUZZ_CHECK(want[i] == MeasureMarkupHeight(canvas, markup, p.R, images, p.ScaleImages, p.WordWrap,
                                                  p.ImageScale, limits[i]));
    }
    TMarkupLayout layout(markup);
    auto check = [&](const char* how) {
        for (std::size_t i = 0; i < std::size(limits); ++i) {
            int width = -1;
            const int height = layout.MeasureHeight(canvas, p.R, images, p.ScaleImages, p.WordWrap, p.ImageScale,
                                                    limits[i], &width);
            // Past the limit the caller learns only that the caption reaches it: the uncached
            // call may measure on (while an anchor under its point (0, 0) is open), the lines
            // of a whole layout stop at the line that reaches it.
            const bool same = want[i] < limits[i] ? height == want[i] && width == wantWidth[i] : height >= limits[i];
            if (!same) {
                std::fprintf(stderr, "kept layout, %s: to %d measures %d x %d, the renderer %d x %d\n", how,
                             limits[i], width, height, wantWidth[i], want[i]);
                std::abort();
            }
        }
    };
    check("measured");
    layout.Layout(canvas, p.R, StyleOf(p, images));
    check("from its lines");
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < kHeader) return -1;
    if (NamesSpecialFiles(std::string_view(reinterpret_cast<const char*>(data) + kHeader, size - kHeader))) return -1;
    TParams p = ReadParams(data, kQtCanvas);
    if (p.QtCanvas) p.FontSize = MinimalSize(static_cast<unsigned>(p.FontSize));
    // The fast target keeps to short markup (a few lines of captions); long markup is the Qt target's.
    std::string markup =
        InputMarkup(data, size, p, !p.QtCanvas ? 0 : p.SmallCache ? kMaxQtMarkupSmallCache : kMaxQtMarkup);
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
        if (!kKept) return 0;
        if (p.Mode == 0)
            CheckKeptDrawing(markup, p, list, image, r);
        else if (p.Mode == 1)
            CheckKeptMeasures(markup, p, list);
        else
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
