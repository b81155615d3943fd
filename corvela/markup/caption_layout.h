// Where a caption's anchors lie once it is laid out in a rectangle: its lines, on each line
// the places where an anchor's text or picture is hit, and every anchor with its hit
// rectangle and its focus frames. The renderer's measuring pass writes it (the Add and End
// calls below); everything that asks "which anchor is here" or "where is anchor n" reads it.
// A layout handed out by a kept caption also holds the runs a paint draws (Runs()), and
// PaintCaption (caption_paint.h) paints it from them in any look.
//
//   TCaptionAnchor   one anchor: its href, its hit rectangle as the hit test reports it and
//                    the same rectangle in place (Box), its focus frames, one per line
//   TCaptionLayout   the lines and anchors, AnchorAt(point) from the line under the point
//
// The geometry is kept where it was laid out (Origin()); a caption laid out in a rectangle of
// the same size elsewhere is the same caption moved, and the queries take the move.
#pragma once

#include "corvela/markup/render.h"
#include "platform/graphics/canvas.h"
#include "platform/graphics/types.h"

#include <climits>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace corvela {

// The answer of a hit test: the anchor's href under the point (empty when none), and for a
// text hit the anchor's number (counted from 1) and its hit rectangle (-1 and empty otherwise).
struct TMarkupHit {
    std::string Href;
    int Anchor = -1;
    TRect Rect;
    TRect Box; // Rect with every edge in place (TCaptionAnchor::Box)
};

struct TCaptionAnchor {
    std::string Target; // the href as the tag gives it
    // The href its drawn text carries: empty when none of its text is drawn on a line of the
    // block (it can then be neither seen nor reached).
    std::string Href;
    bool Ended = false; // its end tag was laid out; only an ended anchor has a hit rectangle
    // As the hit test reports it: Top, Right and Bottom in place, Left, when LeftRelative, the
    // anchor's offset in the line (the anchor began on the line it ends on), else in place.
    TRect HitRect;
    bool LeftRelative = false;
    TRect Box;                 // HitRect with every edge in place
    std::vector<TRect> Frames; // its focus frames as a paint with it focused draws them
};

class TCaptionLayout {
public:
    // --- written by the measuring pass, in the order it meets things
    void Begin(const TRect& origin);
    // A place of the current anchor (number anchor) on the line starting at lineLeft where
    // the point is compared: its text takes [lineLeft + from, lineLeft + to] across, a
    // picture (lineLeft + from, lineLeft + to); either is hit strictly inside (top, bottom).
    void AddPlace(bool picture, int anchor, const std::string& href, int lineLeft, int from, int to, int top,
                  int bottom);
    // The end of anchor (number anchor) on the line starting at lineLeft, with the hit
    // rectangle the hit test reports for it.
    void EndAnchor(int anchor, int lineLeft, const TRect& hitRect, bool leftRelative);
    // A line is laid out: the block is now height high and width wide.
    void EndLine(int height, int width);
    // What has been written, to go back to when a line is laid out again.
    struct Mark {
        std::size_t items, lines, anchors, ends;
    };
    Mark Here() const { return {items_.size(), lines_.size(), anchors_.size(), ends_.size()}; }
    void Rewind(const Mark& m);
    // The layout went as far as its limit asked (a measuring call stops at a height): the
    // block is height high and width wide; a block stopped at no height is emptyHeight high.
    void Finish(int limit, int height, int width, int emptyHeight, int anchorCount, std::string plainText);
    // Each anchor's focus frames and drawn href, as a painting pass in a rectangle of the same
    // size at at found them.
    void SetFrames(const std::vector<TMarkupAnchorFrames>& frames, const TRect& at);
    // The same layout in a rectangle of the same size at origin.
    void MoveTo(const TRect& origin);
    // The runs a paint of the caption draws (TCaptionRuns, caption_paint.h), laid out where
    // their own origin says; PaintCaption draws them where this layout now is.
    void SetRuns(std::shared_ptr<const TCaptionRuns> runs) { runs_ = std::move(runs); }

    // The one rule for a point on a place of an anchor, for the renderer's hit test and the
    // layout's alike: across, text takes [from, to] (both edges), a picture (from, to); down,
    // either is hit strictly inside (top, bottom).
    static bool Across(bool picture, int from, int to, int x) {
        return picture ? from < x && x < to : from <= x && x <= to;
    }
    static bool Down(int top, int bottom, int y) { return top < y && y < bottom; }

    // --- read
    const TRect& Origin() const { return origin_; }
    int Height() const { return height_; }
    int Width() const { return width_; }
    const std::string& PlainText() const { return plain_; }
    // The runs a paint draws; null when the layout was made without them.
    const std::shared_ptr<const TCaptionRuns>& Runs() const { return runs_; }
    int AnchorCount() const { return static_cast<int>(anchors_.size()); }
    const std::vector<TCaptionAnchor>& Anchors() const { return anchors_; }
    // Anchor n, counted from 0; null past the last.
    const TCaptionAnchor* Anchor(int n) const;
    TCaptionAnchor* Anchor(int n);
    // The nearest anchor after (forward) or before anchor n (counted from 0) whose href is
    // drawn, -1 when there is none: what Tab moves to, without walking the anchors between.
    int NextDrawn(int n, bool forward) const;
    // Whether the layout reaches as far as a measuring call with this limit goes.
    bool Covers(int limit) const { return limit <= limit_ || complete_; }
    // The hit test of a measuring call with limit at (x, y), the caption moved by (dx, dy).
    TMarkupHit AnchorAt(int x, int y, int dx, int dy, int limit) const;
    // Where anchor n (counted from 0) stands, for an editor opened on it: its Box when a click
    // in the middle of its first frame finds it there, else that frame without its margin;
    // empty when none of it is drawn.
    TRect Place(int n) const;
    // The rectangle that holds anchor n (counted from 0) on every line it is drawn on:
    // Place(n) united with its focus frames less their margin; empty when none of it is drawn.
    TRect Bounds(int n) const;
    // The height and width a measuring call with limit gives.
    int HeightTo(int limit, int* width) const;

    std::size_t Bytes() const { return bytes_; }

private:
    // A place on a line where the point is compared, or the end of an anchor (whose hit
    // rectangle the hit test then reports, if the point was in its text).
    struct Item {
        enum Kind : unsigned char { Text, Picture, End } kind = Text;
        int anchor = 0; // counted from 1, as the renderer numbers them
        int lineLeft = 0, from = 0, to = 0;
        int top = 0, bottom = 0;
    };
    struct Line {
        std::size_t first = 0;     // its first item
        int top = INT_MAX;         // the top of its first place, none: INT_MAX
        int reach = INT_MIN;       // the lowest bottom of any place down to here
        int height = 0, width = 0; // the block's after it
        bool ended = true;         // false for what a layout cut short left after its last line
    };
    TCaptionAnchor& AnchorAtNumber(int anchor);
    void Count(); // what it holds, into bytes_
    // An end tag met: an anchor ended more than once reports the first.
    struct End {
        TRect hitRect, box;
        bool leftRelative = false;
    };

    TRect origin_;
    std::vector<Item> items_;
    std::vector<Line> lines_;
    std::vector<TCaptionAnchor> anchors_;
    std::vector<End> ends_; // an End item's from indexes here
    std::vector<int> drawn_; // the anchors whose href is drawn, in order
    std::size_t lineStart_ = 0;
    int lineTop_ = INT_MAX;
    int reach_ = INT_MIN;
    int height_ = 0, width_ = 0, limit_ = 0, emptyHeight_ = 0;
    bool complete_ = false;
    std::size_t bytes_ = sizeof(TCaptionLayout);
    std::string plain_;
    std::shared_ptr<const TCaptionRuns> runs_;
};

// Anchor n (counted from 0) focused as desktops show focus, besides its dotted frames: a
// frame in color around each of them (TCanvas::DrawFocusFrame). Nothing for no such anchor.
void DrawAnchorFocus(TCanvas& canvas, const TCaptionLayout& layout, int n, TColor color);

// Where an anchor is, by one rule that hover, clicks, keys, the menu and the editors,
// accessibility and the command-line tool all read. An anchor a line break splits:
//
//     Size [first]           Lines[0]  its text on the first line
//     [second line] tail     Lines[1]  its text on the second line
//                            Union     the rectangle holding both
//     [second line]          Hit, Place: what a click on it reports, on the line where it
//     [           ]          ends, from that line's top down to the laid-out rectangle's
//     [___________]          bottom
struct TAnchorRects {
    // One rectangle per line that shows some of it (text or pictures), in reading order,
    // from where it starts on that line to where it ends there, one pixel inside its focus
    // frame. A line it only touches (a word that moved on to the next) has none.
    std::vector<TRect> Lines;
    TRect Union; // every line; empty when none of it is drawn
    // The rectangle a click on it reports (the hit test's, GetParamAt's): Left relative to
    // its line when LeftRelative, else in place; Top the top of the line it ends on, Bottom
    // the bottom of the rectangle laid out in. Where a click in the middle of its first line
    // would not find it (a centred line: clicks are found where a left-aligned line has its
    // text), the same shape from its last line as drawn.
    TRect Hit;
    bool LeftRelative = false;
    TRect Place; // Hit with every edge in place: where the menu and the editors open
    bool Drawn() const { return !Lines.empty(); }
};

// Anchor n (counted from 0) of layout; nothing (not Drawn) when there is no such anchor or
// none of its text names an href.
TAnchorRects AnchorRects(const TCaptionLayout& layout, int n);

} // namespace corvela
