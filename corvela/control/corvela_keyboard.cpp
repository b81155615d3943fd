// Params from the keyboard.
//
//   where anchors are     CaptionLayout, AnchorHitRect: the caption laid out as painted
//   the focused param     FocusParam, FocusNextParam, and what a selection change does to it
//   keys and focus        Tab / Shift+Tab, the activation keys, focus coming in
//   activation            one road for a click and a key: ActivateParamFromUser
//
// The focused param always belongs to the selected node, so it needs no node pointer of its
// own that a deleted node could leave dangling: a new selection starts at its first param.
#include "corvela/control/corvela.h"

#include "corvela/control/corvela_accessible.h"
#include "corvela/control/param_activation.h"
#include "corvela/markup/markup_layout.h"
#include "corvela/markup/render.h"
#include "platform/graphics/qtcanvas.h"
#include "platform/text/strings.h"

#include <QKeyEvent>
#include <QScrollBar>

#include <algorithm>
#include <climits>

namespace corvela {

namespace {

// Reading order of the rows a user can see (every ancestor expanded).
TTreeNode* NextVisible(TTreeNode* n) {
    if (n->Expanded() && n->HasChildren()) return n->GetFirstChild();
    for (; n; n = n->Parent())
        if (TTreeNode* s = n->GetNextSibling()) return s;
    return nullptr;
}

TTreeNode* LastVisibleIn(TTreeNode* n) {
    while (n && n->Expanded() && n->HasChildren())
        n = n->GetLastChild();
    return n;
}

TTreeNode* PrevVisible(TTreeNode* n) {
    if (TTreeNode* p = n->GetPrevSibling()) return LastVisibleIn(p);
    return n->Parent();
}

TTreeNode* LastVisible(TTreeNodes& items) {
    TTreeNode* last = items.GetFirstNode();
    while (last && last->GetNextSibling())
        last = last->GetNextSibling();
    return LastVisibleIn(last);
}

} // namespace

// ---------------------------------------------------------------------------------------
// Where anchors are
// ---------------------------------------------------------------------------------------

std::shared_ptr<const TCaptionLayout> TCorvela::CaptionLayout(TTreeNode* node) {
    static const auto none = std::make_shared<const TCaptionLayout>();
    if (!node || node->Owner() != &Items()) return none;
    // A caption without "<A" has no anchor: no layout needed to know it.
    if (!LayoutOf(node).MayHaveAnchors()) {
        FLayouts->Used(node->TextSerial());
        return none;
    }
    FCachedIndent = Indent();
    QtCanvas measuring;
    measuring.Font.Assign(ShownFont());
    const TRect t = CaptionRect(measuring, node, node->DisplayRect(false));
    auto layout = LayoutOf(node).Layout(measuring, t, ShapingStyle(FHTMLImages, true));
    FLayouts->Used(reinterpret_cast<std::uintptr_t>(node));
    return layout;
}

bool TCorvela::AnchorHitRect(TTreeNode* node, int anchor, std::string& href, TRect& hitRect) {
    const auto layout = CaptionLayout(node);
    // What a click on the anchor reports, so that the menu and the editors stand where a
    // click would put them (AnchorRects).
    const TAnchorRects rects = AnchorRects(*layout, anchor);
    if (!rects.Drawn()) return false;
    href = layout->Anchor(anchor)->Href;
    hitRect = rects.Hit;
    return true;
}

int TCorvela::AnchorOf(TTreeNode* node, const std::string& href) {
    const auto keptPlaces = CaptionLayout(node);
    const std::vector<TCaptionAnchor>& places = keptPlaces->Anchors();
    for (std::size_t k = 0; k < places.size(); ++k)
        if (!places[k].Href.empty() && CompareText(places[k].Href, href) == 0) return static_cast<int>(k);
    return -1;
}

// ---------------------------------------------------------------------------------------
// The focused param
// ---------------------------------------------------------------------------------------

std::string TCorvela::FocusedHref() {
    if (FFocusAnchor < 0) return {};
    const auto keptPlaces = CaptionLayout(Selected());
    const std::vector<TCaptionAnchor>& places = keptPlaces->Anchors();
    if (FFocusAnchor >= static_cast<int>(places.size())) return {};
    return places[static_cast<std::size_t>(FFocusAnchor)].Href;
}

void TCorvela::SetFocusedAnchor(int anchor) {
    FFocusAnchor = anchor;
    InvalidateRow(Selected()); // the focused param is always on the selected row
    // The one report of where the keys now are: the param, or the row when it has none.
    if (hasFocus()) NotifyParamFocus(*this, Selected(), anchor);
}

bool TCorvela::FocusParam(TTreeNode* node, int anchor) {
    if (!node || node->Owner() != &Items()) return false;
    const auto keptPlaces = CaptionLayout(node);
    const std::vector<TCaptionAnchor>& places = keptPlaces->Anchors();
    if (anchor < 0 || anchor >= static_cast<int>(places.size()) ||
        places[static_cast<std::size_t>(anchor)].Href.empty())
        return false;
    if (Selected() != node) {
        FMovingFocus = true;
        SetSelected(node);
        FMovingFocus = false;
    }
    scrollTo(currentIndex());
    SetFocusedAnchor(anchor);
    return true;
}

bool TCorvela::FocusNextParam(bool forward) {
    TTreeNode* node = Selected();
    if (!node)
        return FocusParamFrom(forward ? Items().GetFirstNode() : LastVisible(Items()), forward ? -1 : INT_MAX,
                              forward);
    return FocusParamFrom(node, FFocusAnchor, forward);
}

bool TCorvela::FocusParamFrom(TTreeNode* node, int from, bool forward) {
    for (; node; node = forward ? NextVisible(node) : PrevVisible(node), from = forward ? -1 : INT_MAX) {
        const int next = CaptionLayout(node)->NextDrawn(from, forward);
        if (next >= 0) return FocusParam(node, next);
    }
    return false;
}

void TCorvela::Change(TTreeNode* node) {
    TCustomTreeView::Change(node);
    if (FMovingFocus) return;
    // Mouse and keyboard agree: a node chosen any other way starts at its first param.
    SetFocusedAnchor(CaptionLayout(node)->NextDrawn(-1, true));
}

// ---------------------------------------------------------------------------------------
// Keys and focus
// ---------------------------------------------------------------------------------------

bool TCorvela::focusNextPrevChild(bool next) {
    // Tab walks the params; past the last (or before the first) the focus goes on through
    // the window's focus chain as from any other widget.
    if (!Designing() && hasFocus() && FocusNextParam(next)) return true;
    return TCustomTreeView::focusNextPrevChild(next);
}

void TCorvela::focusInEvent(QFocusEvent* e) {
    TCustomTreeView::focusInEvent(e);
    if (Designing()) return;
    // Tabbing in lands on the first param, tabbing back in on the last, as in any group of
    // fields; focus that comes back from an editor keeps the param it left.
    if (e->reason() == Qt::TabFocusReason || e->reason() == Qt::BacktabFocusReason) {
        const bool forward = e->reason() == Qt::TabFocusReason;
        if (FocusParamFrom(forward ? Items().GetFirstNode() : LastVisible(Items()), forward ? -1 : INT_MAX,
                           forward))
            return;
    }
    if (FFocusAnchor >= 0) NotifyParamFocus(*this, Selected(), FFocusAnchor);
}

void TCorvela::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    // What QTreeView adds besides its report: the focus of a full row repainted.
    QAbstractItemView::currentChanged(current, previous);
    if (allColumnsShowFocus()) viewport()->update();
}

void TCorvela::selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) {
    QAbstractItemView::selectionChanged(selected, deselected);
}

void TCorvela::keyPressEvent(QKeyEvent* e) {
    if (!Designing()) {
        const Qt::KeyboardModifiers mods =
            e->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
        const int key = e->key();
        const bool plainKey = mods == Qt::NoModifier && (key == Qt::Key_Return || key == Qt::Key_Enter ||
                                                         key == Qt::Key_Space || key == Qt::Key_F2);
        const bool dropDown = key == Qt::Key_Down && mods == Qt::AltModifier;
        if ((plainKey || dropDown) && ActivateFocusedParam()) {
            e->accept();
            return;
        }
    }
    TCustomTreeView::keyPressEvent(e);
}

// ---------------------------------------------------------------------------------------
// Activation
// ---------------------------------------------------------------------------------------

bool TCorvela::ActivateFocusedParam() {
    TTreeNode* node = Selected();
    if (!node || FFocusAnchor < 0) return false;
    scrollTo(currentIndex());
    std::string href;
    TRect hit;
    if (!AnchorHitRect(node, FFocusAnchor, href, hit)) return false;
    ActivateParamFromUser(node, FFocusAnchor, href);
    return true;
}

void TCorvela::ActivateParamFromUser(TTreeNode* node, int anchor, const std::string& href) {
    if (anchor < 0) anchor = AnchorOf(node, href); // a picture's hit names no anchor
    if (anchor >= 0 && (anchor != FFocusAnchor || Selected() != node)) FocusParam(node, anchor);
    NameParamEditors(*this, node, href);
    const std::weak_ptr<const void> life = FLife;
    ActivateAnchor(node, anchor, href);
    if (life.expired()) return; // a handler deleted the control
    // A menu or a dialog of the host has come and gone: the keys come back here, as they do
    // when an editor closes. An editor still open keeps them.
    if (!FActivation->AnyOpen() && isVisible()) {
        activateWindow();
        setFocus(Qt::OtherFocusReason);
        // A menu closing leaves the keys here without a focus change: a reader that
        // followed the menu hears where they are again.
        if (hasFocus() && Selected() == node) NotifyParamFocus(*this, node, FFocusAnchor);
    }
}

} // namespace corvela
