// The four in-place editors of params: top-level popup windows placed over or below a
// param, owned by the control and reused. Each commits through the control's CommitParam.
//
//   TPopupListBox     a list of values; Enter or a click on an item commits it
//   TPopupDatePicker  a date with its calendar drop-down
//   TPopupSpinEdit    an integer
//   TPopupEdit        free text
//
// Enter commits, Escape cancels, and losing activation commits (the list only closes).
// Giving the focus back to the control runs the editor's own deactivation handling before
// the key handler goes on, so an Enter in the edit box commits twice (key, then
// deactivation) and in the date picker three times (key, deactivation, focus exit).
#pragma once

#include <QDateEdit>
#include <QLineEdit>
#include <QListWidget>
#include <QSpinBox>

#include <string>

namespace corvela {

class TCorvela;

// What the editors share: the param they edit and the control they commit into.
struct TPopupEditorState {
    std::string FHref;
    TCorvela* FTreeView = nullptr;
};

class TPopupListBox : public QListWidget, public TPopupEditorState {
public:
    explicit TPopupListBox(TCorvela* AOwner);

    // ---- handlers, called by the event translation below (and by tests)
    void WMKeyDown(int key);
    void WMLButtonUp();
    void WMActivate(bool active);

    // The list's items and selection as the control fills them.
    int ItemIndex() const { return currentRow(); }
    void SetItemIndex(int index);
    // Shows the editor as a popup at a screen position, or hides it.
    void SetParentControl(TCorvela* parent) { parent_ = parent; }
    TCorvela* ParentControl() const { return parent_; }
    void Hide();
    // Width that fits the items: the widest item's text + 10, plus the scroll bar when the
    // items do not all fit.
    int FittedWidth() const;

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    bool event(QEvent* e) override;

private:
    TCorvela* parent_ = nullptr;
};

class TPopupDatePicker : public QDateEdit, public TPopupEditorState {
public:
    explicit TPopupDatePicker(TCorvela* AOwner);
    bool FCancelled = false;
    bool FDroppedDown = false;

    void WMKeyDown(int key);
    void WMActivate(bool active);
    void DoExit();
    void DropDown();  // the calendar opened
    void CloseUp();   // the calendar closed
    std::string DateText() const;
    void Hide();

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
};

class TPopupSpinEdit : public QSpinBox, public TPopupEditorState {
public:
    explicit TPopupSpinEdit(TCorvela* AOwner);
    bool FCancelled = false;

    void WMKeyDown(int key);
    void WMActivate(bool active);
    // The value as the user left it: the text read as an integer, or the minimum.
    int Value() const;
    void Hide();

protected:
    void keyPressEvent(QKeyEvent* e) override;
    bool event(QEvent* e) override;
};

class TPopupEdit : public QLineEdit, public TPopupEditorState {
public:
    explicit TPopupEdit(TCorvela* AOwner);
    bool FCancelled = false;

    void WMKeyDown(int key);
    void WMActivate(bool active);
    void Hide();

protected:
    void keyPressEvent(QKeyEvent* e) override;
    bool event(QEvent* e) override;
};

} // namespace corvela
