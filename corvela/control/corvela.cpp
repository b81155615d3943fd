// TCorvela.
//
//   1. Life cycle and properties
//   2. Node painting
//   3. Param access and commit
//   4. Mouse: the param hit test, the pointer, the button
//   5. Hints
//   6. Stored form

#include "corvela/control/corvela.h"

#include "corvela/markup/markup_layout.h"

#include "corvela/control/corvela_accessible.h"
#include "corvela/control/param_activation.h"
#include "corvela/editors/popup_editors.h"
#include "corvela/markup/markup_format.h"
#include "corvela/markup/markup_layout.h"
#include "corvela/markup/markup_text.h"
#include "corvela/markup/render.h"
#include "platform/forms/application.h"
#include "platform/forms/forms.h"
#include "platform/graphics/qtcanvas.h"
#include "platform/text/strings.h"

#include <QApplication>
#include <QHelpEvent>
#include <QMenu>
#include <QMessageBox>
#include <QScrollBar>
#include <QToolTip>
#include <QUndoStack>

#include <algorithm>
#include <optional>

namespace corvela {

namespace {
constexpr int kDefaultItemHeight = 16;
}

// ---------------------------------------------------------------------------------------
// 1. Life cycle and properties
// ---------------------------------------------------------------------------------------

TCorvela::TCorvela(TComponent* AOwner) : TCustomTreeView(AOwner) {
    FParamColor = clGreen;
    FSelectionColor = clHighlight;
    FSelectionFontColor = clHighlightText;
    FItemHeight = kDefaultItemHeight;
    FLastHScrollPos = -1;
    CreateParamActivation(); // the menu, then the editors
    TCustomTreeView::SetReadOnly(true); // captions are edited through their params only
    FShowSelection = false;
    FShadowOffset = 1;
    FShadowColor = clGray;
    CreateWnd();
    InstallCorvelaAccessibility();
}

TMarkupLayout& TCorvela::LayoutOf(TTreeNode* node) {
    if (!FLayouts) FLayouts = std::make_unique<TMarkupLayoutCache>();
    // One layout per node: a caption's earlier layouts (and their pictures) are of no further
    // use, and keyed by caption serial they would stay until the budget pushed them out.
    return FLayouts->Get(reinterpret_cast<std::uintptr_t>(node), node->TextSerial(), node->Text());
}

void TCorvela::InvalidateLayouts() {
    if (FLayouts) FLayouts->Clear();
    InvalidateControl();
}

// Creates the cache if nothing has been laid out yet; otherwise a budget set before the first
// paint would have nowhere to go.
void TCorvela::SetLayoutBudget(std::size_t bytes) {
    if (!FLayouts) FLayouts = std::make_unique<TMarkupLayoutCache>();
    FLayouts->SetBudget(bytes);
}

// Being const, this doesn't create the cache: before first use it reports the default budget, just
// as LayoutBytes reports 0.
std::size_t TCorvela::LayoutBudget() const {
    return FLayouts ? FLayouts->Budget() : TMarkupLayoutCache::kDefaultBudget;
}

std::size_t TCorvela::LayoutBytes() const { return FLayouts ? FLayouts->Bytes() : 0; }

TCorvela::~TCorvela() {
    FLife.reset();
    if (FHTMLImages) FHTMLImages->RemoveDestroyHandler(FHTMLImagesHandler);
    DestroyParamActivation();
}

void TCorvela::Loaded() {
    TCustomTreeView::Loaded();
    // Taken after the base class has finished loading, so that DoMouseMove has the loaded cursor
    // to go back to when the pointer leaves a param.
    FSavedCursor = Cursor();
}

void TCorvela::Notification(TComponent* AComponent, TOperation Operation) {
    TCustomTreeView::Notification(AComponent, Operation);
}

int TCorvela::RowHeight() const {
    return FItemHeight == kDefaultItemHeight ? std::max(FItemHeight, DefaultItemHeight()) : FItemHeight;
}

void TCorvela::CreateWnd() {
    TCustomTreeView::SetItemHeight(RowHeight());
    ++FItemHeightUpdates;
}

void TCorvela::RecreateWnd() {
    // A new window starts with the platform's own row height; CreateWnd applies ours again.
    TCustomTreeView::SetItemHeight(0);
    CreateWnd();
}

// Reads the height from the base class, not from FItemHeight, which holds the height last asked
// for.
int TCorvela::ItemHeight() const { return TCustomTreeView::ItemHeight(); }

void TCorvela::SetItemHeight(int value) {
    if (value == FItemHeight) return;
    FItemHeight = value;
    TCustomTreeView::SetItemHeight(RowHeight());
    ++FItemHeightUpdates;
}

// The property setters, DoSize and DoHScroll ask for their repaint here, so FRepaintRequests
// counts their requests, not the paints that follow.
void TCorvela::InvalidateControl() {
    ++FRepaintRequests;
    Invalidate();
}

// Swaps the image list without owning it: unhook the old list, drop the layouts, hook the new one.
// Setting the same list again skips all that and only repaints; null leaves the control with no
// list and no handler.
void TCorvela::SetHTMLImages(TCustomImageList* value) {
    if (FHTMLImages != value) {
        // The destructor unhooks only the current list, so a handler left on an earlier one could
        // be called after this control is gone.
        if (FHTMLImages) FHTMLImages->RemoveDestroyHandler(FHTMLImagesHandler);
        FHTMLImages = value;
        FHTMLImagesHandler = 0;
        if (FLayouts) FLayouts->Clear(); // layouts know the list by its address
        // A list that goes away is dropped at once, so painting never uses a dead list.
        if (FHTMLImages)
            FHTMLImagesHandler = FHTMLImages->AddDestroyHandler([this](TCustomImageList* list) {
                if (FHTMLImages != list) return;
                FHTMLImages = nullptr;
                // A list created later may get the address of the one just destroyed, and layouts
                // kept until then would take it for the old list.
                if (FLayouts) FLayouts->Clear();
            });
    }
    InvalidateControl();
}

void TCorvela::SetSelectionColor(TColor value) {
    FSelectionColor = value;
    InvalidateControl();
}
void TCorvela::SetSelectionFontColor(TColor value) {
    FSelectionFontColor = value;
    InvalidateControl();
}
void TCorvela::SetShowSelection(bool value) {
    FShowSelection = value;
    InvalidateControl();
}
void TCorvela::SetParamColor(TColor value) {
    FParamColor = value;
    InvalidateControl();
}
void TCorvela::SetShadowColor(TColor value) {
    FShadowColor = value;
    InvalidateControl();
}
void TCorvela::SetShadowOffset(int value) {
    FShadowOffset = value;
    InvalidateControl();
}
void TCorvela::SetColor(TColor value) {
    TCustomTreeView::SetColor(value);
    InvalidateControl();
}
void TCorvela::SetFont(const TFont& value) {
    TCustomTreeView::SetFont(value); // repaints (DoFontChange)
}

void TCorvela::DoFontChange() {
    // The platform's own height follows the font; the default one does too.
    if (FItemHeight == kDefaultItemHeight) TCustomTreeView::SetItemHeight(RowHeight());
    InvalidateControl();
}

void TCorvela::DoSize() {
    // Captions are painted to the row's right edge: every size change repaints everything.
    InvalidateControl();
}

void TCorvela::DoHScroll() {
    // CaptionRect subtracts the scroll position from each caption's left edge, so a new position
    // moves all captions and needs a full repaint. A call with an unchanged position costs
    // nothing.
    const int pos = GetHScrollPos();
    if (pos != FLastHScrollPos) {
        InvalidateControl();
        FLastHScrollPos = GetHScrollPos();
    }
}

bool TCorvela::DesignHitTest(int x, int y) { return (GetHitTestInfoAt(x, y) & htOnItem) != 0; }

// ---------------------------------------------------------------------------------------
// 2. Node painting
// ---------------------------------------------------------------------------------------

std::string TCorvela::GetNodeText(TTreeNode* node) { return node ? StripMarkup(node->Text()) : std::string(); }

unsigned TCorvela::CustomDrawPrePaint() {
    // CaptionRect reads FCachedIndent instead of asking for the indent, so each way into it
    // refreshes the field first: here, in the two item steps and in GetParamAt.
    FCachedIndent = Indent();
    return CDRF_NOTIFYITEMDRAW | CDRF_NOTIFYPOSTPAINT;
}

unsigned TCorvela::CustomDrawItemPrePaint(TTreeNode*, unsigned, TColor& textColor, TColor& textBkColor) {
    FCachedIndent = Indent();
    // The plain label disappears into the background; the caption is painted over it.
    // (White in a light palette: the palette's window colour.)
    textColor = clWindow;
    textBkColor = clWindow;
    // Asks for the call to CustomDrawItemPostPaint, which paints the background and the caption.
    // Without this flag the row would keep only its invisible label.
    return CDRF_NOTIFYPOSTPAINT;
}

TRect TCorvela::CaptionRect(TCanvas& canvas, TTreeNode* node, const TRect& row, TRect* background) {
    // The text origin: one indent per level plus the root column, less the scroll position.
    TRect r = row;
    r.Left = (node->Level() + 1) * FCachedIndent + r.Left - GetHScrollPos();
    if (background) *background = r;
    // Only a caption shorter than the row is centred in it: lines past the row's height
    // cannot change where it starts. Two pixels in; a right-to-left control reads it from the
    // row's right edge.
    const TRect t = LayoutOf(node).Place(canvas, r, FHTMLImages, true, r.Bottom - r.Top, 2, isRightToLeft());
    FLayouts->Used(reinterpret_cast<std::uintptr_t>(node));
    return t;
}

void TCorvela::CustomDrawItemPostPaint(TCanvas& canvas, TTreeNode* node, const TRect& row, unsigned itemState) {
    FCachedIndent = Indent();
    if (!node) return;
    canvas.Font.Assign(ShownFont());
    TRect r;
    const TRect t = CaptionRect(canvas, node, row, &r);
    const bool selected = (itemState & CDIS_SELECTED) != 0;
    const bool selectedLook = selected && FShowSelection;
    // The row under the caption is one colour where its rectangle is filled and framed alike.
    const auto fill = [&] {
        canvas.Rectangle(r);
        const bool plain = canvas.Brush.Style() == TBrushStyle::bsSolid && canvas.Brush.Color() != clNone &&
                           canvas.Pen.Color == canvas.Brush.Color();
        return plain ? std::optional<TPlainBackground>(TPlainBackground{canvas.Brush.Color(), r}) : std::nullopt;
    };
    std::optional<TPlainBackground> under;
    if (selected) {
        if (FShowSelection) {
            canvas.Brush.SetColor(FSelectionColor);
            canvas.Pen.Color = FSelectionColor;
            canvas.Font.SetColor(FSelectionFontColor);
        }
        under = fill();
        if (itemState & CDIS_FOCUS) {
            if (under) InflateRect(under->Area, -1, -1); // the frame's dots lie on its edge
            // The frame's dots show the background they are drawn over inverted.
            canvas.Pen.Color = clWindow;
            canvas.Brush.SetColor(clWindow);
            canvas.DrawFocusRect(r);
        }
    } else {
        canvas.Brush.SetColor(Color());
        canvas.Pen.Color = Color();
        under = fill();
    }
    // Whatever the palette, params read on the background it gives them (the brush holds it
    // now); the stored colour is kept. A background the host chose (a Color of its own) was
    // chosen with the param colour: both are painted as they are. A selection's colours are
    // the palette's.
    const TColor background = canvas.Brush.Color();
    TColor anchorColor = IsSystemColor(background) ? ReadableColor(FParamColor, background) : FParamColor;
    if (selectedLook) {
        canvas.Brush.SetColor(FSelectionColor);
        canvas.Pen.Color = FSelectionColor;
        anchorColor = FSelectionFontColor;
    }
    // The focused param is framed while the keyboard is here, over the usual look.
    const int focusAnchor = node == Selected() && hasFocus() ? FFocusAnchor : -1;
    std::string focusHref;
    PaintCaption(canvas, node, t, focusAnchor, selectedLook, anchorColor, focusHref, under ? &*under : nullptr);
    if (focusAnchor >= 0) {
        // Around the dotted frame, the focus as the desktop shows it, in a colour that stands
        // out from the row's (as much as a control's edge should: 3 to 1); within the row.
        TClipGuard clip(canvas, r);
        const TColor frame = selectedLook ? FSelectionFontColor : clHighlight;
        DrawAnchorFocus(canvas, *CaptionLayout(node), focusAnchor,
                        ReadableColor(frame, selectedLook ? FSelectionColor : background, 3.0));
    }
}

int TCorvela::PaintCaption(TCanvas& canvas, TTreeNode* node, const TRect& t, int focusAnchor, bool selectedLook,
                           TColor anchorColor, std::string& focusHref, const TPlainBackground* under) {
    TMarkupStyle style;
    style.Images = FHTMLImages;
    style.FocusAnchor = focusAnchor;
    style.ShadowOffset = FShadowOffset;
    style.AsSelected = selectedLook;
    style.AnchorColor = anchorColor;
    style.ShadowColor = FShadowColor;
    TMarkupPaint out;
    LayoutOf(node).Paint(canvas, t, style, out, under);
    FLayouts->Used(reinterpret_cast<std::uintptr_t>(node));
    focusHref = std::move(out.FocusHref);
    return out.AnchorCount;
}

// ---------------------------------------------------------------------------------------
// 3. Param access and commit
// ---------------------------------------------------------------------------------------

std::string TCorvela::EncodeParamValue(const std::string& value) { return corvela::EncodeParamValue(value); }

std::string TCorvela::DecodeParamValue(const std::string& value) {
    return corvela::DecodeParamValue(value);
}

std::shared_ptr<const TParamIndex> TCorvela::ParamIndexOf(TTreeNode* node) {
    // Below this a lookup's scan costs less than making and keeping an index (a host that
    // reads one param of each of many nodes pays for no index).
    constexpr std::size_t kIndexed = 16384;
    if (node->Owner() != &Items() || node->Text().size() < kIndexed) return nullptr;
    auto index = LayoutOf(node).Params();
    FLayouts->Used(node->TextSerial());
    return index;
}

std::string TCorvela::StoredParamValue(TTreeNode* node, const std::string& href) {
    std::string value;
    if (const auto index = ParamIndexOf(node)) {
        const TParamFacts* f = index->Find(href);
        if (f && f->found) value = f->value;
    } else {
        FindParamValue(node->Text(), href, value);
    }
    return value;
}

std::string TCorvela::GetParam(TTreeNode* ANode, const std::string& href) {
    if (!ANode) return {};
    return DecodeParamValue(StoredParamValue(ANode, href));
}

// Edits a copy of the caption and gives it back through SetText in one step, so the node never
// holds a half-changed caption. HostChangedNode comes last and so finds the new text in place. A
// null node is ignored.
void TCorvela::SetParam(TTreeNode* ANode, const std::string& href, const std::string& value) {
    if (!ANode) return;
    std::string caption = ANode->Text();
    ReplaceParamValue(caption, href, EncodeParamValue(value));
    ANode->SetText(caption);
    HostChangedNode(ANode); // also when the value was the same: the host decided
}

bool TCorvela::GetParamInfo(TTreeNode* ANode, const std::string& href, std::string& value, std::string& cls,
                            std::string& props) {
    if (!ANode) {
        value.clear();
        cls.clear();
        props.clear();
        return false;
    }
    if (const auto index = ParamIndexOf(ANode)) {
        const TParamFacts* f = index->Find(href);
        const bool found = f && f->infoFound;
        value = found ? f->infoValue : std::string();
        cls = found ? f->cls : std::string();
        props = found ? f->props : std::string();
        return found;
    }
    return FindParamInfo(ANode->Text(), href, cls, value, props);
}

// CommitParam and DoParamPrepare (the host's calls, into the selected node): corvela_params.cpp.

// ---------------------------------------------------------------------------------------
// 4. Mouse
// ---------------------------------------------------------------------------------------

TTreeNode* TCorvela::GetParamAt(int X, int Y, std::string& href, TRect* hitRect) {
    int anchor = -1;
    return HitParam(X, Y, href, hitRect, anchor);
}

TTreeNode* TCorvela::HitParam(int X, int Y, std::string& href, TRect* hitRect, int& anchor) {
    href.clear();
    anchor = -1;
    TTreeNode* node = GetNodeAt(X, Y);
    if (!node) return nullptr;
    // Laid out exactly as painted: the same canvas font, origin and row edge.
    FCachedIndent = Indent();
    QtCanvas canvas;
    canvas.Font.Assign(ShownFont());
    const TRect t = CaptionRect(canvas, node, node->DisplayRect(false));
    // Only the lines that reach into the row can be under the point.
    TMarkupHit hit = LayoutOf(node).HitTest(canvas, t, ShapingStyle(FHTMLImages, true), X, Y, t.Bottom - t.Top);
    FLayouts->Used(reinterpret_cast<std::uintptr_t>(node));
    href = std::move(hit.Href);
    if (!href.empty()) {
        if (hitRect) *hitRect = hit.Rect;
        anchor = hit.Anchor > 0 ? hit.Anchor - 1 : -1;
    }
    return node;
}

void TCorvela::DoMouseMove(int x, int y, Qt::MouseButtons) {
    if (Designing()) return;
    std::string href;
    TTreeNode* node = GetParamAt(x, y, href);
    if (node && !href.empty()) {
        if (Cursor() != crHandPoint) {
            FSavedCursor = Cursor();
            SetCursor(crHandPoint);
        }
        const std::string value = StoredParamValue(node, href);
        try {
            const std::weak_ptr<const void> life = FLife; // a handler may delete the control
            if (OnParamEnter) OnParamEnter(this, node, href, value);
            if (!life.expired())
                emit paramEntered(node, QString::fromStdString(href),
                                  QString::fromStdString(DecodeParamValue(value)));
        } catch (const std::exception& e) {
            ShowError(e.what()); // never out through the event loop
        }
    } else if (Cursor() == crHandPoint) {
        SetCursor(FSavedCursor);
    }
}

// The button handler, the value menu and the editors' opening are in corvela_mouse.cpp.

// ---------------------------------------------------------------------------------------
// 5. Hints
// ---------------------------------------------------------------------------------------

namespace {
// What a tooltip over a param reads by default: its value and class, "IBM (LIST)".
std::string ValueAndClass(TCorvela& control, TTreeNode* node, const std::string& href) {
    std::string value, cls, props;
    control.GetParamInfo(node, href, value, cls, props);
    std::string text = DecodeParamValue(StripMarkup(value));
    if (!cls.empty()) text += (text.empty() ? "(" : " (") + cls + ")";
    return text;
}
} // namespace

bool TCorvela::HintShow(THintInfo& HintInfo) {
    bool showHint = true;
    if (FParamHint || FParamToolTips) {
        std::string href;
        TTreeNode* node = GetParamAt(HintInfo.CursorPos.X, HintInfo.CursorPos.Y, href);
        if (!href.empty()) {
            const QPoint p = viewport()->mapToGlobal(QPoint(HintInfo.CursorPos.X, HintInfo.CursorPos.Y));
            HintInfo.HintPos = TPoint{p.x() + 10, p.y() - 10};
            // ParamHint alone names the param by its id, as stored forms expect.
            std::string hintText = FParamToolTips ? ValueAndClass(*this, node, href) : href;
            const std::weak_ptr<const void> life = FLife; // a handler may delete the control
            try {
                if (OnParamHint) OnParamHint(this, node, href, hintText, showHint);
                if (life.expired()) return false;
                TParamRequest request;
                request.value = QString::fromStdString(hintText);
                if (!showHint) request.refuse();
                const QString before = request.value;
                emit paramHint(node, QString::fromStdString(href), &request);
                if (life.expired()) return false;
                if (request.value != before) hintText = request.value.toStdString();
                showHint = request.isAccepted();
            } catch (const std::exception& e) {
                ShowError(e.what()); // never out through the event loop; no hint then
                return false;
            }
            HintInfo.HintStr = hintText;
        }
    }
    return showHint;
}

bool TCorvela::event(QEvent* e) {
    if (e->type() == QEvent::ToolTip) {
        // The platform asks for a hint only while the control shows hints; tooltips over
        // params show without.
        const bool hints = ShowsHints();
        if (!hints && !FParamToolTips) {
            QToolTip::hideText();
            return true;
        }
        auto* he = static_cast<QHelpEvent*>(e);
        const QPoint vp = viewport()->mapFromGlobal(he->globalPos());
        THintInfo info;
        info.CursorPos = TPoint{vp.x(), vp.y()};
        const QPoint gp = he->globalPos();
        info.HintPos = TPoint{gp.x(), gp.y() + 20};
        if (hints) info.HintStr = toolTip().toStdString(); // the control's own hint, not without ShowHint
        info.CursorRect = TRect{0, 0, width(), height()};
        const std::weak_ptr<const void> life = FLife;
        const bool show = HintShow(info);
        if (life.expired()) return true;
        if (!show || info.HintStr.empty()) {
            QToolTip::hideText();
        } else {
            QToolTip::showText(QPoint(info.HintPos.X, info.HintPos.Y),
                               QtCanvas::DecodeText(info.HintStr), this, rect());
        }
        return true;
    }
    return TCustomTreeView::event(e);
}

// ---------------------------------------------------------------------------------------
// 6. Stored form
// ---------------------------------------------------------------------------------------

std::vector<TPropInfo> TCorvela::PublishedProperties() {
    using C = TCorvela;
    // Builds the table of stored properties. Inherited ones are fetched from the base class by
    // name, in several groups, so that they take their places between the control's own; a new
    // property goes where it should stand in that order.
    std::vector<TPropInfo> props = TCustomTreeView::PublishedProperties({"Left", "Top", "Width", "Height"});
    auto add = [&props](TPropInfo p) { props.push_back(std::move(p)); };
    // The getter's cast gives null for an image list of another kind, so such a list, though
    // painted from, doesn't appear in the stored form.
    add(ComponentProperty<C, TFormImageList>(
        "HTMLImages", [](const C& c) { return dynamic_cast<TFormImageList*>(c.HTMLImages()); },
        [](C& c, TFormImageList* list) { c.SetHTMLImages(list); }));
    add(IntegerProperty<C>("ItemHeight", &C::ItemHeight, &C::SetItemHeight));
    add(ColorProperty<C>("SelectionColor", &C::SelectionColor, &C::SetSelectionColor));
    add(ColorProperty<C>("SelectionFontColor", &C::SelectionFontColor, &C::SetSelectionFontColor));
    add(BooleanProperty<C>("ShowSelection", &C::ShowSelection, &C::SetShowSelection, false));
    add(ColorProperty<C>("ParamColor", &C::ParamColor, &C::SetParamColor));
    add(BooleanProperty<C>("ParamHint", &C::ParamHint, &C::SetParamHint));
    add(ColorProperty<C>("ShadowColor", &C::ShadowColor, &C::SetShadowColor));
    add(IntegerProperty<C>("ShadowOffset", &C::ShadowOffset, &C::SetShadowOffset));
    // The events are given as plain members with no setter, so assigning one causes no repaint.
    add(EventProperty<C>("OnParamPrepare", &C::OnParamPrepare));
    add(EventProperty<C>("OnParamClick", &C::OnParamClick));
    add(EventProperty<C>("OnParamPopup", &C::OnParamPopup));
    add(EventProperty<C>("OnParamList", &C::OnParamList));
    add(EventProperty<C>("OnParamSelect", &C::OnParamSelect));
    add(EventProperty<C>("OnParamChanged", &C::OnParamChanged));
    add(EventProperty<C>("OnParamHint", &C::OnParamHint));
    add(EventProperty<C>("OnParamEnter", &C::OnParamEnter));
    add(EventProperty<C>("OnParamExit", &C::OnParamExit));
    // The loop keeps the returned vector alive until it ends, so its elements can be moved out
    // instead of copied.
    for (TPropInfo& p : TCustomTreeView::PublishedProperties(
             {"Align", "BorderStyle", "Color", "Ctl3D", "DragCursor", "DragMode", "Enabled", "Font", "HideSelection"}))
        add(std::move(p));
    // The indent is always stored.
    add(IntegerProperty<C>("Indent", [](const C& c) { return c.Indent(); }, [](C& c, int v) { c.SetIndent(v); }));
    for (TPropInfo& p : TCustomTreeView::PublishedProperties({"Items"})) add(std::move(p));
    add(BooleanProperty<C>("ParamListSorted", &C::ParamListSorted, &C::SetParamListSorted));
    for (TPropInfo& p : TCustomTreeView::PublishedProperties(
             {"ParentColor",   "ParentCtl3D",      "ParentFont",         "ParentShowHint", "PopupMenu",
              "RightClickSelect", "ShowButtons",   "ShowHint",           "ShowLines",      "ShowRoot",
              "SortType",      "StateImages",      "TabOrder",           "TabStop",        "Visible",
              "OnChange",      "OnChanging",       "OnClick",            "OnCollapsing",   "OnCollapsed",
              "OnCompare",     "OnDblClick",       "OnDeletion",         "OnDragDrop",     "OnDragOver",
              "OnEdited",      "OnEditing",        "OnEndDrag",          "OnEnter",        "OnExit",
              "OnExpanding",   "OnExpanded",       "OnGetImageIndex",    "OnGetSelectedIndex", "OnKeyDown",
              "OnKeyPress",    "OnKeyUp",          "OnMouseDown",        "OnMouseMove",    "OnMouseUp",
              "OnStartDrag"}))
        add(std::move(p));
    return props;
}

void TCorvela::Register(TClassRegistry& registry) { registry.Register<TCorvela>("TCorvela", PublishedProperties()); }

} // namespace corvela
