// TMarkupCaption: the installed face of a kept caption layout. Everything here is a
// translation into the layout's own terms (its styles, its anchors numbered from 1 in hits),
// so the layout can change behind it without a program noticing.
#include "corvela/markup/caption.h"

#include "corvela/markup/caption_layout.h"
#include "corvela/markup/markup_layout.h"
#include "platform/graphics/qtcanvas.h"

#include <climits>
#include <utility>

namespace corvela {

struct TMarkupCaption::Impl {
    explicit Impl(std::string markup) : layout(std::make_unique<TMarkupLayout>(std::move(markup))) {}

    std::unique_ptr<TMarkupLayout> layout;
    std::shared_ptr<const TCaptionLayout> laidOut; // of the last LayOut
    TRect rect;
    TCaptionOptions options;

    // What shapes the caption, as the control and the delegate ask their layouts for it.
    TMarkupStyle Shaping() const {
        TMarkupStyle style = ShapingStyle(options.Images, options.WordWrap);
        style.ScaleImages = options.ScaleImages;
        style.ImageScale = options.ImageScale;
        return style;
    }
};

TMarkupCaption::TMarkupCaption(std::string markup) : d_(std::make_unique<Impl>(std::move(markup))) {}
TMarkupCaption::~TMarkupCaption() = default;
TMarkupCaption::TMarkupCaption(TMarkupCaption&& other) noexcept = default;
TMarkupCaption& TMarkupCaption::operator=(TMarkupCaption&& other) noexcept = default;

const std::string& TMarkupCaption::Markup() const { return d_->layout->Markup(); }

void TMarkupCaption::SetMarkup(std::string markup) {
    d_->layout = std::make_unique<TMarkupLayout>(std::move(markup));
    d_->laidOut.reset();
}

void TMarkupCaption::LayOut(TCanvas& canvas, const TRect& rect, const TCaptionOptions& options) {
    d_->rect = rect;
    d_->options = options;
    // Laying out also finds the anchors' focus frames by painting the caption: on a Qt canvas
    // that paints, a canvas that only measures, in its font, brush and pen, does that instead.
    auto* qt = dynamic_cast<QtCanvas*>(&canvas);
    if (!qt || !qt->Painter()) {
        d_->laidOut = d_->layout->Layout(canvas, rect, d_->Shaping());
        return;
    }
    QtCanvas measuring;
    measuring.Font.Assign(canvas.Font);
    measuring.Brush = canvas.Brush;
    measuring.Pen = canvas.Pen;
    d_->laidOut = d_->layout->Layout(measuring, rect, d_->Shaping());
}

const TRect& TMarkupCaption::Rect() const { return d_->rect; }
int TMarkupCaption::Width() const { return d_->laidOut ? d_->laidOut->Width() : 0; }
int TMarkupCaption::Height() const { return d_->laidOut ? d_->laidOut->Height() : 0; }

void TMarkupCaption::Paint(TCanvas& canvas, const TCaptionLook& look) {
    TMarkupStyle style = d_->Shaping();
    style.AsSelected = look.AsSelected;
    style.HoverOnly = look.HoverOnly;
    style.BlinkVisible = look.BlinkVisible;
    style.AnchorColor = look.AnchorColor;
    style.HoverColor = look.HoverColor;
    style.HoverBackColor = look.HoverBackColor;
    style.ShadowColor = look.ShadowColor;
    style.ShadowOffset = look.ShadowOffset;
    style.FocusAnchor = look.FocusAnchor;
    // The renderer counts the anchor under the pointer from 1, as its hits do.
    style.HoverAnchor = look.HoverAnchor >= 0 ? look.HoverAnchor + 1 : -1;
    TMarkupPaint painted;
    d_->layout->Paint(canvas, d_->rect, style, painted);
}

const std::string& TMarkupCaption::PlainText() const {
    static const std::string none;
    return d_->laidOut ? d_->laidOut->PlainText() : none;
}

int TMarkupCaption::AnchorCount() const { return d_->laidOut ? d_->laidOut->AnchorCount() : 0; }

TCaptionHit TMarkupCaption::AnchorAt(int x, int y) const {
    TCaptionHit out;
    if (!d_->laidOut) return out;
    const TCaptionLayout& layout = *d_->laidOut;
    const TMarkupHit hit = layout.AnchorAt(x, y, 0, 0, INT_MAX);
    if (hit.Href.empty()) return out;
    out.Href = hit.Href;
    if (hit.Anchor >= 1) {
        out.Anchor = hit.Anchor - 1;
        return out;
    }
    // A picture's hit names its href alone: the anchor of that href drawn at the point.
    for (int n = 0; n < layout.AnchorCount(); ++n) {
        if (layout.Anchor(n)->Target != hit.Href) continue;
        if (out.Anchor < 0) out.Anchor = n;
        for (const TRect& r : AnchorRects(n))
            if (r.Left <= x && x < r.Right && r.Top <= y && y < r.Bottom) {
                out.Anchor = n;
                return out;
            }
    }
    return out;
}

std::string TMarkupCaption::AnchorHref(int n) const {
    const TCaptionAnchor* a = d_->laidOut ? d_->laidOut->Anchor(n) : nullptr;
    return a ? a->Target : std::string();
}

std::vector<TRect> TMarkupCaption::AnchorRects(int n) const {
    std::vector<TRect> rects;
    const TCaptionAnchor* a = d_->laidOut ? d_->laidOut->Anchor(n) : nullptr;
    if (!a) return rects;
    // A focus frame stands one pixel out on either side of the anchor's line.
    for (const TRect& f : a->Frames)
        rects.push_back(TRect{SatAdd(f.Left, 1), f.Top, SatSub(f.Right, 1), f.Bottom});
    return rects;
}

} // namespace corvela
