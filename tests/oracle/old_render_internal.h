// What old_render.cpp and old_render_block.cpp share of the old renderer: the drawing state
// of one block call, the cursor over a line's markup, and the line renderer the block calls
// twice a line. Only those two files include it.
#pragma once

#include "tests/oracle/old_render.h"

#include "platform/graphics/graphics.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace corvela::oracle::detail {

inline constexpr unsigned kMarkupDrawFormat =
    DT_BOTTOM | DT_SINGLELINE | DT_EXPANDTABS | DT_EXTERNALLEADING | DT_NOPREFIX;

// The drawing state of one block call. The settings of the call are its style; the
// by-reference outputs are written through the pointers.
struct TMarkupDrawState : TMarkupStyle {
    TRect ARect;

    // --- outputs of the block call
    std::string* HitHref = nullptr;
    std::string* PlainText = nullptr;
    std::string* FocusHref = nullptr;
    int* BlockWidth = nullptr;
    int* AnchorCount = nullptr;
    int* HitAnchor = nullptr;
    TRect* HitRect = nullptr;

    // --- state carried from run to run and line to line
    TFont BaseFont;
    TColor EntryBrushColor = clNone;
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
    TColor AnchorSavedBrush = clNone;
    TColor AnchorSavedFontColor = clNone;
    TColor FontSavedBrush = clNone;
    TColor ParaSavedBrush = clNone;
    bool ParaBackground = false;
    TColor SavedPenColor = clBlack;
    int ListLevel = 0;
    TRect FocusRect;
    int ImageWidth = 0;
    int ImageHeight = 0;
    bool ClipRegion = false;      // a BODY background clip is in force
    bool SavedFontHandle = false; // a turned font is selected

    // Where the next '<' and blank lie in the text being laid out: a long caption is cut
    // into thousands of runs, and searching afresh for each would be quadratic.
    std::size_t NextTagCache = 0;
    std::size_t NextTagFrom = std::string::npos;
    const char* NextTagText = nullptr;
};

// The remaining markup of a line: a window [Pos, End) of a text that outlives the call.
struct TMarkupCursor {
    std::string_view Text;
    std::size_t Pos = 0;
    std::size_t End = 0;
    bool Empty() const { return Pos >= End; }
    std::string_view Rest() const { return Text.substr(Pos, End - Pos); }
};

void CreateRotatedFont(TCanvas& Canvas, TMarkupDrawState& State, int Angle);
void RestoreRotatedFont(TCanvas& Canvas, TMarkupDrawState& State);

// Lays out one line of LineText in LineRect: measuring and breaking it (Measuring), or
// drawing or hit-testing the line already broken. LineMarkup receives the line's markup.
void RenderMarkupLine(TCanvas& Canvas, TMarkupDrawState& State, TMarkupCursor& LineText, TRect LineRect,
                      bool Measuring, int& LineWidth, int& LineHeight, int& SubExtra, int& SupExtra,
                      int& ImageLift, unsigned char& LineAlign, int HitX, int HitY, bool& Hit,
                      TMarkupCursor& LineMarkup);

} // namespace corvela::oracle::detail
