#include "platform/graphics/graphics.h"

#include "platform/graphics/canvas.h"
#include "platform/graphics/lru_cache.h"

#include <QPainter>

#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corvela {

void TBitmap::SetSize(int width, int height) {
    if (width <= 0 || height <= 0) {
        image_ = QImage();
        return;
    }
    image_ = QImage(width, height, QImage::Format_ARGB32_Premultiplied);
    image_.fill(Qt::white);
}

TBitmap TBitmap::Tiled(int width, int height) const {
    if (Empty() || (Width() >= width && Height() >= height)) return *this;
    const int w = std::max(Width(), (width + Width() - 1) / Width() * Width());
    const int h = std::max(Height(), (height + Height() - 1) / Height() * Height());
    QImage tile(w, h, image_.format());
    tile.fill(Qt::transparent);
    QPainter p(&tile);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.fillRect(tile.rect(), QBrush(image_));
    return TBitmap(std::move(tile));
}

void TBitmap::Draw(int x, int y, const TBitmap& source) {
    if (Empty() || source.Empty()) return;
    QPainter p(&image_);
    p.drawImage(x, y, source.image_);
}

namespace {
std::uint32_t Le32(const QByteArray& b, int at) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 2])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 3])) << 24;
}
std::uint16_t Le16(const QByteArray& b, int at) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(b[at]) |
                                      static_cast<unsigned char>(b[at + 1]) << 8);
}

// The BMP reader decodes a cut-off file into a picture with a missing part and calls it a
// success; a truncated picture must count as unreadable. True unless the header promises
// more pixel data than the file holds.
bool BmpComplete(QIODevice& file) {
    const QByteArray h = file.peek(14 + 24); // file header, then the info header up to its image size
    if (h.size() < 2 || h[0] != 'B' || h[1] != 'M') return true; // not a BMP: its reader judges
    if (h.size() < 14 + 12) return false;
    const std::uint64_t offBits = Le32(h, 10);
    std::uint64_t width, height, bitCount, compression = 0, sizeImage = 0;
    if (Le32(h, 14) == 12) { // the old core header: 16-bit sizes
        width = Le16(h, 18);
        height = Le16(h, 20);
        bitCount = Le16(h, 24);
    } else {
        if (h.size() < 14 + 24) return false;
        const auto magnitude = [](std::uint32_t v) {
            return static_cast<std::uint64_t>(
                std::abs(static_cast<std::int64_t>(static_cast<std::int32_t>(v))));
        };
        width = magnitude(Le32(h, 18));
        height = magnitude(Le32(h, 22)); // negative: rows top-down
        bitCount = Le16(h, 28);
        compression = Le32(h, 30);
        sizeImage = Le32(h, 34);
    }
    if (width > (1u << 24) || height > (1u << 24)) return true; // absurd sizes: the size limit refuses them
    std::uint64_t data;
    if (compression == 0 || compression == 3 || compression == 6) // plain rows (with bit masks)
        data = (width * bitCount + 31) / 32 * 4 * height;
    else
        data = sizeImage; // run-length and embedded formats state their size
    return static_cast<std::uint64_t>(file.size()) >= offBits + data;
}
} // namespace

namespace {

bool SaneSize(const QSize& size) {
    return size.width() > 0 && size.height() > 0 && size.width() <= TBitmap::kMaxPictureSide &&
           size.height() <= TBitmap::kMaxPictureSide &&
           static_cast<long long>(size.width()) * size.height() <= TBitmap::kMaxPictureArea;
}

std::atomic<std::size_t> gDecodes{0}; // TBitmap::PictureDecodes

long long PixelBytes(const QSize& size) {
    return static_cast<long long>(size.width()) * size.height() * 4;
}

// The size a picture of size natural is decoded at when drawn at drawn (invalid or empty:
// its own size): its own while that is within kMaxDecodedPictureBytes, else the drawn size,
// made smaller (keeping its shape) until it is within the bound too.
QSize DecodeSize(const QSize& natural, const QSize& drawn) {
    if (PixelBytes(natural) <= TBitmap::kMaxDecodedPictureBytes) return natural;
    QSize target = drawn.isValid() && !drawn.isEmpty() ? drawn : natural;
    target = target.boundedTo(QSize(TBitmap::kMaxPictureSide, TBitmap::kMaxPictureSide));
    const long long bytes = PixelBytes(target);
    if (bytes > TBitmap::kMaxDecodedPictureBytes) {
        const double f = std::sqrt(static_cast<double>(TBitmap::kMaxDecodedPictureBytes) / static_cast<double>(bytes));
        target = QSize(std::max(1, static_cast<int>(target.width() * f)), std::max(1, static_cast<int>(target.height() * f)));
    }
    return target;
}

// A picture from a device holding the whole file, or a null image, and its own size. Sizes
// are checked on the header before anything is decoded, and again on the result (some
// formats state none). A picture past kMaxDecodedPictureBytes comes out at
// DecodeSize(its size, drawn), scaled by the reader where its format can, else after;
// whole: at its own size all the same.
QImage Decode(QIODevice& device, const QSize& drawn, QSize& natural, bool whole = false) {
    natural = QSize();
    // Qt's own guard for formats that allocate before they know the size; only tightened,
    // so a host that set a lower limit keeps it.
    static const bool limited = [] {
        const int mb = static_cast<int>(TBitmap::kMaxPictureArea * 4 >> 20);
        if (QImageReader::allocationLimit() == 0 || QImageReader::allocationLimit() > mb)
            QImageReader::setAllocationLimit(mb);
        return true;
    }();
    (void)limited;
    if (!BmpComplete(device)) return {};
    QImageReader reader(&device);
    reader.setDecideFormatFromContent(true);
    const QSize declared = reader.size();
    if (declared.isValid() && !SaneSize(declared)) return {};
    const QSize wanted = declared.isValid() && !whole ? DecodeSize(declared, drawn) : QSize();
    if (wanted.isValid() && wanted != declared) reader.setScaledSize(wanted);
    ++gDecodes;
    QImage img;
    if (!reader.read(&img) || img.isNull()) return {};
    if (declared.isValid()) {
        natural = declared;
        // A reader may read another size than its header states, or not the size asked for
        // (a GIF's screen against its frames): the picture is brought to the size it was read
        // for, so it keeps that size and the bound on decoded bytes.
        const QSize asked = wanted.isValid() ? wanted : declared;
        if (img.size() != asked) img = img.scaled(asked, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    } else {
        if (!SaneSize(img.size())) return {};
        natural = img.size();
        const QSize after = whole ? natural : DecodeSize(natural, drawn);
        if (after != natural) img = img.scaled(after, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    if (!SaneSize(img.size())) {
        natural = QSize();
        return {};
    }
    return img.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// Which file a path named when it was read: a picture replaced or rewritten is read again.
struct FileStamp {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    std::int64_t modified = 0; // nanoseconds
    friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

FileStamp StampOf(const struct stat& st) {
    return FileStamp{st.st_dev, st.st_ino, st.st_size,
                     static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

bool UsablePath(const std::string& path) { return !path.empty() && path.find('\0') == std::string::npos; }

// The whole of a regular file of at most kMaxPictureFileBytes. Opened without waiting, so
// that a path naming a FIFO whose writer never comes cannot block the caller.
bool ReadRegularFile(const std::string& path, QByteArray& bytes, FileStamp& stamp) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return false;
    const std::unique_ptr<int, void (*)(int*)> closer(new int(fd), [](int* f) {
        ::close(*f);
        delete f;
    });
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > TBitmap::kMaxPictureFileBytes) return false;
    stamp = StampOf(st);
    bytes.resize(static_cast<qsizetype>(st.st_size));
    qsizetype got = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + got, static_cast<std::size_t>(bytes.size() - got));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break; // shorter than it said: what was read is judged as it is
        got += n;
    }
    bytes.truncate(got);
    return true;
}

// A file seen before: its own size, and its pixels while they fit the budget. The entry
// under the path alone holds the size (and the pixels of a picture decoded at its own
// size); a large picture's pixels at another size are kept under the path and that size.
// Unreadable files are remembered too, so a bad picture in a caption is not read again on
// every pass.
struct PictureEntry {
    FileStamp stamp;
    QSize size; // empty: not a readable picture
    QImage pixels;
};

TLruCache<std::string, PictureEntry>& Pictures() {
    thread_local TLruCache<std::string, PictureEntry> cache(TBitmap::kDefaultPictureCacheBudget);
    return cache;
}

// The key of a picture's pixels at a decoded size other than its own (paths hold no NUL).
std::string SizedKey(const std::string& path, const QSize& size) {
    return path + '\0' + std::to_string(size.width()) + 'x' + std::to_string(size.height());
}

// The picture at path, decoded for drawing at drawn unless only its size is wanted and the
// cache knows it; size receives the picture's own size.
bool LoadPicture(const std::string& path, bool wantPixels, const QSize& drawn, QImage& image, QSize& size) {
    image = QImage();
    size = QSize();
    if (!UsablePath(path)) return false;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    auto& cache = Pictures();
    if (auto hit = cache.Find(path); hit && hit->stamp == StampOf(st)) {
        size = hit->size;
        if (size.isEmpty()) return false;
        if (!wantPixels) return true;
        const QSize decoded = DecodeSize(size, drawn);
        if (decoded == size && !hit->pixels.isNull()) {
            image = hit->pixels;
            return true;
        }
        if (decoded != size)
            if (auto sized = cache.Find(SizedKey(path, decoded)); sized && sized->stamp == hit->stamp) {
                image = sized->pixels;
                return !image.isNull();
            }
    }
    QByteArray bytes;
    FileStamp stamp;
    if (!ReadRegularFile(path, bytes, stamp)) return false;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    image = Decode(buffer, drawn, size);
    if (image.isNull()) size = QSize();
    // One large picture should not push out all the others: pixels over a quarter of the
    // budget are not kept.
    const std::size_t pixelBytes = static_cast<std::size_t>(image.sizeInBytes());
    const bool keepPixels = !image.isNull() && pixelBytes <= cache.Budget() / 4;
    if (image.isNull() || image.size() == size) {
        cache.Put(path, PictureEntry{stamp, size, keepPixels ? image : QImage()},
                  path.size() + (keepPixels ? pixelBytes : 0));
    } else {
        cache.Put(path, PictureEntry{stamp, size, QImage()}, path.size());
        if (keepPixels) {
            // Under the size asked for, which is what the next request for it looks up (a
            // reader may give a pixel more or less).
            std::string key = SizedKey(path, DecodeSize(size, drawn));
            const std::size_t keyBytes = key.size();
            cache.Put(std::move(key), PictureEntry{stamp, size, image}, keyBytes + pixelBytes);
        }
    }
    return !image.isNull();
}

} // namespace

bool TBitmap::LoadFromFile(const std::string& path) {
    return LoadFromFile(path, 0, 0);
}

bool TBitmap::LoadFromFile(const std::string& path, int drawnWidth, int drawnHeight) {
    QSize size;
    return LoadPicture(path, true, QSize(drawnWidth, drawnHeight), image_, size);
}

bool TBitmap::PictureFileSize(const std::string& path, int& width, int& height) {
    QImage unused;
    QSize size;
    const bool ok = LoadPicture(path, false, QSize(), unused, size);
    width = ok ? size.width() : 0;
    height = ok ? size.height() : 0;
    return ok;
}

std::size_t TBitmap::PictureDecodes() { return gDecodes; }

void TBitmap::SetPictureCacheBudget(std::size_t bytes) { Pictures().SetBudget(bytes); }
std::size_t TBitmap::PictureCacheBytes() { return Pictures().Bytes(); }

namespace {
// Names compare with ASCII letters folded only, as everywhere in captions.
bool SameNameAscii(std::string_view a, const QByteArray& b) {
    if (a.size() != static_cast<std::size_t>(b.size())) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto fold = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
        if (fold(a[i]) != fold(b[static_cast<qsizetype>(i)])) return false;
    }
    return true;
}

QString FindResource(std::string_view name) {
    if (name.empty()) return {};
    QString found;
    QDirIterator it(QStringLiteral(":/bitmaps"), QDir::Files);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info(path);
        if ((SameNameAscii(name, info.completeBaseName().toUtf8()) ||
             SameNameAscii(name, info.fileName().toUtf8())) &&
            (found.isEmpty() || path < found))
            found = path;
    }
    return found;
}
} // namespace

bool TBitmap::HasResource(std::string_view name) {
    return !FindResource(name).isEmpty();
}

bool TBitmap::LoadFromResourceName(std::string_view name) {
    image_ = QImage();
    QFile file(FindResource(name));
    if (file.fileName().isEmpty() || !file.open(QIODevice::ReadOnly)) return false;
    QSize size;
    image_ = Decode(file, QSize(), size, /*whole*/ true); // compiled into the program: at its own size
    return !image_.isNull();
}

TCustomImageList::TCustomImageList(int width, int height)
    : width_(width > 0 ? width : 16), height_(height > 0 ? height : 16) {}

TCustomImageList::~TCustomImageList() {
    // A handler may remove itself or another holder's handler (a holder going away with
    // the list): take them one at a time from the live list, never from a stale copy.
    while (!destroyHandlers_.empty()) {
        DestroyHandler handler = std::move(destroyHandlers_.front().second);
        destroyHandlers_.erase(destroyHandlers_.begin());
        if (handler) handler(this);
    }
}

int TCustomImageList::Add(const TBitmap& image, const TBitmap* mask) {
    QImage img = image.Empty() ? QImage(width_, height_, QImage::Format_ARGB32_Premultiplied)
                               : image.Image().convertToFormat(QImage::Format_ARGB32);
    if (image.Empty()) img.fill(Qt::transparent);
    if (img.width() != width_ || img.height() != height_)
        img = img.scaled(width_, height_, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    if (mask && !mask->Empty()) {
        const QImage m = mask->Image().scaled(width_, height_).convertToFormat(QImage::Format_ARGB32);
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
    out.SetSize(width_, height_);
    QPainter p(&out.Image());
    p.drawImage(0, 0, images_[static_cast<std::size_t>(index)].Image());
    return true;
}

int TCustomImageList::AddDestroyHandler(DestroyHandler handler) {
    destroyHandlers_.emplace_back(nextHandlerId_, std::move(handler));
    return nextHandlerId_++;
}

void TCustomImageList::RemoveDestroyHandler(int id) {
    std::erase_if(destroyHandlers_, [id](const auto& h) { return h.first == id; });
}

} // namespace corvela
