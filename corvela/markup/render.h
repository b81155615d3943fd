// The markup renderer: a markup string and a rectangle in, a painted or measured block
// of lines out, and the anchor under a point.
//
//   RenderMarkupBlock   full entry point (29 parameters, and an optional measuring limit)
//   RenderMarkup        short form used to measure and hit-test (18 parameters)
//   PaintResolved, MeasureResolved, HitTestResolved   the same on a resolved caption, one
//                       function for each thing a block call does
//   LayOutRuns          the runs a painting call draws, laid out without drawing
//   MeasureMarkupLine, PlaceMarkupLine   one line, measured then placed by the block renderer
//   TMarkupDrawState    the state the block and line renderers share during one call
#pragma once


#include "platform/graphics/canvas.h"
#include "platform/graphics/colors.h"
#include "platform/graphics/types.h"

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace corvela {

class TCustomImageList;
using TImageListRef = const TCustomImageList*;

constexpr unsigned kMarkupDrawFormat = DT_BOTTOM | DT_SINGLELINE | DT_EXPANDTABS | DT_EXTERNALLEADING | DT_NOPREFIX;

class TCaptionLayout;
struct TCaptionRuns;
struct TMarkupHit;

// The outputs of a painting (or measuring) block call.
struct TMarkupPaint {
    std::string PlainText;
    std::string FocusHref;
    int BlockWidth = 0;
    int BlockHeight = 0;
    int AnchorCount = 0;
};

// Where one anchor is framed when it has the focus: the href its drawn text carries (empty
// when none of its text was drawn) and its focus frames, one per line it spans.
struct TMarkupAnchorFrames {
    std::string Href;
    std::vector<TRect> Frames;
};

// The settings of a block call besides the text, the rectangle, the hit point and the mode.
struct TMarkupStyle {
    TImageListRef Images = nullptr;
    int FocusAnchor = -1;
    int HoverAnchor = -1;
    int ShadowOffset = 1;
    bool ScaleImages = false;
    bool AsSelected = false;
    bool BlinkVisible = true;
    bool HoverOnly = false;
    bool WordWrap = true;
    double ImageScale = 1.0;
    TColor AnchorColor = clBlue;
    TColor HoverBackColor = clNone;
    TColor HoverColor = clNone;
    TColor ShadowColor = clGray;
    bool operator==(const TMarkupStyle&) const; // member by member
};

// One tag's effect on the font and brush (bold on, an anchor begins, a FONT colour, ...):
// ApplyStyleOp says what each does, for the layout pass and for painting alike.
struct TStyleOp {
    enum Kind : unsigned char {
        Bold, Italic, Strike, Underline, // On says which way
        BaseColor,                       // a closing B tag other than </B>
        Blink,
        FontTag,   // FACE, SIZE, COLOR, BGCOLOR as the tag gives them
        FontEnd,
        AnchorStart, // Anchor: its number, counted from 1
        AnchorEnd,   // Anchor: the anchors begun so far
        ParaBg,      // Color: the paragraph's background
        ParaEnd,
        BodyBg, // Color, when SetsColor: the block's background
    } kind = Bold;
    bool on = false;
    int anchor = 0;
    // FontTag: a value given (Has...), and whether a colour value names a colour (else the
    // current one stays).
    bool hasFace = false, hasSize = false, hasColor = false, hasBg = false;
    bool colorNamed = false, bgNamed = false, setsColor = false;
    int size = 0;
    TColor color = clNone, bg = clNone;
    std::string_view face;
};

// What a paint carries from one style change to the next besides the canvas's own font,
// brush and pen.
struct TStyleState {
    TFont BaseFont;
    TColor EntryBrushColor = clNone;
    TColor AnchorSavedBrush = clNone;
    TColor AnchorSavedFontColor = clNone;
    TColor FontSavedBrush = clNone;
    TColor ParaSavedBrush = clNone;
};

// Applies op to the canvas's font and brush in look. A measuring pass changes only what
// shapes text (colours are left alone where the defined rules say so).
void ApplyStyleOp(TCanvas& canvas, const TStyleOp& op, const TMarkupStyle& look, TStyleState& st,
                                 bool measuring);

// The drawing state of one block call. The settings of the call are its style; the
// by-reference outputs are written through the pointers.
struct TMarkupDrawState : TMarkupStyle {
    TRect ARect;

    // --- outputs of the block call
    std::string* HitHref = nullptr;
    std::string* PlainText = nullptr;
    int* BlockWidth = nullptr;
    int* AnchorCount = nullptr;
    int* HitAnchor = nullptr;
    TRect* HitRect = nullptr;

    // --- state carried from run to run and line to line
    TStyleState Styles; // the entry font and brush, and what style changes saved
    unsigned DrawFormat = kMarkupDrawFormat;
    bool InSub = false;
    bool InSup = false;
    bool InShadow = false;
    bool Hidden = false;
    bool InAnchor = false;
    std::string AnchorHref;
    bool AnchorHitPending = false;
    int AnchorHitNumber = 0; // the anchor the pending hit belongs to
    TRect AnchorRect;
    bool ParaBackground = false;
    int ListLevel = 0;
    int ImageWidth = 0;
    int ImageHeight = 0;
    TCaptionLayout* Layout = nullptr; // a measuring call that writes where its anchors lie
    // A painting call's second sweep of each line: its runs, with every anchor framed (FocusAnchor
    // is then looked up, not drawn).
    TCaptionRuns* Runs = nullptr;
    std::vector<TRect> AnchorFocusRects; // then each anchor's focus frame being built
    bool AnchorOpen = false;         // an anchor has begun and not ended, lines regardless
    bool ClipRegion = false;      // a BODY background clip is in force
    bool SavedFontHandle = false; // a turned font is selected

    // A line with right-to-left text: its pieces (text runs and pictures, in reading order)
    // stand where the canvas's bidirectional layout of the line puts them (TCanvas::PlaceBidiLine).
    bool LineRightToLeft = false;                     // a piece of this line reads right to left
    std::vector<TLinePiece>* CollectPieces = nullptr; // a pass that gathers the line's pieces
    const std::vector<int>* PieceLefts = nullptr;     // each piece's left edge from the line's start
    std::size_t PieceIndex = 0;                       // the next piece of the line
    int AnchorInkLeft = 0, AnchorInkRight = 0;        // the current anchor's pieces on this line
    bool AnchorInkSeen = false;
    bool LineTurned = false; // a turned font was selected on this line

    // Where the next '<' and blank lie in the text being laid out: a long caption is cut
    // into thousands of runs, and searching afresh for each would be quadratic.
    std::size_t NextTagCache = 0;
    std::size_t NextTagFrom = std::string::npos;
    const char* NextTagText = nullptr;
    // The canvas has been told of the words of the text up to here (TCanvas::ShapeAhead).
    std::size_t ShapedAheadTo = 0;
};

// The remaining markup of a line: a window [Pos, End) of a text that outlives the call.
struct TMarkupCursor {
    std::string_view Text;
    std::size_t Pos = 0;
    std::size_t End = 0;
    bool Empty() const { return Pos >= End; }
    std::string_view Rest() const { return Text.substr(Pos, End - Pos); }
};

// One line of a block: MeasureMarkupLine lays it out and breaks it (LineText loses the items of
// this line from its front; LineMarkup receives exactly those items as a window of the same text),
// and finds what lies under (HitX, HitY); PlaceMarkupLine then writes the runs of exactly those
// items (LineText) at the line's aligned place (a picture there answers the hit point too).
void MeasureMarkupLine(TCanvas& Canvas, TMarkupDrawState& State, TMarkupCursor& LineText, TRect LineRect,
                       int& LineWidth, int& LineHeight, int& SubExtra, int& SupExtra, int& ImageLift,
                       unsigned char& LineAlign, int HitX, int HitY, bool& Hit, TMarkupCursor& LineMarkup);
void PlaceMarkupLine(TCanvas& Canvas, TMarkupDrawState& State, TMarkupCursor LineText, TRect LineRect,
                     int& LineWidth, int& LineHeight, int& SubExtra, int& SupExtra, int& ImageLift,
                     unsigned char& LineAlign, int HitX, int HitY, bool& Hit);

void CreateRotatedFont(TCanvas& Canvas, TMarkupDrawState& State, int Angle);
void RestoreRotatedFont(TCanvas& Canvas, TMarkupDrawState& State);

// A measuring call (MeasureOnly) stops once the block is MeasureLimit high and no anchor hit
// is pending: what lies below cannot be under the hit point.
bool RenderMarkupBlock(TCanvas& Canvas, std::string Markup, TRect ARect, TImageListRef Images, int HitX,
                       int HitY, int FocusAnchor, int HoverAnchor, int ShadowOffset, bool HitTestOnly,
                       bool MeasureOnly, bool ScaleImages, bool AsSelected, bool BlinkVisible, bool HoverOnly,
                       bool WordWrap, double ImageScale, TColor AnchorColor, TColor HoverBackColor,
                       TColor HoverColor, TColor ShadowColor, std::string& HitHref, std::string& PlainText,
                       std::string& FocusHref, int& BlockWidth, int& BlockHeight, int& AnchorCount,
                       int& HitAnchor, TRect& HitRect, int MeasureLimit = std::numeric_limits<int>::max());

// RenderMarkupBlock's calls on a caption whose entities and hash tags are already resolved,
// with the settings in Style, one function for each thing a call does:
//
//   PaintResolved     draws the caption in ARect (its runs laid out, then painted in the look)
//   MeasureResolved   measures it, laid out until it is MeasureLimit high
//   HitTestResolved   the anchor under (HitX, HitY), laid out until MeasureLimit and the end of
//                     the anchor hit
//
// A measure given Layout writes the caption's lines and anchors there, and follows the layout
// past MeasureLimit while an anchor is open, so that the layout answers every hit point as a
// hit test with that limit would.
TMarkupPaint PaintResolved(TCanvas& Canvas, const std::string& Markup, TRect ARect, const TMarkupStyle& Style);
TMarkupPaint MeasureResolved(TCanvas& Canvas, const std::string& Markup, TRect ARect, const TMarkupStyle& Style,
                             int MeasureLimit = std::numeric_limits<int>::max(), TCaptionLayout* Layout = nullptr);
TMarkupHit HitTestResolved(TCanvas& Canvas, const std::string& Markup, TRect ARect, const TMarkupStyle& Style,
                           int HitX, int HitY, int MeasureLimit = std::numeric_limits<int>::max());

// The runs a painting call of a resolved caption in ARect draws, laid out in one pass (no
// drawing): every line a paint shows, each anchor's drawn href and focus frames, and the
// painting call's outputs. The style's look decides only what a look decides (a turned font's
// reach); a paint in any look reads the same runs (TCaptionPaint::Resolve).
void LayOutRuns(TCanvas& Canvas, const std::string& Markup, TRect ARect, const TMarkupStyle& Style,
                               TCaptionRuns& Out);

// How many block layout passes this thread has run: a caption served from what was kept runs
// none.
std::uint64_t MarkupLayoutPasses();

// The caption as the block renderer lays it out: block entities and hash tags resolved.
std::string ResolveMarkup(std::string Markup);

// The height RenderMarkup measures for Markup in ARect's width, laid out only until it
// reaches Limit: a row that only needs to know whether its caption is shorter than the row,
// and how tall it is when it is, does not lay out the lines below.
int MeasureMarkupHeight(TCanvas& Canvas, const std::string& Markup, TRect ARect, TImageListRef Images,
                        bool ScaleImages, bool WordWrap, double ImageScale, int Limit);

bool RenderMarkup(TCanvas& Canvas, const std::string& Markup, TRect ARect, TImageListRef Images, int HitX, int HitY,
                  bool HitTestOnly, bool MeasureOnly, bool ScaleImages, bool AsSelected, bool BlinkVisible,
                  bool WordWrap, double ImageScale, TColor AnchorColor, std::string& HitHref,
                  std::string& PlainText, int& BlockWidth, int& BlockHeight);

} // namespace corvela
