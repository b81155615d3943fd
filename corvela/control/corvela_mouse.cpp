// Param activation: what a left-button press on a param opens.
#include "corvela/control/corvela.h"

#include "corvela/editors/popup_editors.h"

namespace corvela {

void TCorvela::DoLButtonDown(int, int) {}

void TCorvela::ShowValueList(TTreeNode*, const std::string&, const std::string&, const std::string&, const TRect&) {}

void TCorvela::ParamMenuItemClick(const std::string& caption) {
    std::string text;
    for (char c : caption)
        if (c != '&') text.push_back(c);
    CommitParam(FMenuHref, text);
}

} // namespace corvela
