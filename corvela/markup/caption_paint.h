// A caption's runs as its layout pass places them, and its painting in one look.
//
//   TStyleOp         one tag's effect on the font, brush and pen (bold on, an anchor begins,
//                    a FONT colour, ...); ApplyStyleOp is the one place that says what each
//                    does, for the layout pass and for painting alike
//   TCaptionRun      a run of a line: text with its rectangle, a fill, a rule, a picture, an
//                    anchor's focus frame, or a style change between them
//   TCaptionRuns     the runs of every line a paint shows, with each anchor's drawn href and
//                    the outputs of the painting call; written by the layout pass, read by paint
//   TCaptionPaint    the runs resolved for one look: each with the font, colours and brush it is
//                    drawn with and its text shaped and placed as the canvas prepared it.
//                    Painting it costs the drawing alone: no layout, no shaping, no cache
//                    lookups; lines out of sight are passed over.
//
// A look is what a paint shows besides where things are: the colours, the hovered anchor,
// the selection, the blink. The focused anchor is not part of it: any anchor's frames are
// drawn from the same runs.
#pragma once


#include "corvela/markup/caption_layout.h"
#include "corvela/markup/render.h"
#include "platform/graphics/canvas.h"
#include "platform/graphics/graphics.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace corvela {

struct TCaptionRun {
    enum Kind : unsigned char {
        Text,        // Text in Rect by Format, shadowed when Shadow
        Bullet,      // a list bullet: Text in the Symbol font
        LineFill,    // a paragraph's background at the start of a line, in the brush's colour
        Fill,        // Style's fill (ParaBg, BodyBg) over Rect
        Rule,        // a black line from (Left, Top) to (Right, Top)
        Picture,     // Bitmap at Rect's corner
        Stretched,   // Bitmap stretched into Rect
        ListPicture, // picture Index of Images at Rect's corner
        Tiles,       // Bitmap tiled over Rect (the block), Size the tile (stretched when not whole)
        Frame,       // anchor Anchor's focus frame (counted from 0)
        Style,       // Style applied
    } kind = Text;
    bool shadow = false;
    bool measured = false; // Style: made by a line's measuring sweep
    bool whole = true;
    int rotation = 0; // the turned font the layout pass drew with
    int anchor = -1;
    unsigned format = 0;
    TRect rect;
    TRect shadowRect; // Text: where its shadow went, moved by ShadowOffset
    int shadowOffset = 0;
    TPoint size;
    int index = 0;
    TImageListRef images = nullptr;
    TStyleOp style;
    std::string text; // Text, Bullet; a FONT tag's face
    std::shared_ptr<const TBitmap> bitmap;
};

struct TCaptionRuns {
    std::vector<TCaptionRun> Runs;
    std::vector<std::size_t> Lines; // each line's first run
    std::vector<std::string> Hrefs; // each anchor's drawn href, empty when none of its text is drawn
    std::vector<std::vector<TRect>> Frames; // each anchor's focus frames
    TRect Origin;
    TMarkupPaint Out; // what the painting call gives besides FocusHref
    void Clear() { *this = TCaptionRuns(); }
    std::size_t Bytes() const;
};

class TCaptionPaint {
public:
    // The runs resolved in look on canvas (whose font, brush and pen are the caption's entry
    // state, and which prepares the text), to be painted moved by (dx, dy); canvas is left as
    // it was.
    void Resolve(TCanvas& canvas, const TCaptionRuns& runs, const TMarkupStyle& look, int dx = 0, int dy = 0);

    // The runs painted in look on canvas moved by (dx, dy), with focusAnchor's frames, drawn as
    // they come and kept nothing of: a caption painted once. canvas is left as Resolve leaves
    // it, its pen where a rule drew last.
    static void PaintOnce(TCanvas& canvas, const TCaptionRuns& runs, const TMarkupStyle& look, int dx, int dy,
                          int focusAnchor);

    // Draws the runs on target moved by (dx, dy), focusAnchor's frames with them (counted from
    // 0; none below 0), each run with the font, brush and pen it was made with; target's font,
    // brush, pen and pen position are then as the paint left them.
    void Paint(TCanvas& target, int dx, int dy, int focusAnchor) const;
    // Only leaves target's font, brush, pen and pen position as Paint would: for a caller that
    // shows the drawing's pixels some other way.
    void LeaveEndState(TCanvas& target, int dx, int dy) const;

    // The pixels painting can reach, unmoved, with any anchor's frames; false when some run's
    // reach is not known.
    bool Reach(TRect& out) const;
    // False when the paint asked what was visible (and so depends on where it was made): such
    // a paint is shown once and not kept.
    bool Reusable() const { return reusable_; }
    std::size_t Bytes() const { return bytes_; }

private:
    enum class Kind : unsigned char { Text, Fill, Rule, Frame, Picture, StretchedPicture, ListPicture, PushClip, PopClip };
    struct State {
        TFont Font;
        TBrush Brush;
        TPen Pen;
        int Rotation = 0;
    };
    struct Run {
        Kind kind;
        unsigned format = 0;
        int state = 0;    // index into states_
        int anchor = -1;  // a frame's anchor
        TRect rect;       // the text's or shape's rectangle; a rule's end points as Left/Top to Right/Bottom
        std::string text; // text the canvas could not prepare
        std::shared_ptr<TPreparedText> prepared;
        std::shared_ptr<const TBitmap> bitmap; // kept alive, also once the picture cache has let it go
        TImageListRef images = nullptr;
        int index = 0;
    };
    struct Line {
        std::size_t first = 0;          // its first run
        TRect bounds;                   // where its runs stand
        mutable TRect reach;            // where its runs can draw, clips aside (FindReach)
        mutable bool reachKnown = true;
    };
    class Resolver;
    static bool RunReach(const Run& run, TRect& out);
    void FindReach() const;
    void DrawRun(TCanvas& target, const Run& run, int dx, int dy, const TRect& seen) const;

    std::vector<State> states_;
    std::vector<Run> runs_;
    std::vector<Line> lines_;
    bool clips_ = false; // some run changes the clip
    State end_;
    TPoint endPenPos_;
    bool reusable_ = true;
    std::size_t bytes_ = 0;
    mutable bool reachFound_ = false;
    mutable TRect reach_;
    mutable bool reachKnown_ = true;
};

// A laid-out caption painted where it now is, in look, with focusAnchor's frames (counted
// from 0; none below 0), from the runs it holds: no layout pass runs. Nothing is drawn for a
// layout without runs.
void PaintCaption(TCanvas& canvas, const TCaptionLayout& layout, const TMarkupStyle& look,
                                 int focusAnchor);

} // namespace corvela
