// Param activation of the control: what a left-button press on a param opens. The stages
// themselves are the activation unit's (param_activation.h); the control is its site.
//
//   the button handler      hit test, then ActivateAnchor with the anchor it found
//                           (through ActivateParamFromUser, which the keys share:
//                           corvela_keyboard.cpp)
//   ActivateParam           the host's call, placed at the hit rectangle it gives
//   ActivateAnchor          select the node, then the activation's stages on it
//
// The control's site (the node activated, placement on screen) and undo are in
// corvela_params.cpp.
#include "corvela/control/corvela.h"

#include "corvela/control/param_activation.h"
#include "corvela/editors/popup_editors.h"
#include "corvela/editors/widget_presenter.h"
#include "corvela/markup/caption_layout.h"
#include "platform/forms/application.h"
#include "platform/text/translate.h"

#include <QMenu>

#include <algorithm>
#include <exception>

namespace corvela {

void TCorvela::DoLButtonDown(int x, int y) {
    if (Designing()) return;
    std::string href;
    int anchor = -1;
    TTreeNode* node = HitParam(x, y, href, nullptr, anchor);
    if (!node || href.empty()) return;
    ActivateParamFromUser(node, anchor, href);
}

void TCorvela::ActivateParam(TTreeNode* node, const std::string& href, const TRect& hitRect) {
    if (!node) return;
    // The host's rectangle places the menu and the editors, as the hit test's would: where it
    // is the one the hit test reports for the param's anchor, at that anchor.
    const int anchor = AnchorOf(node, href);
    const bool its = anchor >= 0 && AnchorRects(*CaptionLayout(node), anchor).Hit == hitRect;
    ActivateAnchor(node, its ? anchor : -1, href);
}

void TCorvela::ActivateAnchor(TTreeNode* node, int anchor, const std::string& href) {
    const std::weak_ptr<const void> life = FLife; // a slot may delete the control
    try {
        // The menu and the editors commit into the selected node: make it the one clicked,
        // also when the click fell on markup wider than the plain label the view selects by.
        if (Selected() != node) SetSelected(node);
        if (Selected() != node) return; // the host moved the selection away
        std::string value, cls, props;
        GetParamInfo(node, href, value, cls, props);
        emit paramClicked(node, QString::fromStdString(href),
                          QString::fromStdString(DecodeParamValue(value)));
        if (life.expired()) return;
    } catch (const std::exception& e) {
        ShowError(e.what()); // never out through the event loop
        return;
    } catch (...) {
        ShowError(Tr(kHandlerFailed));
        return;
    }
    if (life.expired()) return;
    // From here on, what this click opens reads and writes node, wherever the selection goes.
    OpenSiteOn(node);
    // The activation counts anchors from 1; a hit that found none (a host's rectangle that is
    // no anchor's) opens at the first anchor with the href.
    FActivation->Activate(href, (anchor >= 0 ? anchor : AnchorOf(node, href)) + 1);
}

// ParamMenuItemClick: corvela_params.cpp (the menu's node, or the selected one for the host).

QMenu* TCorvela::ParamMenu() const {
    return WidgetPresenterOf(*FActivation)->Menu();
}
TPopupListBox* TCorvela::ParamListBox() const {
    return WidgetPresenterOf(*FActivation)->ListBox();
}
TPopupDatePicker* TCorvela::ParamDatePicker() const {
    return WidgetPresenterOf(*FActivation)->DatePicker();
}
TPopupSpinEdit* TCorvela::ParamSpinEdit() const {
    return WidgetPresenterOf(*FActivation)->SpinEdit();
}
TPopupEdit* TCorvela::ParamEdit() const {
    return WidgetPresenterOf(*FActivation)->Edit();
}

} // namespace corvela
