/*
 * Turns a caption's laid-out runs into drawing in a given look. The Resolver walks the runs in
 * order, applying style changes to the canvas, and either draws each run at once (PaintOnce, which
 * PaintCaption uses) or keeps it with the font, brush, pen and rotation it needs (Resolve). Paint
 * then replays what was kept at any offset, so Resolve has to come first. Kept runs stay in layout
 * coordinates, grouped by line, and share states by index; a line out of sight is skipped, and the
 * ink that decides this is measured late and cached.
 */
#include "corvela/markup/caption_paint.h"

#include <algorithm>
#include <optional>
#include <string>

namespace corvela {

namespace {

// Rotation goes last, after the font it turns. An angle the canvas already reports is not selected
// again, and rotation 0 restores the upright font only when a rotated one is selected.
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

// Edges are half open, so rectangles that only touch do not meet: 0 to 10 and 10 to 20 across give
// false, since 10 < 10 fails.
bool Meets(const TRect& a, const TRect& b) {
    return a.Left < b.Right && b.Left < a.Right && a.Top < b.Bottom && b.Top < a.Bottom;
}

// Folds style and colour into one value, with clNone for a clear brush, so that a single saved
// colour is enough for SetBrushOrClear to bring transparency back.
TColor BrushColorOrNone(const TCanvas& c) {
    return c.Brush.Style() == TBrushStyle::bsClear ? clNone : c.Brush.Color();
}

void SetBrushOrClear(TCanvas& c, TColor color) {
    c.Brush.SetColor(color);
    if (color == clNone) c.Brush.SetStyle(TBrushStyle::bsClear);
}

} // namespace

// ---------------------------------------------------------------------------------------
// Style changes
// ---------------------------------------------------------------------------------------

void ApplyStyleOp(TCanvas& c, const TStyleOp& op, const TMarkupStyle& look, TStyleState& st, bool measuring) {
    // The saved values in st are single slots, not a stack: an end op goes back to the base font
    // or to what was saved last, so ops must arrive in the order the renderer met them.
    TFont& f = c.Font;
    const auto set = [&f](TFontStyle style, bool on) {
        if (on)
            f.Include(style);
        else
            f.Exclude(style);
    };
    // An anchor is styled as hovered unless only the hovered anchor is (HoverOnly).
    const auto hoverStyled = [&](int anchor) { return !look.HoverOnly || look.HoverAnchor == anchor; };
    switch (op.kind) {
    case TStyleOp::Bold: set(fsBold, op.on); break;
    case TStyleOp::Italic: set(fsItalic, op.on); break;
    case TStyleOp::Strike: set(fsStrikeOut, op.on); break;
    case TStyleOp::Underline: set(fsUnderline, op.on); break;
    case TStyleOp::BaseColor: f.SetColor(st.BaseFont.Color()); break;
    case TStyleOp::Blink:
        // In the hidden phase the text is still drawn, in the colour the brush had on entry, so it
        // disappears into a background of that colour while its place on the line stays the same.
        if (!look.BlinkVisible) f.SetColor(st.EntryBrushColor);
        break;
    case TStyleOp::FontTag:
        if (op.hasFace) f.SetName(op.face);
        if (op.hasSize) f.SetSize(op.size);
        // Face and size change the widths and so apply to measuring too; colours do not, and
        // selected text keeps the colours it came with. FontEnd stops on the same condition, so a
        // background skipped here is not undone there.
        if (measuring || look.AsSelected) break;
        if (op.hasColor) f.SetColor(op.colorNamed ? op.color : f.Color());
        if (op.hasBg) {
            st.FontSavedBrush = BrushColorOrNone(c);
            c.Brush.SetColor(op.bgNamed ? op.bg : c.Brush.Color());
        }
        break;
    case TStyleOp::FontEnd:
        // Back to the block's base font, not to that of an enclosing font tag.
        f.SetName(st.BaseFont.Name());
        f.SetSize(st.BaseFont.Size());
        if (measuring || look.AsSelected) break;
        f.SetColor(st.BaseFont.Color());
        SetBrushOrClear(c, st.FontSavedBrush);
        break;
    case TStyleOp::AnchorStart: {
        // Underline, background and colour are changed here under the same conditions AnchorEnd
        // uses to undo them, so both ops of an anchor need the same look.
        if (hoverStyled(op.anchor)) {
            f.Include(fsUnderline);
            if (look.HoverBackColor != clNone) {
                st.AnchorSavedBrush = BrushColorOrNone(c);
                c.Brush.SetColor(look.HoverBackColor);
            }
            if (look.HoverColor != clNone) {
                st.AnchorSavedFontColor = f.Color();
                f.SetColor(look.HoverColor);
            }
        }
        // The anchor colour normally replaces the hover colour set above. With HoverOnly and
        // HoverAnchor 2, anchor 2 keeps HoverColor and anchor 3 gets AnchorColor; without
        // HoverOnly every anchor is underlined but ends up in AnchorColor, unless drawn as
        // selected.
        const bool keepsHoverColor = look.HoverColor != clNone && look.HoverAnchor == op.anchor && look.HoverOnly;
        if (!look.AsSelected && !keepsHoverColor) f.SetColor(look.AnchorColor);
        break;
    }
    case TStyleOp::AnchorEnd:
        if (hoverStyled(op.anchor)) {
            f.Exclude(fsUnderline);
            if (look.HoverBackColor != clNone) SetBrushOrClear(c, st.AnchorSavedBrush);
            if (look.HoverColor != clNone) f.SetColor(st.AnchorSavedFontColor);
        }
        // Outside a selection this overrides the colour restored just before, so
        // AnchorSavedFontColor has the last word only when AsSelected is set.
        if (!look.AsSelected) f.SetColor(st.BaseFont.Color());
        break;
    case TStyleOp::ParaBg:
        st.ParaSavedBrush = BrushColorOrNone(c);
        c.Brush.SetColor(op.color);
        break;
    case TStyleOp::ParaEnd:
        // A measuring sweep leaves the paragraph's colour on the brush, because the brush carries
        // on into the drawing sweep.
        if (!measuring) SetBrushOrClear(c, st.ParaSavedBrush);
        break;
    case TStyleOp::BodyBg:
        if (op.setsColor) c.Brush.SetColor(op.color);
        // Stored in the font tag's slot so that a FontEnd whose tag set no background returns to
        // the body's colour.
        st.FontSavedBrush = c.Brush.Color();
        break;
    }
}

std::size_t TCaptionRuns::Bytes() const {
    std::size_t bytes = sizeof(*this) + Runs.capacity() * sizeof(TCaptionRun) + Lines.capacity() * sizeof(std::size_t) +
                        Hrefs.capacity() * sizeof(std::string) + Frames.capacity() * sizeof(std::vector<TRect>) +
                        Out.PlainText.capacity();
    for (const TCaptionRun& r : Runs) {
        // A string of up to 15 characters is taken to live inside the string object, which sizeof
        // has counted already; a longer one adds its buffer and the terminator, so a capacity of
        // 30 adds 31.
        if (r.text.capacity() > 15) bytes += r.text.capacity() + 1;
        // Four bytes a pixel, so a picture of 10 by 20 adds 800. The sizes are widened before
        // multiplying, and a bitmap shared by two runs is counted for each.
        if (r.bitmap)
            bytes += static_cast<std::size_t>(r.bitmap->Width()) * static_cast<std::size_t>(r.bitmap->Height()) * 4;
    }
    for (const std::string& h : Hrefs)
        if (h.capacity() > 15) bytes += h.capacity() + 1;
    for (const auto& f : Frames)
        bytes += f.capacity() * sizeof(TRect);
    return bytes;
}

// ---------------------------------------------------------------------------------------
// Resolving the runs in a look
// ---------------------------------------------------------------------------------------

// Walks the runs as a paint would, applying each style change to the canvas, and keeps what
// each run is drawn with. The canvas prepares the text (in its current font and brush) and
// is put back as it was found.
class TCaptionPaint::Resolver {
public:
    // The canvas is recorded before Run touches it, and the destructor puts it back. Both
    // references are kept, so canvas and paint must outlive the resolver.
    Resolver(TCanvas& canvas, TCaptionPaint& out) : c_(canvas), out_(out) {
        font_.Assign(canvas.Font);
        brush_ = canvas.Brush;
        pen_ = canvas.Pen;
        rotated_ = canvas.RotationSelected();
        rotation_ = canvas.EffectiveRotation();
    }
    ~Resolver() {
        c_.Font.Assign(font_);
        c_.Brush = brush_;
        c_.Pen = pen_;
        // Done after the font is assigned, in the same order as Apply, so that the angle goes on
        // top of the caller's own font.
        if (rotated_ && rotation_ != 0)
            c_.SelectRotatedFont(rotation_);
        else
            c_.RestoreRotatedFont();
    }
    void Run(const TCaptionRuns& runs, const TMarkupStyle& look);
    TPoint shown;      // where the runs will be painted from where they were laid out
    bool direct = false; // draw each run on the canvas now, keeping nothing
    int focus = -1;      // then the anchor whose frames are drawn

private:
    // Compares with the canvas as it is now, without building a State first. The font's colour is
    // compared beside SameShape, so the same face in two colours makes two states.
    bool SameState(const State& s) const {
        return s.Rotation == c_.EffectiveRotation() && s.Pen.Color == c_.Pen.Color &&
               s.Brush.Color() == c_.Brush.Color() && s.Brush.Style() == c_.Brush.Style() && s.Font.SameShape(c_.Font) &&
               s.Font.Color() == c_.Font.Color();
    }
    // Only the latest state is looked at: runs in states A, A, B, A store three states, not two.
    // Callers fill in the returned run before they add the next.
    TCaptionPaint::Run& Add(Kind kind) {
        auto& states = out_.states_;
        if (states.empty() || !SameState(states.back())) {
            states.push_back(State{c_.Font, c_.Brush, c_.Pen, c_.EffectiveRotation()});
            out_.bytes_ += sizeof(State) + (c_.Font.Name().size() > 15 ? c_.Font.Name().size() + 1 : 0);
        }
        auto& run = out_.runs_.emplace_back();
        run.kind = kind;
        run.state = static_cast<int>(states.size()) - 1;
        out_.bytes_ += sizeof(TCaptionPaint::Run);
        return run;
    }
    // Where the run stands joins its line's bounds (its ink is found only when asked for).
    void Reached(const TCaptionPaint::Run& run) {
        TCaptionPaint::Line& line = out_.lines_.back();
        TRect r;
        // Text counts with its laid-out rectangle, because asking for its ink would mean measuring
        // it here. For the other kinds RunReach reads the picture's size, so the run must be
        // filled in before this call.
        if (run.kind == Kind::Text)
            r = run.rect;
        else
            TCaptionPaint::RunReach(run, r);
        line.bounds = UnionRects(line.bounds, r);
    }
    void Text(std::string_view text, const TRect& rect, unsigned format);
    TRect Shown(TRect r) const {
        OffsetRect(r, shown.X, shown.Y);
        return r;
    }
    void Fill(const TRect& r) {
        // Only direct drawing is moved by shown; a kept run stays where it was laid out and gets
        // its offset from Paint.
        if (direct) {
            c_.Rectangle(Shown(r));
            return;
        }
        auto& run = Add(Kind::Fill);
        run.rect = r;
        Reached(run);
    }
    // A kept picture keeps its pixels alive, also once the picture cache has let them go.
    void Picture(Kind kind, const TRect& r, const std::shared_ptr<const TBitmap>& bitmap) {
        if (!bitmap) return;
        if (direct) {
            const TRect at = Shown(r);
            if (kind == Kind::Picture)
                c_.Draw(at.Left, at.Top, *bitmap);
            else
                c_.StretchDraw(at, *bitmap);
            return;
        }
        auto& run = Add(kind);
        run.rect = r;
        run.bitmap = bitmap;
        // Added for each use, so a bitmap drawn as nine tiles counts nine times.
        out_.bytes_ += static_cast<std::size_t>(bitmap->Width()) * static_cast<std::size_t>(bitmap->Height()) * 4;
        Reached(run);
    }
    void Tiles(const TCaptionRun& r);

    TCanvas& c_;
    TCaptionPaint& out_;
    TFont font_;
    TBrush brush_;
    TPen pen_;
    bool rotated_ = false;
    int rotation_ = 0;
    std::vector<TRect> clips_; // drawing inside a clip reaches no further than the clip
};

// Draws the text at once in direct mode. Otherwise the canvas prepares it in its current font and
// brush, so the style ops before it must have been applied already.
void TCaptionPaint::Resolver::Text(std::string_view text, const TRect& rect, unsigned format) {
    if (text.empty()) return;
    if (direct) {
        TRect r = Shown(rect);
        c_.DrawText(text, r, format);
        return;
    }
    auto prepared = c_.PrepareText(text, rect, format);
    // The next word on the line joins the one before when the canvas can draw them as one.
    auto& runs = out_.runs_;
    // The size test makes sure the last run belongs to the current line, which also rules out an
    // empty list; without it a word could join the end of the line above.
    if (prepared && runs.size() > out_.lines_.back().first && runs.back().kind == Kind::Text &&
        runs.back().prepared && SameState(out_.states_[static_cast<std::size_t>(runs.back().state)])) {
        TPreparedText& last = *runs.back().prepared;
        const std::size_t before = last.Bytes();
        if (c_.JoinPrepared(last, *prepared)) {
            // Swaps the old size for the joined one: 1000 in all with a text grown from 200 to 260
            // gives 1060. The min keeps the unsigned subtraction from wrapping.
            out_.bytes_ = out_.bytes_ - std::min(out_.bytes_, before) + last.Bytes();
            out_.lines_.back().bounds = UnionRects(out_.lines_.back().bounds, rect);
            return;
        }
    }
    auto& run = Add(Kind::Text);
    run.rect = rect;
    run.format = format;
    if (prepared) {
        out_.bytes_ += prepared->Bytes();
        run.prepared = std::move(prepared);
    } else {
        // When the canvas prepares nothing, the words themselves are kept and DrawRun hands them
        // to DrawText. The ink of such a run is unknown, so its line is never skipped as hidden.
        run.text.assign(text);
        out_.bytes_ += run.text.capacity() > 15 ? run.text.capacity() + 1 : 0;
    }
    Reached(run);
}

// A background picture tiled from the block's corner, but only over what can be seen: such a
// paint depends on where it is made.
void TCaptionPaint::Resolver::Tiles(const TCaptionRun& r) {
    const TRect& block = r.rect;
    std::optional<TClipGuard> guard;
    if (direct)
        guard.emplace(c_, Shown(block));
    else
        Add(Kind::PushClip).rect = block;
    clips_.push_back(clips_.empty() ? block : IntersectRects(clips_.back(), block));
    out_.clips_ = true;
    out_.reusable_ = false;
    // Brings the visible area from canvas into layout coordinates: with shown.X 10, 0 to 100
    // becomes -10 to 90. SatSub(0, X) also copes with INT_MIN, which a plain minus would overflow.
    TRect seen = c_.VisibleBounds();
    OffsetRect(seen, SatSub(0, shown.X), SatSub(0, shown.Y));
    seen = IntersectRects(seen, block);
    if (!r.bitmap) return;
    const std::shared_ptr<const TBitmap>& bmp = r.bitmap;
    // Tile sizes and positions are long long so that stepping past the last tile near INT_MAX
    // cannot overflow.
    const long long bw = r.whole ? bmp->Width() : r.size.X, bh = r.whole ? bmp->Height() : r.size.Y;
    // A tile size of zero would divide by zero below. The loops start at the tile that covers the
    // first visible pixel, on the grid from the block's corner: block top 10, tile height 20 and
    // seen top 55 give 10 + 45 / 20 * 20 = 50.
    if (bw > 0 && bh > 0 && seen.Right > seen.Left && seen.Bottom > seen.Top)
        for (long long y = block.Top + (static_cast<long long>(seen.Top) - block.Top) / bh * bh; y < seen.Bottom; y += bh)
            for (long long x = block.Left + (static_cast<long long>(seen.Left) - block.Left) / bw * bw; x < seen.Right;
                 x += bw) {
                const int ix = static_cast<int>(x), iy = static_cast<int>(y);
                // A whole bitmap needs only its corner; RunReach takes the right and bottom edges
                // from the bitmap's size.
                if (r.whole)
                    Picture(Kind::Picture, TRect{ix, iy, ix, iy}, bmp);
                else
                    Picture(Kind::StretchedPicture, TRect{ix, iy, SatAdd(ix, r.size.X), SatAdd(iy, r.size.Y)}, bmp);
            }
    if (!direct) Add(Kind::PopClip);
    if (!clips_.empty()) clips_.pop_back();
}

// Replays the style changes on the canvas so that each drawn run finds the font, brush and pen it
// needs, then records in end_ and endPenPos_ what a paint leaves behind.
void TCaptionPaint::Resolver::Run(const TCaptionRuns& runs, const TMarkupStyle& look) {
    TStyleState st;
    st.BaseFont.Assign(c_.Font);
    // Read before the brush is made transparent below; hidden blink text and the end state both
    // need the caller's colour.
    st.EntryBrushColor = c_.Brush.Color();
    const TBrushStyle entryStyle = c_.Brush.Style();
    const TColor entryPen = c_.Pen.Color;
    TPoint penPos = c_.PenPos();
    c_.RestoreRotatedFont();
    c_.Brush.SetColor(clNone); // transparent text
    // There has to be a line from the start, since Text and Reached work on lines_.back().
    out_.lines_.emplace_back();
    std::size_t line = 0;
    // Each line is measured in the font the last measuring sweep left and drawn in the one the
    // last drawing sweep left; the brush goes on from one sweep to the next.
    TFont measureFont, drawFont;
    measureFont.Assign(c_.Font);
    // Starting in the drawing sweep means the first switch to measuring stores drawFont before any
    // switch back reads it, so drawFont needs no starting value.
    bool measuring = false;
    for (std::size_t i = 0; i < runs.Runs.size(); ++i) {
        const TCaptionRun& r = runs.Runs[i];
        const bool measured = r.kind == TCaptionRun::Style && r.measured;
        bool drawing = false;
        while (line < runs.Lines.size() && runs.Lines[line] <= i) {
            // A new line opens only if the last one received runs, so lines that draw nothing
            // leave no empty entries: with starts 0, 5, 5 and three runs kept by i = 5, one line
            // opens there, at 3.
            if (out_.lines_.back().first != out_.runs_.size()) out_.lines_.emplace_back().first = out_.runs_.size();
            ++line;
            drawing = true;
        }
        // The canvas has one font for both sweeps, so at each switch the font in use is put away
        // and the other sweep's is taken up. Sizes changed while measuring then do not leak into
        // the drawing.
        if (measuring && (drawing || !measured)) {
            measureFont.Assign(c_.Font);
            c_.Font.Assign(drawFont);
            measuring = false;
        } else if (!measuring && measured) {
            drawFont.Assign(c_.Font);
            c_.Font.Assign(measureFont);
            measuring = true;
        }
        const auto turn = [&] {
            if (r.rotation != 0)
                c_.SelectRotatedFont(r.rotation);
            else
                c_.RestoreRotatedFont();
        };
        switch (r.kind) {
        case TCaptionRun::Style: {
            // A copy, because the runs are const and can be resolved again in another look; the
            // face name travels in the run's text.
            TStyleOp op = r.style;
            op.face = r.text;
            ApplyStyleOp(c_, op, look, st, r.measured);
            break;
        }
        case TCaptionRun::Text: {
            turn();
            if (r.shadow) {
                TRect s = r.shadowRect;
                // The stored rectangle fits only the offset it was laid out with. For another, the
                // text's own rectangle is moved: text at (10, 5) with an offset of 2 has its
                // shadow at (12, 7).
                if (look.ShadowOffset != r.shadowOffset) {
                    s = r.rect;
                    OffsetRect(s, look.ShadowOffset, look.ShadowOffset);
                }
                const TColor saved = c_.Font.Color();
                c_.Font.SetColor(look.ShadowColor);
                // The shadow goes first so that the text covers it.
                Text(r.text, s, r.format);
                c_.Font.SetColor(saved);
            }
            Text(r.text, r.rect, r.format);
            break;
        }
        case TCaptionRun::Bullet: {
            const std::string saved = c_.Font.Name();
            c_.Font.SetName("Symbol");
            // Turned only after the name is set, so that the rotation is selected with Symbol in
            // place.
            turn();
            Text(r.text, r.rect, 0);
            c_.Font.SetName(saved);
            break;
        }
        case TCaptionRun::LineFill:
        case TCaptionRun::Fill: {
            // A line's paragraph background, or the fill that goes with a background change:
            // outlined in the brush's colour.
            const TColor pen = c_.Pen.Color;
            c_.Pen.Color = c_.Brush.Color();
            Fill(r.rect);
            c_.Pen.Color = pen;
            break;
        }
        case TCaptionRun::Rule: {
            const TColor pen = c_.Pen.Color;
            c_.Pen.Color = clBlack;
            if (direct) {
                const TRect at = Shown(r.rect);
                c_.MoveTo(at.Left, at.Top);
                c_.LineTo(at.Right, at.Bottom);
            } else {
                auto& run = Add(Kind::Rule);
                run.rect = r.rect;
                Reached(run);
            }
            // Noted in layout coordinates, as LeaveEndState adds the paint's offset.
            penPos = {r.rect.Right, r.rect.Bottom};
            c_.Pen.Color = pen;
            break;
        }
        case TCaptionRun::Picture: Picture(Kind::Picture, r.rect, r.bitmap); break;
        case TCaptionRun::Stretched: Picture(Kind::StretchedPicture, r.rect, r.bitmap); break;
        case TCaptionRun::ListPicture: {
            if (direct) {
                const TRect at = Shown(r.rect);
                if (r.images) r.images->Draw(c_, at.Left, at.Top, r.index);
                break;
            }
            auto& run = Add(Kind::ListPicture);
            run.rect = r.rect;
            run.images = r.images;
            run.index = r.index;
            Reached(run);
            break;
        }
        case TCaptionRun::Tiles: Tiles(r); break;
        case TCaptionRun::Frame: {
            if (direct) {
                if (r.anchor == focus) c_.DrawFocusRect(Shown(r.rect));
                break;
            }
            // Frames of every anchor are kept, whichever has the focus, so moving the focus needs
            // no new Resolve: Paint picks the ones to draw.
            auto& run = Add(Kind::Frame);
            run.anchor = r.anchor;
            run.rect = r.rect;
            Reached(run);
            break;
        }
        }
    }
    // The block call puts the canvas back as it found it; the pen stays where a rule left it.
    c_.RestoreRotatedFont();
    // Base font, the entry colours and no rotation, whatever styles were still open at the end of
    // the runs.
    out_.end_ = State{st.BaseFont, TBrush{}, TPen{entryPen}, 0};
    out_.end_.Brush.SetColor(st.EntryBrushColor);
    out_.end_.Brush.SetStyle(entryStyle);
    out_.endPenPos_ = penPos;
}

void TCaptionPaint::PaintOnce(TCanvas& canvas, const TCaptionRuns& runs, const TMarkupStyle& look, int dx, int dy,
                              int focusAnchor) {
    // The resolver needs a paint to work on, but in direct mode no runs or states are stored in
    // it, so it is dropped at the end.
    TCaptionPaint unused;
    {
        Resolver resolver(canvas, unused);
        resolver.shown = TPoint{dx, dy};
        resolver.direct = true;
        resolver.focus = focusAnchor;
        resolver.Run(runs, look);
    }
}

// Replaces whatever was kept before. The offset does not move the kept runs; it only says where
// the paint will be made, so that background tiles are chosen for what is visible there.
void TCaptionPaint::Resolve(TCanvas& canvas, const TCaptionRuns& runs, const TMarkupStyle& look, int dx, int dy) {
    *this = TCaptionPaint();
    {
        Resolver resolver(canvas, *this);
        resolver.shown = TPoint{dx, dy};
        resolver.Run(runs, look);
    }
    runs_.shrink_to_fit();
    lines_.shrink_to_fit();
}

// Sets r to the pixels a run can touch, in layout coordinates; false means the ink is not known
// and r must not be used to rule the run out.
bool TCaptionPaint::RunReach(const Run& run, TRect& r) {
    r = run.rect;
    switch (run.kind) {
    case Kind::Text:
        return run.prepared && run.prepared->Reach(r);
    case Kind::Rule: // the pixels between the end points, both included
        // A rule from (10, 20) to (110, 20) gives {10, 20, 111, 21}; without the added 1 it would
        // have no height. Min and max allow for end points in either order.
        r = TRect{std::min(run.rect.Left, run.rect.Right), std::min(run.rect.Top, run.rect.Bottom),
                  SatAdd(std::max(run.rect.Left, run.rect.Right), 1),
                  SatAdd(std::max(run.rect.Top, run.rect.Bottom), 1)};
        return true;
    case Kind::Picture:
        // The picture is drawn at its own size, so the laid-out right and bottom edges do not
        // count.
        r.Right = SatAdd(r.Left, run.bitmap ? run.bitmap->Width() : 0);
        r.Bottom = SatAdd(r.Top, run.bitmap ? run.bitmap->Height() : 0);
        return true;
    case Kind::ListPicture:
        if (!run.images) return false;
        r.Right = SatAdd(r.Left, run.images->Width());
        r.Bottom = SatAdd(r.Top, run.images->Height());
        return true;
    case Kind::PushClip:
    case Kind::PopClip:
        r = TRect{};
        return true;
    default:
        return true;
    }
}

// The ink of every run, line by line, within the clips in force: text is measured for it only
// here, once, as a paint asks whether a line is out of sight or a picture asks what it holds.
void TCaptionPaint::FindReach() const {
    if (reachFound_) return;
    reachFound_ = true;
    reach_ = TRect{};
    reachKnown_ = true;
    // Declared outside the loop over lines because a clip can stay in force from one line to the
    // next.
    std::vector<TRect> clips;
    for (std::size_t l = 0; l < lines_.size(); ++l) {
        const Line& line = lines_[l];
        line.reach = TRect{};
        line.reachKnown = true;
        const std::size_t end = l + 1 < lines_.size() ? lines_[l + 1].first : runs_.size();
        for (std::size_t i = line.first; i < end; ++i) {
            const Run& run = runs_[i];
            if (run.kind == Kind::PushClip) {
                clips.push_back(clips.empty() ? run.rect : IntersectRects(clips.back(), run.rect));
                continue;
            }
            if (run.kind == Kind::PopClip) {
                if (!clips.empty()) clips.pop_back();
                continue;
            }
            TRect r;
            if (!RunReach(run, r)) {
                // One run of unknown ink makes its line and the whole caption unknown, though the
                // other runs are still added up.
                line.reachKnown = false;
                reachKnown_ = false;
                continue;
            }
            // The line's reach leaves the clip out and so can only be too large, which at worst
            // draws a line that is out of sight; the caption's reach_ is cut to the clip.
            line.reach = UnionRects(line.reach, r);
            reach_ = UnionRects(reach_, clips.empty() ? r : IntersectRects(r, clips.back()));
        }
    }
}

// When this returns false, out holds only the runs whose ink is known.
bool TCaptionPaint::Reach(TRect& out) const {
    FindReach();
    out = reach_;
    return reachKnown_;
}

// Expects the run's state to be on the target already, and leaves it to Paint to decide whether
// the run is drawn at all.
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
        if (run.bitmap) target.Draw(SatAdd(run.rect.Left, dx), SatAdd(run.rect.Top, dy), *run.bitmap);
        break;
    case Kind::StretchedPicture:
        if (run.bitmap) target.StretchDraw(Moved(run.rect, dx, dy), *run.bitmap);
        break;
    case Kind::ListPicture:
        if (run.images) run.images->Draw(target, SatAdd(run.rect.Left, dx), SatAdd(run.rect.Top, dy), run.index);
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
    // No state has index -1, so the first run drawn sets its own; after that runs sharing a state
    // cost no further change.
    int applied = -1;
    // What can be seen changes only with the clip.
    TRect seen = target.VisibleBounds();
    for (std::size_t l = 0; l < lines_.size(); ++l) {
        const Line& line = lines_[l];
        const std::size_t end = l + 1 < lines_.size() ? lines_[l + 1].first : runs_.size();
        // A line whose runs stand in sight is drawn; one that stands out of it may still reach
        // into sight with its ink.
        bool hidden = false;
        if (!Meets(Moved(line.bounds, dx, dy), seen)) {
            // Asked only once the laid-out bounds miss the visible area, so a caption fully in
            // sight never has its text measured for ink.
            FindReach();
            hidden = line.reachKnown && !Meets(Moved(line.reach, dx, dy), seen);
        }
        // With clips in the caption a hidden line is still walked for its clip runs, since
        // skipping a push or pop would change what later lines may draw on.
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
    // The target does not get its former font, brush and pen back; it is left in the state
    // recorded by Resolve.
    LeaveEndState(target, dx, dy);
}

void TCaptionPaint::LeaveEndState(TCanvas& target, int dx, int dy) const {
    Apply(target, end_.Font, end_.Brush, end_.Pen, end_.Rotation);
    target.MoveTo(SatAdd(endPenPos_.X, dx), SatAdd(endPenPos_.Y, dy));
}

void PaintCaption(TCanvas& canvas, const TCaptionLayout& layout, const TMarkupStyle& look, int focusAnchor) {
    const std::shared_ptr<const TCaptionRuns>& runs = layout.Runs();
    // A layout made without runs draws nothing and leaves the canvas untouched.
    if (!runs) return;
    // The offset is the way from where the runs were laid out to where the layout now is: runs at
    // (10, 10) and a layout moved to (50, 40) give (40, 30).
    TCaptionPaint::PaintOnce(canvas, *runs, look, SatSub(layout.Origin().Left, runs->Origin.Left),
                             SatSub(layout.Origin().Top, runs->Origin.Top), focusAnchor);
}

} // namespace corvela
