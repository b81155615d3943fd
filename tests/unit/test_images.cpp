// Pictures: system icons, stretched bitmaps, sizes, paths, bitmap loading and image lists.
//
// Real pixels come from QtCanvas painting into a QImage; which calls the icon drawing makes
// comes from the recording canvas. Test pictures are written into a temporary folder; the
// bitmap resources are tests/data/test_resources.qrc.
#include "corvela/markup/images.h"
#include "corvela/markup/render.h"
#include "fixed_canvas.h"
#include "platform/graphics/qtcanvas.h"
#include "platform/graphics/shellicons.h"

#include <QFile>
#include <QPainter>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <future>
#include <limits>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corvela {
namespace {

using testing::FixedCanvas;

// In the stretching tests a magenta pixel can only be background: its green is 0, while the greens
// of Pattern start at 20, so an uncovered pixel is never mistaken for a painted one.
const QColor kMagenta(255, 0, 255);

// Paints on a w x h picture filled with background, the painter ended before reading.
QImage Paint(int w, int h, const QColor& background, const std::function<void(TCanvas&)>& paint) {
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(background);
    {
        // The inner block destroys the canvas first and then the painter, so nothing is still
        // painting on the picture when it is returned and its pixels are read.
        QPainter painter(&img);
        QtCanvas canvas(&painter);
        paint(canvas);
    }
    return img;
}

// The comparison is exact, so background has to be a colour the premultiplied format stores
// without rounding: fully opaque, like kMagenta, or fully transparent, like Qt::transparent.
bool Untouched(const QImage& img, const QColor& background) {
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (img.pixel(x, y) != background.rgba()) return false;
    return true;
}

// An opaque picture whose small sizes have a different colour at each place, so a shifted,
// mirrored or swapped pixel shows up. Red and blue follow the column and green the row: pixel (2,
// 1) is (90, 80, 140).
QImage Pattern(int w, int h) {
    QImage img(w, h, QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, qRgb(40 * x + 10, 60 * y + 20, 200 - 30 * x));
    return img;
}

std::string Str(const QString& s) {
    return s.toStdString();
}

// A folder with a file whose contents, not its name, say what it is.
class ImageFiles : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        // No extension here, so only the contents can give this file a type of its own; the icon
        // tests compare it with a missing file of the same name.
        Write("script", "#!/bin/sh\necho hello\n");
        Write("notes.txt", "some notes\n");
    }
    // The file is closed when f goes out of scope, so the bytes are on disk before the test reads
    // them. A failed assertion leaves only this helper, not the calling test.
    void Write(const QString& name, const QByteArray& bytes) {
        QFile f(dir_.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // Called without a name it gives the folder itself, which the tests use as an existing
    // directory.
    std::string Path(const QString& name = {}) const {
        return Str(name.isEmpty() ? dir_.path() : dir_.filePath(name));
    }

    // Belongs to the fixture object, so each test gets a new empty folder, removed with its files
    // when the test ends.
    QTemporaryDir dir_;
};

// ---------------------------------------------------------------------------------------
// DrawSystemIcon

// The icon a source shows, drawn at (0, 0) on transparent pixels.
QImage IconOf(const std::string& source, bool large = false) {
    // The picture is exactly as large as the unscaled icon, so comparing two results compares
    // whole icons with nothing around them.
    const int size = large ? 32 : 16;
    return Paint(size, size, Qt::transparent, [&](TCanvas& c) {
        TPoint s;
        DrawSystemIcon(c, 0, 0, source, large, true, false, 1.0, s);
    });
}

using ImageSystemIcon = ImageFiles;

// Each row draws two sources and compares the pixels, so the rules for reading a source are tested
// without knowing what any icon looks like. A number selects an index, an existing path is judged
// by what is there, and a missing one by its extension.
TEST_F(ImageSystemIcon, SourceChoosesIndexFileOrFileType) {
    struct Case {
        const char* name;
        std::string a, b;
        bool same;
    };
    const Case cases[] = {
        {"existing folder shows the folder icon", Path(), "3", true},
        {"hex index", "$3", "3", true},
        {"leading blanks and sign", " +3", "3", true},
        {"empty source is index 0", "", "0", true},
        {"index 0 is not the folder", "0", "3", false},
        {"missing file shows its extension's type", Path("missing.txt"), "/elsewhere/other.txt", true},
        {"the extension decides the type", "a.txt", "a.png", false},
        {"an existing file is read by its contents", Path("script"), Path("nothing/script"), false},
        {"text after the number makes a path", "3x", "3", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage a = IconOf(c.a), b = IconOf(c.b);
        // Without this, two sources that both draw nothing would count as the same icon. Checking
        // the first is enough for the rows expected to match, since the second must then equal it.
        EXPECT_FALSE(Untouched(a, Qt::transparent)) << "nothing drawn for " << c.a;
        EXPECT_EQ(a == b, c.same);
    }
}

TEST_F(ImageSystemIcon, SizeIsTheIconSetsWhetherOrNotDrawing) {
    for (const std::string& source :
         {std::string(), std::string("3"), Path(), Path("notes.txt"), std::string("x.doc")})
        for (const bool large : {false, true})
            for (const bool draw : {false, true}) {
                SCOPED_TRACE(source + (large ? " large" : " small") + (draw ? " drawn" : " measured"));
                FixedCanvas canvas;
                // Starts at a size no icon has, so the check below fails if the call leaves the
                // size unset, whether it draws or only measures.
                TPoint size{-1, -1};
                DrawSystemIcon(canvas, 5, 7, source, large, draw, false, 1.0, size);
                const int n = large ? 32 : 16;
                EXPECT_EQ(size, (TPoint{n, n}));
                if (draw) {
                    // An assertion rather than an expectation, because the next lines index the
                    // first recorded call. A small icon at (5, 7) must be recorded at {5, 7, 21,
                    // 23}, unstretched.
                    ASSERT_EQ(canvas.bitmaps.size(), 1u);
                    EXPECT_EQ(canvas.bitmaps[0].rect, (TRect{5, 7, 5 + n, 7 + n}));
                    EXPECT_FALSE(canvas.bitmaps[0].stretched);
                } else {
                    EXPECT_TRUE(canvas.bitmaps.empty());
                }
            }
}

// A caption's layout still needs room for an icon that has no picture, so the size is reported for
// a bad index too. Scaling does not change it: at 1.5 a small icon still reports 16, not 24.
TEST(ImageSystemIconIndex, OutsideTheTableDrawsNothingButReportsSize) {
    for (const char* source : {"12", "99", "-1", "$7FFFFFFF"})
        for (const bool large : {false, true})
            for (const bool scale : {false, true}) {
                SCOPED_TRACE(std::string(source) + (large ? " large" : " small") + (scale ? " scaled" : ""));
                TPoint size;
                // 64 pixels leave room for the largest case, a large icon at 1.5 starting at 2 and
                // ending at 50, so a stray drawing would land inside the picture and be seen.
                const QImage img = Paint(64, 64, kMagenta, [&](TCanvas& c) {
                    DrawSystemIcon(c, 2, 2, source, large, true, scale, 1.5, size);
                });
                EXPECT_TRUE(Untouched(img, kMagenta));
                EXPECT_EQ(size, large ? (TPoint{32, 32}) : (TPoint{16, 16}));
            }
}

TEST(ImageSystemIconScaled, CoversTheScaledSizeOpaquely) {
    struct Case {
        const char* name;
        bool large;
        double factor;
        // Side of the square that must be painted: the icon's side times the factor, as 16 x 1.5 =
        // 24 or 32 x 0.5 = 16.
        int covered;
    };
    const Case cases[] = {
        {"small at 1.5", false, 1.5, 24},
        {"large at 0.5", true, 0.5, 16},
        {"small at 1.25 (20)", false, 1.25, 20},
        {"large at 1.0", true, 1.0, 32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int x = 3, y = 5;
        // The same call is made twice: on the recording canvas, to see which drawing call is made
        // and with which rectangle, and then on a real one, to see which pixels change.
        FixedCanvas calls;
        TPoint size;
        DrawSystemIcon(calls, x, y, "3", c.large, true, true, c.factor, size);
        EXPECT_EQ(size, c.large ? (TPoint{32, 32}) : (TPoint{16, 16})) << "the size stays unscaled";
        ASSERT_EQ(calls.bitmaps.size(), 1u);
        // Holds for the factor 1.0 as well: once scaling is asked for, the icon takes the
        // stretched path even when its size stays the same.
        EXPECT_TRUE(calls.bitmaps[0].stretched);
        EXPECT_EQ(calls.bitmaps[0].rect, (TRect{x, y, x + c.covered, y + c.covered}));

        // The white of the temporary bitmap covers the background around the icon.
        const QImage img = Paint(80, 80, kMagenta, [&](TCanvas& canvas) {
            DrawSystemIcon(canvas, x, y, "3", c.large, true, true, c.factor, size);
        });
        int background = 0;
        for (int py = 0; py < img.height(); ++py)
            for (int px = 0; px < img.width(); ++px) {
                const bool inside = px >= x && px < x + c.covered && py >= y && py < y + c.covered;
                if (img.pixel(px, py) == kMagenta.rgba()) ++background;
                if (inside) {
                    EXPECT_NE(img.pixel(px, py), kMagenta.rgba()) << px << "," << py;
                }
            }
        // Together with the check inside the square, this shows that nothing outside it was
        // touched. For a side of 24, exactly 6400 - 576 = 5824 magenta pixels must remain.
        EXPECT_EQ(background, 80 * 80 - c.covered * c.covered);
    }
}

// Ties go to the even neighbour: 6.5 gives 6, 7.5 gives 8, 2.5 and 1.5 both give 2, and -6.5 gives
// -6. A factor that is not a number, or a product too large for an int, gives 0 instead of an
// undefined conversion.
TEST(ImageScaleSize, RoundsHalvesToEven) {
    struct Case {
        int size;
        double factor;
        int expected;
    };
    const Case cases[] = {
        {16, 1.5, 24},      {13, 0.5, 6}, {15, 0.5, 8},
        {5, 0.5, 2},        {3, 0.5, 2},  {16, 1.0, 16},
        {-13, 0.5, -6},     {7, 0.0, 0},  {16, std::numeric_limits<double>::quiet_NaN(), 0},
        {1 << 30, 1e10, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ScaleSize(c.size, c.factor), c.expected) << c.size << " x " << c.factor;
}

// ---------------------------------------------------------------------------------------
// StretchBitmap

TEST(ImageStretchBitmap, SameSizeCopiesTheBitmapUnchanged) {
    const TBitmap bmp(Pattern(3, 2));
    // Right and bottom are exclusive, so {2, 3, 5, 5} is 3 wide and 2 high, just the bitmap's
    // size. Any smoothing or offset would change some pixel compared below.
    const QImage img = Paint(10, 10, kMagenta, [&](TCanvas& c) { StretchBitmap(c, TRect{2, 3, 5, 5}, bmp); });
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) {
            const bool inside = x >= 2 && x < 5 && y >= 3 && y < 5;
            EXPECT_EQ(img.pixel(x, y), inside ? bmp.Image().pixel(x - 2, y - 3) : kMagenta.rgba())
                << x << "," << y;
        }
}

TEST(ImageStretchBitmap, DoubleWidthDoublesEveryColumn) {
    const TBitmap bmp(Pattern(3, 2));
    // Only the width doubles, so source column x must fill columns 2x and 2x + 1 with its exact
    // colour. Blending between neighbouring columns would fail here.
    const QImage img = Paint(6, 2, kMagenta, [&](TCanvas& c) { StretchBitmap(c, TRect{0, 0, 6, 2}, bmp); });
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
            EXPECT_EQ(img.pixel(2 * x, y), bmp.Image().pixel(x, y)) << x << "," << y;
            EXPECT_EQ(img.pixel(2 * x + 1, y), bmp.Image().pixel(x, y)) << x << "," << y;
        }
}

TEST(ImageStretchBitmap, TransparentPixelsShowWhiteNotTheBackground) {
    QImage src = Pattern(2, 1);
    // The second source column becomes fully transparent. Stretched from 2 to 4 pixels it covers
    // columns 2 and 3, which must come out white although magenta lies beneath them.
    src.setPixel(1, 0, qRgba(0, 0, 0, 0));
    const TBitmap bmp(src);
    const QImage img = Paint(4, 1, kMagenta, [&](TCanvas& c) { StretchBitmap(c, TRect{0, 0, 4, 1}, bmp); });
    EXPECT_EQ(img.pixel(0, 0), src.pixel(0, 0));
    EXPECT_EQ(img.pixel(2, 0), qRgb(255, 255, 255));
    EXPECT_EQ(img.pixel(3, 0), qRgb(255, 255, 255));
}

// ---------------------------------------------------------------------------------------
// IsDirectory, FileExists

using ImagePaths = ImageFiles;

TEST_F(ImagePaths, DirectoryAndFileTellApart) {
    struct Case {
        const char* name;
        std::string path;
        bool directory, file;
    };
    // The NUL row passes an explicit length of 2 so that the string keeps its NUL and the x after
    // it. A check that stopped at the NUL would see the existing folder and answer yes. The device
    // exists but is neither a folder nor a regular file, so both answers are no.
    const Case cases[] = {
        {"folder", Path(), true, false},
        {"folder with a trailing slash", Path() + "/", true, false},
        {"file", Path("notes.txt"), false, true},
        {"missing", Path("missing"), false, false},
        {"empty", "", false, false},
        {"NUL cuts no name short", Path() + std::string("\0x", 2), false, false},
        {"device", "/dev/zero", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsDirectory(c.path), c.directory) << c.name;
        EXPECT_EQ(FileExists(c.path), c.file) << c.name;
    }
}

// ---------------------------------------------------------------------------------------
// TBitmap

using ImageBitmap = ImageFiles;

TEST_F(ImageBitmap, LoadsBmpAndPngByContents) {
    const QImage picture = Pattern(5, 4);
    ASSERT_TRUE(picture.save(dir_.filePath("p.bmp"), "BMP"));
    ASSERT_TRUE(picture.save(dir_.filePath("p.png"), "PNG"));
    // BMP bytes under a PNG name: choosing the decoder by extension would fail on this one.
    ASSERT_TRUE(picture.save(dir_.filePath("bmp-named.png"), "BMP"));
    for (const char* name : {"p.bmp", "p.png", "bmp-named.png"}) {
        SCOPED_TRACE(name);
        TBitmap bmp;
        ASSERT_TRUE(bmp.LoadFromFile(Path(name)));
        ASSERT_EQ(bmp.Width(), 5);
        ASSERT_EQ(bmp.Height(), 4);
        // Every pixel is compared, which works for BMP as well because Pattern is opaque and loses
        // nothing in a format saved without transparency.
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 5; ++x)
                EXPECT_EQ(bmp.Image().pixel(x, y), picture.pixel(x, y));
    }
}

TEST_F(ImageBitmap, UnreadableFilesFailCleanly) {
    const QImage picture = Pattern(40, 40);
    ASSERT_TRUE(picture.save(dir_.filePath("whole.png"), "PNG"));
    ASSERT_TRUE(picture.save(dir_.filePath("whole.bmp"), "BMP"));
    // Reads the start of a file. A negative count means all but that many bytes: -20 keeps
    // everything except the last 20, so the header is whole but the picture data is cut short,
    // while 54 keeps only the BMP header.
    const auto head = [&](const char* name, qsizetype bytes) {
        QFile f(dir_.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return f.read(bytes < 0 ? f.size() + bytes : bytes);
    };
    Write("truncated.png", head("whole.png", -20));
    Write("truncated.bmp", head("whole.bmp", -20));
    Write("header-only.bmp", head("whole.bmp", 54));
    static constexpr char kGarbage[] = "\x89PNG\r\n\x1a\n this is not a picture at all";
    // One less than the array's size, so the literal's closing NUL does not become part of the
    // file.
    Write("garbage.png", QByteArray(kGarbage, sizeof kGarbage - 1));
    Write("empty.bmp", QByteArray());

    for (const std::string& path :
         {Path("truncated.png"), Path("truncated.bmp"), Path("header-only.bmp"), Path("garbage.png"),
          Path("empty.bmp"), Path("missing.bmp"), Path(), std::string()}) {
        SCOPED_TRACE(path);
        TBitmap bmp(Pattern(2, 2)); // a failed load leaves no stale picture behind
        EXPECT_FALSE(bmp.LoadFromFile(path));
        EXPECT_TRUE(bmp.Empty());
    }
}

// Runs work on another thread, failing the test if it has not finished within a minute: a
// reader blocked on the FIFO is then released by opening the FIFO's write end.
template <class Work> auto WithoutBlockingOn(const std::string& fifo, Work work) {
    // Work runs on its own thread because a blocked open cannot be interrupted from the same one.
    // What it captures by reference stays valid, since this function does not return before the
    // work has ended.
    auto done = std::async(std::launch::async, work);
    if (done.wait_for(std::chrono::minutes(1)) == std::future_status::timeout) {
        ADD_FAILURE() << "blocked on " << fifo;
        // A future from std::async waits for its thread when destroyed, so a reader left blocked
        // would hang the whole run after the failure was reported. Opening the write end lets its
        // open return, and closing it again gives the reader an end of file.
        const int fd = ::open(fifo.c_str(), O_WRONLY);
        if (fd >= 0) ::close(fd);
    }
    return done.get();
}

// A BMP header (and its pixels) for an uncompressed 24-bit picture of w x h.
QByteArray Bmp24(int w, int h) {
    // BMP rows are padded to a multiple of 4 bytes: a width of 1 needs 3 bytes and takes 4, a
    // width of 5 needs 15 and takes 16.
    const int row = (w * 3 + 3) / 4 * 4;
    // Zero filled, so the pixels are black and header fields not set below, among them the
    // compression, read as 0.
    QByteArray b(54 + row * h, '\0');
    // Stores a number lowest byte first, as BMP headers need whatever the machine's own byte
    // order: 54 becomes 54, 0, 0, 0.
    const auto le32 = [&](int at, int v) {
        for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    b[0] = 'B', b[1] = 'M';
    le32(2, static_cast<int>(b.size()));
    le32(10, 54);
    le32(14, 40);
    le32(18, w);
    le32(22, h);
    // Planes and bits per pixel are two-byte fields; their high bytes are already 0, so setting
    // the low byte is enough.
    b[26] = 1;
    b[28] = 24;
    return b;
}

// Files that are not pictures a caption may show: never opened for long, never decoded to an
// absurd size, and never drawn.
TEST_F(ImageBitmap, HostileFilesAreUnreadable) {
    const std::string fifo = Path("fifo");
    // Nobody writes to this pipe, so a plain open for reading would wait forever. That is why
    // every load below goes through WithoutBlockingOn.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // The other side is 1, which keeps the file small while only one dimension crosses the limit.
    // With the picture exactly at kMaxPictureSide, these show that the limit itself is still
    // allowed and that width and height are checked separately.
    Write("wide.bmp", Bmp24(TBitmap::kMaxPictureSide + 1, 1));
    Write("tall.bmp", Bmp24(1, TBitmap::kMaxPictureSide + 1));
    Write("widest-allowed.bmp", Bmp24(TBitmap::kMaxPictureSide, 1));
    struct Case {
        const char* name;
        std::string path;
        bool readable;
    };
    const Case cases[] = {
        {"declares 1,441,810 x 16 in 141 bytes", CORVELA_TEST_DATA "/pictures/bmp-rle8-huge-dimensions.bmp", false},
        {"one side past the limit", Path("wide.bmp"), false},
        {"the other side past the limit", Path("tall.bmp"), false},
        {"a side at the limit", Path("widest-allowed.bmp"), true},
        {"FIFO without a writer", fifo, false},
        {"endless device", "/dev/zero", false},
        {"directory", Path(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Loading and asking for the size are tested separately, so a file that cannot be loaded
        // must be turned down by both.
        const bool loaded = WithoutBlockingOn(c.path, [&] {
            TBitmap bmp;
            return bmp.LoadFromFile(c.path) && !bmp.Empty();
        });
        EXPECT_EQ(loaded, c.readable);
        // Starting below zero lets the last check tell a reported size from none: a file that is
        // not readable must not leave two positive numbers behind. The other thread writes them,
        // and waiting for its result makes them visible here.
        int w = -1, h = -1;
        EXPECT_EQ(WithoutBlockingOn(c.path, [&] { return TBitmap::PictureFileSize(c.path, w, h); }), c.readable);
        EXPECT_EQ(w > 0 && h > 0, c.readable);
    }
}

// The caption that ended the process: the huge BMP as background and as a scaled picture.
TEST_F(ImageBitmap, CaptionNamingHostileFilesPaintsAndReturns) {
    const std::string fifo = Path("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& f : {std::string(CORVELA_TEST_DATA "/pictures/bmp-rle8-huge-dimensions.bmp"), fifo}) {
        // The file is named twice because a background and an inline picture are separate uses of
        // it; both must come to nothing while the letters around them are still drawn.
        SCOPED_TRACE(f);
        const std::string markup = "<BODY BACKGROUND=\"FILE://" + f + "\">a<IMG src=\"FILE://" + f +
                                   "\" width=\"41\" height=\"21\">b";
        const int width = WithoutBlockingOn(f, [&] {
            QImage image(64, 48, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::white);
            QPainter painter(&image);
            QtCanvas canvas(&painter);
            std::string href, plain;
            int bw = 0, bh = 0;
            RenderMarkup(canvas, markup, TRect{0, 0, 64, 48}, nullptr, 0, 0, false, false, true, false, true, true,
                         1.5, clBlue, href, plain, bw, bh);
            return bw;
        });
        // Neither canvas sets a font, so both measure with the default one. Any room kept for the
        // picture, such as its stated width of 41, would make the caption wider than its two
        // letters.
        EXPECT_EQ(width, QtCanvas().TextWidth("ab")) << "the picture takes no room";
    }
}

TEST_F(ImageBitmap, DecodedPicturesAreKeptUntilTheFileChanges) {
    ASSERT_TRUE(Pattern(5, 4).save(dir_.filePath("p.png"), "PNG"));
    TBitmap first, second;
    ASSERT_TRUE(first.LoadFromFile(Path("p.png")));
    ASSERT_TRUE(second.LoadFromFile(Path("p.png")));
    // Equal addresses mean that both bitmaps share one decoded buffer. constBits is needed for
    // this: bits would detach the image and give each its own copy.
    EXPECT_EQ(first.Image().constBits(), second.Image().constBits()) << "decoded once, shared";

    // The same path now holds a picture of another shape, so a stale entry would show up as a
    // width of 5. The size query below must notice the change too.
    ASSERT_TRUE(Pattern(7, 2).save(dir_.filePath("p.png"), "PNG")); // rewritten: read again
    TBitmap third;
    ASSERT_TRUE(third.LoadFromFile(Path("p.png")));
    EXPECT_EQ(third.Width(), 7);
    int w = 0, h = 0;
    ASSERT_TRUE(TBitmap::PictureFileSize(Path("p.png"), w, h));
    EXPECT_EQ(w, 7);
    EXPECT_EQ(first.Width(), 5) << "a picture handed out is not changed under its holder";

    // Lowering the budget must take effect at once, on what is already kept, and not only at the
    // next load.
    TBitmap::SetPictureCacheBudget(1000);
    EXPECT_LE(TBitmap::PictureCacheBytes(), 1000u);
    // At four bytes a pixel this is 6400 bytes, more than the whole budget of 1000. The load has
    // to succeed without the picture being kept.
    ASSERT_TRUE(Pattern(40, 40).save(dir_.filePath("big.png"), "PNG"));
    TBitmap big;
    EXPECT_TRUE(big.LoadFromFile(Path("big.png"))) << "too large to keep, still loaded";
    EXPECT_LE(TBitmap::PictureCacheBytes(), 1000u);
    // The budget is shared by the whole process, so it is put back for the tests that follow.
    TBitmap::SetPictureCacheBudget(TBitmap::kDefaultPictureCacheBudget);
}

// Pictures too large to keep whole (a 2000 x 2000 PNG is 16 MB decoded; the GIF of the
// report declares 1273 x 10818 pixels in 29 bytes) are decoded once, at the size they are
// drawn and within the bound, and kept: a repaint decodes nothing. Counted, not timed.
// A GIF whose screen is far taller than its header's size reads: the picture keeps the size
// it was read for, within the bound on decoded bytes (found by the picture fuzzer).
TEST_F(ImageBitmap, APictureReadAtAnotherSizeThanItsHeaderStatesKeepsTheBound) {
    static constexpr unsigned char kGif[] = {0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0xf9, 0x04, 0x42, 0x2a,
                                             0x00, 0x00, 0x00, 0x2c, 0xeb, 0xb8, 0xd1, 0x05, 0x00, 0x10,
                                             0x61, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x98, 0x3f, 0x0a};
    // The whole array is written; unlike a string literal it has no closing NUL to leave out.
    Write("tall.gif", QByteArray(reinterpret_cast<const char*>(kGif), sizeof kGif));
    TBitmap bmp;
    ASSERT_TRUE(bmp.LoadFromFile(Path("tall.gif")));
    int w = 0, h = 0;
    ASSERT_TRUE(TBitmap::PictureFileSize(Path("tall.gif"), w, h));
    EXPECT_LE(bmp.Image().sizeInBytes(), TBitmap::kMaxDecodedPictureBytes);
    // The loaded picture may be smaller than the size reported for the file, to stay within the
    // byte bound, but never larger in either direction.
    EXPECT_LE(bmp.Width(), w);
    EXPECT_LE(bmp.Height(), h);
}

TEST_F(ImageBitmap, ALargePictureIsDecodedOnceAtTheSizeItIsDrawn) {
    QImage big(2000, 2000, QImage::Format_RGB32);
    big.fill(Qt::darkGreen);
    ASSERT_TRUE(big.save(dir_.filePath("big.png"), "PNG"));
    static constexpr unsigned char kGif[] = {0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0xf9, 0x04, 0x42, 0x2a,
                                             0x00, 0x00, 0x00, 0x2c, 0x00, 0xfb, 0x50, 0x36, 0x00, 0x07,
                                             0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x98, 0x3f, 0x0a};
    Write("slow.gif", QByteArray(reinterpret_cast<const char*>(kGif), sizeof kGif));
    // Image, painter and canvas are new on each call, so a later call can save decoding only
    // through what TBitmap itself keeps between paintings.
    const auto paint = [](const std::string& markup) {
        QImage image(300, 200, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter painter(&image);
        QtCanvas canvas(&painter);
        std::string href, plain;
        int bw = 0, bh = 0;
        RenderMarkup(canvas, markup, TRect{0, 0, 300, 200}, nullptr, 0, 0, false, false, false, false, true, true,
                     1.0, clBlue, href, plain, bw, bh);
        return image;
    };
    struct Case {
        const char* name;
        std::string markup;
        // The size the picture is asked for when painted. A default QSize holds -1 x -1, meaning
        // that no particular size is asked for.
        QSize drawn;
        std::size_t firstDecodes; // the first paint: measuring, then drawing
    };
    // The order matters. The background row allows no decoding at all because the first row has
    // already left the same file kept at the same size. The row at 120 x 90 may decode once more,
    // as it needs another size.
    const Case cases[] = {
        {"PNG at its own size", "a<IMG src=\"FILE://" + Path("big.png") + "\">", QSize(2000, 2000), 1},
        {"PNG drawn at 120 x 90", "a<IMG src=\"FILE://" + Path("big.png") + "\" width=\"120\" height=\"90\">",
         QSize(120, 90), 1},
        {"PNG as background", "<BODY BACKGROUND=\"FILE://" + Path("big.png") + "\">a", QSize(2000, 2000), 0},
        {"29-byte GIF at its own size", "a<IMG src=\"FILE://" + Path("slow.gif") + "\">", QSize(), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The counter runs for the whole process, so only differences between two readings say
        // anything.
        const std::size_t before = TBitmap::PictureDecodes();
        const QImage first = paint(c.markup);
        EXPECT_LE(TBitmap::PictureDecodes() - before, c.firstDecodes);
        const std::size_t afterFirst = TBitmap::PictureDecodes();
        // The repaints are compared with the first painting as well, so that what is kept gives
        // the same pixels as what was just decoded.
        EXPECT_EQ(paint(c.markup), first);
        EXPECT_EQ(paint(c.markup), first);
        EXPECT_EQ(TBitmap::PictureDecodes(), afterFirst) << "a repaint decodes nothing";
        // What was kept is within the bound, and drawn where the picture stands.
        TBitmap kept;
        // Asks for the picture at the size the painting used, so it must find the kept one; the
        // unchanged counter below proves that it did.
        ASSERT_TRUE(kept.LoadFromFile(c.markup.find("slow") != std::string::npos ? Path("slow.gif") : Path("big.png"),
                                      c.drawn.width(), c.drawn.height()));
        EXPECT_EQ(TBitmap::PictureDecodes(), afterFirst);
        EXPECT_LE(kept.Image().sizeInBytes(), TBitmap::kMaxDecodedPictureBytes);
        EXPECT_LE(TBitmap::PictureCacheBytes(), TBitmap::kDefaultPictureCacheBudget);
        // Only the PNG has a known colour. The point (60, 40) lies inside it in all three ways of
        // drawing it.
        if (c.markup.find("big.png") != std::string::npos) {
            EXPECT_EQ(first.pixel(60, 40), QColor(Qt::darkGreen).rgb()) << "the picture shows";
        }
    }
    int w = 0, h = 0;
    // Decoding at a reduced size must not leak into the size reported for the file, which layout
    // relies on.
    ASSERT_TRUE(TBitmap::PictureFileSize(Path("slow.gif"), w, h));
    EXPECT_GE(w, 1273) << "its own size, however it was decoded";
    EXPECT_GE(h, 10818);
    // Small pictures stay whole, pixel for pixel.
    ASSERT_TRUE(Pattern(5, 4).save(dir_.filePath("small.png"), "PNG"));
    TBitmap small;
    // Asking for 50 x 40 does not enlarge a 5 x 4 picture: the size asked for can only save
    // decoding, and stretching is left to the drawing.
    ASSERT_TRUE(small.LoadFromFile(Path("small.png"), 50, 40));
    EXPECT_EQ(small.Width(), 5);
}

TEST(ImageBitmapResource, NamesMatchRegardlessOfCase) {
    struct Case {
        const char* name;
        int width, height; // 0: no such resource
    };
    // A name matches with or without its extension, but an extension that is given has to be the
    // right one: dot and Dot.PNG find the picture, dot.bmp does not. Part of a name, like arr, is
    // not enough.
    const Case cases[] = {
        {"Arrow", 4, 3},   {"ARROW", 4, 3}, {"arrow.BMP", 4, 3}, {"dot", 2, 2},
        {"Dot.PNG", 2, 2}, {"arr", 0, 0},   {"dot.bmp", 0, 0},   {"", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new bitmap for each name, so a failed lookup must show as 0 x 0 and cannot pass with
        // the size of the picture before it.
        TBitmap bmp;
        EXPECT_EQ(TBitmap::HasResource(c.name), c.width > 0);
        EXPECT_EQ(bmp.LoadFromResourceName(c.name), c.width > 0);
        EXPECT_EQ(bmp.Width(), c.width);
        EXPECT_EQ(bmp.Height(), c.height);
    }
    TBitmap arrow;
    ASSERT_TRUE(arrow.LoadFromResourceName("aRRoW"));
    // Three points that are not symmetrical in a 4 x 3 picture, so mirrored or exchanged
    // coordinates would be noticed, as would swapped red and blue.
    EXPECT_EQ(arrow.Image().pixel(0, 0), qRgb(255, 0, 0));
    EXPECT_EQ(arrow.Image().pixel(1, 2), qRgb(0, 0, 255));
    EXPECT_EQ(arrow.Image().pixel(3, 1), qRgb(255, 255, 255));
}

// ---------------------------------------------------------------------------------------
// TCustomImageList

// A 4 x 4 list holding one red picture whose mask makes its left half transparent.
class ImageList : public ::testing::Test {
protected:
    void SetUp() override {
        QImage red(4, 4, QImage::Format_RGB32);
        red.fill(Qt::red);
        QImage mask(4, 4, QImage::Format_RGB32);
        mask.fill(Qt::black);
        // White in the mask means transparent and black means shown, so columns 0 and 1 disappear
        // and columns 2 and 3 stay red.
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 2; ++x)
                mask.setPixel(x, y, qRgb(255, 255, 255));
        // This mask ends with SetUp while the tests draw from the list later, so the list must not
        // depend on the pointer after Add returns. The first picture added gets index 0, which the
        // tests rely on.
        const TBitmap maskBitmap(mask);
        ASSERT_EQ(list_.Add(TBitmap(red), &maskBitmap), 0);
    }
    TImageList list_{4, 4};
};

TEST_F(ImageList, DrawShowsWhatLiesBeneathTheMask) {
    const QImage img = Paint(8, 6, Qt::blue, [&](TCanvas& c) {
        // At (2, 1) the picture covers columns 2 to 5 and rows 1 to 4. Its masked half leaves
        // columns 2 and 3 blue, so only columns 4 and 5 turn red.
        list_.Draw(c, 2, 1, 0);
        list_.Draw(c, 0, 0, 1); // out of range: nothing
        list_.Draw(c, 0, 0, -1);
    });
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x) {
            const bool red = x >= 4 && x < 6 && y >= 1 && y < 5;
            EXPECT_EQ(img.pixel(x, y), red ? qRgb(255, 0, 0) : qRgb(0, 0, 255)) << x << "," << y;
        }
}

TEST_F(ImageList, GetBitmapPutsThePictureOnWhite) {
    TBitmap out;
    // Unlike Draw, this gives a picture without transparency: what the mask hides becomes white.
    // An index past the end returns false.
    ASSERT_TRUE(list_.GetBitmap(0, out));
    ASSERT_EQ(out.Width(), 4);
    ASSERT_EQ(out.Height(), 4);
    EXPECT_EQ(out.Image().pixel(0, 0), qRgb(255, 255, 255));
    EXPECT_EQ(out.Image().pixel(3, 3), qRgb(255, 0, 0));
    EXPECT_FALSE(list_.GetBitmap(1, out));
}

TEST(ImageListDestroy, HandlersLearnOfItAndRemovedOnesDoNot) {
    std::vector<std::string> calls;
    TCustomImageList* seen = nullptr;
    {
        auto list = std::make_unique<TImageList>();
        // Captured by reference, because the first handler is added before the second one's number
        // is known. It is filled in below, well before the list is destroyed and the handler reads
        // it.
        int second = 0;
        list->AddDestroyHandler([&](TCustomImageList* l) {
            calls.push_back("first");
            seen = l;
            // Removes a handler while the list is going through them. The removed one must not run
            // any more, and the one added last must still get its turn.
            l->RemoveDestroyHandler(second); // a holder that takes another down with it
        });
        second = list->AddDestroyHandler([&](TCustomImageList*) { calls.push_back("second"); });
        const int removed = list->AddDestroyHandler([&](TCustomImageList*) { calls.push_back("removed"); });
        list->AddDestroyHandler([&](TCustomImageList*) { calls.push_back("last"); });
        list->RemoveDestroyHandler(removed);
        TCustomImageList* raw = list.get();
        // The handlers run inside this call, so the list has to be usable enough for them to
        // remove one another. Afterwards raw serves only as an address to compare and is not
        // followed.
        list.reset();
        EXPECT_EQ(seen, raw);
    }
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "last"}));
}

// ---------------------------------------------------------------------------------------
// The icon table

// An icon: the right size, something opaque, some transparency around it, several colours.
void ExpectIconLike(const TBitmap& icon, int size) {
    ASSERT_EQ(icon.Width(), size);
    ASSERT_EQ(icon.Height(), size);
    int opaque = 0, clear = 0;
    QSet<QRgb> colours;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const QRgb p = icon.Image().pixel(x, y);
            // Only fully opaque pixels count as colours, so a smoothed edge in one colour does not
            // pass for several. Partly transparent pixels count as neither opaque nor clear.
            if (qAlpha(p) == 255) ++opaque, colours.insert(p);
            if (qAlpha(p) == 0) ++clear;
        }
    // More than an eighth must be opaque: over 32 of the 256 pixels of a small icon, over 128 of
    // the 1024 of a large one.
    EXPECT_GT(opaque, size * size / 8);
    EXPECT_GT(clear, 0);
    EXPECT_GE(colours.size(), 2);
}

TEST(ImageShellIcons, EveryStandardIconLooksLikeOne) {
    for (const int size : {SmallShellIconSize, LargeShellIconSize}) {
        // A new set for each size, as an icon is compared only with others of its own size.
        QSet<QByteArray> drawnShapes;
        for (int index = 0; index < ShellIconCount; ++index) {
            SCOPED_TRACE(::testing::Message() << "index " << index << " size " << size);
            TBitmap looked, drawn;
            ASSERT_TRUE(ShellIndexIcon(index, size, looked));
            ExpectIconLike(looked, size);
            ASSERT_TRUE(BuiltInShellIcon(index, size, drawn));
            ExpectIconLike(drawn, size);
            const QImage& d = drawn.Image();
            // The bytes are copied into the set, since drawn ends with each round. Two icons with
            // identical pixels fall together as one entry and leave the set smaller than
            // ShellIconCount.
            drawnShapes.insert(QByteArray(reinterpret_cast<const char*>(d.constBits()), d.sizeInBytes()));
        }
        EXPECT_EQ(drawnShapes.size(), ShellIconCount) << "two drawn icons look the same";
        TBitmap none;
        // Valid indices run from 0 to ShellIconCount - 1. One past the end and one below the start
        // are refused, and the bitmap passed in stays empty.
        EXPECT_FALSE(ShellIndexIcon(ShellIconCount, size, none));
        EXPECT_FALSE(BuiltInShellIcon(-1, size, none));
        EXPECT_TRUE(none.Empty());
    }
}

} // namespace
} // namespace corvela
