// png_probe FILE: prints "WIDTH HEIGHT INK BLUE" for a picture, where INK counts the pixels
// that are not white and BLUE those clearly blue (how anchors are painted by default).
#include <QImage>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: png_probe FILE\n");
        return 2;
    }
    QImage image;
    if (!image.load(QString::fromLocal8Bit(argv[1]))) {
        std::fprintf(stderr, "png_probe: cannot read %s\n", argv[1]);
        return 1;
    }
    image = image.convertToFormat(QImage::Format_RGB32);
    long ink = 0, blue = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            if ((p & 0xFFFFFF) != 0xFFFFFF) ++ink;
            if (qBlue(p) >= 128 && qRed(p) <= 96 && qGreen(p) <= 96) ++blue;
        }
    std::printf("%d %d %ld %ld\n", image.width(), image.height(), ink, blue);
    return 0;
}
