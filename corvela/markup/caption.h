// A caption for a program that lays out and paints markup itself (a widget of its own, an
// image, a print-out): lay it out in a rectangle, paint it, ask which anchor lies at a point
// and where an anchor is drawn, read its plain text.
//
//   TCaptionOptions   what shapes the caption besides its text, the rectangle and the font
//   TCaptionLook      what a paint shows besides where things are: colours, hover, focus
//   TCaptionHit       the anchor at a point
//   TMarkupCaption    one caption, laid out once and kept until it is laid out anew
//
//   QPainter painter(&image);
//   corvela::QtCanvas canvas(&painter);
//   corvela::TMarkupCaption caption(R"(Brand : <A href="mm" class="LIST">IBM</A>)");
//   caption.LayOut(canvas, corvela::TRect{0, 0, 300, 40});
//   caption.Paint(canvas);
//   corvela::TCaptionHit hit = caption.AnchorAt(40, 8);     // hit.Anchor 0, hit.Href "mm"
//
// Anchors are numbered from 0 in the order the caption writes them. Coordinates are the
// canvas's, those of the rectangle the caption was last laid out in.
#pragma once

#include "corvela/corvela_export.h"

#include "platform/graphics/canvas.h"
#include "platform/graphics/colors.h"
#include "platform/graphics/types.h"

#include <memory>
#include <string>
#include <vector>

namespace corvela {

class TCustomImageList;

struct CORVELA_EXPORT TCaptionOptions {
    const TCustomImageList* Images = nullptr; // the pictures of <IMG src="idx:n">; not owned
    bool WordWrap = true;                     // lines break at the rectangle's right edge
    bool ScaleImages = false;                 // pictures drawn ImageScale times their size
    double ImageScale = 1.0;
};

struct CORVELA_EXPORT TCaptionLook {
    TColor AnchorColor = clBlue;     // the anchors' text
    TColor HoverColor = clNone;      // the hovered anchor's text (clNone: AnchorColor)
    TColor HoverBackColor = clNone;  // behind the hovered anchor (clNone: nothing)
    TColor ShadowColor = clGray;     // <SHAD> text's shadow
    int ShadowOffset = 1;
    int HoverAnchor = -1;            // the anchor under the pointer, underlined; -1: none
    bool HoverOnly = false;          // only the hovered anchor underlined and coloured
    int FocusAnchor = -1;            // the anchor with the keyboard focus, framed; -1: none
    bool AsSelected = false;         // painted as a selected row's text
    bool BlinkVisible = true;        // <BLINK> text in its visible phase
};

struct CORVELA_EXPORT TCaptionHit {
    int Anchor = -1;  // the anchor at the point; -1: none
    std::string Href; // its href as the caption writes it; empty for none
};

class CORVELA_EXPORT TMarkupCaption {
public:
    explicit TMarkupCaption(std::string markup = {});
    ~TMarkupCaption();
    // A caption moved from may only be assigned to or destroyed.
    TMarkupCaption(TMarkupCaption&& other) noexcept;
    TMarkupCaption& operator=(TMarkupCaption&& other) noexcept;
    TMarkupCaption(const TMarkupCaption&) = delete;
    TMarkupCaption& operator=(const TMarkupCaption&) = delete;

    const std::string& Markup() const;
    // A new text: the caption is laid out afresh at the next LayOut.
    void SetMarkup(std::string markup);

    // Lays the caption out in rect with canvas's font, as a paint on a canvas in that state
    // draws it; nothing is drawn (a QtCanvas with a painter only lends its font). A rectangle of the same size elsewhere moves the kept
    // layout without laying it out again. The questions below answer for the last LayOut;
    // before the first one the caption is empty.
    void LayOut(TCanvas& canvas, const TRect& rect, const TCaptionOptions& options = {});
    const TRect& Rect() const;
    int Width() const;  // of the widest line
    int Height() const; // of the lines laid out

    // Paints the caption where it was laid out, on a canvas whose font is the one it was laid
    // out with; the canvas's brush colour (solid) fills behind the text, a clear brush leaves
    // what is there. Painting again in the same look draws what was kept, without laying out.
    void Paint(TCanvas& canvas, const TCaptionLook& look = {});

    // The caption's text without tags, lines ended by CR LF (<br>) or CR (<BR>, <HR>).
    const std::string& PlainText() const;

    int AnchorCount() const;
    // The anchor whose text or picture is at (x, y), as a click there finds it.
    TCaptionHit AnchorAt(int x, int y) const;
    // Anchor n's href as the caption writes it; empty past the last.
    std::string AnchorHref(int n) const;
    // Where anchor n is drawn, one rectangle per line it is drawn on (Right and Bottom are the
    // first column and row outside); none when it is not drawn or there is no anchor n.
    std::vector<TRect> AnchorRects(int n) const;

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

} // namespace corvela
