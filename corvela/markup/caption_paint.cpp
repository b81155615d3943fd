#include "corvela/markup/caption_paint.h"

#include <algorithm>

namespace corvela {

namespace {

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

bool Meets(const TRect& a, const TRect& b) {
    return a.Left < b.Right && b.Left < a.Right && a.Top < b.Bottom && b.Top < a.Bottom;
}

} // namespace

// The canvas a caption is painted on to build its painting: it measures on the canvas it was
// made over (so the layout is that canvas's) and keeps the runs it is asked to draw, line by
// line as the renderer tells it.
class TCaptionPaintBuilder final : public TCanvas, public TMarkupPaintListener {
public:
    TCaptionPaintBuilder(TCanvas& measurer, TCaptionPaint& out) : measurer_(measurer), out_(out) {
        Font.Assign(measurer.Font);
        Brush = measurer.Brush;
        Pen = measurer.Pen;
        penPos_ = measurer.PenPos();
        if (measurer.EffectiveRotation() != 0) SelectRotatedFont(measurer.EffectiveRotation());
        out_.lines_.emplace_back();
    }
    ~TCaptionPaintBuilder() override {
        out_.end_ = TCaptionPaint::State{Font, Brush, Pen, EffectiveRotation()};
        out_.endPenPos_ = penPos_;
    }

    // --- the renderer's listener
    void LineBegins(int) override {
        if (out_.lines_.back().first != out_.runs_.size())
            out_.lines_.emplace_back().first = out_.runs_.size();
    }
    void Framed(int anchor, const TRect& frame) override {
        auto& run = Add(TCaptionPaint::Kind::Frame);
        run.anchor = anchor;
        run.rect = frame;
        Reached(run);
    }

    // --- the canvas
    int TextWidth(std::string_view text) override { return Measurer().TextWidth(text); }
    int TextHeight(std::string_view text) override { return Measurer().TextHeight(text); }
    int DrawText(std::string_view text, TRect& rect, unsigned format) override;
    void Rectangle(int x1, int y1, int x2, int y2) override {
        auto& run = Add(TCaptionPaint::Kind::Fill);
        run.rect = {x1, y1, x2, y2};
        Reached(run);
    }
    void LineTo(int x, int y) override {
        auto& run = Add(TCaptionPaint::Kind::Rule);
        run.rect = {penPos_.X, penPos_.Y, x, y};
        penPos_ = {x, y};
        Reached(run);
    }
    void DrawFocusRect(const TRect& r) override {
        auto& run = Add(TCaptionPaint::Kind::Frame);
        run.rect = r;
        Reached(run);
    }
    // A kept picture keeps its pixels alive, also once the picture cache has let them go.
    void Draw(int x, int y, const TBitmap& bitmap) override {
        Picture(TCaptionPaint::Kind::Picture, {x, y, x, y}, bitmap);
    }
    void StretchDraw(const TRect& r, const TBitmap& bitmap) override {
        Picture(TCaptionPaint::Kind::StretchedPicture, r, bitmap);
    }
    void PushClipRect(const TRect& r) override {
        Add(TCaptionPaint::Kind::PushClip).rect = r;
        clips_.push_back(clips_.empty() ? r : IntersectRects(clips_.back(), r));
        out_.clips_ = true;
    }
    void PopClip() override {
        Add(TCaptionPaint::Kind::PopClip);
        if (!clips_.empty()) clips_.pop_back();
    }
    // Drawing that asks what can be seen depends on where it is made.
    TRect VisibleBounds() const override {
        out_.reusable_ = false;
        return measurer_.VisibleBounds();
    }
    bool PlaceBidiLine(const std::vector<TLinePiece>& pieces, std::vector<int>& lefts) override {
        return Measurer().PlaceBidiLine(pieces, lefts);
    }
    void ShapeAhead(std::string_view text) override { Measurer().ShapeAhead(text); }

private:
    // The measurer measures with this canvas's font; its turned font does not change widths.
    TCanvas& Measurer() {
        measurer_.Font.Assign(Font);
        return measurer_;
    }
    bool SameState(const TCaptionPaint::State& s) const {
        return s.Rotation == EffectiveRotation() && s.Pen.Color == Pen.Color &&
               s.Brush.Color() == Brush.Color() && s.Brush.Style() == Brush.Style() &&
               s.Font.SameShape(Font) && s.Font.Color() == Font.Color();
    }
    TCaptionPaint::Run& Add(TCaptionPaint::Kind kind) {
        auto& states = out_.states_;
        if (states.empty() || !SameState(states.back())) {
            states.push_back(TCaptionPaint::State{Font, Brush, Pen, EffectiveRotation()});
            out_.bytes_ +=
                sizeof(TCaptionPaint::State) + (Font.Name().size() > 15 ? Font.Name().size() + 1 : 0);
        }
        auto& run = out_.runs_.emplace_back();
        run.kind = kind;
        run.state = static_cast<int>(states.size()) - 1;
        out_.bytes_ += sizeof(TCaptionPaint::Run);
        return run;
    }
    // Where the run can draw joins its line's reach and the painting's.
    void Reached(const TCaptionPaint::Run& run) {
        TCaptionPaint::Line& line = out_.lines_.back();
        TRect r;
        if (!TCaptionPaint::RunReach(run, r)) {
            line.reachKnown = false;
            out_.reachKnown_ = false;
            return;
        }
        line.reach = UnionRects(line.reach, r);
        out_.reach_ = UnionRects(out_.reach_, clips_.empty() ? r : IntersectRects(r, clips_.back()));
    }
    void Picture(TCaptionPaint::Kind kind, const TRect& r, const TBitmap& bitmap) {
        auto& run = Add(kind);
        run.rect = r;
        run.bitmap = bitmap;
        out_.bytes_ +=
            static_cast<std::size_t>(bitmap.Width()) * static_cast<std::size_t>(bitmap.Height()) * 4;
        Reached(run);
    }

    TCanvas& measurer_;
    TCaptionPaint& out_;
    std::vector<TRect> clips_; // drawing inside a clip reaches no further than the clip
};

int TCaptionPaintBuilder::DrawText(std::string_view text, TRect& rect, unsigned format) {
    TCanvas& m = Measurer();
    if (format & DT_CALCRECT) return m.DrawText(text, rect, format);
    // Prepared with this canvas's brush and turned font, as the drawing will see them.
    m.Brush = Brush;
    const int rotation = EffectiveRotation();
    if (rotation != 0) m.SelectRotatedFont(rotation);
    auto prepared = m.PrepareText(text, rect, format);
    if (rotation != 0) m.RestoreRotatedFont();
    TRect calc = rect;
    const int h = m.DrawText(text, calc, format | DT_CALCRECT);
    if (text.empty()) return h;
    // The next word on the line joins the one before when the canvas can draw them as one.
    auto& runs = out_.runs_;
    if (prepared && runs.size() > out_.lines_.back().first && runs.back().kind == TCaptionPaint::Kind::Text &&
        runs.back().prepared && SameState(out_.states_[static_cast<std::size_t>(runs.back().state)])) {
        TPreparedText& last = *runs.back().prepared;
        const std::size_t before = last.Bytes();
        if (m.JoinPrepared(last, *prepared)) {
            out_.bytes_ = out_.bytes_ - std::min(out_.bytes_, before) + last.Bytes();
            Reached(runs.back());
            return h;
        }
    }
    auto& run = Add(TCaptionPaint::Kind::Text);
    run.rect = rect;
    run.format = format;
    if (prepared) {
        out_.bytes_ += prepared->Bytes();
        run.prepared = std::move(prepared);
    } else {
        run.text.assign(text);
        out_.bytes_ += run.text.capacity() > 15 ? run.text.capacity() + 1 : 0;
    }
    Reached(run);
    return h;
}

void TCaptionPaint::Build(TCanvas& canvas, const Painter& paint) {
    *this = TCaptionPaint();
    {
        TCaptionPaintBuilder builder(canvas, *this);
        paint(builder, builder);
    }
    runs_.shrink_to_fit();
    lines_.shrink_to_fit();
}

bool TCaptionPaint::RunReach(const Run& run, TRect& r) {
    r = run.rect;
    switch (run.kind) {
    case Kind::Text:
        return run.prepared && run.prepared->Reach(r);
    case Kind::Rule: // the pixels between the end points, both included
        r = TRect{std::min(run.rect.Left, run.rect.Right), std::min(run.rect.Top, run.rect.Bottom),
                  SatAdd(std::max(run.rect.Left, run.rect.Right), 1),
                  SatAdd(std::max(run.rect.Top, run.rect.Bottom), 1)};
        return true;
    case Kind::Picture:
        r.Right = SatAdd(r.Left, run.bitmap.Width());
        r.Bottom = SatAdd(r.Top, run.bitmap.Height());
        return true;
    case Kind::PushClip:
    case Kind::PopClip:
        r = TRect{};
        return true;
    default:
        return true;
    }
}

bool TCaptionPaint::Reach(TRect& out) const {
    out = reach_;
    return reachKnown_;
}

void TCaptionPaint::DrawRun(TCanvas& target, const Run& run, int dx, int dy, const TRect& seen) const {
    switch (run.kind) {
    case Kind::Text:
        if (run.prepared) {
            target.DrawPrepared(*run.prepared, dx, dy, seen);
        } else {
            TRect r = Moved(run.rect, dx, dy);
            target.DrawText(run.text, r, run.format);
        }
        break;
    case Kind::Fill:
        target.Rectangle(Moved(run.rect, dx, dy));
        break;
    case Kind::Rule:
        target.MoveTo(SatAdd(run.rect.Left, dx), SatAdd(run.rect.Top, dy));
        target.LineTo(SatAdd(run.rect.Right, dx), SatAdd(run.rect.Bottom, dy));
        break;
    case Kind::Frame:
        target.DrawFocusRect(Moved(run.rect, dx, dy));
        break;
    case Kind::Picture:
        target.Draw(SatAdd(run.rect.Left, dx), SatAdd(run.rect.Top, dy), run.bitmap);
        break;
    case Kind::StretchedPicture:
        target.StretchDraw(Moved(run.rect, dx, dy), run.bitmap);
        break;
    case Kind::PushClip:
        target.PushClipRect(Moved(run.rect, dx, dy));
        break;
    case Kind::PopClip:
        target.PopClip();
        break;
    }
}

void TCaptionPaint::Paint(TCanvas& target, int dx, int dy, int focusAnchor) const {
    int applied = -1;
    // What can be seen changes only with the clip.
    TRect seen = target.VisibleBounds();
    for (std::size_t l = 0; l < lines_.size(); ++l) {
        const Line& line = lines_[l];
        const std::size_t end = l + 1 < lines_.size() ? lines_[l + 1].first : runs_.size();
        const bool hidden = line.reachKnown && !Meets(Moved(line.reach, dx, dy), seen);
        if (hidden && !clips_) continue;
        for (std::size_t i = line.first; i < end; ++i) {
            const Run& run = runs_[i];
            const bool clip = run.kind == Kind::PushClip || run.kind == Kind::PopClip;
            if (hidden && !clip) continue;
            // A frame stands for its anchor's focus: drawn only when that anchor has it.
            if (run.kind == Kind::Frame && run.anchor >= 0 && run.anchor != focusAnchor) continue;
            if (run.state != applied) {
                const State& s = states_[static_cast<std::size_t>(run.state)];
                Apply(target, s.Font, s.Brush, s.Pen, s.Rotation);
                applied = run.state;
            }
            DrawRun(target, run, dx, dy, seen);
            if (clip) seen = target.VisibleBounds();
        }
    }
    LeaveEndState(target, dx, dy);
}

void TCaptionPaint::LeaveEndState(TCanvas& target, int dx, int dy) const {
    Apply(target, end_.Font, end_.Brush, end_.Pen, end_.Rotation);
    target.MoveTo(SatAdd(endPenPos_.X, dx), SatAdd(endPenPos_.Y, dy));
}

} // namespace corvela
