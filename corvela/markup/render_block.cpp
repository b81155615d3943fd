// The block renderer: a caption laid out line by line in a rectangle, each line measured
// and broken by a first sweep and placed (or hit-tested) by a second over exactly the markup
// the first sweep took (see render.cpp for the lines themselves). A line with right-to-left
// text is measured once more with its pieces where the canvas's bidirectional layout puts
// them, so that drawing and hit tests follow what is seen. A painting call lays its runs out
// this way and then paints them in its look.

#include "corvela/markup/render.h"

#include "corvela/markup/caption_layout.h"
#include "corvela/markup/caption_paint.h"
#include "corvela/markup/markup_format.h"

#include <algorithm>
#include <exception>
#include <limits>
#include <optional>

namespace corvela {

// ---------------------------------------------------------------------------------------
// 6. Block rendering
// ---------------------------------------------------------------------------------------

namespace {

// Puts the canvas back as the call found it, also when the layout fails half-way.
class CanvasRestore {
public:
    CanvasRestore(TCanvas& canvas, TMarkupDrawState& state)
        : canvas_(canvas), state_(state), brushStyle_(canvas.Brush.Style()), pen_(canvas.Pen.Color) {}
    ~CanvasRestore() {
        RestoreRotatedFont(canvas_, state_);
        canvas_.Brush.SetColor(state_.Styles.EntryBrushColor);
        canvas_.Brush.SetStyle(brushStyle_);
        canvas_.Pen.Color = pen_;
        canvas_.Font.Assign(state_.Styles.BaseFont);
    }

private:
    TCanvas& canvas_;
    TMarkupDrawState& state_;
    TBrushStyle brushStyle_;
    TColor pen_;
};

// What a measuring pass changes, kept at the start of a line so that the line can be
// measured again (once its right-to-left pieces are placed).
class LineStart {
public:
    LineStart(TCanvas& canvas, TMarkupDrawState& s, const TMarkupCursor& text, unsigned char lineAlign)
        : canvas_(canvas), s_(s), state_(s), hitHref_(*s.HitHref), plain_(s.PlainText->size()),
          anchorCount_(*s.AnchorCount), blockWidth_(*s.BlockWidth), hitAnchor_(*s.HitAnchor),
          hitRect_(*s.HitRect), mark_(s.Layout ? s.Layout->Here() : TCaptionLayout::Mark{}),
          runs_(s.Runs ? s.Runs->Runs.size() : 0), brush_(canvas.Brush), pen_(canvas.Pen.Color),
          pos_(text.Pos), lineAlign_(lineAlign) {
        font_.Assign(canvas.Font);
    }
    void Restore(TMarkupCursor& text, unsigned char& lineAlign) const {
        s_ = state_;
        *s_.HitHref = hitHref_;
        s_.PlainText->resize(plain_);
        *s_.AnchorCount = anchorCount_;
        *s_.BlockWidth = blockWidth_;
        *s_.HitAnchor = hitAnchor_;
        *s_.HitRect = hitRect_;
        if (s_.Layout) s_.Layout->Rewind(mark_);
        if (s_.Runs) s_.Runs->Runs.resize(runs_);
        canvas_.Font.Assign(font_);
        canvas_.Brush = brush_;
        canvas_.Pen.Color = pen_;
        text.Pos = pos_;
        lineAlign = lineAlign_;
    }
    bool Turned() const { return state_.SavedFontHandle; }

private:
    TCanvas& canvas_;
    TMarkupDrawState& s_;
    TMarkupDrawState state_;
    std::string hitHref_;
    std::size_t plain_;
    int anchorCount_, blockWidth_, hitAnchor_;
    TRect hitRect_;
    TCaptionLayout::Mark mark_;
    std::size_t runs_;
    TFont font_;
    TBrush brush_;
    TColor pen_;
    std::size_t pos_;
    unsigned char lineAlign_;
};

} // namespace

std::string ResolveMarkup(std::string Markup) {
    ResolveBlockEntities(Markup);
    if (Markup.find("<#") != std::string::npos) Markup = ResolveHashTag(Markup);
    return Markup;
}

namespace {
bool ResolvedBlockCall(TCanvas& Canvas, const std::string& Markup, TRect ARect, const TMarkupStyle& Style,
                       int HitX, int HitY, bool HitTestOnly, bool MeasureOnly, std::string& HitHref,
                       std::string& PlainText, std::string& FocusHref, int& BlockWidth, int& BlockHeight,
                       int& AnchorCount, int& HitAnchor, TRect& HitRect, int MeasureLimit);
} // namespace

bool RenderMarkupBlock(TCanvas& Canvas, std::string Markup, TRect ARect, TImageListRef Images, int HitX,
                       int HitY, int FocusAnchor, int HoverAnchor, int ShadowOffset, bool HitTestOnly,
                       bool MeasureOnly, bool ScaleImages, bool AsSelected, bool BlinkVisible, bool HoverOnly,
                       bool WordWrap, double ImageScale, TColor AnchorColor, TColor HoverBackColor,
                       TColor HoverColor, TColor ShadowColor, std::string& HitHref, std::string& PlainText,
                       std::string& FocusHref, int& BlockWidth, int& BlockHeight, int& AnchorCount,
                       int& HitAnchor, TRect& HitRect, int MeasureLimit) {
    try {
        Markup = ResolveMarkup(std::move(Markup));
    } catch (const std::exception&) {
        Markup.clear(); // out of memory on an absurd caption: nothing is laid out
    }
    TMarkupStyle style;
    style.Images = Images;
    style.FocusAnchor = FocusAnchor;
    style.HoverAnchor = HoverAnchor;
    style.ShadowOffset = ShadowOffset;
    style.ScaleImages = ScaleImages;
    style.AsSelected = AsSelected;
    style.BlinkVisible = BlinkVisible;
    style.HoverOnly = HoverOnly;
    style.WordWrap = WordWrap;
    style.ImageScale = ImageScale;
    style.AnchorColor = AnchorColor;
    style.HoverBackColor = HoverBackColor;
    style.HoverColor = HoverColor;
    style.ShadowColor = ShadowColor;
    return ResolvedBlockCall(Canvas, Markup, ARect, style, HitX, HitY, HitTestOnly, MeasureOnly, HitHref, PlainText,
                             FocusHref, BlockWidth, BlockHeight, AnchorCount, HitAnchor, HitRect, MeasureLimit);
}

namespace {

thread_local std::uint64_t gPasses = 0;

// The block call itself. A painting call (neither HitTestOnly nor MeasureOnly) writes the runs
// of the lines it shows into Runs and draws nothing.
bool LayOutBlock(TCanvas& Canvas, const std::string& Markup, TRect ARect, const TMarkupStyle& Style, int HitX,
                 int HitY, bool HitTestOnly, bool MeasureOnly, std::string& HitHref, std::string& PlainText,
                 int& BlockWidth, int& BlockHeight, int& AnchorCount, int& HitAnchor, TRect& HitRect,
                 int MeasureLimit, TCaptionLayout* Layout, TCaptionRuns* Runs) {
    ++gPasses;
    TMarkupDrawState s;
    static_cast<TMarkupStyle&>(s) = Style;
    s.ARect = ARect;
    s.Layout = Layout;
    s.Runs = HitTestOnly || MeasureOnly ? nullptr : Runs;
    if (Layout) Layout->Begin(ARect);
    if (s.Runs) {
        s.Runs->Clear();
        s.Runs->Origin = ARect;
        // A word and its blank make a run: enough room for a row's lines without growing.
        s.Runs->Runs.reserve(std::min<std::size_t>(Markup.size() / 4 + 4, 256));
    }
    s.HitHref = &HitHref;
    s.PlainText = &PlainText;
    s.BlockWidth = &BlockWidth;
    s.AnchorCount = &AnchorCount;
    s.HitAnchor = &HitAnchor;
    s.HitRect = &HitRect;

    s.Styles.BaseFont.Assign(Canvas.Font);
    TFont firstFont, secondFont;
    firstFont.Assign(Canvas.Font);
    secondFont.Assign(Canvas.Font);
    s.Styles.EntryBrushColor = Canvas.Brush.Color();
    CanvasRestore restore(Canvas, s);
    Canvas.Brush.SetColor(clNone); // transparent text

    BlockWidth = BlockHeight = AnchorCount = 0;
    HitAnchor = -1;
    PlainText.clear();
    s.DrawFormat = kMarkupDrawFormat | (s.WordWrap ? 0u : static_cast<unsigned>(DT_END_ELLIPSIS));

    bool result = false;
    try {
        TRect first = ARect;
        first.Left = SatAdd(first.Left, 1);
        TMarkupCursor text{Markup, 0, Markup.size()};
        int secondAnchorCount = 0, secondListLevel = 0;
        unsigned char lineAlign = 0;
        // Lines with right-to-left text are measured twice: once to find their pieces, then
        // with the pieces where the canvas's bidirectional layout puts them.
        // Only a call that draws, or answers a hit, needs to know where the pieces go, and
        // only one that answers a hit needs the first pass again.
        const bool placesPieces = !MeasureOnly || HitTestOnly || Layout;
        const bool remeasures = HitTestOnly || Layout;
        const bool rightToLeft = placesPieces && HasRightToLeft(Markup);
        std::vector<TLinePiece> pieces;
        std::vector<int> lefts;
        int lineIndex = 0;

        while (!text.Empty()) {
            // First pass: measure and break the line, left-aligned.
            Canvas.Font.Assign(firstFont);
            const bool savedInAnchor = s.InAnchor;
            const std::string savedHref = s.AnchorHref;
            int lineWidth = 0, lineHeight = 0, subExtra = 0, supExtra = 0, imageLift = 0;
            bool hit = false;
            s.InSub = s.InSup = false;
            const bool startShadow = s.InShadow, startHidden = s.Hidden;
            TMarkupCursor lineMarkup;
            const std::size_t before = text.Pos;
            std::optional<LineStart> start;
            if (rightToLeft) {
                start.emplace(Canvas, s, text, lineAlign);
                pieces.clear();
                s.CollectPieces = &pieces;
            }
            s.LineRightToLeft = s.LineTurned = false;
            MeasureMarkupLine(Canvas, s, text, first, lineWidth, lineHeight, subExtra, supExtra, imageLift,
                              lineAlign, HitX, HitY, hit, lineMarkup);
            s.CollectPieces = nullptr;
            if (start && s.LineRightToLeft && !s.LineTurned && !start->Turned() && !s.SavedFontHandle &&
                Canvas.PlaceBidiLine(pieces, lefts)) {
                if (remeasures) start->Restore(text, lineAlign);
                s.PieceLefts = &lefts;
                if (remeasures) {
                    MeasureMarkupLine(Canvas, s, text, first, lineWidth, lineHeight, subExtra, supExtra,
                                      imageLift, lineAlign, HitX, HitY, hit, lineMarkup);
                }
            }
            if (text.Pos == before && lineMarkup.End == lineMarkup.Pos) text.Pos = text.End; // cannot happen; never hang
            s.InAnchor = savedInAnchor;
            s.AnchorHref = savedHref;
            firstFont.Assign(Canvas.Font);

            // Place the line.
            TRect second = first;
            if (lineAlign == 1) {
                const int l = SatSub(first.Right, lineWidth);
                if (l > first.Left) second.Left = l;
            } else if (lineAlign == 2) {
                const int d = SatSub(first.Width(), lineWidth);
                if (d > 0) second.Left = SatAdd(first.Left, d / 2);
            }
            second.Bottom = SatAdd(first.Top, SatAdd(SatAdd(lineHeight, subExtra), supExtra));

            // Second pass: draw, or hit-test the aligned layout.
            if (!MeasureOnly) {
                if (s.Runs) s.Runs->Lines.push_back(s.Runs->Runs.size());
                Canvas.Font.Assign(secondFont);
                AnchorCount = secondAnchorCount;
                s.ListLevel = secondListLevel;
                s.InSub = s.InSup = false;
                s.InShadow = startShadow;
                s.Hidden = startHidden;
                const std::size_t plainLength = PlainText.size();
                if (HitTestOnly) { // the hit test of the line at its aligned place
                    TMarkupCursor lineText = lineMarkup, unused;
                    MeasureMarkupLine(Canvas, s, lineText, second, lineWidth, lineHeight, subExtra, supExtra,
                                      imageLift, lineAlign, HitX, HitY, hit, unused);
                } else {
                    PlaceMarkupLine(Canvas, s, lineMarkup, second, lineWidth, lineHeight, subExtra, supExtra,
                                    imageLift, lineAlign, HitX, HitY, hit);
                }
                PlainText.resize(plainLength);
                secondAnchorCount = AnchorCount;
                secondListLevel = s.ListLevel;
                if (hit) {
                    const int gh = Canvas.TextHeight("gh");
                    const int base = SatSub(second.Bottom, imageLift);
                    if (SatSub(base, gh) < HitY && HitY < base) result = true;
                }
                secondFont.Assign(Canvas.Font);
            }
            s.PieceLefts = nullptr;

            const int advance = SatAdd(SatAdd(lineHeight, subExtra), supExtra);
            first.Top = SatAdd(first.Top, advance);
            BlockHeight = SatAdd(BlockHeight, advance);
            if (!MeasureOnly && SatAdd(first.Top, lineHeight) > ARect.Bottom) break;
            // Lines below the limit cannot be under the hit point; a hit anchor that goes on
            // there is still followed to its end, which reports its rectangle.
            if (Layout) Layout->EndLine(BlockHeight, BlockWidth);
            ++lineIndex;
            if (MeasureOnly && BlockHeight >= MeasureLimit && !(Layout ? s.AnchorOpen : s.AnchorHitPending)) break;
        }
    } catch (const std::exception&) {
        // Out of memory on an absurd caption: stop laying out; the canvas is restored below.
    }
    if (BlockHeight == 0) BlockHeight = Canvas.TextHeight("gh");
    if (Layout) Layout->Finish(MeasureLimit, BlockHeight, BlockWidth, Canvas.TextHeight("gh"), AnchorCount, PlainText);
    if (s.Runs) {
        const auto n = static_cast<std::size_t>(std::max(AnchorCount, 0));
        s.Runs->Hrefs.resize(n);
        s.Runs->Frames.resize(n);
        s.Runs->Out = TMarkupPaint{PlainText, {}, BlockWidth, BlockHeight, AnchorCount};
    }
    return result;
}

} // namespace

std::uint64_t MarkupLayoutPasses() {
    return gPasses;
}

void LayOutRuns(TCanvas& Canvas, const std::string& Markup, TRect ARect, const TMarkupStyle& Style,
                TCaptionRuns& Out) {
    std::string hitHref, plainText;
    int width = 0, height = 0, anchorCount = 0, hitAnchor = -1;
    TRect hitRect;
    LayOutBlock(Canvas, Markup, ARect, Style, 0, 0, false, false, hitHref, plainText, width, height, anchorCount,
                hitAnchor, hitRect, std::numeric_limits<int>::max(), nullptr, &Out);
}

namespace {

// A block call in any of RenderMarkupBlock's modes on a resolved caption.
bool ResolvedBlockCall(TCanvas& Canvas, const std::string& Markup, TRect ARect, const TMarkupStyle& Style,
                       int HitX, int HitY, bool HitTestOnly, bool MeasureOnly, std::string& HitHref,
                       std::string& PlainText, std::string& FocusHref, int& BlockWidth, int& BlockHeight,
                       int& AnchorCount, int& HitAnchor, TRect& HitRect, int MeasureLimit) {
    FocusHref.clear();
    if (HitTestOnly || MeasureOnly)
        return LayOutBlock(Canvas, Markup, ARect, Style, HitX, HitY, HitTestOnly, MeasureOnly, HitHref, PlainText,
                           BlockWidth, BlockHeight, AnchorCount, HitAnchor, HitRect, MeasureLimit, nullptr, nullptr);
    // A painting call: the runs laid out, then painted in the call's look.
    TCaptionRuns runs;
    const bool hit = LayOutBlock(Canvas, Markup, ARect, Style, HitX, HitY, false, false, HitHref, PlainText,
                                 BlockWidth, BlockHeight, AnchorCount, HitAnchor, HitRect, MeasureLimit, nullptr, &runs);
    TCaptionPaint::PaintOnce(Canvas, runs, Style, 0, 0, Style.FocusAnchor);
    if (Style.FocusAnchor >= 0 && static_cast<std::size_t>(Style.FocusAnchor) < runs.Hrefs.size())
        FocusHref = runs.Hrefs[static_cast<std::size_t>(Style.FocusAnchor)];
    return hit;
}

} // namespace

TMarkupPaint PaintResolved(TCanvas& Canvas, const std::string& Markup, TRect ARect, const TMarkupStyle& Style) {
    TMarkupPaint out;
    std::string hitHref;
    int hitAnchor = -1;
    TRect hitRect;
    ResolvedBlockCall(Canvas, Markup, ARect, Style, 0, 0, false, false, hitHref, out.PlainText, out.FocusHref,
                      out.BlockWidth, out.BlockHeight, out.AnchorCount, hitAnchor, hitRect,
                      std::numeric_limits<int>::max());
    return out;
}

TMarkupPaint MeasureResolved(TCanvas& Canvas, const std::string& Markup, TRect ARect, const TMarkupStyle& Style,
                             int MeasureLimit, TCaptionLayout* Layout) {
    TMarkupPaint out;
    std::string hitHref;
    int hitAnchor = -1;
    TRect hitRect;
    // A plain measure keeps the block call's hit point (0, 0), as MeasureMarkupHeight does: an
    // anchor under it carries the measure on to the anchor's end. A layout is followed while
    // any anchor is open, and no point is hit.
    const int at = Layout ? std::numeric_limits<int>::min() : 0;
    LayOutBlock(Canvas, Markup, ARect, Style, at, at, Layout != nullptr, true, hitHref, out.PlainText, out.BlockWidth,
                out.BlockHeight, out.AnchorCount, hitAnchor, hitRect, MeasureLimit, Layout, nullptr);
    return out;
}

TMarkupHit HitTestResolved(TCanvas& Canvas, const std::string& Markup, TRect ARect, const TMarkupStyle& Style,
                           int HitX, int HitY, int MeasureLimit) {
    TMarkupHit hit;
    std::string plainText;
    int width = 0, height = 0, anchorCount = 0;
    LayOutBlock(Canvas, Markup, ARect, Style, HitX, HitY, true, true, hit.Href, plainText, width, height, anchorCount,
                hit.Anchor, hit.Rect, MeasureLimit, nullptr, nullptr);
    return hit;
}

int MeasureMarkupHeight(TCanvas& Canvas, const std::string& Markup, TRect ARect, TImageListRef Images,
                        bool ScaleImages, bool WordWrap, double ImageScale, int Limit) {
    std::string hitHref, plainText, focusHref;
    int width = 0, height = 0, anchorCount = 0, hitAnchor = -1;
    TRect hitRect;
    RenderMarkupBlock(Canvas, Markup, ARect, Images, 0, 0, -1, -1, 1, false, true, ScaleImages, false, true,
                      false, WordWrap, ImageScale, clBlue, clNone, clNone, clGray, hitHref, plainText,
                      focusHref, width, height, anchorCount, hitAnchor, hitRect, Limit);
    return height;
}

bool RenderMarkup(TCanvas& Canvas, const std::string& Markup, TRect ARect, TImageListRef Images, int HitX, int HitY,
                  bool HitTestOnly, bool MeasureOnly, bool ScaleImages, bool AsSelected, bool BlinkVisible,
                  bool WordWrap, double ImageScale, TColor AnchorColor, std::string& HitHref,
                  std::string& PlainText, int& BlockWidth, int& BlockHeight) {
    std::string focusHref;
    int anchorCount = 0, hitAnchor = -1;
    TRect hitRect;
    return RenderMarkupBlock(Canvas, Markup, ARect, Images, HitX, HitY, -1, -1, 1, HitTestOnly, MeasureOnly,
                             ScaleImages, AsSelected, BlinkVisible, false, WordWrap, ImageScale, AnchorColor, clNone,
                             clNone, clGray, HitHref, PlainText, focusHref, BlockWidth, BlockHeight, anchorCount,
                             hitAnchor, hitRect);
}

} // namespace corvela
