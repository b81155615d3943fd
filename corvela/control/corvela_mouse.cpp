// Param activation: what a left-button press on a param opens.
//
//   the button handler      hit test, select the clicked node, then ActivateParam
//   ActivateParam           the stages in order: click, menu, date, spin, edit, list
//   ShowValueList           the list stage
//   ParamMenuItemClick      a value chosen in the menu
//
// Placement. The menu and the editors stand at the hit anchor, in screen coordinates:
//
//   X0      the anchor's painted left edge: the caption's origin as CaptionRect lays it
//           out, plus the renderer's 1-pixel margin, plus HitRect.Left (the anchor's offset
//           within its line). Exact for left-aligned lines, which is what params sit in.
//   Top,    HitRect.Top and HitRect.Bottom (client coordinates from the renderer).
//   Bottom
//   W       HitRect.Right - HitRect.Left as the renderer reports it: Right is a client
//           coordinate, so W is the anchor's width plus its line's left edge.
//
//   menu (X0, Bottom + 2)   list (X0, Bottom)   date/spin/edit (X0 + 2, Top - 2)
#include "corvela/control/corvela.h"

#include "corvela/editors/popup_editors.h"
#include "corvela/markup/markup_text.h"
#include "platform/forms/application.h"
#include "platform/graphics/qtcanvas.h"
#include "platform/text/strings.h"

#include <QMenu>

#include <algorithm>
#include <exception>

namespace corvela {

namespace {

struct TParamPlace {
    int X0 = 0;
    int Top = 0;
    int Bottom = 0;
    int W = 0;
};

TParamPlace PlaceOf(TCorvela& control, TTreeNode* node, const TRect& hit) {
    control.FCachedIndent = control.Indent();
    QtCanvas canvas;
    canvas.Font.Assign(control.Font());
    const int origin = control.CaptionRect(canvas, node, node->DisplayRect(false)).Left + 1;
    QWidget* client = control.viewport();
    TParamPlace p;
    p.X0 = client->mapToGlobal(QPoint(origin + hit.Left, hit.Top)).x();
    p.Top = client->mapToGlobal(QPoint(0, hit.Top)).y();
    p.Bottom = client->mapToGlobal(QPoint(0, hit.Bottom)).y();
    p.W = hit.Right - hit.Left;
    return p;
}

// The opening steps the date, spin and edit editors share: a fresh edit of href for this
// control, and the start value after the host's prepare handler, decoded.
template <class Editor>
std::string PrepareEditor(TCorvela& control, Editor& editor, const std::string& href, const std::string& value) {
    editor.FCancelled = false;
    editor.SetParentControl(&control);
    editor.FTreeView = &control;
    editor.FHref = href;
    std::string v = value;
    control.DoParamPrepare(href, v);
    return TCorvela::DecodeParamValue(v);
}

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

} // namespace

void TCorvela::DoLButtonDown(int x, int y) {
    if (Designing()) return;
    std::string href;
    TRect hit;
    TTreeNode* node = GetParamAt(x, y, href, &hit);
    if (!node || href.empty()) return;
    // The menu and the editors commit into the selected node: make it the one clicked,
    // also when the click fell on markup wider than the plain label the view selects by.
    if (Selected() != node) SetSelected(node);
    ActivateParamFromUser(node, href, hit);
}

void TCorvela::ActivateParam(TTreeNode* node, const std::string& href, const TRect& hitRect) {
    if (!node) return;
    std::string value, cls, props;
    GetParamInfo(node, href, value, cls, props);
    emit paramClicked(node, Q(href), Q(value));

    // Click: the host may change the value itself.
    if (OnParamClick) {
        std::string old;
        FindParamValue(node->Text(), href, old);
        std::string v = old;
        OnParamClick(this, node, href, v);
        if (v != old) {
            std::string caption = node->Text();
            ReplaceParamValue(caption, href, v); // as the host gave it: already stored form
            if (OnParamChanged) OnParamChanged(this, node, href, old, v);
            emit paramChanged(node, Q(href), Q(old), Q(v));
            node->SetText(caption);
        }
    }

    // Menu: values from the props of a MENU param, else from the host.
    if (OnParamPopup || cls == "MENU") {
        TStringList values;
        values.SetSorted(FParamListSorted);
        bool doPopup = cls == "MENU";
        if (doPopup)
            values.SetCommaText(DecodeParamValue(props));
        else
            OnParamPopup(this, node, href, values, doPopup);
        if (doPopup) {
            const TParamPlace at = PlaceOf(*this, node, hitRect);
            FParamMenu->clear();
            for (const std::string& s : values) {
                QAction* item = FParamMenu->addAction(QtCanvas::DecodeText(s));
                connect(item, &QAction::triggered, this, [this, s] { ParamMenuItemClick(s); });
            }
            FMenuHref = href;
            std::string v = value;
            DoParamPrepare(href, v);
            // An empty menu would show as a stray sliver: nothing to choose, nothing opens.
            if (!values.Items().empty()) FParamMenu->exec(QPoint(at.X0, at.Bottom + 2));
        }
    }

    // The date, spin and edit stages. A start value that does not convert is reported and
    // the editor stays hidden; the later stages of this click do not run.
    if (cls == "DATE") {
        const TParamPlace at = PlaceOf(*this, node, hitRect);
        const std::string start = PrepareEditor(*this, *FParamDatePicker, href, value);
        QDate date;
        try {
            date = StrToDate(start);
        } catch (const EConvertError& e) {
            FParamDatePicker->Hide();
            ShowError(e.what());
            return;
        }
        FParamDatePicker->setDate(date);
        FParamDatePicker->Popup(at.X0 + 2, at.Top - 2, std::max(64, at.W));
        FParamDatePicker->SetFocus();
    }
    if (cls == "SPIN") {
        const TParamPlace at = PlaceOf(*this, node, hitRect);
        const std::string start = PrepareEditor(*this, *FParamSpinEdit, href, value);
        int number = 0;
        try {
            number = StrToInt(start);
        } catch (const EConvertError& e) {
            FParamSpinEdit->Hide();
            ShowError(e.what());
            return;
        }
        FParamSpinEdit->SetValue(number);
        FParamSpinEdit->Popup(at.X0 + 2, at.Top - 2, std::max(16, at.W) + 16);
        FParamSpinEdit->SetFocus();
    }
    if (cls == "EDIT") {
        const TParamPlace at = PlaceOf(*this, node, hitRect);
        FParamEdit->SetText(PrepareEditor(*this, *FParamEdit, href, value));
        FParamEdit->Popup(at.X0 + 2, at.Top - 2, std::max(16, at.W));
        FParamEdit->SetFocus();
    }

    ShowValueList(node, href, cls, props, hitRect);
}

void TCorvela::ShowValueList(TTreeNode* node, const std::string& href, const std::string& cls,
                             const std::string& props, const TRect& hitRect) {
    if (!OnParamList && cls != "LIST") return;
    std::string v;
    FindParamValue(node->Text(), href, v);
    TStringList values;
    values.SetSorted(FParamListSorted);
    bool doPopup = cls == "LIST";
    if (doPopup)
        values.SetCommaText(DecodeParamValue(props));
    else
        OnParamList(this, node, href, values, doPopup);
    if (!doPopup) return;

    TPopupListBox& list = *FParamListBox;
    const TParamPlace at = PlaceOf(*this, node, hitRect);
    list.FTreeView = this;
    list.FHref = href;
    list.SetParentControl(this);
    list.SetItems(values.Items());
    DoParamPrepare(href, v);
    list.resize(std::max(list.width(), 1), list.DefaultHeight());
    const int width = list.FittedWidth();
    const std::string start = DecodeParamValue(v);
    int index = -1;
    for (int i = 0; i < list.count() && index < 0; ++i)
        if (CompareText(list.ItemText(i), start) == 0) index = i;
    list.SetItemIndex(index);
    list.Popup(at.X0, at.Bottom, width);
    list.SetFocus();
}

void TCorvela::ParamMenuItemClick(const std::string& caption) {
    // Menus mark their accelerator key with "&"; the value is the caption without it.
    std::string text;
    for (char c : caption)
        if (c != '&') text.push_back(c);
    CommitParam(FMenuHref, text);
}

} // namespace corvela
