#include "corvela/markup/images.h"

#include <cmath>
#include <filesystem>
#include <string>

namespace corvela {

int ScaleSize(int size, double factor) {
    const double v = std::nearbyint(static_cast<double>(size) * factor); // default rounding: halves to even
    if (!(v > -1e9 && v < 1e9)) return 0;
    return static_cast<int>(v);
}

void StretchBitmap(TCanvas& Canvas, const TRect& Rect, const TBitmap& Bitmap) { Canvas.StretchDraw(Rect, Bitmap); }

void DrawSystemIcon(TCanvas&, int, int, std::string_view, bool Large, bool, bool, double, TPoint& Size) {
    Size = Large ? TPoint{32, 32} : TPoint{16, 16};
}

bool IsDirectory(std::string_view Path) {
    if (Path.empty()) return false;
    std::error_code ec;
    return std::filesystem::is_directory(std::filesystem::path(std::string(Path)), ec);
}

bool FileExists(std::string_view Path) {
    if (Path.empty()) return false;
    std::error_code ec;
    const auto st = std::filesystem::status(std::filesystem::path(std::string(Path)), ec);
    return !ec && std::filesystem::exists(st) && !std::filesystem::is_directory(st);
}

} // namespace corvela
