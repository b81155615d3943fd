// png_find SHOT PART X Y RADIUS: where the picture PART stands in the screenshot SHOT, near
// (X, Y). Tries every offset up to RADIUS pixels in each direction and prints the best as
// "X Y MATCH", MATCH being the share (0 to 1) of PART's pixels that equal the screenshot's
// there (each channel within 8: smoothing differs by a shade). A 3-pixel border of PART is
// left out: a frame's rounded corners show what lies behind them, which a widget's own
// picture does not. Exit 1 on unreadable input.
#include <QImage>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {
bool Close(QRgb a, QRgb b) {
    return std::abs(qRed(a) - qRed(b)) <= 8 && std::abs(qGreen(a) - qGreen(b)) <= 8 &&
           std::abs(qBlue(a) - qBlue(b)) <= 8;
}
} // namespace

int main(int argc, char** argv) {
    if (argc != 6) {
        std::fprintf(stderr, "usage: png_find SHOT PART X Y RADIUS\n");
        return 2;
    }
    QImage shot, part;
    if (!shot.load(QString::fromLocal8Bit(argv[1])) || !part.load(QString::fromLocal8Bit(argv[2]))) {
        std::fprintf(stderr, "png_find: cannot read %s or %s\n", argv[1], argv[2]);
        return 1;
    }
    shot = shot.convertToFormat(QImage::Format_RGB32);
    part = part.convertToFormat(QImage::Format_RGB32);
    const int x0 = std::atoi(argv[3]), y0 = std::atoi(argv[4]), radius = std::atoi(argv[5]);
    constexpr int kBorder = 3;
    const long total =
        static_cast<long>(std::max(0, part.width() - 2 * kBorder)) * std::max(0, part.height() - 2 * kBorder);
    long best = -1;
    int bx = x0, by = y0;
    for (int dy = -radius; dy <= radius; ++dy)
        for (int dx = -radius; dx <= radius; ++dx) {
            long same = 0;
            for (int y = kBorder; y < part.height() - kBorder; ++y) {
                const int sy = y0 + dy + y;
                if (sy < 0 || sy >= shot.height()) continue;
                const QRgb* s = reinterpret_cast<const QRgb*>(shot.constScanLine(sy));
                const QRgb* p = reinterpret_cast<const QRgb*>(part.constScanLine(y));
                for (int x = kBorder; x < part.width() - kBorder; ++x) {
                    const int sx = x0 + dx + x;
                    if (sx >= 0 && sx < shot.width() && Close(s[sx], p[x])) ++same;
                }
            }
            if (same > best) best = same, bx = x0 + dx, by = y0 + dy;
        }
    std::printf("%d %d %.3f\n", bx, by, total ? double(best) / double(total) : 0.0);
    return 0;
}
