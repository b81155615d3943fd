// A caption's painting, made once for one look and painted again from its runs.
//
//   TCaptionPaint   line by line, the runs a paint of the caption draws, each with the font,
//                   colours and brush it is drawn with and its text shaped and placed as the
//                   canvas prepared it; the backgrounds, rules and pictures in between; and
//                   where each anchor's focus frames go. Painting it costs the drawing alone:
//                   no layout, no shaping, no cache lookups; lines out of sight are passed over.
//
// A look is what a paint shows besides where things are: the colours, the hovered anchor,
// the selection, the blink. The focused anchor is not part of it: any anchor's frames are
// drawn from the same runs.
#pragma once

#include "corvela/markup/render.h"
#include "platform/graphics/canvas.h"
#include "platform/graphics/graphics.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace corvela {

class TCaptionPaint {
public:
    // Paints the caption by calling paint with the canvas to draw on and the listener to tell,
    // which are to go to MarkupAnchorFrames; canvas measures. The drawing is kept, not shown.
    using Painter = std::function<void(TCanvas& builder, TMarkupPaintListener& listener)>;
    void Build(TCanvas& canvas, const Painter& paint);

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
    friend class TCaptionPaintBuilder;
    enum class Kind : unsigned char { Text, Fill, Rule, Frame, Picture, StretchedPicture, PushClip, PopClip };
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
        TBitmap bitmap;
    };
    struct Line {
        std::size_t first = 0; // its first run
        TRect reach;           // where its runs can draw, clips aside
        bool reachKnown = true;
    };
    static bool RunReach(const Run& run, TRect& out);
    void DrawRun(TCanvas& target, const Run& run, int dx, int dy, const TRect& seen) const;

    std::vector<State> states_;
    std::vector<Run> runs_;
    std::vector<Line> lines_;
    bool clips_ = false; // some run changes the clip
    State end_;
    TPoint endPenPos_;
    bool reusable_ = true;
    std::size_t bytes_ = 0;
    TRect reach_;
    bool reachKnown_ = true;
};

} // namespace corvela
