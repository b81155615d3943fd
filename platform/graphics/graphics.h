// Bitmaps and image lists.
#pragma once

#include "corvela/corvela_export.h"

#include <QImage>

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace corvela {

class TCanvas;

// A picture in memory. Loading failures leave the bitmap empty and report false; they
// never throw, so a renderer can treat an unreadable file like a missing one.
class CORVELA_EXPORT TBitmap {
public:
    TBitmap() = default;
    explicit TBitmap(QImage image) : image_(std::move(image)) {}

    int Width() const { return image_.width(); }
    int Height() const { return image_.height(); }
    bool Empty() const { return image_.isNull() || image_.width() <= 0 || image_.height() <= 0; }

    // A new bitmap of the given size, filled white (what a fresh bitmap shows).
    void SetSize(int width, int height);
    // This picture repeated to cover at least width x height (whole copies, from the top left
    // corner), so that tiling a large area with a tiny picture takes few draws.
    TBitmap Tiled(int width, int height) const;
    // Draws another bitmap onto this one at (x, y), with its transparency.
    void Draw(int x, int y, const TBitmap& source);

    // BMP, PNG and the other formats the image plugins read. False (and an empty bitmap)
    // when the file is missing, is not a regular file (a FIFO or device would block or never
    // end), is larger than kMaxPictureFileBytes, is not a readable picture, or declares or
    // decodes to a size past kMaxPictureSide on a side or kMaxPictureArea in all.
    // Decoded pictures are kept by path, file identity and modification time within the
    // picture cache's budget; the size of a file seen once is known without decoding it again.
    bool LoadFromFile(const std::string& path);
    // The same for a picture drawn at drawnWidth x drawnHeight. A picture whose pixels take
    // at most kMaxDecodedPictureBytes is decoded whole, at its own size, as above; a larger
    // one is decoded once at the size it is drawn (no larger than kMaxDecodedPictureBytes
    // either: smaller still, keeping its shape, when that size is too large), and the
    // bitmap then has that size, for the caller to stretch. Zero or negative sizes: the
    // picture's own. Every decode is kept in the picture cache (by path and decoded size),
    // so that drawing the same picture at the same size again decodes nothing.
    bool LoadFromFile(const std::string& path, int drawnWidth, int drawnHeight);
    // Whether LoadFromFile would succeed, and the picture's own size; decodes only a file it
    // has not seen (or that changed), and a large one only at a size within the bound.
    static bool PictureFileSize(const std::string& path, int& width, int& height);
    // How many times a picture file has been decoded since the program started: the work
    // counter by which tests see that a repaint decodes nothing.
    static std::size_t PictureDecodes();

    static constexpr int kMaxPictureSide = 16384;
    static constexpr long long kMaxPictureArea = 64LL << 20;
    static constexpr long long kMaxPictureFileBytes = 64LL << 20;
    static constexpr std::size_t kDefaultPictureCacheBudget = 32u << 20;
    static constexpr long long kMaxDecodedPictureBytes = 8LL << 20;
    static void SetPictureCacheBudget(std::size_t bytes);
    static std::size_t PictureCacheBytes();
    // A bitmap compiled into the program as a resource (":/bitmaps/<name>.bmp" or ".png";
    // the name may also carry its extension), matched without regard to ASCII case. When
    // two match, the first by file name wins. False when there is none.
    bool LoadFromResourceName(std::string_view name);
    // Whether the program holds a bitmap resource of that name.
    static bool HasResource(std::string_view name);

    const QImage& Image() const { return image_; }
    QImage& Image() { return image_; }

private:
    QImage image_;
};

// A list of same-sized pictures drawn by index. Each picture keeps its own mask
// (transparent pixels), so Draw shows what lies beneath them.
class CORVELA_EXPORT TCustomImageList {
public:
    TCustomImageList(int width = 16, int height = 16);
    virtual ~TCustomImageList();
    TCustomImageList(const TCustomImageList&) = delete;
    TCustomImageList& operator=(const TCustomImageList&) = delete;

    int Count() const { return static_cast<int>(images_.size()); }
    int Width() const { return width_; }
    int Height() const { return height_; }

    // Adds a picture, scaled to the list's size when it differs; returns its index.
    // A mask (white = transparent) may be given; without one the picture's own alpha counts.
    int Add(const TBitmap& image, const TBitmap* mask = nullptr);
    void Clear() { images_.clear(); }

    // Draws picture index at (x, y) with its mask; an index out of range draws nothing.
    void Draw(TCanvas& canvas, int x, int y, int index) const;
    // The picture on a white background, as a bitmap of the list's size. False when out of range.
    bool GetBitmap(int index, TBitmap& out) const;

    // Holders that keep a pointer to the list learn here that it is going away. A handler
    // may remove itself or others while the list calls them; a removed one is not called.
    using DestroyHandler = std::function<void(TCustomImageList*)>;
    int AddDestroyHandler(DestroyHandler handler);
    void RemoveDestroyHandler(int id);

private:
    int width_;
    int height_;
    std::vector<TBitmap> images_;
    std::vector<std::pair<int, DestroyHandler>> destroyHandlers_;
    int nextHandlerId_ = 1;
};

class CORVELA_EXPORT TImageList : public TCustomImageList {
public:
    using TCustomImageList::TCustomImageList;
};

} // namespace corvela
