// The editor classes a param's `class` attribute names: one table, built-in and the host's.
//
// A param's class picks how a click on it changes the value. MENU, LIST, DATE, SPIN and EDIT
// are the table's built-in entries; a program adds its own class with one call, before the
// first click that should open it:
//
//   corvela::TEditorClass colour;
//   colour.Name = "COLOR";                                  // class="color" opens it too
//   colour.Role = QAccessible::EditableText;                // what screen readers are told
//   colour.ToEditor = [](const std::string& text) {         // the decoded value, shown
//       const QColor c = QColor::fromString(QString::fromStdString(text));
//       if (!c.isValid()) throw std::runtime_error("'" + text + "' is not a colour");
//       return QVariant(c);
//   };
//   colour.FromEditor = [](const QVariant& v) {             // what is written back
//       return v.value<QColor>().name().toStdString();
//   };
//   colour.CreateEditor = [](QWidget* parent) -> QWidget* { return new MyColourPicker(parent); };
//   corvela::RegisterEditorClass(colour);
//
// The rest is the same for every class, in the tree control and in MarkupDelegate alike:
// the editor opens over the param (Placement), Enter commits, Escape cancels, a click
// elsewhere commits, the host's changing handlers may refuse the value (the editor stays
// open), a change lands on the undo stack, and the param's accessible role is Role.
//
// The table is read and written on the GUI thread only.
#pragma once

#include "corvela/corvela_export.h"

#include <QAccessible>
#include <QVariant>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QWidget;

namespace corvela {

// What a click on a param of the class opens.
enum class TParamOpens {
    Menu,  // the value menu, filled from the param's props
    List,  // the list editor, filled from the param's props
    Editor // an in-place editor of the class's own, started from the param's value
};

// Where the menu or editor stands, from the anchor's place on screen (X0, Top, Bottom, W):
//
//   left  = X0 + Dx
//   top   = (Below ? Bottom : Top) + Dy
//   width = max(MinWidth, W) + ExtraWidth    (a list is fitted to its items instead)
struct CORVELA_EXPORT TEditorPlacement {
    bool Below = false;
    int Dx = 2;
    int Dy = -2;
    int MinWidth = 16;
    int ExtraWidth = 0;
};

struct CORVELA_EXPORT TEditorClass {
    // The keyword, compared with the param's class upper-cased (ASCII letters); stored upper-cased.
    std::string Name;
    TParamOpens Opens = TParamOpens::Editor;
    // The param's role for assistive technology (a SpinBox param reports its number).
    QAccessible::Role Role = QAccessible::EditableText;
    TEditorPlacement Placement;

    // ---- value conversion (an Editor class)
    // The decoded value as the editor's value. Throws (any std::exception, its what() the
    // message) for a value the editor cannot show: the error is reported and nothing opens.
    // Unset: the text itself, as a QString.
    std::function<QVariant(const std::string& text)> ToEditor;
    // The editor's value as the text written into the caption (encoded there). Unset: the
    // value's toString(). An editor the user left untouched writes back the very bytes it
    // opened with, so merely looking at a value never rewrites it.
    std::function<std::string(const QVariant& value)> FromEditor;

    // ---- the widget that edits (the widget presenter; another presenter finds its own
    //      editor for the class by Name)
    // Made once per view, a child of parent, shown and hidden for each edit. Unset: a class
    // the widgets have no editor for opens nothing there.
    std::function<QWidget*(QWidget* parent)> CreateEditor;
    // Puts value into the editor, and reads it back (as a delegate's setEditorData and
    // setModelData do). Unset: the editor's USER property, as Qt's item editors.
    std::function<void(QWidget* editor, const QVariant& value)> SetEditorData;
    std::function<QVariant(const QWidget* editor)> EditorData;
};

// The class's conversions, with their defaults when unset: the decoded text as the editor's
// value (throws for a text it cannot show), and the editor's value as the text to write.
CORVELA_EXPORT QVariant EditorValueOf(const TEditorClass& editorClass, const std::string& text);
CORVELA_EXPORT std::string EditorTextOf(const TEditorClass& editorClass, const QVariant& value);

// Adds the class to the table, or replaces a class of the same name that a program added.
// False, changing nothing, for an empty name or a built-in one (MENU, LIST, DATE, SPIN, EDIT).
CORVELA_EXPORT bool RegisterEditorClass(const TEditorClass& editorClass);
// Takes a class a program added out of the table again; false for none or a built-in one.
CORVELA_EXPORT bool UnregisterEditorClass(const std::string& name);
// The class named name (case-insensitive), null for none. The entry stays valid while held,
// also when the table changes.
CORVELA_EXPORT std::shared_ptr<const TEditorClass> FindEditorClass(const std::string& name);
// Every class, the built-in ones first, in the order they were registered.
CORVELA_EXPORT std::vector<std::shared_ptr<const TEditorClass>> EditorClasses();

} // namespace corvela
