// A caption laid out once and kept: painting and hit tests reuse it until the caption, the
// rectangle's size, the font or the style that shapes it changes.
//
//   TMarkupLayout        one caption: its resolved text, its measured height, its drawing (a
//                        recording replayed where the rectangle now is) and its hit events
//   TMarkupLayoutCache   layouts by a key the owner chooses (a node's caption serial), least
//                        recently used going first past a byte budget
//
// Results are exactly those of RenderMarkupBlock on the same arguments: the layout runs the
// renderer itself the first time and keeps what it did. Only the Qt canvas's work is kept;
// on any other canvas, or far out where coordinates would saturate, every call renders afresh.
//
// A caller that filled the caption's place with one colour says so (TPlainBackground): a kept
// drawing is then also rendered once into a picture of its own, that colour under it, and
// later paints draw that picture. The pictures are kept for the GUI thread in one cache of at
// most PixelBudget() bytes, least recently used going first; nothing reads the pixels of the
// device painted on.
#pragma once

#include "corvela/corvela_export.h"

#include "corvela/markup/render.h"
#include "platform/graphics/lru_cache.h"
#include "platform/graphics/recording_canvas.h"

#include <cstdint>
#include <memory>
#include <string>

namespace corvela {

// The outputs of a painting block call.
struct CORVELA_EXPORT TMarkupPaint {
    std::string PlainText;
    std::string FocusHref;
    int BlockWidth = 0;
    int BlockHeight = 0;
    int AnchorCount = 0;
};

// What the caller painted under a caption just before painting it: every pixel of Area (in
// the canvas's coordinates) filled with Color by the canvas's Rectangle, brush and pen alike.
struct CORVELA_EXPORT TPlainBackground {
    TColor Color = clNone;
    TRect Area;
};

// The outputs of a hit-testing block call: the anchor's href under the point (empty when
// none), and for a text hit the anchor's number and rectangle (-1 and empty otherwise).
struct CORVELA_EXPORT TMarkupHit {
    std::string Href;
    int Anchor = -1;
    TRect Rect;
};

// One anchor of a laid-out caption: its href, empty when none of its text is drawn on a line
// of the block (it can then be neither seen nor reached), and its focus frames as a paint
// with it focused draws them, one per line it spans.
struct CORVELA_EXPORT TMarkupAnchor {
    std::string Href;
    std::vector<TRect> Frames;
};
using TMarkupAnchors = std::vector<TMarkupAnchor>;

class CORVELA_EXPORT TMarkupLayout {
public:
    explicit TMarkupLayout(std::string markup);

    const std::string& Markup() const { return markup_; }

    // MeasureMarkupHeight; width, when given, receives the widest line's width.
    int MeasureHeight(TCanvas& canvas, const TRect& rect, TImageListRef images, bool scaleImages, bool wordWrap,
                      double imageScale, int limit, int* width = nullptr);
    // RenderMarkupBlock drawing at rect (no hit point); under, when known, is what lies there.
    void Paint(TCanvas& canvas, const TRect& rect, const TMarkupStyle& style, TMarkupPaint& out,
               const TPlainBackground* under = nullptr);
    // RenderMarkupBlock hit-testing (x, y) in rect, measuring only, with MeasureLimit limit.
    TMarkupHit HitTest(TCanvas& canvas, const TRect& rect, const TMarkupStyle& style, int x, int y, int limit);

    // Every anchor of the caption laid out in rect, in one pass for all, kept while the
    // rectangle's size, the font's shape and the style stay, and moved with the rectangle.
    // canvas only measures here: nothing is drawn on it.
    std::shared_ptr<const TMarkupAnchors> Anchors(TCanvas& canvas, const TRect& rect, const TMarkupStyle& style);

    // What the layout holds, for a cache's budget.
    std::size_t Bytes() const;

    // The pictures of kept drawings over a plain background, for every layout of this thread.
    // Setting a smaller budget evicts at once; 0 keeps none (every paint replays the drawing).
    static void SetPixelBudget(std::size_t bytes);
    static std::size_t PixelBudget();
    static std::size_t PixelBytes();
    static constexpr std::size_t kDefaultPixelBudget = 8u << 20;

private:
    // The canvas state a layout depends on.
    struct Context {
        TFont Font;
        TColor BrushColor = clNone;
        bool BrushClear = false;
        TColor Pen = clNone;
        int Rotation = 0;
        std::uint64_t Palette = 0; // system colours are resolved in what is kept
        // Whether canvas is in this state (only its font's shape, with shapeOnly).
        bool Matches(const TCanvas& canvas, bool shapeOnly) const;
    };
    static Context ContextOf(const TCanvas& canvas);
    static bool Keeps(const TCanvas& canvas, const TRect& rect);
    // Draws the kept drawing moved by (dx, dy) from its picture over under; false, drawing
    // nothing, where a picture could not show exactly what the drawing would.
    bool DrawPicture(TCanvas& canvas, int dx, int dy, const TPlainBackground& under);

    struct Measured {
        bool valid = false;
        Context context;
        int width = 0, height = 0, limit = 0;
        TImageListRef images = nullptr;
        bool scaleImages = false, wordWrap = true;
        double imageScale = 1.0;
        int result = 0;
        int resultWidth = 0;
    };
    struct Painted {
        bool seen = false;  // painted once with the key below, not recorded
        bool valid = false; // recorded with the key below
        Context context;
        TRect origin;
        TMarkupStyle style;
        TCanvasRecording recording;
        std::uint64_t id = 0; // this recording's number, unique in the program
        TMarkupPaint out;
    };
    struct Lines { // per line of the hit events: where its events start, its top, the lowest bottom so far
        std::vector<std::size_t> start;
        std::vector<int> top;
        std::vector<int> reach;
    };
    struct HitEvents {
        bool valid = false;
        Context context;
        TRect origin;
        TMarkupStyle style;
        int limit = 0;
        TMarkupHitMap map;
        Lines lines;
    };
    TMarkupHit Answer(const HitEvents& h, int x, int y, int dx, int dy) const;
    struct KeptAnchors {
        bool valid = false;
        Context context;
        TRect origin;
        TMarkupStyle style;
        std::shared_ptr<const TMarkupAnchors> anchors;
        std::size_t bytes = 0;
    };

    std::string markup_;
    std::string resolved_;
    bool resolvedValid_ = false;
    const std::string& Resolved();
    Measured measured_;
    Painted painted_;
    HitEvents hits_;
    KeptAnchors anchors_;
};

class CORVELA_EXPORT TMarkupLayoutCache {
public:
    explicit TMarkupLayoutCache(std::size_t budget = kDefaultBudget) : cache_(budget) {}

    // The layout kept under key for markup, made as needed; valid until the next call. A key
    // names one markup for good (a node's caption serial); with compareMarkup, a layout kept
    // for other markup under the key (a hash that collided) is made again.
    TMarkupLayout& Get(std::uint64_t key, const std::string& markup, bool compareMarkup = false);
    // Call after using a layout: its size may have grown. Afterwards the cache holds at
    // most its budget, so a layout larger than the budget is not kept.
    void Used(std::uint64_t key);
    void Erase(std::uint64_t key) { cache_.Erase(key); }
    void Clear() { cache_.Clear(); }

    void SetBudget(std::size_t bytes) { cache_.SetBudget(bytes); }
    std::size_t Budget() const { return cache_.Budget(); }
    std::size_t Bytes() const { return cache_.Bytes(); }

    static constexpr std::size_t kDefaultBudget = 4u << 20;

private:
    // Shared, so that the layout handed out last stays whole until the next call even when
    // it alone is larger than the budget.
    TLruCache<std::uint64_t, std::shared_ptr<TMarkupLayout>> cache_;
    std::shared_ptr<TMarkupLayout> current_;
};

} // namespace corvela
