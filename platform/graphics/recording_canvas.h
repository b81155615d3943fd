// Drawing kept to be drawn again.
//
//   TCanvasRecording   the drawing calls of one piece of work, with the canvas state each
//                      call saw; Replay draws them again on any canvas, moved by (dx, dy)
//   TRecordingCanvas   the canvas that makes a recording: it measures on another canvas
//                      (so the layout is that canvas's) and keeps what it is asked to draw
//
// Text is kept as that canvas prepared it (TCanvas::PrepareText) where it can, so drawing
// the recording again costs the drawing alone: no measuring, no shaping, no cache lookups.
#pragma once

#include "corvela/corvela_export.h"

#include "platform/graphics/canvas.h"
#include "platform/graphics/graphics.h"

#include <memory>
#include <string>
#include <vector>

namespace corvela {

class CORVELA_EXPORT TCanvasRecording {
public:
    // Draws the calls again on target, each with the font, brush and pen it was made with,
    // and leaves target's font, brush, pen and pen position as the recorded work left them.
    void Replay(TCanvas& target, int dx, int dy) const;
    // Only leaves target's font, brush, pen and pen position as Replay would: for a caller
    // that shows the drawing's pixels some other way.
    void LeaveEndState(TCanvas& target, int dx, int dy) const;

    // The pixels the drawing can reach, unmoved; false when some call's reach is not known.
    bool Reach(TRect& out) const;

    // False when the drawing asked what was visible (and so depends on where it was made):
    // such a recording is drawn once and not kept.
    bool Reusable() const { return reusable_; }
    std::size_t Bytes() const { return bytes_; }
    bool Empty() const { return ops_.empty(); }

private:
    friend class TRecordingCanvas;
    enum class Kind : unsigned char { Text, Rectangle, Line, FocusRect, Draw, StretchDraw, PushClip, PopClip };
    struct State {
        TFont Font;
        TBrush Brush;
        TPen Pen;
        int Rotation = 0;
    };
    struct Op {
        Kind kind;
        unsigned format = 0;
        int state = 0; // index into states_
        TRect rect;    // the text's or shape's rectangle; a line's end points as Left/Top to Right/Bottom
        std::string text;
        std::shared_ptr<TPreparedText> prepared;
        TBitmap bitmap;
    };

    std::vector<State> states_;
    std::vector<Op> ops_;
    State end_;
    TPoint endPenPos_;
    bool reusable_ = true;
    std::size_t bytes_ = 0;
    mutable int reachKnown_ = -1; // worked out on first use: -1 not yet, 0 unknown, 1 in reach_
    mutable TRect reach_;
};

class CORVELA_EXPORT TRecordingCanvas : public TCanvas {
public:
    // Starts with measurer's font, brush, pen and pen position. measurer's own state is
    // used for measuring and is left as the last measure set it.
    TRecordingCanvas(TCanvas& measurer, TCanvasRecording& out);
    ~TRecordingCanvas() override;

    int TextWidth(std::string_view text) override;
    int TextHeight(std::string_view text) override;
    int DrawText(std::string_view text, TRect& rect, unsigned format) override;
    void Rectangle(int x1, int y1, int x2, int y2) override;
    void LineTo(int x, int y) override;
    void DrawFocusRect(const TRect& r) override;
    void Draw(int x, int y, const TBitmap& bitmap) override;
    void StretchDraw(const TRect& r, const TBitmap& bitmap) override;
    void PushClipRect(const TRect& r) override;
    void PopClip() override;
    TRect VisibleBounds() const override;
    bool PlaceBidiLine(const std::vector<TLinePiece>& pieces, std::vector<int>& lefts) override {
        return Measurer().PlaceBidiLine(pieces, lefts);
    }

private:
    TCanvas& Measurer();
    bool SameState(const TCanvasRecording::State& s) const;
    TCanvasRecording::Op& Add(TCanvasRecording::Kind kind);

    TCanvas& measurer_;
    TCanvasRecording& out_;
};

} // namespace corvela
