// Param activation: what a click (or a key) on a param opens, and the one path through
// which a user's new value reaches a caption.
//
// The unit knows neither where the caption lives nor how menus and editors are shown. A
// host describes the caption with a TParamSite: the tree control implements one for its
// selected node, an item-view delegate one for the model index being edited. A presenter
// (TParamPresenter) shows the menu, the list and the editors: TWidgetPresenter
// (corvela/editors/widget_presenter.h) with Qt widgets. The unit runs the stages of a click
// in order (click handler, menu, the editor of the param's class, list), reads where each
// stands from the class's entry in the editor table (corvela/editors/editor_registry.h),
// converts the values, and commits what the user chose (veto, select, write, undo, change).
//
// Usage, for a new host:
//
//   class MySite : public TParamSite {
//       // the caption (stored form) of the item being edited, and writing it back
//       bool ReadCaption(std::string& caption) override;
//       void WriteCaption(const std::string& caption) override;
//       TParamPlace PlaceOf(int anchor) override;   // anchor n of the caption on screen
//       // optional host hooks: Click, PopupValues, ListValues, Prepare, Changing, Selected,
//       // Changed, MenuItemChosen, Committed
//   };
//
//   MySite site;                       // must outlive the activation
//   TParamActivation activation(site, [&](TParamActivation& a) {
//       return std::make_unique<TWidgetPresenter>(a, &myWidget);
//   });
//   ...on a click at a param:  point the site at the item, then
//   activation.Activate(href, anchor);  // the anchor's number, as the hit test found it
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
#include "corvela/corvela_export.h"

#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace corvela {

class TStringList;
class TParamActivation;
struct TEditorClass;

// Where an anchor stands, in the presenter's coordinates (the screen's for widgets):
//   X0      the anchor's painted left edge
//   Top     the anchor's top and bottom
//   Bottom
//   W       the width the editors are sized from (at least the anchor's width)
// The menu opens at (X0, Bottom + 2), the list at (X0, Bottom), the date, spin and edit
// editors over the anchor at (X0 + 2, Top - 2): each class's TEditorPlacement.
struct CORVELA_EXPORT TParamPlace {
    int X0 = 0;
    int Top = 0;
    int Bottom = 0;
    int W = 0;
};

// "Where the caption lives and who hears about it". Values handed to and from the hooks are
// stored (entity-encoded) forms, as they stand in the caption.
class CORVELA_EXPORT TParamSite {
public:
    virtual ~TParamSite() = default;

    // ---- the caption
    // The caption of the item being edited; false when there is none (nothing is written).
    virtual bool ReadCaption(std::string& caption) = 0;
    // Stores the new caption of that item.
    virtual void WriteCaption(const std::string& caption) = 0;
    // Where anchor number anchor of the caption stands (counted from 1, as the hit test
    // numbers anchors; 0 or less when the hit found no anchor's text, a picture).
    virtual TParamPlace PlaceOf(int anchor) = 0;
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
CORVELA_EXPORT bool CommitParamValue(TParamSite& site, const std::string& href, const std::string& encoded,
                      TCommitKind kind);

// The name a param goes by in messages: the caption's plain text in front of the anchor on
// its line, without the separators that lead up to the value ("Brand : " -> "Brand"). Empty
// when the caption has no such param or nothing stands in front of it.
CORVELA_EXPORT std::string ParamNameOf(const std::string& caption, const std::string& href);
// ParamNameOf for each of hrefs, reading the caption once for all of them. With
// fromPreviousParam, a name starts after the value of the param in front of it on its
// line, if any ("Size 1 x <2>" names the second param "x"): a line of many params then
// names each by its own label.
CORVELA_EXPORT std::vector<std::string> ParamNamesOf(const std::string& caption, const std::vector<std::string>& hrefs,
                                      bool fromPreviousParam = false);

// What an undo entry of a change says: "Change Brand to Dell" (the href where the param
// has no name; newValue in stored form).
CORVELA_EXPORT std::string ChangeText(const std::string& caption, const std::string& href, const std::string& newValue);

// Where a menu, list or editor is put, from the anchor's place and its class's placement:
// the top-left corner, the width (0: its own), and the anchor's top (a list that does not
// fit below the param goes above it).
struct CORVELA_EXPORT TEditorPosition {
    int Left = 0;
    int Top = 0;
    int Width = 0;
    int AnchorTop = 0;
};
CORVELA_EXPORT TEditorPosition PositionOf(const TEditorClass& editorClass, const TParamPlace& at);

// What shows the menu, the list and the editors of an activation. The activation calls it in
// the stages' order; what the user does comes back through the activation: a menu item
// chosen through MenuItemChosen, an editor's value through Commit or CommitStored (values
// and items in stored form unless said otherwise).
class CORVELA_EXPORT TParamPresenter {
public:
    virtual ~TParamPresenter() = default;

    // ---- the value menu: items first (the host's prepare hook runs between), then shown;
    //      ShowMenu may return once it closes (a modal menu) or at once (the later stages of
    //      the click then run while it is open)
    virtual void SetMenuItems(const std::vector<std::string>& items) = 0;
    virtual void ShowMenu(const TEditorPosition& at) = 0;

    // ---- the list editor of href: items first, then shown with item selected (-1: none)
    virtual void SetListItems(const std::string& href, const std::vector<std::string>& items) = 0;
    virtual void ShowList(int selected, const TEditorPosition& at) = 0;

    // ---- the editor of an Editor class
    // A fresh edit of href: false when there is no editor for the class (nothing opens).
    virtual bool BeginEdit(const TEditorClass& editorClass, const std::string& href) = 0;
    // The start value could not be shown: the edit begun ends, nothing shown.
    virtual void AbandonEdit(const TEditorClass& editorClass) = 0;
    // Shows and focuses the editor, then starts it from value (the class's conversion of
    // text, the decoded stored value). An untouched editor commits stored as it is.
    virtual void ShowEditor(const TEditorClass& editorClass, const TEditorPosition& at, const QVariant& value,
                            const std::string& text, const std::string& stored) = 0;

    // Closes the menu and hides every editor, committing nothing; the keys go back to the host.
    virtual void CloseAll() = 0;
    // The menu or an editor is showing.
    virtual bool AnyOpen() const = 0;
};

class CORVELA_EXPORT TParamActivation {
public:
    // The presenter that shows the activation's menus and editors, made for it.
    using TPresenterMaker = std::function<std::unique_ptr<TParamPresenter>(TParamActivation&)>;
    TParamActivation(TParamSite& site, const TPresenterMaker& makePresenter);
    ~TParamActivation();
    TParamActivation(const TParamActivation&) = delete;
    TParamActivation& operator=(const TParamActivation&) = delete;

    // A click on the param href of the site's caption, whose anchor number (as PlaceOf takes
    // it) the host's hit test found: the stages in order. Errors (a value an editor cannot
    // show, a host handler that throws) are reported through the application's error handler.
    void Activate(const std::string& href, int anchor);

    // A value the user chose (plain text: it is encoded here). False when refused.
    bool Commit(const std::string& href, const std::string& value);
    // A value already in stored form (an editor left untouched commits its start value so,
    // "&#65;" staying "&#65;"). False when refused.
    bool CommitStored(const std::string& href, const std::string& stored);
    // The host's prepare hook, when there is an item to edit.
    void Prepare(const std::string& href, std::string& value);
    // A menu item chosen: its caption without the accelerator marks, into MenuHref().
    void MenuItemClick(const std::string& caption);
    // What the presenter calls when the user chose the menu item item (stored form): the
    // site's MenuItemChosen, a failing host handler reported.
    void MenuItemChosen(const std::string& item);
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
    TParamPresenter& Presenter() const { return *presenter_; }

private:
    void Stages(const std::string& href, int anchor);
    void MenuStage(const std::string& href, const TEditorClass* cls, const std::string& props,
                   std::string& value, int anchor);
    bool EditorStage(const std::string& href, const TEditorClass& cls, std::string& value, int anchor);
    void ListStage(const std::string& href, const TEditorClass* cls, const std::string& props, int anchor);

    TParamSite& site_;
    std::string menuHref_;
    bool repeated_ = false;
    std::unique_ptr<TParamPresenter> presenter_;
};

} // namespace corvela
