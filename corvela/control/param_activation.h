// Param activation: what a click (or a key) on a param opens, and the one path through
// which a user's new value reaches a caption.
//
// The unit does not know where the caption lives. A host widget describes that with a
// TParamSite: the tree control implements one for its selected node, an item-view delegate
// one for the model index being edited. The unit owns the value menu and the four popup
// editors, runs the stages of a click in order (click handler, menu, date, spin, edit,
// list), places the menu and editors at the anchor, and commits what the user chose.
//
// Usage, for a new host:
//
//   class MySite : public TParamSite {
//       // the caption (stored form) of the item being edited, and writing it back
//       bool ReadCaption(std::string& caption) override;
//       void WriteCaption(const std::string& caption) override;
//       QWidget* EditorOwner() override;                  // parent of the editors, gets focus back
//       TParamPlace PlaceOf(const TRect& hitRect) override; // the anchor on screen
//       // optional: EditorFont (the owner's by default); host hooks: Click, PopupValues,
//       // ListValues, Prepare, Changing, Selected, Changed, MenuItemChosen, Committed
//   };
//
//   MySite site;                       // must outlive the activation
//   TParamActivation activation(site); // creates the menu and the editors
//   ...on a click at a param:  point the site at the item, then
//   activation.Activate(href, hitRect);
//
// The site keeps pointing at the same item until the editor it opened is hidden again
// (`AnyOpen()` false): the editors commit through `Commit`, which reads and writes through
// the site at that moment. Every call of a host hook that may throw is made on the GUI
// thread from inside Activate or Commit; Activate and the editors report an exception
// through the application's error handler and close what they opened.
//
// A hook may delete the host (a form closed from a change handler): the control, or the
// view or the delegate, and with them the site, the activation and its editors. Whoever
// calls a hook and goes on afterwards holds the site's Life() taken before the call and
// stops, touching nothing, once it has expired.
#pragma once

#include "corvela/control/param_encoding.h"

#include "platform/graphics/types.h"

#include <QFont>
#include <QPointer>
#include <QString>

#include <memory>
#include <string>
#include <vector>

class QMenu;
class QWidget;

namespace corvela {

class TStringList;
class TParamActivation;
class TPopupListBox;
class TPopupDatePicker;
class TPopupSpinEdit;
class TPopupEdit;

// Where an anchor stands on screen, in screen coordinates:
//   X0      the anchor's painted left edge
//   Top     the anchor's top and bottom
//   Bottom
//   W       the width the editors are sized from (at least the anchor's width)
// The menu opens at (X0, Bottom + 2), the list at (X0, Bottom), the date, spin and edit
// editors over the anchor at (X0 + 2, Top - 2).
struct TParamPlace {
    int X0 = 0;
    int Top = 0;
    int Bottom = 0;
    int W = 0;
};

// "Where the caption lives and who hears about it". Values handed to and from the hooks are
// stored (entity-encoded) forms, as they stand in the caption.
class TParamSite {
public:
    virtual ~TParamSite() = default;

    // ---- the caption
    // The caption of the item being edited; false when there is none (nothing is written).
    virtual bool ReadCaption(std::string& caption) = 0;
    // Stores the new caption of that item.
    virtual void WriteCaption(const std::string& caption) = 0;
    // The widget the editors belong to; it gets the focus back when an edit ends.
    virtual QWidget* EditorOwner() = 0;
    // The font the editors show their value in: the owner's by default.
    virtual QFont EditorFont();
    // The anchor found at hitRect by the host's hit test, on screen.
    virtual TParamPlace PlaceOf(const TRect& hitRect) = 0;
    // Whether value lists are sorted (case-insensitive, duplicates dropped).
    virtual bool SortedLists() const { return false; }
    // Expires once the host this site serves is gone (by default never: Forever()).
    virtual std::weak_ptr<const void> Life() const { return Forever(); }
    static std::weak_ptr<const void> Forever();

    // ---- host hooks; each does nothing unless the host handles it
    // The click stage: the host may change value (stored form) itself.
    virtual void Click(const std::string& /*href*/, std::string& /*value*/) {}
    // The menu stage of a param without class "MENU": fill values, set doPopup to open it.
    virtual void PopupValues(const std::string& /*href*/, TStringList& /*values*/, bool& /*doPopup*/) {}
    // The list stage of a param without class "LIST": fill values, set doPopup to open it.
    virtual void ListValues(const std::string& /*href*/, TStringList& /*values*/, bool& /*doPopup*/) {}
    // Before an editor or menu opens: the host may change the value it starts from.
    virtual void Prepare(const std::string& /*href*/, std::string& /*value*/) {}
    // Before a user's change lands; setting allow false refuses it (the caption stays).
    virtual void Changing(const std::string& /*href*/, const std::string& /*oldValue*/,
                          const std::string& /*newValue*/, bool& /*allow*/) {}
    // A value was chosen (raised for every commit, changed or not, before the write). What
    // this hook and Changing write into the caption stays: the value goes into the caption
    // read after them.
    virtual void Selected(const std::string& /*href*/, const std::string& /*value*/) {}
    // The value changed (after the write; for a click handler's value, just before it).
    virtual void Changed(const std::string& /*href*/, const std::string& /*oldValue*/,
                         const std::string& /*newValue*/) {}
    // A menu item was chosen, with its caption: the default commits it into the menu's
    // param (TParamActivation::MenuItemClick).
    virtual void MenuItemChosen(TParamActivation& activation, const std::string& caption);
    // A user's change that landed in the caption: the place to record it for undo.
    virtual void Committed(const std::string& /*href*/, const std::string& /*oldValue*/,
                           const std::string& /*newValue*/) {}
};

// What the error handler is told (translated: Tr) when a host handler throws something that is no
// std::exception (as the tree view's event paths say it).
extern const char* const kHandlerFailed;

// How a value reaches a caption.
enum class TCommitKind {
    User,   // picked in a menu or editor: asked (Changing), select event, write, recorded, changed event
    Restore // undo/redo: the same without asking and without recording
};

// The one commit path of a chosen value (a click handler's value takes the same steps in
// its own order inside Activate). Writes encoded, a stored value, into the param href of
// the site's caption and raises the site's events: Changing (a user's change only),
// Selected, the write, Committed (a user's change only), Changed. The caption is read again
// after Changing and Selected, so what their handlers wrote (other params, the text) stays
// and the value lands in its own param; when a handler removed that param or the item,
// nothing is written and no change is reported. Returns false only when the host refused
// the change; with no caption nothing happens and the result is true.
bool CommitParamValue(TParamSite& site, const std::string& href, const std::string& encoded,
                      TCommitKind kind);

// The name a param goes by in messages: the caption's plain text in front of the anchor on
// its line, without the separators that lead up to the value ("Brand : " -> "Brand"). Empty
// when the caption has no such param or nothing stands in front of it.
std::string ParamNameOf(const std::string& caption, const std::string& href);
// ParamNameOf for each of hrefs, reading the caption once for all of them. With
// fromPreviousParam, a name starts after the value of the param in front of it on its
// line, if any ("Size 1 x <2>" names the second param "x"): a line of many params then
// names each by its own label.
std::vector<std::string> ParamNamesOf(const std::string& caption, const std::vector<std::string>& hrefs,
                                      bool fromPreviousParam = false);

// What an undo entry of a change says: "Change Brand to Dell" (the href where the param
// has no name; newValue in stored form).
std::string ChangeText(const std::string& caption, const std::string& href, const std::string& newValue);

// Owns a widget that has a parent widget too: deleted here, unless a parent that went
// first took it along (an editor open in a viewport that is destroyed or replaced).
template <class T> class TOwnedWidget {
public:
    TOwnedWidget() = default;
    TOwnedWidget(const TOwnedWidget&) = delete;
    TOwnedWidget& operator=(const TOwnedWidget&) = delete;
    ~TOwnedWidget() { reset(); }
    void reset(T* widget = nullptr) {
        if (T* old = get()) delete old;
        raw_ = widget;
        alive_ = widget;
    }
    T* get() const { return alive_.isNull() ? nullptr : raw_; }
    T& operator*() const { return *get(); }
    T* operator->() const { return get(); }

private:
    T* raw_ = nullptr;
    QPointer<QObject> alive_;
};

class TParamActivation {
public:
    explicit TParamActivation(TParamSite& site);
    ~TParamActivation();
    TParamActivation(const TParamActivation&) = delete;
    TParamActivation& operator=(const TParamActivation&) = delete;

    // A click on the param href of the site's caption, whose anchor the host's hit test
    // found at hitRect: the stages in order. Errors (a value an editor cannot show, a host
    // handler that throws) are reported through the application's error handler.
    void Activate(const std::string& href, const TRect& hitRect);

    // A value the user chose (plain text: it is encoded here). False when refused.
    bool Commit(const std::string& href, const std::string& value);
    // A value already in stored form (an editor left untouched commits its start value so,
    // "&#65;" staying "&#65;"). False when refused.
    bool CommitStored(const std::string& href, const std::string& stored);
    // The host's prepare hook, when there is an item to edit.
    void Prepare(const std::string& href, std::string& value);
    // A menu item chosen: its caption without the accelerator marks, into MenuHref().
    void MenuItemClick(const std::string& caption);
    // Closes the menu and hides every editor, committing nothing.
    void CloseAll();
    // The menu or an editor is showing.
    bool AnyOpen() const;
    // The commit running now repeats the one the same edit made (an editor commits again on
    // the focus change that follows Enter). The site's hooks are called as for any commit;
    // a site raising Qt signals tells of it once. Set by the editor around that commit.
    bool RepeatedCommit() const { return repeated_; }
    void SetRepeatedCommit(bool repeated) { repeated_ = repeated; }

    const std::string& MenuHref() const { return menuHref_; }
    void SetMenuHref(const std::string& href) { menuHref_ = href; }

    TParamSite& Site() const { return site_; }
    QMenu* Menu() const { return menu_.get(); }
    TPopupListBox* ListBox() const { return list_.get(); }
    TPopupDatePicker* DatePicker() const { return date_.get(); }
    TPopupSpinEdit* SpinEdit() const { return spin_.get(); }
    TPopupEdit* Edit() const { return edit_.get(); }

private:
    void Stages(const std::string& href, const TRect& hitRect);
    void MenuStage(const std::string& href, const std::string& cls, const std::string& props,
                   std::string& value, const TRect& hitRect);
    void ListStage(const std::string& href, const std::string& cls, const std::string& props,
                   const TRect& hitRect);
    template <class Editor>
    bool OpenEditor(Editor& editor, const std::string& href, std::string& value, std::string& start);

    TParamSite& site_;
    std::string menuHref_;
    bool repeated_ = false;
    // Created in this order and destroyed in the same order.
    TOwnedWidget<QMenu> menu_;
    TOwnedWidget<TPopupListBox> list_;
    TOwnedWidget<TPopupDatePicker> date_;
    TOwnedWidget<TPopupSpinEdit> spin_;
    TOwnedWidget<TPopupEdit> edit_;
};

} // namespace corvela
