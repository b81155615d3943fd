// The widgets that show a param activation's menu and editors, on a widget of the host (the
// tree control, an item view):
//
//   the value menu       a QMenu run modally (exec) at the param, the owner's window its
//                        transient parent (a Wayland compositor places it relative to that)
//   the list             TPopupListBox, a popup window with the owner's window as its
//                        transient parent
//   the class editors    one per Editor class of the table (editor_registry.h), children of
//                        the owner's viewport over the param while open: the built-in date,
//                        spin and edit editors, and a TPopupClassEditor around the widget a
//                        program's class makes
//
// The menu, the list and the built-in editors are made with the presenter, in this order
// (and deleted in the same order); the editor of a program's class when one of its params
// first opens.
#pragma once

#include "corvela/corvela_export.h"

#include "corvela/control/param_activation.h"

#include <QFont>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class QMenu;

namespace corvela {

class TPopupListBox;
class TPopupDatePicker;
class TPopupSpinEdit;
class TPopupEdit;
class TPopupValueEditor;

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

class CORVELA_EXPORT TWidgetPresenter : public TParamPresenter {
  public:
    // The editors' font, asked each time one opens: the owner's by default.
    using TFontOf = std::function<QFont()>;
    // owner: the widget the editors belong to; it gets the focus back when an edit ends.
    TWidgetPresenter(TParamActivation& activation, QWidget* owner, TFontOf font = {});
    ~TWidgetPresenter() override;

    void SetMenuItems(const std::vector<std::string>& items) override;
    void ShowMenu(const TEditorPosition& at) override;
    void SetListItems(const std::string& href, const std::vector<std::string>& items) override;
    void ShowList(int selected, const TEditorPosition& at) override;
    bool BeginEdit(const TEditorClass& editorClass, const std::string& href) override;
    void AbandonEdit(const TEditorClass& editorClass) override;
    void ShowEditor(const TEditorClass& editorClass, const TEditorPosition& at, const QVariant& value,
                    const std::string& text, const std::string& stored) override;
    void CloseAll() override;
    bool AnyOpen() const override;

    QWidget* Owner() const { return owner_; }
    QMenu* Menu() const { return menu_.get(); }
    TPopupListBox* ListBox() const { return list_.get(); }
    TPopupDatePicker* DatePicker() const;
    TPopupSpinEdit* SpinEdit() const;
    TPopupEdit* Edit() const;
    // The editor of the class named name made so far (case-insensitive), null for none.
    QWidget* EditorOf(const std::string& name) const;
    // The editor of editorClass, made now if it was not; null when the class makes none.
    QWidget* MakeEditor(const TEditorClass& editorClass);
    // Every class editor made so far, with its class's name, in the order they were made.
    std::vector<std::pair<std::string, QWidget*>> Editors() const;

  private:
    struct TEditor;
    TEditor* Find(const std::string& name) const;
    // The editor of editorClass, made now if it was not; null when the class makes none.
    TEditor* Make(const TEditorClass& editorClass);
    QFont Font() const;

    TParamActivation& activation_;
    QPointer<QWidget> owner_;
    TFontOf font_;
    TOwnedWidget<QMenu> menu_;
    TOwnedWidget<TPopupListBox> list_;
    std::vector<std::unique_ptr<TEditor>> editors_;
};

// The widget presenter of activation, null when it has another one.
CORVELA_EXPORT TWidgetPresenter* WidgetPresenterOf(const TParamActivation& activation);

} // namespace corvela
