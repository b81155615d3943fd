// Param activation of the control: what a left-button press on a param opens. The stages
// themselves are the activation unit's (param_activation.h); the control is its site.
//
//   the button handler      hit test, then ActivateParam (through ActivateParamFromUser,
//                           which the keys share: corvela_keyboard.cpp)
//   ActivateParam           select the node, then the activation's stages on it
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
    TRect hit;
    TTreeNode* node = GetParamAt(x, y, href, &hit);
    if (!node || href.empty()) return;
    ActivateParamFromUser(node, href, hit);
}

void TCorvela::ActivateParam(TTreeNode* node, const std::string& href, const TRect& hitRect) {
    if (!node) return;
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
    // The anchor the hit found: the one whose hit rectangle it reported, else (a picture
    // hit, which reports none) the first with the href.
    int anchor = 0;
    {
        const auto layout = CaptionLayout(node);
        const auto& anchors = layout->Anchors();
        const auto known = std::find_if(anchors.begin(), anchors.end(), [&](const TCaptionAnchor& a) {
            return a.Ended && a.HitRect == hitRect;
        });
        anchor = known != anchors.end() ? static_cast<int>(known - anchors.begin()) + 1
                                        : AnchorOf(node, href) + 1;
    }
    // From here on, what this click opens reads and writes node, wherever the selection goes.
    OpenSiteOn(node);
    FActivation->Activate(href, anchor);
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
