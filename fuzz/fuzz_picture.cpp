// Fuzz target for picture files: the input is the file's bytes.
//
// Each input is written to a file of its own and then used the ways a caption uses a
// picture: loaded, sized, drawn plain and stretched (into a small target, one far larger
// than the surface and one reaching past the ends of int), and named by a caption as body
// background and as a scaled picture on the Qt canvas. The decoded-picture cache is small,
// so entries are evicted while bitmaps handed out earlier are still drawn.
//
// Checks: a picture that loads is not empty, lies within the size limits and measures as
// loaded; a file that does not load takes no room in a caption. Pictures of more than a
// megapixel are only sized (kMaxFuzzedPixels); the files go with the process.
#include "corvela/markup/render.h"
#include "fuzz_check.h"
#include "platform/graphics/graphics.h"
#include "platform/graphics/qtcanvas.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cstdlib>
#include <cstdint>
#include <limits>
#include <string>

#include <unistd.h>

using namespace corvela;

namespace {

QString Folder() { return QDir::tempPath() + QStringLiteral("/corvela-fuzz-picture-") + QString::number(getpid()); }

// The folder of this process goes when it ends (libFuzzer ends a run by exit()).
void RemoveFolder() { QDir(Folder()).removeRecursively(); }

// Pictures larger than this are only sized, not decoded: decoding up to the library's own
// limit (kMaxDecodedPictureBytes) takes a second or more an input, and the inputs the fuzzer
// grows tend that way, so its rate would fall from hundreds a second to a few. The bound on
// decoded bytes is tested in the unit tests.
constexpr long long kMaxFuzzedPixels = 1 << 20;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "fuzz_picture";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* app = new QGuiApplication(argc, argv); // lives until the process ends
    (void)app;
    QDir().mkpath(Folder());
    std::atexit(RemoveFolder);
    TBitmap::SetPictureCacheBudget(256 * 1024);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A new name for every input: a cached picture is never mistaken for the next one.
    static unsigned serial = 0;
    const QString path = Folder() + QStringLiteral("/p") + QString::number(serial++ % 64);
    {
        QFile::remove(path);
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly)) return 0;
        f.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
    }
    const std::string file = path.toStdString();

    static TBitmap kept; // a picture from an earlier input, drawn after later ones evicted it
    int w = 0, h = 0;
    const bool sized = TBitmap::PictureFileSize(file, w, h);
    if (sized && static_cast<long long>(w) * h > kMaxFuzzedPixels) return 0;
    TBitmap bmp;
    const bool loaded = bmp.LoadFromFile(file);
    FUZZ_CHECK(sized == loaded);
    if (loaded) {
        FUZZ_CHECK(!bmp.Empty());
        FUZZ_CHECK(bmp.Width() <= TBitmap::kMaxPictureSide && bmp.Height() <= TBitmap::kMaxPictureSide);
        // Its own size, or (a large picture) smaller, within the bound on decoded bytes.
        const bool bounded = static_cast<long long>(w) * h * 4 > TBitmap::kMaxDecodedPictureBytes;
        FUZZ_CHECK((w == bmp.Width() && h == bmp.Height()) ||
                   (bounded && bmp.Width() <= w && bmp.Height() <= h &&
                    bmp.Image().sizeInBytes() <= TBitmap::kMaxDecodedPictureBytes));
        TBitmap drawn;
        FUZZ_CHECK(drawn.LoadFromFile(file, 41, 21));
        FUZZ_CHECK(drawn.Image().sizeInBytes() <= std::max<qsizetype>(bmp.Image().sizeInBytes(), 41 * 21 * 4));
        if (serial % 7 == 0) kept = bmp;
    }

    constexpr int kMax = std::numeric_limits<int>::max(), kMin = std::numeric_limits<int>::min();
    QImage image(64, 48, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    QtCanvas canvas(&painter);
    for (const TBitmap* b : {&bmp, &kept}) {
        canvas.Draw(3, 4, *b);
        canvas.StretchDraw(TRect{5, 5, 46, 26}, *b);
        canvas.StretchDraw(TRect{-100000, -5, 1000000, 40}, *b);
        canvas.StretchDraw(TRect{kMin, kMin, kMax, kMax}, *b);
    }

    const std::string markup = "<BODY BACKGROUND=\"FILE://" + file + "\">a<IMG src=\"FILE://" + file +
                               "\" width=\"41\" height=\"21\">b<IMG src=\"FILE://" + file + "\">";
    std::string href, plain;
    int bw = 0, bh = 0;
    RenderMarkup(canvas, markup, TRect{0, 0, 64, 48}, nullptr, 0, 0, false, false, true, false, true, true, 1.5,
                 clBlue, href, plain, bw, bh);
    if (!loaded) FUZZ_CHECK(bw == canvas.TextWidth("ab"));
    return 0;
}
