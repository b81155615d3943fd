// The markup renderer as it was before the caption layout object and right-to-left text,
// kept for the render fuzz target to check the current one against (see old_render.cpp).
// Only that target links it (the corvela_fuzz_oracle library); the product never does.
//
// Its own types and entry points, with the signatures they had, in corvela::oracle: it does
// not include render.h or markup_layout.h, so it keeps compiling whatever they become.
#pragma once

#include "platform/graphics/canvas.h"
#include "platform/graphics/colors.h"
#include "platform/graphics/types.h"

#include <limits>
#include <string>

namespace corvela {
class TCustomImageList;
}

namespace corvela::oracle {

// The settings of a block call besides the text, the rectangle, the hit point and the mode.
struct TMarkupStyle {
    const TCustomImageList* Images = nullptr;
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
};

// A measuring call (MeasureOnly) stops once the block is MeasureLimit high and no anchor hit
// is pending: what lies below cannot be under the hit point.
bool RenderMarkupBlock(TCanvas& Canvas, std::string Markup, TRect ARect, const TCustomImageList* Images, int HitX,
                       int HitY, int FocusAnchor, int HoverAnchor, int ShadowOffset, bool HitTestOnly,
                       bool MeasureOnly, bool ScaleImages, bool AsSelected, bool BlinkVisible, bool HoverOnly,
                       bool WordWrap, double ImageScale, TColor AnchorColor, TColor HoverBackColor,
                       TColor HoverColor, TColor ShadowColor, std::string& HitHref, std::string& PlainText,
                       std::string& FocusHref, int& BlockWidth, int& BlockHeight, int& AnchorCount,
                       int& HitAnchor, TRect& HitRect, int MeasureLimit = std::numeric_limits<int>::max());

// RenderMarkupBlock on a caption whose entities and hash tags are already resolved.
bool RenderResolvedBlock(TCanvas& Canvas, const std::string& Markup, TRect ARect, const TMarkupStyle& Style,
                         int HitX, int HitY, bool HitTestOnly, bool MeasureOnly, std::string& HitHref,
                         std::string& PlainText, std::string& FocusHref, int& BlockWidth, int& BlockHeight,
                         int& AnchorCount, int& HitAnchor, TRect& HitRect,
                         int MeasureLimit = std::numeric_limits<int>::max());

// The caption as the block renderer lays it out: block entities and hash tags resolved.
std::string ResolveMarkup(std::string Markup);

// The height RenderMarkupBlock measures for Markup in ARect's width, laid out only until it
// reaches Limit.
int MeasureMarkupHeight(TCanvas& Canvas, const std::string& Markup, TRect ARect, const TCustomImageList* Images,
                        bool ScaleImages, bool WordWrap, double ImageScale, int Limit);

// The short form used to measure and hit-test.
bool RenderMarkup(TCanvas& Canvas, const std::string& Markup, TRect ARect, const TCustomImageList* Images, int HitX,
                  int HitY, bool HitTestOnly, bool MeasureOnly, bool ScaleImages, bool AsSelected, bool BlinkVisible,
                  bool WordWrap, double ImageScale, TColor AnchorColor, std::string& HitHref,
                  std::string& PlainText, int& BlockWidth, int& BlockHeight);

} // namespace corvela::oracle
