#include "corvela/markup/caption_layout.h"

#include <algorithm>

namespace corvela {

namespace {

std::size_t HeapBytes(const std::string& s) {
    return s.capacity() > 15 ? s.capacity() + 1 : 0;
}

} // namespace

void TCaptionLayout::Begin(const TRect& origin) {
    *this = TCaptionLayout();
    origin_ = origin;
}

TCaptionAnchor& TCaptionLayout::AnchorAtNumber(int anchor) {
    const auto k = static_cast<std::size_t>(std::max(anchor, 1));
    if (anchors_.size() < k) anchors_.resize(k);
    return anchors_[k - 1];
}

void TCaptionLayout::AddPlace(bool picture, int anchor, const std::string& href, int lineLeft, int from,
                              int to, int top, int bottom) {
    items_.push_back(Item{picture ? Item::Picture : Item::Text, anchor, lineLeft, from, to, top, bottom});
    AnchorAtNumber(anchor).Target = href;
    if (lineTop_ == INT_MAX) lineTop_ = top;
    reach_ = std::max(reach_, bottom);
}

void TCaptionLayout::EndAnchor(int anchor, int lineLeft, const TRect& hitRect, bool leftRelative) {
    Item e;
    e.kind = Item::End;
    e.anchor = anchor;
    e.from = static_cast<int>(ends_.size());
    items_.push_back(e);
    End end{hitRect, hitRect, leftRelative};
    if (leftRelative) end.box.Left = SatAdd(lineLeft, hitRect.Left);
    ends_.push_back(end);
    AnchorAtNumber(anchor);
}

void TCaptionLayout::EndLine(int height, int width) {
    Line l;
    l.first = lineStart_;
    l.top = lineTop_;
    l.reach = reach_;
    l.height = height;
    l.width = width;
    lines_.push_back(l);
    lineStart_ = items_.size();
    lineTop_ = INT_MAX;
}

void TCaptionLayout::Rewind(const Mark& m) {
    items_.resize(m.items);
    lines_.resize(m.lines);
    ends_.resize(m.ends);
    if (anchors_.size() > m.anchors) anchors_.resize(m.anchors);
    lineStart_ = std::min(lineStart_, items_.size());
    lineTop_ = INT_MAX;
    for (std::size_t i = lineStart_; i < items_.size(); ++i)
        if (items_[i].kind != Item::End) {
            lineTop_ = items_[i].top;
            break;
        }
    reach_ = lines_.empty() ? INT_MIN : lines_.back().reach;
    for (std::size_t i = lineStart_; i < items_.size(); ++i)
        if (items_[i].kind != Item::End) reach_ = std::max(reach_, items_[i].bottom);
}

void TCaptionLayout::Finish(int limit, int height, int width, int emptyHeight, int anchorCount,
                            std::string plainText) {
    if (lineStart_ < items_.size()) { // a layout cut short by running out of memory
        EndLine(height, width);
        lines_.back().ended = false;
    }
    if (anchorCount > 0 && anchors_.size() < static_cast<std::size_t>(anchorCount))
        anchors_.resize(static_cast<std::size_t>(anchorCount));
    for (const Item& e : items_) {
        if (e.kind != Item::End || e.anchor < 1) continue; // an end tag before any anchor
        TCaptionAnchor& a = anchors_[static_cast<std::size_t>(e.anchor - 1)];
        if (a.Ended) continue;
        const End& end = ends_[static_cast<std::size_t>(e.from)];
        a.Ended = true;
        a.HitRect = end.hitRect;
        a.Box = end.box;
        a.LeftRelative = end.leftRelative;
    }
    limit_ = limit;
    complete_ = limit == INT_MAX || lines_.empty() || lines_.back().height < limit;
    height_ = height;
    width_ = width;
    emptyHeight_ = emptyHeight;
    plain_ = std::move(plainText);
    items_.shrink_to_fit();
    lines_.shrink_to_fit();
    ends_.shrink_to_fit();
    Count();
}

void TCaptionLayout::SetFrames(const std::vector<TMarkupAnchorFrames>& frames, const TRect& at) {
    if (anchors_.size() < frames.size()) anchors_.resize(frames.size());
    const int dx = SatSub(origin_.Left, at.Left), dy = SatSub(origin_.Top, at.Top);
    drawn_.clear();
    for (std::size_t k = 0; k < anchors_.size(); ++k) {
        TCaptionAnchor& a = anchors_[k];
        a.Frames.clear();
        a.Href.clear();
        if (k >= frames.size() || frames[k].Frames.empty()) continue;
        a.Href = frames[k].Href;
        if (!a.Href.empty()) drawn_.push_back(static_cast<int>(k));
        a.Frames = frames[k].Frames;
        for (TRect& f : a.Frames)
            OffsetRect(f, dx, dy);
    }
    Count();
}

int TCaptionLayout::NextDrawn(int n, bool forward) const {
    // drawn_ is in anchor order: the first drawn anchor past n, or the last one before it.
    if (forward) {
        const auto next = std::upper_bound(drawn_.begin(), drawn_.end(), n);
        return next == drawn_.end() ? -1 : *next;
    }
    const auto next = std::lower_bound(drawn_.begin(), drawn_.end(), n);
    return next == drawn_.begin() ? -1 : *(next - 1);
}

void TCaptionLayout::MoveTo(const TRect& origin) {
    const int dx = SatSub(origin.Left, origin_.Left), dy = SatSub(origin.Top, origin_.Top);
    if (dx == 0 && dy == 0) return;
    origin_ = origin;
    for (Item& e : items_) {
        e.lineLeft = SatAdd(e.lineLeft, dx);
        e.top = SatAdd(e.top, dy);
        e.bottom = SatAdd(e.bottom, dy);
    }
    for (Line& l : lines_) {
        if (l.top != INT_MAX) l.top = SatAdd(l.top, dy);
        if (l.reach != INT_MIN) l.reach = SatAdd(l.reach, dy);
    }
    for (End& e : ends_) {
        const int left = e.hitRect.Left;
        OffsetRect(e.hitRect, dx, dy);
        if (e.leftRelative) e.hitRect.Left = left;
        OffsetRect(e.box, dx, dy);
    }
    for (TCaptionAnchor& a : anchors_) {
        if (a.Ended) { // an anchor that never ends has no rectangle to move
            const int left = a.HitRect.Left;
            OffsetRect(a.HitRect, dx, dy);
            if (a.LeftRelative) a.HitRect.Left = left;
            OffsetRect(a.Box, dx, dy);
        }
        for (TRect& f : a.Frames)
            OffsetRect(f, dx, dy);
    }
}

const TCaptionAnchor* TCaptionLayout::Anchor(int n) const {
    if (n < 0 || n >= static_cast<int>(anchors_.size())) return nullptr;
    return &anchors_[static_cast<std::size_t>(n)];
}

TCaptionAnchor* TCaptionLayout::Anchor(int n) {
    return const_cast<TCaptionAnchor*>(static_cast<const TCaptionLayout&>(*this).Anchor(n));
}

TRect TCaptionLayout::Place(int n) const {
    const TCaptionAnchor* a = Anchor(n);
    if (!a || a->Href.empty() || a->Frames.empty()) return {};
    const TRect& f = a->Frames.front();
    const TMarkupHit hit = AnchorAt((f.Left + f.Right) / 2, (f.Top + f.Bottom) / 2, 0, 0, INT_MAX);
    if (hit.Anchor == n + 1) return hit.Box;
    return TRect{SatAdd(f.Left, 1), f.Top, SatSub(f.Right, 1),
                 f.Bottom}; // a frame stands one pixel out on either side
}

TRect TCaptionLayout::Bounds(int n) const {
    TRect r = Place(n);
    if (r.Right <= r.Left) return r;
    for (const TRect& f : anchors_[static_cast<std::size_t>(n)].Frames)
        r = UnionRects(r, TRect{SatAdd(f.Left, 1), f.Top, SatSub(f.Right, 1), f.Bottom});
    return r;
}

int TCaptionLayout::HeightTo(int limit, int* width) const {
    for (const Line& l : lines_) {
        if (l.ended && l.height >= limit) {
            if (width) *width = l.width;
            return l.height != 0 ? l.height : emptyHeight_;
        }
    }
    if (width) *width = width_;
    return height_;
}

// The measuring pass's comparisons, in its order, for the point moved back by (dx, dy): the
// text under the point gives its href and makes its anchor pending; the pending anchor's end
// gives its rectangle. No place on a line whose bands all end above the point can match it,
// so the walk starts at the first line reaching down past the point, and ends at a line end
// once nothing can change any more: no anchor pending, and the next line starting at or
// below the point, or the limit reached.
TMarkupHit TCaptionLayout::AnchorAt(int x, int y, int dx, int dy, int limit) const {
    TMarkupHit hit;
    x -= dx;
    y -= dy;
    const auto first =
        std::upper_bound(lines_.begin(), lines_.end(), y, [](int v, const Line& l) { return v < l.reach; });
    if (first == lines_.end()) return hit;
    std::size_t line = static_cast<std::size_t>(first - lines_.begin());
    // The lines passed over could have stopped the layout before the line found.
    if (line > 0 && lines_[line - 1].height >= limit) return hit;
    bool pending = false;
    int pendingAnchor = 0;
    std::size_t next = 0; // the first line after this one with places, once looked for
    for (; line < lines_.size(); ++line) {
        const Line& l = lines_[line];
        const std::size_t end = line + 1 < lines_.size() ? lines_[line + 1].first : items_.size();
        for (std::size_t i = l.first; i < end; ++i) {
            const Item& e = items_[i];
            const int px = SatSub(x, e.lineLeft);
            switch (e.kind) {
            case Item::Text:
                if (Across(false, e.from, e.to, px) && Down(e.top, e.bottom, y)) {
                    hit.Href = anchors_[static_cast<std::size_t>(e.anchor - 1)].Target;
                    pending = true;
                    pendingAnchor = e.anchor;
                }
                break;
            case Item::Picture:
                if (Across(true, e.from, e.to, px) && Down(e.top, e.bottom, y))
                    hit.Href = anchors_[static_cast<std::size_t>(std::max(e.anchor, 1) - 1)].Target;
                break;
            case Item::End:
                if (pending && e.anchor == pendingAnchor) {
                    const End& a = ends_[static_cast<std::size_t>(e.from)];
                    hit.Rect = a.hitRect;
                    OffsetRect(hit.Rect, dx, dy);
                    if (a.leftRelative) hit.Rect.Left = a.hitRect.Left;
                    hit.Box = a.box;
                    OffsetRect(hit.Box, dx, dy);
                    hit.Anchor = e.anchor;
                    pending = false;
                }
                break;
            }
        }
        if (!l.ended) break;
        if (l.height >= limit && !pending) return hit;
        // Lines further down start at or below the point: only a pending anchor's end matters.
        // A line with nothing placed on it (a line break alone) starts nowhere: the next line
        // with places decides.
        if (!pending) {
            if (next <= line) next = line + 1;
            while (next < lines_.size() && lines_[next].top == INT_MAX) ++next;
            if (next >= lines_.size() || lines_[next].top >= y) return hit;
        }
    }
    return hit;
}

void TCaptionLayout::Count() {
    bytes_ = sizeof(*this) + items_.capacity() * sizeof(Item) + lines_.capacity() * sizeof(Line) +
             anchors_.capacity() * sizeof(TCaptionAnchor) + ends_.capacity() * sizeof(End) +
             drawn_.capacity() * sizeof(int) + HeapBytes(plain_);
    for (const TCaptionAnchor& a : anchors_)
        bytes_ += HeapBytes(a.Target) + HeapBytes(a.Href) + a.Frames.capacity() * sizeof(TRect);
}

void DrawAnchorFocus(TCanvas& canvas, const TCaptionLayout& layout, int n, TColor color) {
    // Around the dotted frames, which stand a pixel out from each line of the anchor.
    for (const TRect& line : AnchorRects(layout, n).Lines)
        canvas.DrawFocusFrame(TRect{SatSub(line.Left, 1), line.Top, SatAdd(line.Right, 1), line.Bottom},
                              color);
}

} // namespace corvela

namespace corvela {

TAnchorRects AnchorRects(const TCaptionLayout& layout, int n) {
    TAnchorRects r;
    const TCaptionAnchor* a = layout.Anchor(n);
    if (!a || a->Href.empty()) return r;
    // A focus frame stands one pixel out on either side of what it frames.
    for (const TRect& f : a->Frames) {
        const TRect line{SatAdd(f.Left, 1), f.Top, SatSub(f.Right, 1), f.Bottom};
        if (line.Right <= line.Left || line.Bottom <= line.Top) continue;
        r.Lines.push_back(line);
        r.Union = r.Lines.size() == 1 ? line : UnionRects(r.Union, line);
    }
    if (r.Lines.empty()) return r;
    // What a click in the middle of its first line reports, when it finds this anchor there.
    const TRect& first = r.Lines.front();
    const TMarkupHit hit = layout.AnchorAt(first.Left + (first.Right - first.Left) / 2,
                                           first.Top + (first.Bottom - first.Top) / 2, 0, 0, INT_MAX);
    if (hit.Anchor == n + 1) {
        r.Hit = hit.Rect;
        r.Place = hit.Box;
        r.LeftRelative = a->LeftRelative;
        return r;
    }
    // Else the hit rectangle's shape on its last line as drawn: Left relative to the line's
    // left edge (the renderer starts a pixel in) unless it began on an earlier line.
    const TRect& last = r.Lines.back();
    const TRect& origin = layout.Origin();
    r.Place = TRect{last.Left, last.Top, last.Right, origin.Bottom};
    r.Hit = r.Place;
    r.LeftRelative = a->Frames.size() == 1;
    if (r.LeftRelative) r.Hit.Left = SatSub(last.Left, SatAdd(origin.Left, 1));
    return r;
}

} // namespace corvela
