// A param as assistive technology sees it: what the tree's and the delegate's params share.
#include "corvela/control/param_accessible.h"

#include "corvela/control/corvela_accessible.h"

#include <functional>

#include "corvela/control/param_activation.h"
#include "corvela/editors/editor_registry.h"
#include "corvela/editors/popup_editors.h"
#include "corvela/editors/widget_presenter.h"
#include "corvela/markup/markup_format.h"
#include "corvela/markup/markup_text.h"
#include "platform/graphics/qtcanvas.h"
#include "platform/text/strings.h"

#include <QApplication>
#include <QMenu>
#include <QPointer>

#include <algorithm>
#include <functional>
#include <utility>

namespace corvela {

namespace {
std::function<void(QAccessibleEvent&)>& Observer() {
    static std::function<void(QAccessibleEvent&)> observer;
    return observer;
}
} // namespace

void SetParamEventObserver(std::function<void(QAccessibleEvent&)> observer) {
    Observer() = std::move(observer);
}
bool ParamEventObserved() {
    return static_cast<bool>(Observer());
}
void SendParamEvent(QAccessibleEvent& e) {
    if (Observer()) Observer()(e);
    QAccessible::updateAccessibility(&e);
}

void SendParamValueChange(ParamAccessibleBase* param, const QString& before, const QString& now) {
    if (param->IsNumber()) {
        QAccessibleValueChangeEvent e(param, now.toInt());
        SendParamEvent(e);
        return;
    }
    QAccessibleTextUpdateEvent e(param, 0, before, now);
    SendParamEvent(e);
    if (param->role() == QAccessible::Button) {
        QAccessibleEvent d(param, QAccessible::DescriptionChanged);
        SendParamEvent(d);
    }
}

void NameEditors(TParamActivation& activation, const std::string& cls, const QString& name, QWidget* owner) {
    TWidgetPresenter* widgets = WidgetPresenterOf(activation);
    if (!widgets) return;
    // Before its name: the menu's interface may be made by the name's change event.
    if (QMenu* menu = widgets->Menu())
        menu->setProperty(kParamMenuOwner, QVariant::fromValue(QPointer<QObject>(owner)));
    // A param of a class with an editor of its own opens that; of any other class, the
    // menu and the list the host may fill.
    const std::shared_ptr<const TEditorClass> c = FindEditorClass(cls);
    const bool other = !c;
    // Named before it first opens: a program's class has its editor made then.
    if (c && c->Opens == TParamOpens::Editor) widgets->MakeEditor(*c);
    const auto opens = [&](TParamOpens what) { return other || c->Opens == what; };
    if (QWidget* menu = widgets->Menu()) menu->setAccessibleName(opens(TParamOpens::Menu) ? name : QString());
    if (QWidget* list = widgets->ListBox()) list->setAccessibleName(opens(TParamOpens::List) ? name : QString());
    for (const auto& [editorName, w] : widgets->Editors()) {
        const QString named = !other && CompareText(editorName, c->Name) == 0 ? name : QString();
        // A class editor's keys are in the widget of the program's class, at the end of its
        // focus proxies: that one is named (a reader hears no focus named as its container is).
        QWidget* keys = w;
        if (auto* frame = dynamic_cast<TPopupClassEditor*>(w); frame && frame->Content())
            for (keys = frame->Content(); keys->focusProxy();)
                keys = keys->focusProxy();
        keys->setAccessibleName(named);
    }
}

namespace {
QWidget* MenuOwner(const QObject* menu) {
    // Held by a guarded pointer: the owner may go before the menu.
    return qobject_cast<QWidget*>(menu->property(kParamMenuOwner).value<QPointer<QObject>>().data());
}

// Qt's interface of the menu, passed on in all but its parent.
class MenuAccessible final : public QAccessibleInterface {
  public:
    MenuAccessible(QMenu* menu, QAccessible::Id inner) : menu_(menu), inner_(inner) {}
    ~MenuAccessible() override { QAccessible::deleteAccessibleInterface(inner_); }
    QAccessibleInterface* Inner() const { return QAccessible::accessibleInterface(inner_); }
    bool isValid() const override { return menu_ && Inner() && Inner()->isValid(); }
    QObject* object() const override { return menu_; }
    QWindow* window() const override { return Inner() ? Inner()->window() : nullptr; }
    QList<QPair<QAccessibleInterface*, QAccessible::Relation>> relations(QAccessible::Relation match) const override {
        return Inner() ? Inner()->relations(match) : QList<QPair<QAccessibleInterface*, QAccessible::Relation>>();
    }
    QAccessibleInterface* focusChild() const override { return Inner() ? Inner()->focusChild() : nullptr; }
    QAccessibleInterface* childAt(int x, int y) const override { return Inner() ? Inner()->childAt(x, y) : nullptr; }
    QAccessibleInterface* parent() const override {
        QWidget* owner = menu_ ? MenuOwner(menu_) : nullptr;
        return owner ? QAccessible::queryAccessibleInterface(owner) : (Inner() ? Inner()->parent() : nullptr);
    }
    QAccessibleInterface* child(int index) const override { return Inner() ? Inner()->child(index) : nullptr; }
    int childCount() const override { return Inner() ? Inner()->childCount() : 0; }
    int indexOfChild(const QAccessibleInterface* child) const override {
        return Inner() ? Inner()->indexOfChild(child) : -1;
    }
    QString text(QAccessible::Text t) const override { return Inner() ? Inner()->text(t) : QString(); }
    void setText(QAccessible::Text t, const QString& text) override {
        if (Inner()) Inner()->setText(t, text);
    }
    QRect rect() const override { return Inner() ? Inner()->rect() : QRect(); }
    QAccessible::Role role() const override { return Inner() ? Inner()->role() : QAccessible::PopupMenu; }
    QAccessible::State state() const override { return Inner() ? Inner()->state() : QAccessible::State(); }
    void* interface_cast(QAccessible::InterfaceType t) override { return Inner() ? Inner()->interface_cast(t) : nullptr; }

  private:
    QPointer<QMenu> menu_;
    QAccessible::Id inner_;
};

bool& AskingQt() {
    static bool asking = false;
    return asking;
}
} // namespace

QAccessibleInterface* ParamMenuAccessible(QObject* object) {
    auto* menu = qobject_cast<QMenu*>(object);
    if (!menu || AskingQt() || !MenuOwner(menu)) return nullptr;
    // Qt's own interface, made by Qt's factory while this one stands aside.
    AskingQt() = true;
    QAccessibleInterface* inner = QAccessible::queryAccessibleInterface(menu);
    AskingQt() = false;
    return inner ? new MenuAccessible(menu, QAccessible::uniqueId(inner)) : nullptr;
}

bool RenewOnChange(ParamAccessibleBase* param) {
    return param->state().focused && !param->IsNumber();
}

std::vector<QWidget*> OpenPopups(const QWidget* owner) {
    std::vector<QWidget*> out;
    if (!owner) return out;
    for (QObject* o : owner->children())
        if (auto* w = qobject_cast<QWidget*>(o); w && w->isWindow() && w->isVisible()) out.push_back(w);
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<QMenu*>(w) && w->isVisible() && MenuOwner(w) == owner && w->parent() != owner)
            out.push_back(w);
    return out;
}

int IndexOfPopup(const QWidget* owner, const QAccessibleInterface* child) {
    QObject* object = child ? child->object() : nullptr;
    if (!object) return -1;
    const std::vector<QWidget*> open = OpenPopups(owner);
    const auto it = std::find(open.begin(), open.end(), object);
    return it == open.end() ? -1 : static_cast<int>(it - open.begin());
}

namespace {
QString Q(const std::string& s) {
    return QtCanvas::DecodeText(s);
}
} // namespace

QString PlainText(const std::string& markup) {
    std::string text = StripMarkup(markup);
    ResolveBlockEntities(text);
    std::string out;
    AppendRunEntities(text, out);
    for (char& c : out)
        if (c == '\r' || c == '\n') c = ' ';
    return Q(out).simplified();
}

std::vector<ParamReading> ReadParams(const std::string& caption, const std::vector<std::string>& hrefs) {
    std::vector<ParamReading> out(hrefs.size());
    // Each param by its own label: several on a line do not take the ones in front into
    // their names.
    const std::vector<std::string> names = ParamNamesOf(caption, hrefs, true);
    const std::vector<TParamFacts> facts = FindParamsFacts(caption, hrefs);
    for (std::size_t i = 0; i < hrefs.size(); ++i) {
        ParamReading& a = out[i];
        a.href = hrefs[i];
        if (a.href.empty()) continue;
        // As GetParamInfo and GetParam read them.
        a.cls = facts[i].cls;
        a.value = Q(DecodeParamValue(facts[i].value));
        a.name = names[i].empty() ? Q(DecodeParamValue(a.href)) : PlainText(names[i]);
    }
    return out;
}

QString ParamAccessibleBase::text(QAccessible::Text t) const {
    if (!Attached()) return {};
    if (t == QAccessible::Name) return Read().name;
    if (t == QAccessible::Value) return Value();
    if (t == QAccessible::Description && role() == QAccessible::Button) return Value();
    return {};
}

QAccessible::Role ParamAccessibleBase::role() const {
    const std::shared_ptr<const TEditorClass> c = FindEditorClass(Read().cls);
    return c ? c->Role : QAccessible::Button;
}

bool ParamAccessibleBase::IsNumber() const {
    return role() == QAccessible::SpinBox;
}

QAccessible::State ParamAccessibleBase::state() const {
    QAccessible::State s;
    if (!Attached()) return s;
    s.focusable = true;
    s.focused = HasKeys();
    const QAccessible::Role r = role();
    s.editable = r == QAccessible::EditableText || r == QAccessible::SpinBox;
    s.hasPopup = r == QAccessible::ComboBox;
    return s;
}

QStringList ParamAccessibleBase::actionNames() const {
    if (role() == QAccessible::ComboBox) return {showMenuAction(), pressAction()};
    return {pressAction()};
}

void ParamAccessibleBase::doAction(const QString& name) {
    if (!Attached() || (name != pressAction() && name != showMenuAction())) return;
    Open();
}

// Characters share the param's lines in equal parts, as if its lines stood one after the
// other: a fair guess for a reader's highlight. Character k of n starts at k / n of the
// lines' width taken together.
namespace {
struct CharacterSpan {
    std::vector<QRect> lines;
    int total = 0; // their widths added up
};
CharacterSpan SpanOf(std::vector<QRect> lines) {
    CharacterSpan s;
    std::erase_if(lines, [](const QRect& r) { return r.isEmpty(); });
    s.lines = std::move(lines);
    for (const QRect& r : s.lines)
        s.total += r.width();
    return s;
}
} // namespace

QRect ParamAccessibleBase::characterRect(int offset) const {
    const int n = characterCount();
    const CharacterSpan span = SpanOf(LineRects());
    if (n <= 0 || offset < 0 || offset >= n || span.total <= 0) return {};
    int from = static_cast<int>(static_cast<long long>(span.total) * offset / n);
    const int width = std::max(1, span.total / n);
    for (const QRect& line : span.lines) {
        if (from < line.width())
            return QRect(line.left() + from, line.top(), std::min(width, line.width() - from), line.height());
        from -= line.width();
    }
    return {};
}

int ParamAccessibleBase::offsetAtPoint(const QPoint& point) const {
    const int n = characterCount();
    const CharacterSpan span = SpanOf(LineRects());
    if (n <= 0 || span.total <= 0) return -1;
    int before = 0; // the width of the lines in front
    for (const QRect& line : span.lines) {
        if (line.contains(point))
            return std::min(n - 1, static_cast<int>(static_cast<long long>(before + point.x() - line.left()) *
                                                    n / span.total));
        before += line.width();
    }
    return -1;
}

QAccessibleInterface* ChildAt(const QAccessibleInterface& parent, int x, int y) {
    const QPoint p(x, y);
    for (int i = 0, n = parent.childCount(); i < n; ++i) {
        QAccessibleInterface* c = parent.child(i);
        if (!c) continue;
        const auto* param = dynamic_cast<const ParamAccessibleBase*>(c);
        const bool at = param ? std::ranges::any_of(param->LineRects(), [&](const QRect& r) { return r.contains(p); })
                              : c->rect().contains(p);
        if (at) return c;
    }
    return nullptr;
}

} // namespace corvela
