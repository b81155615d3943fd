// The in-place editors of params, owned by the widget presenter of a param activation and
// reused. Each commits through that activation, which may refuse the value: a refused date,
// spin, edit or class editor stays open with the user's input.
//
//   TPopupListBox     a list of values; Enter or a click on an item commits it
//   TPopupDatePicker  a date with its calendar drop-down
//   TPopupSpinEdit    an integer
//   TPopupEdit        free text
//   TPopupClassEditor the widget of a class a program registered (editor_registry.h)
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
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace corvela {

class TParamActivation;
struct TEditorClass;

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

// The editors that open over a param with its value (all but the list): Escape sets
// FCancelled, which stops every later commit of the same edit.
class CORVELA_EXPORT TPopupValueEditor : public TPopupEditorState {
public:
    bool FCancelled = false;
    // Shows the editor at a screen position, at least width wide.
    virtual void Popup(int left, int top, int width) = 0;
    virtual void SetFocus() = 0;
    // The value the edit starts from, once the editor has the focus: value as the class's
    // conversion made it from text, the decoded value.
    virtual void StartWith(const QVariant& value, const std::string& text) = 0;

protected:
    using TPopupEditorState::TPopupEditorState;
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

class CORVELA_EXPORT TPopupDatePicker : public QDateEdit, public TPopupValueEditor {
public:
    explicit TPopupDatePicker(QWidget* AOwner);
    bool FDroppedDown = false;

    void WMKeyDown(int key);
    void WMActivate(bool active) override;
    void DoExit();
    void DropDown(); // the calendar opened
    void CloseUp();  // the calendar closed
    // The date as the platform writes it (the user's short date format), without a time; the
    // start text itself while the date is the one the editor opened with.
    std::string DateText() const;
    // The dates the picker can show (narrower than the dates text can hold).
    static QDate FirstDate() { return QDate(100, 1, 1); }
    static QDate LastDate() { return QDate(9999, 12, 31); }
    static bool CanShow(const QDate& date) { return date.isValid() && date >= FirstDate() && date <= LastDate(); }
    // Opens on date, read from text.
    void SetStart(const QDate& date, const std::string& text);
    void Popup(int left, int top, int width) override;
    void SetFocus() override;
    void StartWith(const QVariant& value, const std::string& text) override { SetStart(value.toDate(), text); }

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

class CORVELA_EXPORT TPopupSpinEdit : public QSpinBox, public TPopupValueEditor {
public:
    explicit TPopupSpinEdit(QWidget* AOwner);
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
    void Popup(int left, int top, int width) override;
    void SetFocus() override;
    // Typing replaces the start, as after SetFocus.
    void StartWith(const QVariant& value, const std::string& text) override {
        SetStart(value.toInt(), text);
        selectAll();
    }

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

class CORVELA_EXPORT TPopupEdit : public QLineEdit, public TPopupValueEditor {
public:
    explicit TPopupEdit(QWidget* AOwner);

    void WMKeyDown(int key);
    void WMActivate(bool active) override;
    // The text as 8-bit string; an untouched start value comes back byte for byte.
    std::string Text() const;
    void SetText(const std::string& text);
    void Popup(int left, int top, int width) override;
    void SetFocus() override;
    // Typing replaces the start, as after SetFocus.
    void StartWith(const QVariant&, const std::string& text) override {
        SetText(text);
        selectAll();
    }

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

// The editor of a class a program registered: a plain widget over the param around the
// widget the class makes (no frame: a reader takes a frame's role for a window of its own),
// the value put in and read out through the class (SetEditorData, EditorData) and its
// conversion. It ends an edit as the edit box does: Enter (in any of its widgets) commits,
// Escape cancels, the focus or a click going elsewhere commits. A window of its own (a
// colour dialog the widget opens, with the widget as its parent) keeps the edit going.
class CORVELA_EXPORT TPopupClassEditor : public QWidget, public TPopupValueEditor {
public:
    // The editor of editorClass around content, the widget the class made (owned here).
    TPopupClassEditor(QWidget* AOwner, std::shared_ptr<const TEditorClass> editorClass, QWidget* content);

    QWidget* Content() const { return content_; }
    const TEditorClass& Class() const { return *class_; }

    void WMKeyDown(int key);
    void WMActivate(bool active) override;
    // The editor's value as the class writes it; the start text itself while untouched.
    std::string ValueText() const;
    QVariant Value() const;
    void SetValue(const QVariant& value);

    void Popup(int left, int top, int width) override;
    void SetFocus() override;
    void StartWith(const QVariant& value, const std::string& text) override;

protected:
    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    bool Untouched() const override { return hasStart_ && Value() == startValue_; }

private:
    // A window within this editor (a dialog of its widget) is showing.
    bool OwnWindowOpen() const;
    void Watch(QObject* o); // this editor filters o's keys and focus, and its children's

    std::shared_ptr<const TEditorClass> class_;
    QWidget* content_ = nullptr;
    QVariant startValue_;
    std::string startText_;
    bool hasStart_ = false;
};

} // namespace corvela
