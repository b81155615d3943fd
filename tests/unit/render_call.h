// One RenderMarkupBlock call with every setting named (Options) and every output kept
// (Result), for the render tests on the fixed canvas.
#pragma once

#include "corvela/markup/render.h"
#include "platform/graphics/graphics.h"
#include "unit/fixed_canvas.h"

#include <limits>
#include <string>

namespace corvela::testing {


struct Options {
    TRect rect{0, 0, 200, 100};
    int hitX = 0, hitY = 0;
    int focus = -1, hover = -1;
    bool hitTestOnly = false, measureOnly = false, asSelected = false, blink = true, hoverOnly = false;
    bool wrap = true;
    TColor anchor = clBlue, hoverBack = clNone, hoverColor = clNone;
    const TCustomImageList* images = nullptr;
    bool scale = false;
    double imageScale = 1.0;
    int shadow = 1;
    std::string href; // HitHref as the caller passes it
    int measureLimit = std::numeric_limits<int>::max();
};

struct Result {
    bool result = false;
    std::string href, plain, focusHref;
    int width = 0, height = 0, anchors = 0, hitAnchor = 0;
    // The odd -7 start values let a test tell an untouched rectangle, still -7 on each side, from
    // one the call filled in, even with zeros.
    TRect hitRect{-7, -7, -7, -7};
};

inline Result Render(FixedCanvas& c, const std::string& markup, const Options& o = {}) {
    Result r;
    // The call takes this string by reference for both input and output, so the caller's value is
    // copied in first and the const Options stays unchanged.
    r.href = o.href;
    // Arguments go by position, and neighbouring ints or bools swapped by mistake would still
    // compile. The shadow colour is fixed at clGray, with no field in Options.
    r.result =
        RenderMarkupBlock(c, markup, o.rect, o.images, o.hitX, o.hitY, o.focus, o.hover, o.shadow,
                          o.hitTestOnly, o.measureOnly, o.scale, o.asSelected, o.blink, o.hoverOnly, o.wrap,
                          o.imageScale, o.anchor, o.hoverBack, o.hoverColor, clGray, r.href, r.plain,
                          r.focusHref, r.width, r.height, r.anchors, r.hitAnchor, r.hitRect, o.measureLimit);
    return r;
}

// Returned by value, so a test can adjust further fields before handing it to Render. The default
// rectangle repeats the one in Options.
inline Options Measure(TRect rect = {0, 0, 200, 100}) {
    Options o;
    o.rect = rect;
    o.measureOnly = true;
    return o;
}

} // namespace corvela::testing
