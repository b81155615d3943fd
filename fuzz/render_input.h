// How an input of the render fuzz targets (fuzz_render.cpp) is read: a 16-byte header of
// settings, then the markup.
//
//   byte  0   bit 0 word wrap, 1 ScaleImages, 2 AsSelected, 3 BlinkVisible, 4 HoverOnly,
//             5 an image list of two pictures, bits 6-7 the mode (paint, measure only,
//             hit test, or the control's measure / centre / hit-test sequence)
//   byte  1   bit 3: rectangle, hit point and shadow offset from a table of extreme values
//             (bytes 3, 4, 5, 7, 9, 10 and 14 pick from it); bits 4-6: the markup repeated
//             1 to 4096 times (at most 1 MB); bits 7, 0 and 1 all set: a text cache of 16 KB,
//             so that fonts are evicted while another canvas still uses them (one input in
//             eight: every font is made again and again then, at several times the cost of
//             a render); bit 2: unused
//   byte  2   colours: anchor, hover background, hover text (2 bits each, from a table)
//   bytes 3-4 rectangle left and top (signed)
//   bytes 5-8 rectangle width and height, -100 to 999 (zero and negative included)
//   bytes 9-10 hit point, relative to the rectangle's corner
//   bytes 11-12 FocusAnchor and HoverAnchor, -2 to 6
//   byte  13  ImageScale = byte / 32
//   byte  14  ShadowOffset, -8 to 7
//   byte  15  base font size, 0 to 39 points
#pragma once

#include "platform/graphics/canvas.h"
#include "platform/graphics/colors.h"
#include "platform/graphics/graphics.h"

#include <QBuffer>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QSaveFile>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <string_view>

namespace corvela::fuzz {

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
constexpr std::size_t kHeader = 16;
constexpr std::size_t kMaxMarkup = 1 << 20;
constexpr std::size_t kMaxFastMarkup = 2048;

// Values at and near the ends of int, where sums of positions overflow.
inline int Extreme(std::uint8_t b) {
    constexpr int kMax = std::numeric_limits<int>::max(), kMin = std::numeric_limits<int>::min();
    constexpr int kTable[16] = {kMin,      kMin + 1, kMin / 2, -1000000000, -65536,   -1,       0,       1,
                                13,        100,      65536,    1000000000,  kMax / 2, kMax - 13, kMax - 1, kMax};
    return kTable[b & 15];
}

// The header of an input, for the target on the Qt canvas (qtCanvas) or the fast one.
inline TParams ReadParams(const std::uint8_t* b, bool qtCanvas) {
    constexpr TColor kColors[] = {clBlue, clNone, clRed, clHighlight};
    TParams p{};
    p.WordWrap = b[0] & 1;
    p.ScaleImages = b[0] & 2;
    p.AsSelected = b[0] & 4;
    p.BlinkVisible = b[0] & 8;
    p.HoverOnly = b[0] & 16;
    p.WithImages = b[0] & 32;
    p.Mode = b[0] >> 6;
    p.QtCanvas = qtCanvas;
    p.SmallCache = (b[1] & 0x83) == 0x83;
    constexpr int kRepeat[8] = {1, 1, 1, 1, 2, 16, 256, 4096};
    p.Repeat = kRepeat[(b[1] >> 4) & 7];
    if (!qtCanvas) p.Repeat = std::min(p.Repeat, 16); // the fast target stays fast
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
inline bool NamesSpecialFiles(std::string_view markup) {
    for (const std::string_view dir : {"/dev", "/proc", "/sys", "/run"})
        if (markup.find(dir) != std::string_view::npos) return true;
    return false;
}

// The markup of an input: what follows the header, repeated as the header says, up to the
// target's most (the Qt target's is longer; the fast target keeps to short markup, whose
// speed is what lets a run reach millions of inputs). A caller that cuts the markup shorter
// gives its own most, so that no longer markup is built first.
inline std::string InputMarkup(const std::uint8_t* data, std::size_t size, const TParams& p,
                               std::size_t most = 0) {
    const std::string_view once(reinterpret_cast<const char*>(data) + kHeader, size - kHeader);
    std::string markup;
    if (most == 0) most = p.QtCanvas ? kMaxMarkup : kMaxFastMarkup;
    for (int i = 0; i < p.Repeat && markup.size() + once.size() <= most; ++i) markup += once;
    if (markup.empty()) markup = once.substr(0, most);
    return markup;
}

// A small image list: two 16 x 16 pictures, one opaque and one with a transparent half.
inline std::unique_ptr<TImageList> MakeImages() {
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
inline void MakePictureFolder() {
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

// The canvas as the control sets it up for a row, selected or not.
inline void SetUp(TCanvas& canvas, const TParams& p) {
    canvas.Font.SetSize(p.FontSize);
    canvas.Font.SetColor(p.AsSelected ? clHighlightText : clWindowText);
    canvas.Brush.SetColor(p.AsSelected ? clHighlight : clWindow);
    canvas.Pen.Color = clBlack;
}

} // namespace corvela::fuzz
