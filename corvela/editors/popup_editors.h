// The four in-place editors of params, owned by a param activation and reused. Each commits
// through that activation, which may refuse the value: a refused date, spin or edit editor
// stays open with the user's input.
//
//   TPopupListBox     a list of values; Enter or a click on an item commits it
//   TPopupDatePicker  a date with its calendar drop-down
//   TPopupSpinEdit    an integer
//   TPopupEdit        free text
//
// Where they stand is the platform's to keep, as for Qt's own views and combo boxes: the
// date, spin and edit editors are child widgets of the view's viewport over the param; the
// list is a popup window below it whose transient parent is the view's window (a Wayland
// compositor places it relative to that window, as it places menus).
//
// Enter commits, Escape cancels, and losing activation commits (the list only closes).
// Giving the focus back to the control runs the editor's own deactivation handling before
// the key handler goes on, so an Enter in the edit box commits twice (key, then
// deactivation) and in the date picker three times (key, deactivation, focus exit).
//
// How Qt's events reach the handlers (only while the editor is open; a hidden editor
// ignores what Qt still delivers, such as the deactivation that follows hiding it):
//
//   key press (Enter, Escape, ...)          -> WMKeyDown, after the widget's own handling
//   list: button release of a press on it   -> WMLButtonUp
//   WindowDeactivate, or a mouse press on   -> WMActivate(false)
//     any widget outside the editor's windows
//   spin, edit: focus moving to another     -> WMActivate(false)
//     widget of the window
//   list: the platform closing the popup    -> WMActivate(false)
//     (a click outside it, another window)
//   date: the calendar popup shown / hidden -> DropDown / CloseUp
//   date: focus moving away (not to its own -> DoExit
//     calendar, not by window deactivation)
//
// "Focus to Parent" does the platform's part by hand: it runs the editor's deactivation
// handling (and the date picker's DoExit) at once, then activates the control's window.
#pragma once

#include "corvela/corvela_export.h"

#include <QDateEdit>
#include <QLineEdit>
#include <QListWidget>
#include <QSpinBox>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace corvela {

class TParamActivation;

// The virtual-key codes the editors' key handlers compare.
constexpr int VK_RETURN = 13;
constexpr int VK_ESCAPE = 27;

// While started, watches every mouse press of the application: a press on a widget that is
// not the editor or one of its own windows (the calendar) means the user clicked elsewhere.
class CORVELA_EXPORT TOutsideClickWatch : public QObject {
public:
    TOutsideClickWatch(QWidget* editor, std::function<void()> onOutside);
    void Start();
    void Stop();

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    QWidget* editor_;
    std::function<void()> onOutside_;
    bool started_ = false;
};

// What the editors share: the param they edit, the activation they commit into, the widget
// the focus goes back to ("Parent", assigned when an editor is opened), and showing and
// hiding the editor's window while watching for clicks outside it.
class CORVELA_EXPORT TPopupEditorState {
public:
    std::string FHref;
    TParamActivation* FActivation = nullptr;
    // The stored form of the value the editor opened with: committed as it is while the
    // editor is untouched (an entity such as "&#65;" is not written back as text).
    std::string FStartStored;

    QWidget* ParentControl() const { return parent_; }
    void SetParentControl(QWidget* parent) { parent_ = parent; }
    // Shown by the control and not yet hidden again.
    bool IsOpen() const { return open_; }

    virtual void WMActivate(bool active) = 0;
    void Hide();

    // Where the date, spin and edit editors of owner stand while open: its viewport when it
    // is a scroll area (an item view), else owner itself.
    static QWidget* HostOf(QWidget* owner);

protected:
    // The user has not changed the start value (the list has none).
    virtual bool Untouched() const { return false; }
    TPopupEditorState(QWidget* self, QWidget* owner);
    virtual ~TPopupEditorState() = default;
    // What a commit came to: the value went in (or nowhere to go), the host refused it, or
    // a host handler deleted the host and this editor with it (touch nothing then).
    enum class TCommitted { Done, Refused, Gone };
    // Commits the edited param. A host handler that throws is reported and counts as done,
    // so the editor closes.
    TCommitted Commit(const std::string& value);
    // Expires with the host of the activation the editor commits into.
    std::weak_ptr<const void> Life() const;
    // Shows the editor at a screen position, in the editor's own height: a popup window
    // there, a child editor at that place of its host.
    void Open(int left, int top, int width, int height);
    // A child editor's focus went to another widget of the window: a deactivation.
    void FocusLeft(const QFocusEvent* e);
    // A child editor hidden while open, with its window (closed, minimized): it is left as
    // by a deactivation, so that nothing typed is lost.
    void HiddenWithWindow(const QEvent* e, const std::function<void()>& leave);
    // Focus to Parent: the editor's own deactivation runs first, as the platform would run it.
    // False when that deleted the host (and this editor).
    virtual bool FocusParent();
    // Enter commits value and Escape cancels; either gives the focus back and closes. A
    // refused value keeps the editor open, so the input can be corrected.
    template <class ValueOf> void CommitOrCancelKey(int key, bool& cancelled, ValueOf value) {
        if (key == VK_RETURN) {
            if (Commit(value()) != TCommitted::Done) return;
        } else if (key == VK_ESCAPE)
            cancelled = true;
        else
            return;
        if (FocusParent()) Hide();
    }

    // Deactivation of the date, spin and edit editors: unless cancelled, commit; close unless
    // the value was refused (or the editor went with its host).
    void CommitAndClose(bool cancelled, const std::string& value) {
        if (!cancelled && Commit(value) != TCommitted::Done) return;
        Hide();
    }

    QWidget* self_;
    QWidget* owner_; // whose child the editor is while closed
    QWidget* parent_ = nullptr;
    bool open_ = false;
    bool failed_ = false; // a host handler threw during this edit
    // The value this edit committed last, once a commit went through: the same value
    // committed again is a repeat (TParamActivation::RepeatedCommit).
    std::optional<std::string> landed_;
    bool withWindow_ = false; // hidden as a part of its window: it stays where it is
    TOutsideClickWatch watch_;
};

class CORVELA_EXPORT TPopupListBox : public QListWidget, public TPopupEditorState {
public:
    explicit TPopupListBox(QWidget* AOwner);

    // ---- handlers, called by the event translation (and by tests)
    void WMKeyDown(int key);
    void WMLButtonUp();
    void WMActivate(bool active) override;

    // The items, as 8-bit strings; the selected item (-1: none).
    void SetItems(const std::vector<std::string>& items);
    std::string ItemText(int index) const;
    int ItemIndex() const { return currentRow(); }
    void SetItemIndex(int index);
    // As tall as its items (one row when there are none), at most room.
    int FittedHeight(int room) const;
    // Width that fits the items at the current height: the widest item's text + 10, plus the
    // vertical scroll bar when the items do not all fit.
    int FittedWidth() const;
    // Shows the list at a screen position, below a param whose top is aboveTop: as tall as
    // its items up to the screen's room below, or above the param when there is more room
    // there; as wide as FittedWidth, kept on the screen.
    void Popup(int left, int top, int aboveTop);
    void SetFocus();

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    bool event(QEvent* e) override;

private:
    int RowHeight() const;
    // The items' own bytes, so a value written back is the value listed.
    std::vector<std::string> values_;
    bool pressed_ = false; // the button went down on the list (not on the param it opened from)
};

class CORVELA_EXPORT TPopupDatePicker : public QDateEdit, public TPopupEditorState {
public:
    explicit TPopupDatePicker(QWidget* AOwner);
    bool FCancelled = false;
    bool FDroppedDown = false;

    void WMKeyDown(int key);
    void WMActivate(bool active) override;
    void DoExit();
    void DropDown(); // the calendar opened
    void CloseUp();  // the calendar closed
    // The date as the platform writes it (the user's short date format), without a time; the
    // start text itself while the date is the one the editor opened with.
    std::string DateText() const;
    // Whether the picker can show date at all (its range is narrower than dates in text).
    bool CanShow(const QDate& date) const;
    // Opens on date, read from text.
    void SetStart(const QDate& date, const std::string& text);
    void Popup(int left, int top, int width);
    void SetFocus();

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void showEvent(QShowEvent* e) override;
    bool FocusParent() override;
    bool Untouched() const override { return !startText_.empty() && date() == startDate_; }

private:
    QWidget* calendarWindow_ = nullptr;
    QDate startDate_;
    std::string startText_;
};

class CORVELA_EXPORT TPopupSpinEdit : public QSpinBox, public TPopupEditorState {
public:
    explicit TPopupSpinEdit(QWidget* AOwner);
    bool FCancelled = false;
    // What a text that is no integer counts as (the box itself takes any int).
    int FMinValue = 0;

    void WMKeyDown(int key);
    void WMActivate(bool active) override;
    // The value as the user left it: the text read as an integer, or FMinValue.
    int Value() const;
    void SetValue(int value);
    // Opens on value, read from text; ValueText gives text back while the value is unchanged.
    void SetStart(int value, const std::string& text);
    std::string ValueText() const;
    void Popup(int left, int top, int width);
    void SetFocus();

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    // Tab is a key of the box, as in a window of its own.
    bool focusNextPrevChild(bool) override { return false; }
    bool event(QEvent* e) override;
    // Plain digits: what Value reads back is what is shown, for every int.
    QString textFromValue(int value) const override;
    bool Untouched() const override { return hasStart_ && Value() == startValue_; }

private:
    int startValue_ = 0;
    std::string startText_;
    bool hasStart_ = false;
};

class CORVELA_EXPORT TPopupEdit : public QLineEdit, public TPopupEditorState {
public:
    explicit TPopupEdit(QWidget* AOwner);
    bool FCancelled = false;

    void WMKeyDown(int key);
    void WMActivate(bool active) override;
    // The text as 8-bit string; an untouched start value comes back byte for byte.
    std::string Text() const;
    void SetText(const std::string& text);
    void Popup(int left, int top, int width);
    void SetFocus();

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    // Tab is a key of the box, as in a window of its own.
    bool focusNextPrevChild(bool) override { return false; }
    bool event(QEvent* e) override;
    bool Untouched() const override { return text() == startText_; }

private:
    std::string startBytes_;
    QString startText_;
};

} // namespace corvela
