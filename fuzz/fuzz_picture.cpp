// Fuzz target for picture files: the input is the file's bytes.
//
// Each input is written to a file of its own (in memory: nothing is left on disk, however
// the run ends) and then used the ways a caption uses a
// picture: loaded, sized, drawn plain and stretched (into a small target, one far larger
// than the surface and one reaching past the ends of int), and named by a caption as body
// background and as a scaled picture on the Qt canvas. The decoded-picture cache is small,
// so entries are evicted while bitmaps handed out earlier are still drawn.
//
// Checks: a picture that loads is not empty, lies within the size limits and measures as
// loaded; a file that does not load takes no room in a caption. Pictures whose header
// declares more than kMaxFuzzedPixels are left alone, and those that turn out larger are
// only sized.
#include "corvela/markup/render.h"
#include "fuzz_check.h"
#include "platform/graphics/graphics.h"
#include "platform/graphics/qtcanvas.h"

#include <QBuffer>
#include <QByteArray>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QPainter>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>

#include <sys/mman.h>
#include <unistd.h>

using namespace corvela;

namespace {

// Pictures larger than this are not decoded: decoding a large one (even only to learn that it
// loads, as PictureFileSize does, up to the library's own bound kMaxDecodedPictureBytes; a
// second or more) is mostly filling memory, and the inputs the fuzzer grows tend that way (a
// few header bytes make a picture of millions of pixels), so its rate would fall from
// hundreds a second to a few dozen. 256 x 256 pixels still reach every decoder's paths; the
// bound on decoded bytes is tested in the unit tests.
constexpr long long kMaxFuzzedPixels = 1 << 16;

// The size a picture's header declares, read without decoding it; invalid where the format
// declares none before its pixels. A GIF's decoder fills a picture of its logical screen,
// whatever size its frames (which the reader reports) have: the larger of the two.
QSize DeclaredSize(const std::uint8_t* data, std::size_t size) {
    QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    QSize declared = reader.size();
    if (size >= 10 && bytes.startsWith("GIF8")) {
        const QSize screen(data[6] | data[7] << 8, data[8] | data[9] << 8);
        declared = declared.isValid() ? declared.expandedTo(screen) : screen;
    }
    return declared;
}

// A file in memory holding bytes, named by a path any open() reads it through, closed when
// it goes. Each input gets a new one, so that the picture cache (keyed by path, checked by
// inode and time) never mistakes it for the one before.
class TMemoryFile {
public:
    TMemoryFile(const std::uint8_t* data, std::size_t size) : fd_(memfd_create("fuzz_picture", MFD_CLOEXEC)) {
        if (fd_ < 0) return;
        std::size_t done = 0;
        while (done < size) {
            const ssize_t n = ::write(fd_, data + done, size - done);
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
        }
        if (done == size) path_ = "/proc/self/fd/" + std::to_string(fd_);
    }
    ~TMemoryFile() {
        if (fd_ >= 0) ::close(fd_);
    }
    TMemoryFile(const TMemoryFile&) = delete;
    TMemoryFile& operator=(const TMemoryFile&) = delete;
    // Empty when the file could not be made.
    const std::string& Path() const { return path_; }

private:
    int fd_;
    std::string path_;
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "fuzz_picture";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* app = new QGuiApplication(argc, argv); // lives until the process ends
    (void)app;
    TBitmap::SetPictureCacheBudget(256 * 1024);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (const QSize declared = DeclaredSize(data, size);
        declared.isValid() && static_cast<long long>(declared.width()) * declared.height() > kMaxFuzzedPixels)
        return 0;
    const TMemoryFile memory(data, size);
    const std::string& file = memory.Path();
    if (file.empty()) return 0;

    static unsigned serial = 0;
    ++serial;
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
