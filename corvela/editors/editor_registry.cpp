// The table of editor classes: the five built-in ones, then what programs add.
#include "corvela/editors/editor_registry.h"

#include "corvela/editors/popup_editors.h"
#include "corvela/markup/markup_format.h"
#include "platform/text/strings.h"
#include "platform/text/translate.h"

#include <algorithm>

namespace corvela {

namespace {

using TEntry = std::shared_ptr<const TEditorClass>;

// Leaves ToEditor, FromEditor and CreateEditor unset. The result points to const, so a class that
// needs them copies the entry and fills in the copy before it joins the table.
TEntry Entry(std::string name, TParamOpens opens, QAccessible::Role role, TEditorPlacement at) {
    auto c = std::make_shared<TEditorClass>();
    c->Name = std::move(name);
    c->Opens = opens;
    c->Role = role;
    c->Placement = at;
    return c;
}

// The built-in classes and where they stand: the menu and the list below the param, the
// other editors over it, 2 pixels in and up.
//
//   MENU  (X0, Bottom + 2)       its own width
//   LIST  (X0, Bottom)           fitted to its items
//   DATE  (X0 + 2, Top - 2)      max(64, W)
//   SPIN  (X0 + 2, Top - 2)      max(16, W) + 16
//   EDIT  (X0 + 2, Top - 2)      max(16, W)
std::vector<TEntry> BuiltIn() {
    std::vector<TEntry> all;
    // The order of these calls fixes each entry's index, and the register and unregister guards
    // recognise a built-in by that index alone.
    all.push_back(Entry("MENU", TParamOpens::Menu, QAccessible::ComboBox, {true, 0, 2, 0, 0}));
    all.push_back(Entry("LIST", TParamOpens::List, QAccessible::ComboBox, {true, 0, 0, 0, 0}));

    // A param 40 pixels wide gives max(64, 40) + 0 = 64 here, and max(16, 40) + 16 = 56 for SPIN.
    auto date = std::make_shared<TEditorClass>(
        *Entry("DATE", TParamOpens::Editor, QAccessible::EditableText, {false, 2, -2, 64, 0}));
    date->ToEditor = [](const std::string& text) {
        const QDate d = StrToDate(text);
        // Opening would show, and on leaving commit, a different date.
        if (!TPopupDatePicker::CanShow(d))
            throw EConvertError(Tr(
                QT_TRANSLATE_NOOP("corvela", "'%1' is outside the dates the date "
                                             "editor can show (%2 to %3)"),
                {text, DateToStr(TPopupDatePicker::FirstDate()), DateToStr(TPopupDatePicker::LastDate())}));
        return QVariant(d);
    };
    date->FromEditor = [](const QVariant& v) { return DateToStr(v.toDate()); };
    date->CreateEditor = [](QWidget* parent) -> QWidget* { return new TPopupDatePicker(parent); };
    all.push_back(date);

    auto spin = std::make_shared<TEditorClass>(
        *Entry("SPIN", TParamOpens::Editor, QAccessible::SpinBox, {false, 2, -2, 16, 16}));
    // Text that is no number makes StrToInt throw EConvertError, which passes through
    // EditorValueOf to whoever is opening the editor.
    spin->ToEditor = [](const std::string& text) { return QVariant(StrToInt(text)); };
    spin->FromEditor = [](const QVariant& v) { return IntToStr(v.toInt()); };
    spin->CreateEditor = [](QWidget* parent) -> QWidget* { return new TPopupSpinEdit(parent); };
    all.push_back(spin);

    // Both conversions stay unset, so the text goes in as a QString and comes back through
    // toString().
    auto edit = std::make_shared<TEditorClass>(
        *Entry("EDIT", TParamOpens::Editor, QAccessible::EditableText, {false, 2, -2, 16, 0}));
    edit->CreateEditor = [](QWidget* parent) -> QWidget* { return new TPopupEdit(parent); };
    all.push_back(edit);
    return all;
}

// Must equal the number of entries BuiltIn() pushes: set too low, the last built-ins could be
// replaced or removed; set too high, the first added classes could not.
constexpr std::size_t kBuiltIn = 5;

// Built on the first call, so a class registered during static initialisation still lands behind
// the built-ins.
std::vector<TEntry>& Table() {
    static std::vector<TEntry> table = BuiltIn();
    return table;
}

// Gives end() when nothing matches. The iterator is good only until the next push_back or erase on
// the table.
std::vector<TEntry>::iterator Named(const std::string& name) {
    std::vector<TEntry>& t = Table();
    return std::find_if(t.begin(), t.end(), [&](const TEntry& c) { return CompareText(c->Name, name) == 0; });
}

} // namespace

QVariant EditorValueOf(const TEditorClass& editorClass, const std::string& text) {
    return editorClass.ToEditor ? editorClass.ToEditor(text) : QVariant(QString::fromStdString(text));
}

std::string EditorTextOf(const TEditorClass& editorClass, const QVariant& value) {
    return editorClass.FromEditor ? editorClass.FromEditor(value) : value.toString().toStdString();
}

// Stores a copy, so later changes to the caller's object have no effect. A replacement takes over
// the old entry's position, while holders of the old pointer keep the old class.
bool RegisterEditorClass(const TEditorClass& editorClass) {
    if (editorClass.Name.empty()) return false;
    auto entry = std::make_shared<TEditorClass>(editorClass);
    entry->Name = UpperCase(entry->Name);
    const auto at = Named(entry->Name);
    if (at == Table().end()) {
        Table().push_back(std::move(entry));
        return true;
    }
    // EDIT, at index 4, is refused; the first added class, at index 5, may be replaced.
    if (at - Table().begin() < static_cast<std::ptrdiff_t>(kBuiltIn)) return false;
    *at = std::move(entry);
    return true;
}

bool UnregisterEditorClass(const std::string& name) {
    const auto at = Named(name);
    if (at == Table().end() || at - Table().begin() < static_cast<std::ptrdiff_t>(kBuiltIn)) return false;
    // Only indexes from 5 up get here, so the built-ins never shift.
    Table().erase(at);
    return true;
}

std::shared_ptr<const TEditorClass> FindEditorClass(const std::string& name) {
    if (name.empty()) return nullptr;
    const auto at = Named(name);
    return at == Table().end() ? nullptr : *at;
}

// Returns a copy of the list, so a caller may register or unregister classes while looping over
// it.
std::vector<std::shared_ptr<const TEditorClass>> EditorClasses() {
    return Table();
}

} // namespace corvela
