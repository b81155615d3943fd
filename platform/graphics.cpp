/*
 * Creates and loads pictures, keeping their pixels as premultiplied 32-bit ARGB, and stores lists
 * of pictures that share one size. Both loaders empty the bitmap before they try anything, so a
 * failed load leaves no old picture behind. An image list fits each picture to its size on the way
 * in, so drawing and copying out need only an index check. Holders of a list register handlers,
 * which its destructor calls.
 */
#include "platform/graphics.h"

#include "platform/canvas.h"

#include <QPainter>

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QImageReader>

namespace corvela {

// The old pixels are lost in either case. A new QImage starts with undefined contents, hence the
// white fill.
void TBitmap::SetSize(int width, int height) {
    if (width <= 0 || height <= 0) {
        image_ = QImage();
        return;
    }
    image_ = QImage(width, height, QImage::Format_ARGB32_Premultiplied);
    image_.fill(Qt::white);
}

bool TBitmap::LoadFromFile(const std::string& path) {
    image_ = QImage();
    if (path.empty()) return false;
    QImageReader reader(QString::fromUtf8(path.data(), static_cast<qsizetype>(path.size())));
    reader.setDecideFormatFromContent(true);
    // Refuse pictures whose decoded size would be absurd instead of allocating gigabytes.
    const QSize size = reader.size();
    // The cast comes before the product so that it cannot overflow int. 8192 x 8192 is exactly the
    // limit and passes. A format that states no size gives an invalid one and goes on to the read.
    if (size.isValid() && static_cast<long long>(size.width()) * size.height() > 64LL * 1024 * 1024) return false;
    QImage img;
    if (!reader.read(&img) || img.isNull()) return false;
    image_ = img.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    return true;
}

namespace {
// Matches with or without the extension: "arrow" and "ARROW.PNG" both find arrow.png.
// Subdirectories are not searched.
QString FindResource(std::string_view name) {
    if (name.empty()) return {};
    const QString wanted = QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
    QDirIterator it(QStringLiteral(":/bitmaps"), QDir::Files);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info(path);
        if (info.completeBaseName().compare(wanted, Qt::CaseInsensitive) == 0 ||
            info.fileName().compare(wanted, Qt::CaseInsensitive) == 0)
            return path;
    }
    return {};
}
} // namespace

bool TBitmap::HasResource(std::string_view name) { return !FindResource(name).isEmpty(); }

bool TBitmap::LoadFromResourceName(std::string_view name) {
    image_ = QImage();
    const QString path = FindResource(name);
    if (path.isEmpty()) return false;
    QImage img(path);
    if (img.isNull()) return false;
    image_ = img.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    return true;
}

// Each side falls back on its own: (0, 24) gives 16 x 24.
TCustomImageList::TCustomImageList(int width, int height)
    : width_(width > 0 ? width : 16), height_(height > 0 ? height : 16) {}

TCustomImageList::~TCustomImageList() {
    // Handlers may remove themselves while we call them: work on a copy.
    const auto handlers = destroyHandlers_;
    for (const auto& [id, handler] : handlers)
        if (handler) handler(this);
}

int TCustomImageList::Add(const TBitmap& image, const TBitmap* mask) {
    QImage img = image.Empty() ? QImage(width_, height_, QImage::Format_ARGB32_Premultiplied)
                               : image.Image().convertToFormat(QImage::Format_ARGB32);
    // An empty picture still takes a slot, a transparent one, so the indexes of later pictures do
    // not shift.
    if (image.Empty()) img.fill(Qt::transparent);
    if (img.width() != width_ || img.height() != height_)
        img = img.scaled(width_, height_, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    if (mask && !mask->Empty()) {
        const QImage m = mask->Image().scaled(width_, height_).convertToFormat(QImage::Format_ARGB32);
        // The mask was scaled to the list's size, so one x, y serves both. Light mask pixels (grey
        // above 127) cut the picture out; dark ones keep it.
        for (int y = 0; y < height_; ++y)
            for (int x = 0; x < width_; ++x)
                if (qGray(m.pixel(x, y)) > 127) img.setPixel(x, y, qRgba(0, 0, 0, 0));
    }
    images_.emplace_back(img.convertToFormat(QImage::Format_ARGB32_Premultiplied));
    return Count() - 1;
}

void TCustomImageList::Draw(TCanvas& canvas, int x, int y, int index) const {
    if (index < 0 || index >= Count()) return;
    canvas.Draw(x, y, images_[static_cast<std::size_t>(index)]);
}

bool TCustomImageList::GetBitmap(int index, TBitmap& out) const {
    if (index < 0 || index >= Count()) return false;
    // SetSize fills with white and the picture is blended over it, so transparent parts come out
    // white.
    out.SetSize(width_, height_);
    QPainter p(&out.Image());
    p.drawImage(0, 0, images_[static_cast<std::size_t>(index)].Image());
    return true;
}

int TCustomImageList::AddDestroyHandler(DestroyHandler handler) {
    // The handler is stored under the same id that is returned; the counter moves on only
    // afterwards.
    destroyHandlers_.emplace_back(nextHandlerId_, std::move(handler));
    return nextHandlerId_++;
}

void TCustomImageList::RemoveDestroyHandler(int id) {
    std::erase_if(destroyHandlers_, [id](const auto& h) { return h.first == id; });
}

} // namespace corvela
