// What assistive technology sees of one param, wherever its caption is shown: the tree's
// node items (corvela_accessible.cpp) and the cells MarkupDelegate paints
// (markup_delegate_accessible.cpp) make their param children of this one class.
//
//   role       the class's in the editor table (MENU, LIST combo box; DATE, EDIT editable
//              text; SPIN spin box; a program's class its own); a class not in it a button
//   name       the caption's plain text in front of the param on its line, back to the
//              param before it ("Brand : " gives "Brand"); the href where nothing stands there
//   value      decoded; a number with its range (a spin box) or a read-only text (all others);
//              a button's description too, as readers speak a button's description but
//              not its text
//   actions    press (and show menu for a combo box): opens the param as a click does
//
// The host says what the caption reads, where the param is painted, whether it has the keys,
// and how to open it. Internal header.
#pragma once

#include <QAccessible>
#include <QAccessibleInterface>
#include <QString>
#include <QWidget>

#include <climits>
#include <string>
#include <vector>

namespace corvela {

// Tells assistive technology of a param's event, and first whoever watches them (tests, see
// SetParamEventObserver in corvela_accessible.h).
void SendParamEvent(QAccessibleEvent& e);
bool ParamEventObserved();

class ParamAccessibleBase;
// Tells of a param's new value (before: what readers were told last): a SPIN param's number,
// any other param's text, and a button's description.
void SendParamValueChange(ParamAccessibleBase* param, const QString& before, const QString& now);
// Whether a param whose value changed is to be shown to readers as a new object with the
// focus: readers speak a new text only where the user types it, and the platform's bridge
// hands them a changed description without its text, so a param that changes while it has
// the keys (a toggle, an undo) is heard again only as a new focus.
bool RenewOnChange(ParamAccessibleBase* param);

// The editors and menus open now whose accessible parent is owner's interface (their
// QObject parent is owner, or a value menu of owner's): owner's children after its own, so
// that a reader told of one finds it in its parent.
std::vector<QWidget*> OpenPopups(const QWidget* owner);
int IndexOfPopup(const QWidget* owner, const QAccessibleInterface* child);

class TParamActivation;
// Only what opens for a param of class cls carries its name: the editor of its class, or for
// a param of no class the menu and the list the host may fill.
// owner: the widget whose interface the value menu belongs to (the control or the view).
void NameEditors(TParamActivation& activation, const std::string& cls, const QString& name, QWidget* owner);
// The dynamic property of a param's value menu that holds its owner (NameEditors sets it).
constexpr const char* kParamMenuOwner = "corvelaParamMenuOwner";
// The interface of a param's value menu: Qt's own, whose parent is the owner's interface
// (a menu without a parent widget is an orphan to readers, which then ignore it). Null for
// any other object.
QAccessibleInterface* ParamMenuAccessible(QObject* object);

// Markup as the user reads it: tags gone, entities decoded, lines joined by a space.
QString PlainText(const std::string& markup);

// What a caption says of one of its anchors.
struct ParamReading {
    std::string href, cls; // href empty: the anchor is no param
    QString name, value;
};
// The reading of each anchor of caption, whose hrefs (in caption order, empty for anchors
// without one) are given; the caption is read once for all of them.
std::vector<ParamReading> ReadParams(const std::string& caption, const std::vector<std::string>& hrefs);

// The child of parent at the screen point (x, y): a param where one of its lines is drawn (not
// the rest of the rectangle that holds a param over a line break), any other child where its
// rectangle is.
QAccessibleInterface* ChildAt(const QAccessibleInterface& parent, int x, int y);

class ParamAccessibleBase : public QAccessibleInterface,
                            public QAccessibleActionInterface,
                            public QAccessibleTextInterface,
                            public QAccessibleValueInterface {
  public:
    QObject* object() const override { return nullptr; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text t) const override;
    void setText(QAccessible::Text, const QString&) override {}
    QAccessible::Role role() const override;
    QAccessible::State state() const override;
    void* interface_cast(QAccessible::InterfaceType t) override {
        if (t == QAccessible::ActionInterface) return static_cast<QAccessibleActionInterface*>(this);
        if (t == QAccessible::ValueInterface && IsNumber()) return static_cast<QAccessibleValueInterface*>(this);
        if (t == QAccessible::TextInterface && !IsNumber()) return static_cast<QAccessibleTextInterface*>(this);
        return nullptr;
    }
    QStringList actionNames() const override;
    void doAction(const QString& name) override;
    QStringList keyBindingsForAction(const QString&) const override { return {QStringLiteral("Return")}; }

    // ---- the value as text; read only (the editors change it)
    QString text(int start, int end) const override { return Value().mid(start, end - start); }
    int characterCount() const override { return static_cast<int>(Value().size()); }
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    void selection(int, int* start, int* end) const override { *start = *end = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    QRect characterRect(int offset) const override;
    int offsetAtPoint(const QPoint& point) const override;
    void scrollToSubstring(int, int) override {}
    QString attributes(int offset, int* start, int* end) const override {
        *start = 0;
        *end = offset < characterCount() ? characterCount() : offset;
        return {};
    }

    // ---- the number of a SPIN param; its editor takes any int
    QVariant currentValue() const override { return Value().toInt(); }
    void setCurrentValue(const QVariant&) override {}
    QVariant maximumValue() const override { return INT_MAX; }
    QVariant minimumValue() const override { return INT_MIN; }
    QVariant minimumStepSize() const override { return 1; }

    // The decoded value, as read now.
    QString Value() const { return Read().value; }
    // A param whose role is a spin box: its value is a number (the interface says so).
    bool IsNumber() const;

    // Where the param is painted on each of its lines, in reading order, screen coordinates
    // (AnchorRects): what its characters are shared out over. rect() holds them all.
    virtual std::vector<QRect> LineRects() const { return {rect()}; }

  protected:
    // The host is still there to read from (the view or control is alive).
    virtual bool Attached() const = 0;
    // What the caption says of this param now.
    virtual const ParamReading& Read() const = 0;
    // The param has the keyboard focus.
    virtual bool HasKeys() const = 0;
    // Opens the param as a click on it does.
    virtual void Open() = 0;
};

} // namespace corvela
