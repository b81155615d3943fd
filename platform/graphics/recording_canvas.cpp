/*
 * Stores drawing calls as a list of ops and plays them back on another canvas, shifted by an
 * offset. Each op holds an index into a list of canvas states, and a state is added only when it
 * differs from the last one, so a run of calls in one style shares an entry. Measuring goes to a
 * second canvas, which is given the recorder's font before it is asked. The recorder's destructor
 * writes the end state and pen position, so the recorder must be gone before the recording is
 * replayed, and the recording must outlive it.
 */
#include "platform/graphics/recording_canvas.h"

#include <algorithm>

namespace corvela {

namespace {

// Rotation is kept apart from the font: a turn already in effect is not selected again, and 0
// undoes a turn only when one is selected.
void Apply(TCanvas& c, const TFont& font, const TBrush& brush, const TPen& pen, int rotation) {
    c.Font.Assign(font);
    c.Brush = brush;
    c.Pen = pen;
    if (rotation != 0) {
        if (c.EffectiveRotation() != rotation) c.SelectRotatedFont(rotation);
    } else if (c.RotationSelected()) {
        c.RestoreRotatedFont();
    }
}

TRect Moved(TRect r, int dx, int dy) {
    OffsetRect(r, dx, dy);
    return r;
}

} // namespace

// The answer is worked out once and kept, so ask only when the recording is complete: ops added
// later would not be counted.
bool TCanvasRecording::Reach(TRect& out) const {
    if (reachKnown_ < 0) {
        TRect reach{};
        bool known = true;
        std::vector<TRect> clips; // drawing inside a clip reaches no further than the clip
        for (const Op& op : ops_) {
            TRect r = op.rect;
            switch (op.kind) {
            // Text kept without a prepared form has no known extent, and one such op makes the
            // whole answer unknown.
            case Kind::Text: known = op.prepared && op.prepared->Reach(r); break;
            case Kind::Line: // the pixels between the end points, both included
                // A line from (10,5) to (2,5) gives 2,5,11,6. Without the added 1 a level or
                // upright line would be an empty rectangle, and UnionRects would drop it.
                r = TRect{std::min(op.rect.Left, op.rect.Right), std::min(op.rect.Top, op.rect.Bottom),
                          SatAdd(std::max(op.rect.Left, op.rect.Right), 1),
                          SatAdd(std::max(op.rect.Top, op.rect.Bottom), 1)};
                break;
            case Kind::Draw:
                r.Right = SatAdd(r.Left, op.bitmap.Width());
                r.Bottom = SatAdd(r.Top, op.bitmap.Height());
                break;
            case Kind::PushClip:
                // Each clip is cut to the one around it, so the last entry alone is the clip in
                // force. Clips paint nothing, hence the continue past the union.
                clips.push_back(clips.empty() ? op.rect : IntersectRects(clips.back(), op.rect));
                continue;
            case Kind::PopClip:
                if (!clips.empty()) clips.pop_back();
                continue;
            default: break;
            }
            if (!known) break;
            reach = UnionRects(reach, clips.empty() ? r : IntersectRects(r, clips.back()));
        }
        reachKnown_ = known ? 1 : 0;
        reach_ = reach;
    }
    out = reach_;
    return reachKnown_ == 1;
}

void TCanvasRecording::Replay(TCanvas& target, int dx, int dy) const {
    // No op has state -1, so the first op always sets the target's state.
    int applied = -1;
    // What can be seen changes only with the clip.
    TRect seen = target.VisibleBounds();
    for (const Op& op : ops_) {
        if (op.state != applied) {
            const State& s = states_[static_cast<std::size_t>(op.state)];
            Apply(target, s.Font, s.Brush, s.Pen, s.Rotation);
            applied = op.state;
        }
        switch (op.kind) {
        case Kind::Text:
            if (op.prepared) {
                // Prepared text carries its own position, so it takes the offset and not a moved
                // rectangle. After joins op.rect still holds only the first word's rectangle.
                target.DrawPrepared(*op.prepared, dx, dy, seen);
            } else {
                // DrawText takes its rectangle by reference, so it gets a moved copy and the op
                // stays fit for the next replay.
                TRect r = Moved(op.rect, dx, dy);
                target.DrawText(op.text, r, op.format);
            }
            break;
        case Kind::Rectangle: target.Rectangle(Moved(op.rect, dx, dy)); break;
        case Kind::Line:
            target.MoveTo(SatAdd(op.rect.Left, dx), SatAdd(op.rect.Top, dy));
            target.LineTo(SatAdd(op.rect.Right, dx), SatAdd(op.rect.Bottom, dy));
            break;
        case Kind::FocusRect: target.DrawFocusRect(Moved(op.rect, dx, dy)); break;
        case Kind::Draw: target.Draw(SatAdd(op.rect.Left, dx), SatAdd(op.rect.Top, dy), op.bitmap); break;
        case Kind::StretchDraw: target.StretchDraw(Moved(op.rect, dx, dy), op.bitmap); break;
        case Kind::PushClip:
            target.PushClipRect(Moved(op.rect, dx, dy));
            seen = target.VisibleBounds();
            break;
        case Kind::PopClip:
            target.PopClip();
            seen = target.VisibleBounds();
            break;
        }
    }
    LeaveEndState(target, dx, dy);
}

// The pen moves by the same offset as the drawing, so a LineTo that follows starts where the
// shifted work ended.
void TCanvasRecording::LeaveEndState(TCanvas& target, int dx, int dy) const {
    Apply(target, end_.Font, end_.Brush, end_.Pen, end_.Rotation);
    target.MoveTo(SatAdd(endPenPos_.X, dx), SatAdd(endPenPos_.Y, dy));
}

TRecordingCanvas::TRecordingCanvas(TCanvas& measurer, TCanvasRecording& out) : measurer_(measurer), out_(out) {
    Font.Assign(measurer.Font);
    Brush = measurer.Brush;
    Pen = measurer.Pen;
    penPos_ = measurer.PenPos();
    if (measurer.EffectiveRotation() != 0) SelectRotatedFont(measurer.EffectiveRotation());
}

TRecordingCanvas::~TRecordingCanvas() {
    out_.end_ = TCanvasRecording::State{Font, Brush, Pen, EffectiveRotation()};
    out_.endPenPos_ = penPos_;
}

// The measurer measures with this canvas's font; its turned font does not change widths.
TCanvas& TRecordingCanvas::Measurer() {
    // Font is a public member that callers change directly, so it is copied over before every
    // measurement.
    measurer_.Font.Assign(Font);
    return measurer_;
}

bool TRecordingCanvas::SameState(const TCanvasRecording::State& s) const {
    return s.Rotation == EffectiveRotation() && s.Pen.Color == Pen.Color && s.Brush.Color() == Brush.Color() &&
           s.Brush.Style() == Brush.Style() && s.Font.SameShape(Font) && s.Font.Color() == Font.Color();
}

// Only the last state is compared, so styles A, B, A make three entries. The returned reference is
// good only until the next Add, which may move the vector's contents.
TCanvasRecording::Op& TRecordingCanvas::Add(TCanvasRecording::Kind kind) {
    auto& states = out_.states_;
    if (states.empty() || !SameState(states.back())) {
        states.push_back(TCanvasRecording::State{Font, Brush, Pen, EffectiveRotation()});
        // Short names live inside the string object and count nothing extra; a name of 20
        // characters adds 21 bytes.
        out_.bytes_ += sizeof(TCanvasRecording::State) + (Font.Name().size() > 15 ? Font.Name().size() + 1 : 0);
    }
    auto& op = out_.ops_.emplace_back();
    op.kind = kind;
    op.state = static_cast<int>(states.size()) - 1;
    out_.bytes_ += sizeof(TCanvasRecording::Op);
    return op;
}

int TRecordingCanvas::TextWidth(std::string_view text) { return Measurer().TextWidth(text); }

int TRecordingCanvas::TextHeight(std::string_view text) { return Measurer().TextHeight(text); }

int TRecordingCanvas::DrawText(std::string_view text, TRect& rect, unsigned format) {
    TCanvas& m = Measurer();
    // A call that only calculates leaves its result in the caller's rectangle and records nothing.
    if (format & DT_CALCRECT) return m.DrawText(text, rect, format);
    // Prepared with this canvas's brush and turned font, as the drawing will see them.
    m.Brush = Brush;
    const int rotation = EffectiveRotation();
    if (rotation != 0) m.SelectRotatedFont(rotation);
    auto prepared = m.PrepareText(text, rect, format);
    if (rotation != 0) m.RestoreRotatedFont();
    // The height is measured on a copy, so the caller's rectangle and the one stored in the op
    // stay as they were passed.
    TRect calc = rect;
    const int h = m.DrawText(text, calc, format | DT_CALCRECT);
    if (text.empty()) return h;
    // The next word on the line joins the one before when the canvas can draw them as one.
    auto& ops = out_.ops_;
    // Only the op directly before can be joined: a line or clip in between ends the run, which
    // keeps the drawing order.
    if (prepared && !ops.empty() && ops.back().kind == TCanvasRecording::Kind::Text && ops.back().prepared &&
        SameState(out_.states_[static_cast<std::size_t>(ops.back().state)])) {
        TPreparedText& last = *ops.back().prepared;
        const std::size_t before = last.Bytes();
        if (m.JoinPrepared(last, *prepared)) {
            // The old size is swapped for the new: a total of 1000 with a text grown from 200 to
            // 260 becomes 1060. The min keeps the unsigned subtraction from wrapping.
            out_.bytes_ = out_.bytes_ - std::min(out_.bytes_, before) + last.Bytes();
            return h;
        }
    }
    auto& op = Add(TCanvasRecording::Kind::Text);
    op.rect = rect;
    op.format = format;
    if (prepared) {
        out_.bytes_ += prepared->Bytes();
        op.prepared = std::move(prepared);
    } else {
        // With no prepared form the characters are copied, as the caller's view may not outlive
        // the call, and Replay lays them out again.
        op.text.assign(text);
        out_.bytes_ += op.text.capacity() > 15 ? op.text.capacity() + 1 : 0;
    }
    return h;
}

void TRecordingCanvas::Rectangle(int x1, int y1, int x2, int y2) { Add(TCanvasRecording::Kind::Rectangle).rect = {x1, y1, x2, y2}; }

void TRecordingCanvas::LineTo(int x, int y) {
    // The start point is stored with the line, so replaying it does not depend on where the
    // target's pen is.
    Add(TCanvasRecording::Kind::Line).rect = {penPos_.X, penPos_.Y, x, y};
    penPos_ = {x, y};
}

void TRecordingCanvas::DrawFocusRect(const TRect& r) { Add(TCanvasRecording::Kind::FocusRect).rect = r; }

// A kept picture keeps its pixels alive, also once the picture cache has let them go.
void TRecordingCanvas::Draw(int x, int y, const TBitmap& bitmap) {
    auto& op = Add(TCanvasRecording::Kind::Draw);
    op.rect = {x, y, x, y};
    op.bitmap = bitmap;
    // Counted as four bytes a pixel, so 100 x 50 adds 20000. The sizes are widened first so that
    // the product is not worked out in int.
    out_.bytes_ += static_cast<std::size_t>(bitmap.Width()) * static_cast<std::size_t>(bitmap.Height()) * 4;
}

void TRecordingCanvas::StretchDraw(const TRect& r, const TBitmap& bitmap) {
    auto& op = Add(TCanvasRecording::Kind::StretchDraw);
    op.rect = r;
    op.bitmap = bitmap;
    out_.bytes_ += static_cast<std::size_t>(bitmap.Width()) * static_cast<std::size_t>(bitmap.Height()) * 4;
}

void TRecordingCanvas::PushClipRect(const TRect& r) { Add(TCanvasRecording::Kind::PushClip).rect = r; }

void TRecordingCanvas::PopClip() { Add(TCanvasRecording::Kind::PopClip); }

// Drawing that asks what can be seen depends on where it is made.
TRect TRecordingCanvas::VisibleBounds() const {
    // Nothing sets this back to true: one question about visibility marks the whole recording.
    out_.reusable_ = false;
    return measurer_.VisibleBounds();
}

} // namespace corvela
