// The widget presenter: the menu, the list and the class editors of one host widget.
#include "corvela/editors/widget_presenter.h"

#include "corvela/editors/editor_registry.h"
#include "corvela/editors/popup_editors.h"
#include "platform/graphics/qtcanvas.h"
#include "platform/text/strings.h"

#include <QMenu>
#include <QWidget>
#include <QWindow>

namespace corvela {

// One class's editor: the widget, and the same object as the editors' protocol (null once
// a parent that went first took the widget along).
struct TWidgetPresenter::TEditor {
    std::string name;
    TOwnedWidget<QWidget> widget;
    TPopupValueEditor* value = nullptr;
    TPopupValueEditor* Value() const { return widget.get() ? value : nullptr; }
};

TWidgetPresenter::TWidgetPresenter(TParamActivation& activation, QWidget* owner, TFontOf font)
    : activation_(activation), owner_(owner), font_(std::move(font)) {
    // The list is a popup of the owner (Qt makes the owner's window its transient parent),
    // the other editors its child widgets; the menu is given that window as it opens.
    menu_.reset(new QMenu());
    list_.reset(new TPopupListBox(owner));
    list_->setFont(Font());
    for (const std::shared_ptr<const TEditorClass>& c : EditorClasses())
        if (c->Opens == TParamOpens::Editor) Make(*c);
}

TWidgetPresenter::~TWidgetPresenter() {
    // Deleted in the order they were made.
    menu_.reset();
    list_.reset();
    for (const std::unique_ptr<TEditor>& e : editors_)
        e->widget.reset();
}

QFont TWidgetPresenter::Font() const {
    if (font_) return font_();
    return owner_ ? owner_->font() : QFont();
}

TWidgetPresenter::TEditor* TWidgetPresenter::Find(const std::string& name) const {
    for (const std::unique_ptr<TEditor>& e : editors_)
        if (CompareText(e->name, name) == 0) return e.get();
    return nullptr;
}

TWidgetPresenter::TEditor* TWidgetPresenter::Make(const TEditorClass& editorClass) {
    if (TEditor* known = Find(editorClass.Name)) return known;
    if (!editorClass.CreateEditor) return nullptr;
    QWidget* made = editorClass.CreateEditor(owner_);
    if (!made) return nullptr;
    auto e = std::make_unique<TEditor>();
    e->name = editorClass.Name;
    // An editor of the editors' own kind is used as it is; any other widget is put in one.
    if (auto* own = dynamic_cast<TPopupValueEditor*>(made)) {
        e->widget.reset(made);
        e->value = own;
    } else {
        auto* frame = new TPopupClassEditor(owner_, std::make_shared<TEditorClass>(editorClass), made);
        e->widget.reset(frame);
        e->value = frame;
    }
    e->widget->setFont(Font());
    editors_.push_back(std::move(e));
    return editors_.back().get();
}

QWidget* TWidgetPresenter::EditorOf(const std::string& name) const {
    const TEditor* e = Find(name);
    return e ? e->widget.get() : nullptr;
}

std::vector<std::pair<std::string, QWidget*>> TWidgetPresenter::Editors() const {
    std::vector<std::pair<std::string, QWidget*>> out;
    for (const std::unique_ptr<TEditor>& e : editors_)
        if (QWidget* w = e->widget.get()) out.emplace_back(e->name, w);
    return out;
}

QWidget* TWidgetPresenter::MakeEditor(const TEditorClass& editorClass) {
    const TEditor* e = Make(editorClass);
    return e ? e->widget.get() : nullptr;
}

TPopupDatePicker* TWidgetPresenter::DatePicker() const {
    return dynamic_cast<TPopupDatePicker*>(EditorOf("DATE"));
}
TPopupSpinEdit* TWidgetPresenter::SpinEdit() const {
    return dynamic_cast<TPopupSpinEdit*>(EditorOf("SPIN"));
}
TPopupEdit* TWidgetPresenter::Edit() const {
    return dynamic_cast<TPopupEdit*>(EditorOf("EDIT"));
}

// ---- the menu

void TWidgetPresenter::SetMenuItems(const std::vector<std::string>& items) {
    menu_->clear();
    for (const std::string& s : items) {
        QAction* item = menu_->addAction(QtCanvas::DecodeText(s));
        QObject::connect(item, &QAction::triggered, menu_.get(),
                         [this, s] { activation_.MenuItemChosen(s); });
    }
}

void TWidgetPresenter::ShowMenu(const TEditorPosition& at) {
    // Positioned relative to the owner's window, which a Wayland compositor needs to know.
    (void)menu_->winId(); // its window, to give it the transient parent
    if (QWindow* w = menu_->windowHandle(); w && owner_ && owner_->window()->windowHandle())
        w->setTransientParent(owner_->window()->windowHandle());
    menu_->exec(QPoint(at.Left, at.Top));
}

// ---- the list

void TWidgetPresenter::SetListItems(const std::string& href, const std::vector<std::string>& items) {
    TPopupListBox& list = *list_;
    list.FActivation = &activation_;
    list.FHref = href;
    list.SetParentControl(owner_);
    list.setFont(Font());
    list.SetItems(items);
}

void TWidgetPresenter::ShowList(int selected, const TEditorPosition& at) {
    TPopupListBox& list = *list_;
    list.SetItemIndex(selected);
    // Sized to its items (and its width fitted to them) as it opens.
    list.Popup(at.Left, at.Top, at.AnchorTop);
    list.SetFocus();
}

// ---- the class editors

bool TWidgetPresenter::BeginEdit(const TEditorClass& editorClass, const std::string& href) {
    const TEditor* e = Make(editorClass);
    TPopupValueEditor* editor = e ? e->Value() : nullptr;
    if (!editor) return false;
    editor->FCancelled = false;
    editor->SetParentControl(owner_);
    e->widget->setFont(Font());
    editor->FActivation = &activation_;
    editor->FHref = href;
    return true;
}

void TWidgetPresenter::AbandonEdit(const TEditorClass& editorClass) {
    if (const TEditor* e = Find(editorClass.Name); e && e->Value()) e->Value()->Hide();
}

void TWidgetPresenter::ShowEditor(const TEditorClass& editorClass, const TEditorPosition& at,
                                  const QVariant& value, const std::string& text, const std::string& stored) {
    const TEditor* e = Find(editorClass.Name);
    TPopupValueEditor* editor = e ? e->Value() : nullptr;
    if (!editor) return;
    editor->FStartStored = stored; // what an untouched editor commits, byte for byte
    editor->Popup(at.Left, at.Top, at.Width);
    const std::weak_ptr<const void> life = activation_.Site().Life();
    editor->SetFocus();
    if (life.expired()) return;
    editor->StartWith(value, text);
}

void TWidgetPresenter::CloseAll() {
    const bool wasOpen = AnyOpen();
    if (menu_.get()) menu_->close();
    if (list_.get()) list_->Hide();
    for (const std::unique_ptr<TEditor>& e : editors_)
        if (TPopupValueEditor* editor = e->Value()) editor->Hide();
    // An editor had the focus: it goes back where an edit that ends gives it.
    if (wasOpen && owner_) {
        owner_->activateWindow();
        owner_->setFocus(Qt::OtherFocusReason);
    }
}

bool TWidgetPresenter::AnyOpen() const {
    if ((menu_.get() && menu_->isVisible()) || (list_.get() && list_->IsOpen())) return true;
    for (const std::unique_ptr<TEditor>& e : editors_)
        if (const TPopupValueEditor* editor = e->Value(); editor && editor->IsOpen()) return true;
    return false;
}

TWidgetPresenter* WidgetPresenterOf(const TParamActivation& activation) {
    return dynamic_cast<TWidgetPresenter*>(&activation.Presenter());
}

} // namespace corvela
