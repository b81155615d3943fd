// The old renderer's block calls (section 6 of old_render.cpp): each line laid out twice,
// measured and broken, then drawn or hit-tested where its alignment puts it.
#include "tests/oracle/old_render.h"
#include "tests/oracle/old_render_internal.h"

#include "corvela/markup/markup_format.h"
#include "platform/graphics/graphics.h"

#include <exception>
#include <string>

namespace corvela::oracle {

namespace {

using detail::kMarkupDrawFormat;
using detail::RenderMarkupLine;
using detail::RestoreRotatedFont;
using detail::TMarkupCursor;
using detail::TMarkupDrawState;

// ---------------------------------------------------------------------------------------
// 6. Block rendering
// ---------------------------------------------------------------------------------------

// Puts the canvas back as the call found it, also when the layout fails half-way.
class CanvasRestore {
public:
    // Takes the brush style and pen here; the destructor reads the brush colour and font from the
    // state, so EntryBrushColor and BaseFont must be filled before the canvas is changed. The
    // state is held by reference and has to outlive this object.
    CanvasRestore(TCanvas& canvas, TMarkupDrawState& state)
        : canvas_(canvas), state_(state), brushStyle_(canvas.Brush.Style()), pen_(canvas.Pen.Color) {}
    // The font is assigned last, so whatever RestoreRotatedFont leaves selected is replaced by the
    // entry font. The style likewise follows the colour, so it has the final say on the brush.
    ~CanvasRestore() {
        RestoreRotatedFont(canvas_, state_);
        canvas_.Brush.SetColor(state_.EntryBrushColor);
        canvas_.Brush.SetStyle(brushStyle_);
        canvas_.Pen.Color = pen_;
        canvas_.Font.Assign(state_.BaseFont);
    }

private:
    TCanvas& canvas_;
    TMarkupDrawState& state_;
    TBrushStyle brushStyle_;
    TColor pen_;
};

} // namespace

// The search for hash tags runs on the text after its entities are resolved, so the order matters.
// Exceptions pass through to the caller; RenderMarkupBlock catches them.
std::string ResolveMarkup(std::string Markup) {
    ResolveBlockEntities(Markup);
    if (Markup.find("<#") != std::string::npos) Markup = ResolveHashTag(Markup);
    return Markup;
}

bool RenderMarkupBlock(TCanvas& Canvas, std::string Markup, TRect ARect, const TCustomImageList* Images, int HitX,
                       int HitY, int FocusAnchor, int HoverAnchor, int ShadowOffset, bool HitTestOnly,
                       bool MeasureOnly, bool ScaleImages, bool AsSelected, bool BlinkVisible, bool HoverOnly,
                       bool WordWrap, double ImageScale, TColor AnchorColor, TColor HoverBackColor,
                       TColor HoverColor, TColor ShadowColor, std::string& HitHref, std::string& PlainText,
                       std::string& FocusHref, int& BlockWidth, int& BlockHeight, int& AnchorCount,
                       int& HitAnchor, TRect& HitRect, int MeasureLimit) {
    try {
        Markup = ResolveMarkup(std::move(Markup));
    } catch (const std::exception&) {
        // An empty caption still gives a height: the loop in RenderResolvedBlock is skipped and
        // one text line is reported.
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
    return RenderResolvedBlock(Canvas, Markup, ARect, style, HitX, HitY, HitTestOnly, MeasureOnly, HitHref, PlainText,
                               FocusHref, BlockWidth, BlockHeight, AnchorCount, HitAnchor, HitRect, MeasureLimit);
}

// Expects a caption that has been through ResolveMarkup. The return value is the hit result, not
// success: a failed layout returns whatever was found up to then, and a measuring call returns
// false because only the second pass can set it.
bool RenderResolvedBlock(TCanvas& Canvas, const std::string& Markup, TRect ARect, const TMarkupStyle& Style,
                         int HitX, int HitY, bool HitTestOnly, bool MeasureOnly, std::string& HitHref,
                         std::string& PlainText, std::string& FocusHref, int& BlockWidth, int& BlockHeight,
                         int& AnchorCount, int& HitAnchor, TRect& HitRect, int MeasureLimit) {
    TMarkupDrawState s;
    // Assigns just the style part of the state; its other members keep their initial values.
    static_cast<TMarkupStyle&>(s) = Style;
    s.ARect = ARect;
    // The line renderer writes to the caller's variables through these pointers. BlockHeight is
    // not among them, as the loop below adds it up line by line.
    s.HitHref = &HitHref;
    s.PlainText = &PlainText;
    s.FocusHref = &FocusHref;
    s.BlockWidth = &BlockWidth;
    s.AnchorCount = &AnchorCount;
    s.HitAnchor = &HitAnchor;
    s.HitRect = &HitRect;

    s.BaseFont.Assign(Canvas.Font);
    // Each pass carries its own font from line to line. The first pass has already moved on to the
    // font at the end of a line when the second must start that line with the font it began with.
    TFont firstFont, secondFont;
    firstFont.Assign(Canvas.Font);
    secondFont.Assign(Canvas.Font);
    s.EntryBrushColor = Canvas.Brush.Color();
    // Declared after the state so that it is destroyed first, while the saved font and colour
    // still exist. The entry colour has to be read before the next line changes it.
    CanvasRestore restore(Canvas, s);
    Canvas.Brush.SetColor(clNone); // transparent text

    BlockWidth = BlockHeight = AnchorCount = 0;
    HitAnchor = -1;
    PlainText.clear();
    FocusHref.clear();
    s.DrawFormat = kMarkupDrawFormat | (s.WordWrap ? 0u : static_cast<unsigned>(DT_END_ELLIPSIS));

    bool result = false;
    try {
        TRect first = ARect;
        first.Left = SatAdd(first.Left, 1);
        TMarkupCursor text{Markup, 0, Markup.size()};
        // Both passes go over the same anchors, so the second keeps its own count. With two
        // anchors on the first line, the first pass counts to 2, then the second restarts from 0
        // and also ends at 2, not 4.
        int secondAnchorCount = 0, secondListLevel = 0;
        // Lives outside the loop, so an alignment stays in force on later lines until the line
        // renderer changes it.
        unsigned char lineAlign = 0;

        while (!text.Empty()) {
            // First pass: measure and break the line, left-aligned.
            Canvas.Font.Assign(firstFont);
            // The first pass may open or close an anchor within the line; the state is put back
            // afterwards so that the second pass enters the line as the first did.
            const bool savedInAnchor = s.InAnchor;
            const std::string savedHref = s.AnchorHref;
            int lineWidth = 0, lineHeight = 0, subExtra = 0, supExtra = 0, imageLift = 0;
            bool hit = false;
            s.InSub = s.InSup = false;
            const bool startShadow = s.InShadow, startHidden = s.Hidden;
            TMarkupCursor lineMarkup;
            const std::size_t before = text.Pos;
            // Passing true for hit-testing keeps this pass from drawing. It moves text past the
            // line and leaves the line's range in lineMarkup, which the second pass replays.
            RenderMarkupLine(Canvas, s, text, first, true, lineWidth, lineHeight, subExtra, supExtra, imageLift,
                             lineAlign, HitX, HitY, hit, lineMarkup);
            if (text.Pos == before && lineMarkup.End == lineMarkup.Pos) text.Pos = text.End; // cannot happen; never hang
            s.InAnchor = savedInAnchor;
            s.AnchorHref = savedHref;
            firstFont.Assign(Canvas.Font);

            // Place the line.
            TRect second = first;
            // Right alignment. With Left 1, Right 101 and a width of 30 the line starts at 71; a
            // width of 120 would give -19, so the line stays at the left edge.
            if (lineAlign == 1) {
                const int l = SatSub(first.Right, lineWidth);
                if (l > first.Left) second.Left = l;
            } else if (lineAlign == 2) {
                // Centring halves the spare room: 100 wide with a line of 30 leaves 70, so the
                // line starts 35 further right. A line too wide is not moved.
                const int d = SatSub(first.Width(), lineWidth);
                if (d > 0) second.Left = SatAdd(first.Left, d / 2);
            }
            second.Bottom = SatAdd(first.Top, SatAdd(SatAdd(lineHeight, subExtra), supExtra));

            // Second pass: draw, or hit-test the aligned layout.
            if (!MeasureOnly) {
                Canvas.Font.Assign(secondFont);
                AnchorCount = secondAnchorCount;
                s.ListLevel = secondListLevel;
                s.InSub = s.InSup = false;
                s.InShadow = startShadow;
                s.Hidden = startHidden;
                // The first pass has already added this line's plain text, so what the second adds
                // is cut off again below.
                const std::size_t plainLength = PlainText.size();
                TMarkupCursor lineText = lineMarkup, unused;
                RenderMarkupLine(Canvas, s, lineText, second, HitTestOnly, lineWidth, lineHeight, subExtra,
                                 supExtra, imageLift, lineAlign, HitX, HitY, hit, unused);
                PlainText.resize(plainLength);
                secondAnchorCount = AnchorCount;
                secondListLevel = s.ListLevel;
                if (hit) {
                    const int gh = Canvas.TextHeight("gh");
                    const int base = SatSub(second.Bottom, imageLift);
                    // Only a band one text height tall above the base counts, not the full line.
                    // With Bottom 40, imageLift 4 and a text height of 16, HitY must be from 21 to
                    // 35.
                    if (SatSub(base, gh) < HitY && HitY < base) result = true;
                }
                secondFont.Assign(Canvas.Font);
            }

            const int advance = SatAdd(SatAdd(lineHeight, subExtra), supExtra);
            first.Top = SatAdd(first.Top, advance);
            BlockHeight = SatAdd(BlockHeight, advance);
            // Takes the next line to be as high as this one. With Top now 36, a height of 16 and
            // Bottom 50, 52 is too far and the layout stops, so BlockHeight covers just the lines
            // laid out. The first line is laid out even if it does not fit.
            if (!MeasureOnly && SatAdd(first.Top, lineHeight) > ARect.Bottom) break;
            // Lines below the limit cannot be under the hit point; a hit anchor that goes on
            // there is still followed to its end, which reports its rectangle.
            if (MeasureOnly && BlockHeight >= MeasureLimit && !s.AnchorHitPending) break;
        }
    } catch (const std::exception&) {
        // Out of memory on an absurd caption: stop laying out; the canvas is restored below.
    }
    if (BlockHeight == 0) BlockHeight = Canvas.TextHeight("gh");
    return result;
}

// Limit is checked after whole lines, so the result can exceed it: lines of 16 with a Limit of 40
// give 48. A result at or above Limit means "at least this high", not the full height.
int MeasureMarkupHeight(TCanvas& Canvas, const std::string& Markup, TRect ARect, const TCustomImageList* Images,
                        bool ScaleImages, bool WordWrap, double ImageScale, int Limit) {
    std::string hitHref, plainText, focusHref;
    int width = 0, height = 0, anchorCount = 0, hitAnchor = -1;
    TRect hitRect;
    RenderMarkupBlock(Canvas, Markup, ARect, Images, 0, 0, -1, -1, 1, false, true, ScaleImages, false, true,
                      false, WordWrap, ImageScale, clBlue, clNone, clNone, clGray, hitHref, plainText,
                      focusHref, width, height, anchorCount, hitAnchor, hitRect, Limit);
    return height;
}

bool RenderMarkup(TCanvas& Canvas, const std::string& Markup, TRect ARect, const TCustomImageList* Images, int HitX, int HitY,
                  bool HitTestOnly, bool MeasureOnly, bool ScaleImages, bool AsSelected, bool BlinkVisible,
                  bool WordWrap, double ImageScale, TColor AnchorColor, std::string& HitHref,
                  std::string& PlainText, int& BlockWidth, int& BlockHeight) {
    std::string focusHref;
    int anchorCount = 0, hitAnchor = -1;
    TRect hitRect;
    // No limit is passed, so a measuring call goes through the whole caption. The focus link,
    // anchor count, hit anchor and its rectangle are dropped; callers needing them use
    // RenderMarkupBlock.
    return RenderMarkupBlock(Canvas, Markup, ARect, Images, HitX, HitY, -1, -1, 1, HitTestOnly, MeasureOnly,
                             ScaleImages, AsSelected, BlinkVisible, false, WordWrap, ImageScale, AnchorColor, clNone,
                             clNone, clGray, HitHref, PlainText, focusHref, BlockWidth, BlockHeight, anchorCount,
                             hitAnchor, hitRect);
}

} // namespace corvela::oracle
