// A caption laid out once and kept: painting and hit tests reuse it until the caption, the
// rectangle's size, the font or the style that shapes it changes.
//
//   TMarkupLayout        one caption: its resolved text, its layout (lines and anchors, see
//                        caption_layout.h), the runs a paint draws (laid out once, read in any
//                        look) and those runs resolved in the looks it was last shown in
//                        (drawn where the rectangle now is, see caption_paint.h)
//   TMarkupLayoutCache   layouts by a key the owner chooses (a node's caption serial), least
//                        recently used going first past a byte budget
//
// Results are exactly those of RenderMarkupBlock on the same arguments: the layout runs the
// renderer's layout pass the first time and keeps what it found; a kept caption is painted,
// hit-tested and asked for its anchors without another. Only the Qt canvas's work is kept;
// on any other canvas, or far out where coordinates would saturate, every call renders afresh.
//
// A caller that filled the caption's place with one colour says so (TPlainBackground): a kept
// painting is then also drawn once into a picture of its own, that colour under it, and
// later paints draw that picture. The pictures are kept for the GUI thread in one cache of at
// most PixelBudget() bytes, least recently used going first; nothing reads the pixels of the
// device painted on.
#pragma once

#include "corvela/markup/caption_layout.h"
#include "corvela/markup/caption_paint.h"
#include "corvela/markup/markup_text.h"
#include "corvela/markup/render.h"
#include "platform/graphics/lru_cache.h"

#include <cstdint>
#include <memory>
#include <string>

namespace corvela {

// What the caller painted under a caption just before painting it: every pixel of Area (in
// the canvas's coordinates) filled with Color by the canvas's Rectangle, brush and pen alike.
struct TPlainBackground {
    TColor Color = clNone;
    TRect Area;
};

// The style anchors are found with (hit tests, where each anchor is): only what shapes the
// caption, as colours, hover and focus move nothing.
TMarkupStyle ShapingStyle(TImageListRef images, bool wordWrap);

class TMarkupLayout {
public:
    explicit TMarkupLayout(std::string markup);
    ~TMarkupLayout();
    TMarkupLayout(const TMarkupLayout&) = delete;
    TMarkupLayout& operator=(const TMarkupLayout&) = delete;

    // Where the caption stands in the place a row or a cell gives it, as the control and the
    // delegate both place it: measured in place (only as far down as limit), moved indent
    // pixels in, centred down the place when it is lower than that, and, reading right to
    // left, ending at the place's right edge (the renderer starts a pixel in, and a line needs
    // a pixel to spare). width and height, when given, receive what was measured.
    TRect Place(TCanvas& canvas, const TRect& place, TImageListRef images, bool wordWrap, int limit, int indent,
                bool rightToLeft, int* width = nullptr, int* height = nullptr);

    const std::string& Markup() const { return markup_; }
    // Whether the markup holds "<A" in either case: without it the caption has no anchor.
    // Found once per markup.
    bool MayHaveAnchors();
    // Its params as the lookups find them, indexed once per markup.
    std::shared_ptr<const TParamIndex> Params();

    // MeasureMarkupHeight; width, when given, receives the widest line's width.
    int MeasureHeight(TCanvas& canvas, const TRect& rect, TImageListRef images, bool scaleImages,
                      bool wordWrap, double imageScale, int limit, int* width = nullptr);
    // RenderMarkupBlock drawing at rect (no hit point); under, when known, is what lies there.
    // With clip the runs are drawn clipped to it, and a picture is drawn within under's area
    // alone, which lies inside clip: a clip costs nothing then.
    void Paint(TCanvas& canvas, const TRect& rect, const TMarkupStyle& style, TMarkupPaint& out,
               const TPlainBackground* under = nullptr, const TRect* clip = nullptr);
    // RenderMarkupBlock hit-testing (x, y) in rect, measuring only, with MeasureLimit limit.
    TMarkupHit HitTest(TCanvas& canvas, const TRect& rect, const TMarkupStyle& style, int x, int y,
                       int limit);

    // The caption laid out in rect, every line of it, with every anchor's hit rectangle and
    // focus frames, kept while the rectangle's size, the font's shape and the style that shapes
    // the caption stay, and moved with the rectangle. canvas only measures: nothing is drawn.
    std::shared_ptr<const TCaptionLayout> Layout(TCanvas& canvas, const TRect& rect,
                                                 const TMarkupStyle& style);

    // What the layout holds, for a cache's budget.
    std::size_t Bytes() const;

    // The pictures of kept paintings over a plain background, for every layout of this thread.
    // Setting a smaller budget evicts at once; 0 keeps none (every paint draws the runs).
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
    // What shapes the caption: the rectangle's size, the font (in the context) and these.
    struct Shape {
        int width = 0, height = 0;
        TImageListRef images = nullptr;
        bool scaleImages = false, wordWrap = true;
        double imageScale = 1.0;
        bool operator==(const Shape&) const; // member by member
    };
    static Shape ShapeOf(const TRect& rect, const TMarkupStyle& style);
    static TMarkupStyle StyleOf(const Shape& shape); // the style that shapes, and nothing else
    void LayOut(TCanvas& canvas, const TRect& rect, const TMarkupStyle& style, int limit, TCaptionLayout& out);
    // The lines and anchors, laid out as far as limit asks, made or kept; null where the
    // canvas's work is not kept.
    TCaptionLayout* Geometry(TCanvas& canvas, const TRect& rect, const TMarkupStyle& style, int limit);
    // The runs a paint in rect shows, laid out by one pass and kept while the shape and the
    // font's shape stay; null where the canvas's work is not kept.
    const TCaptionRuns* Runs(TCanvas& canvas, const TRect& rect, const TMarkupStyle& style);
    bool MayTurn(); // whether the caption holds a rotation tag

    struct Look;
    // Draws look moved by (dx, dy) from its picture over under; false, drawing nothing, where
    // a picture could not show exactly what the runs would.
    bool DrawPicture(TCanvas& canvas, const Look& look, int dx, int dy, int focus,
                     const TPlainBackground& under);

    struct Measured {
        bool valid = false;
        Context context;
        Shape shape;
        int limit = 0;
        int result = 0;
        int resultWidth = 0;
    };
    struct Geometric {
        bool valid = false;
        Context context;
        Shape shape;
        TCaptionLayout layout;
    };
    struct RunsKept {
        bool valid = false;
        Context context;
        Shape shape;
        TMarkupStyle look; // FocusAnchor -1; counts only for a caption with a rotation
        std::shared_ptr<const TCaptionRuns> runs;
        std::size_t bytes = 0;
        std::uint64_t version = 0; // bumped whenever laid out again
    };
    struct Placed { // the layout with its frames where it was last asked for
        std::shared_ptr<const TCaptionLayout> layout;
        std::size_t bytes = 0;
    };
    // The runs resolved in one look (the style, its focused anchor aside), drawn moved to
    // wherever the caption is painted.
    struct Look {
        bool valid = false;
        Context context;
        TMarkupStyle style; // FocusAnchor -1
        TCaptionPaint paint;
        std::uint64_t id = 0; // this painting's number, unique in the program
        std::uint64_t runs = 0; // the runs' version it was resolved from
        std::uint64_t used = 0;
    };

    std::string markup_;
    signed char mayHaveAnchors_ = -1; // not known yet
    std::shared_ptr<const TParamIndex> params_;
    std::string resolved_;
    bool resolvedValid_ = false;
    const std::string& Resolved();
    Measured measured_;
    Geometric geometry_;
    RunsKept runs_;
    struct Seen { // the look painted last and not kept
        bool valid = false;
        std::uint64_t runs = 0;
        TMarkupStyle style;
        Context context;
    } seen_;
    signed char mayTurn_ = -1; // not known yet
    Placed placed_;
    static constexpr int kLooks = 2; // a row's look as it is and as it is hovered or selected
    Look looks_[kLooks];
    std::uint64_t lookClock_ = 0;
};

class TMarkupLayoutCache {
public:
    explicit TMarkupLayoutCache(std::size_t budget = kDefaultBudget) : cache_(budget) {}

    // The layout kept under key for markup, made as needed; valid until the next call. A key
    // names one markup for good (a node's caption serial); with compareMarkup, a layout kept
    // for other markup under the key (a hash that collided) is made again.
    TMarkupLayout& Get(std::uint64_t key, const std::string& markup, bool compareMarkup = false);
    // The layout kept under key (a node) for the given version of its markup (the caption's
    // serial): one layout per key, made again when the version moves, so a node's earlier
    // captions leave at once and a long caption is never compared to find its layout.
    TMarkupLayout& Get(std::uint64_t key, std::uint64_t version, const std::string& markup);
    // Call after using a layout: its size may have grown. Afterwards the cache holds at
    // most its budget, so a layout larger than the budget is not kept in it; the one handed
    // out last stays beside it until another key is asked for (a caption of 100,000 params
    // asked for one param after another is laid out once).
    void Used(std::uint64_t key);
    void Erase(std::uint64_t key) {
        cache_.Erase(key);
        if (currentKey_ == key) current_.reset();
    }
    void Clear() {
        cache_.Clear();
        current_.reset();
    }

    void SetBudget(std::size_t bytes) { cache_.SetBudget(bytes); }
    std::size_t Budget() const { return cache_.Budget(); }
    std::size_t Bytes() const { return cache_.Bytes(); }

    static constexpr std::size_t kDefaultBudget = 4u << 20;

private:
    // Shared, so that the layout handed out last stays whole until the next call even when
    // it alone is larger than the budget.
    struct Kept {
        std::shared_ptr<TMarkupLayout> layout;
        std::uint64_t version = 0;
    };
    TMarkupLayout& Find(std::uint64_t key, std::uint64_t version, const std::string& markup, bool compareMarkup);
    TLruCache<std::uint64_t, Kept> cache_;
    std::shared_ptr<TMarkupLayout> current_;
    std::uint64_t currentKey_ = 0;
    std::uint64_t currentVersion_ = 0;
};

} // namespace corvela
