#include "corvela/markup/images.h"

#include "corvela/markup/markup_format.h"
#include "platform/graphics/shellicons.h"

#include <cmath>
#include <filesystem>
#include <string>

namespace corvela {

namespace {

// A path as the file system sees it; false for texts that name no file (empty, or with
// a NUL byte that would cut the name short).
bool ToFsPath(std::string_view text, std::filesystem::path& out) {
    if (text.empty() || text.find('\0') != std::string_view::npos) return false;
    out = std::filesystem::path(std::string(text));
    return true;
}

} // namespace

int ScaleSize(int size, double factor) {
    const double v = std::nearbyint(static_cast<double>(size) * factor); // default rounding: halves to even
    if (!(v > -1e9 && v < 1e9)) return 0;
    return static_cast<int>(v);
}

TBitmap StretchSource(const TBitmap& Bitmap) {
    if (Bitmap.Empty() || !Bitmap.Image().hasAlphaChannel()) return Bitmap;
    // The copy is opaque: transparent parts of the picture show the white of a fresh
    // bitmap instead of what lies beneath.
    TBitmap opaque;
    opaque.SetSize(Bitmap.Width(), Bitmap.Height());
    opaque.Draw(0, 0, Bitmap);
    return opaque;
}

void StretchBitmap(TCanvas& Canvas, const TRect& Rect, const TBitmap& Bitmap) {
    if (Bitmap.Empty()) return;
    Canvas.StretchDraw(Rect, StretchSource(Bitmap));
}

bool SystemIconPicture(int X, int Y, std::string_view Source, bool Large, bool Scale, double ScaleFactor,
                       TBitmap& Picture, TRect& At, bool& Stretched) {
    const int size = ShellIconSize(Large);
    TBitmap icon;
    bool whole = false;
    const int index = Source.empty() ? 0 : MarkupIntValue(Source, whole);
    if (Source.empty() || whole)
        ShellIndexIcon(index, size, icon);
    else if (FileExists(Source) || IsDirectory(Source))
        ShellFileIcon(Source, size, icon);
    else
        ShellFileTypeIcon(Source, size, icon);
    if (icon.Empty()) return false; // an index outside the table: nothing to draw

    if (!Scale) {
        Picture = icon; // keeps the icon's transparency
        At = TRect{X, Y, SatAdd(X, size), SatAdd(Y, size)};
        Stretched = false;
        return true;
    }
    TBitmap canvasBitmap;
    canvasBitmap.SetSize(size, size); // white, as a fresh bitmap
    canvasBitmap.Draw(0, 0, icon);
    const int scaled = ScaleSize(size, ScaleFactor);
    Picture = StretchSource(canvasBitmap);
    At = TRect{X, Y, SatAdd(X, scaled), SatAdd(Y, scaled)};
    Stretched = true;
    return true;
}

void DrawSystemIcon(TCanvas& Canvas, int X, int Y, std::string_view Source, bool Large, bool Draw, bool Scale,
                    double ScaleFactor, TPoint& Size) {
    const int size = ShellIconSize(Large);
    Size = TPoint{size, size};
    if (!Draw) return;
    TBitmap picture;
    TRect at;
    bool stretched = false;
    if (!SystemIconPicture(X, Y, Source, Large, Scale, ScaleFactor, picture, at, stretched)) return;
    if (stretched)
        Canvas.StretchDraw(at, picture);
    else
        Canvas.Draw(X, Y, picture);
}

bool IsDirectory(std::string_view Path) {
    std::filesystem::path p;
    if (!ToFsPath(Path, p)) return false;
    std::error_code ec;
    return std::filesystem::is_directory(p, ec);
}

bool FileExists(std::string_view Path) {
    std::filesystem::path p;
    if (!ToFsPath(Path, p)) return false;
    std::error_code ec;
    // Only regular files: opening a FIFO waits for a writer, a device may never end.
    return std::filesystem::is_regular_file(p, ec);
}

} // namespace corvela
