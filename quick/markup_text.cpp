// MarkupText.
//
//   1. Properties and layout
//   2. Painting
//   3. Mouse and keys
//   4. Editors and the commit path
//   5. Undo
//   6. Accessible params
#include "markup_text.h"

#include <QAccessible>
#include <QCursor>
#include <QGuiApplication>
#include <QPainter>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlInfo>
#include <QQuickWindow>
#include <QUndoCommand>

#include <climits>

namespace corvela::quick {

namespace {

const QUrl kEditorsUrl(QStringLiteral("qrc:/qt/qml/Corvela/ParamEditors.qml"));
const QUrl kAccessibleUrl(QStringLiteral("qrc:/qt/qml/Corvela/ParamAccessible.qml"));

// A colour of the window's palette (Window { palette.base: ... }), if it sets one.
QColor WindowColour(const QQuickWindow* window, const char* name) {
    if (!window) return {};
    const QObject* palette = window->property("palette").value<QObject*>();
    return palette ? palette->property(name).value<QColor>() : QColor();
}

// The palette the caption is painted in: the application's, with the window's palette over
// the roles the application leaves to the platform (a window's palette gives every role,
// the Controls style's where the window sets none, and a style's light colours would hide
// a dark palette the application sets).
QPalette PaletteOf(const QQuickWindow* window) {
    QPalette p = QGuiApplication::palette();
    const struct {
        const char* name;
        QPalette::ColorRole role;
    } roles[] = {{"base", QPalette::Base},
                 {"alternateBase", QPalette::AlternateBase},
                 {"text", QPalette::Text},
                 {"window", QPalette::Window},
                 {"windowText", QPalette::WindowText},
                 {"highlight", QPalette::Highlight},
                 {"highlightedText", QPalette::HighlightedText},
                 {"button", QPalette::Button},
                 {"buttonText", QPalette::ButtonText}};
    for (const auto& r : roles) {
        if (p.isBrushSet(QPalette::Active, r.role)) continue;
        if (const QColor c = WindowColour(window, r.name); c.isValid()) p.setColor(r.role, c);
    }
    return p;
}

// The palette as the editors take it: a colour by the name of its role in QML's palette.
QVariantMap PaletteColours(const QPalette& p) {
    const struct {
        const char* name;
        QPalette::ColorRole role;
    } roles[] = {{"base", QPalette::Base},
                 {"alternateBase", QPalette::AlternateBase},
                 {"text", QPalette::Text},
                 {"window", QPalette::Window},
                 {"windowText", QPalette::WindowText},
                 {"highlight", QPalette::Highlight},
                 {"highlightedText", QPalette::HighlightedText},
                 {"button", QPalette::Button},
                 {"buttonText", QPalette::ButtonText},
                 {"light", QPalette::Light},
                 {"midlight", QPalette::Midlight},
                 {"mid", QPalette::Mid},
                 {"dark", QPalette::Dark},
                 {"shadow", QPalette::Shadow},
                 {"placeholderText", QPalette::PlaceholderText}};
    QVariantMap out;
    for (const auto& r : roles)
        out.insert(QLatin1String(r.name), p.color(r.role));
    return out;
}

} // namespace

// ---------------------------------------------------------------------------------------
// 1. Properties and layout
// ---------------------------------------------------------------------------------------

MarkupText::MarkupText(QQuickItem* parent)
    : QQuickPaintedItem(parent), font_(QGuiApplication::font()),
      rightToLeft_(QGuiApplication::layoutDirection() == Qt::RightToLeft) {
    setAcceptHoverEvents(true);
    setAcceptedMouseButtons(Qt::LeftButton);
    setFlag(ItemIsFocusScope, false);
    setAntialiasing(false);
    UpdateImplicitSize();
    QAccessible::installActivationObserver(this);
}

MarkupText::~MarkupText() {
    QAccessible::removeActivationObserver(this);
    // The editors are this item's children; disconnected first, so that closing them as they
    // go commits nothing into an item half destroyed.
    if (editor_) editor_->disconnect(this);
    if (builtIn_) builtIn_->disconnect(this);
}

void MarkupText::setMarkup(const QString& markup) {
    if (markup == engine_.markup()) return;
    engine_.setMarkup(markup);
    hover_ = pressed_ = -1;
    UpdateImplicitSize();
    Relayout();
    if (focus_ >= paramCount()) focus_ = -1;
    emit markupChanged();
    update();
}

void MarkupText::setColor(const QColor& c) {
    color_ = c;
    emit colorChanged();
    update();
}

void MarkupText::setParamColor(const QColor& c) {
    paramColor_ = c;
    emit paramColorChanged();
    update();
}

void MarkupText::setHoverColor(const QColor& c) {
    hoverColor_ = c;
    emit hoverColorChanged();
    update();
}

void MarkupText::setBackgroundColor(const QColor& c) {
    background_ = c;
    emit backgroundColorChanged();
    update();
}

void MarkupText::setSelected(bool s) {
    if (s == selected_) return;
    selected_ = s;
    emit selectedChanged();
    update();
}

void MarkupText::setFont(const QFont& f) {
    if (f == font_) return;
    font_ = f;
    UpdateImplicitSize();
    Relayout();
    emit fontChanged();
    update();
}

void MarkupText::setWrapMode(int mode) {
    if (mode == wrapMode_) return;
    wrapMode_ = mode;
    UpdateImplicitSize();
    Relayout();
    emit wrapModeChanged();
    update();
}

void MarkupText::setRightToLeft(bool rtl) {
    if (rtl == rightToLeft_) return;
    rightToLeft_ = rtl;
    Relayout();
    emit rightToLeftChanged();
    update();
}

void MarkupText::setUndoStack(QUndoStack* stack) {
    if (stack == undo_) return;
    undo_ = stack;
    emit undoStackChanged();
}

void MarkupText::setEditors(const QVariantMap& editors) {
    editors_ = editors;
    // A class the table does not know yet joins it, taking and giving text.
    for (auto it = editors.cbegin(); it != editors.cend(); ++it)
        CaptionEngine::ensureEditorClass(it.key());
    emit editorsChanged();
}

void MarkupText::UpdateImplicitSize() {
    // Wide enough for the longest line unbroken; as high as the caption is at the width it
    // has when it wraps there.
    const QSizeF natural = engine_.measure(font_, false, 0);
    setImplicitWidth(natural.width());
    const QSizeF atWidth = Wraps() && width() > 0 ? engine_.measure(font_, true, width()) : natural;
    setImplicitHeight(atWidth.height());
}

void MarkupText::Relayout() {
    engine_.layOut(font_, Wraps(), size(), rightToLeft_);
    laidOut_ = true;
    // Tab stops at captions with params only, as it walks params.
    setActiveFocusOnTab(engine_.anchorCount() > 0);
    emit layoutChanged();
    UpdateAccessibleChildren();
}

void MarkupText::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
    QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() == oldGeometry.size()) return;
    if (Wraps() && newGeometry.width() != oldGeometry.width()) UpdateImplicitSize();
    Relayout();
    update();
}

int MarkupText::paramCount() { return engine_.anchorCount(); }

QString MarkupText::focusedParam() { return focus_ >= 0 ? engine_.anchor(focus_).href : QString(); }
QString MarkupText::hoveredParam() { return hover_ >= 0 ? engine_.anchor(hover_).href : QString(); }

QString MarkupText::param(const QString& href) const {
    QString value;
    CaptionEngine::param(engine_.markup(), href, value);
    return value;
}

bool MarkupText::setParam(const QString& href, const QString& value) {
    QString caption = engine_.markup();
    if (!CaptionEngine::withParam(caption, href, value)) return false;
    setMarkup(caption);
    return true;
}

QString MarkupText::paramAt(qreal x, qreal y) {
    const int n = engine_.anchorAt(QPointF(x, y));
    return n >= 0 ? engine_.anchor(n).href : QString();
}

int MarkupText::AnchorOf(const QString& href) {
    const int n = engine_.anchorCount();
    for (int i = 0; i < n; ++i)
        if (engine_.anchor(i).href.compare(href, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

QRectF MarkupText::paramRect(const QString& href) {
    const int n = AnchorOf(href);
    return n >= 0 ? engine_.anchor(n).place : QRectF();
}

QRectF MarkupText::paramBounds(const QString& href) {
    const int n = AnchorOf(href);
    return n >= 0 ? engine_.anchor(n).bounds : QRectF();
}

QVariantMap MarkupText::paramInfo(int n) {
    const CaptionAnchor a = engine_.anchor(n);
    if (a.href.isEmpty()) return {};
    const QString caption = engine_.markup();
    return {{QStringLiteral("href"), a.href},
            {QStringLiteral("name"), CaptionEngine::paramName(caption, a.href)},
            {QStringLiteral("value"), param(a.href)},
            {QStringLiteral("role"), CaptionEngine::accessibleRole(CaptionEngine::paramClass(caption, a.href))},
            {QStringLiteral("rect"), a.bounds}};
}

// ---------------------------------------------------------------------------------------
// 2. Painting
// ---------------------------------------------------------------------------------------

void MarkupText::paint(QPainter* painter) {
    if (!laidOut_) Relayout();
    const QPalette palette = PaletteOf(window());
    CaptionLook look;
    look.font = font_;
    look.palette = palette;
    look.selected = selected_;
    look.text = color_.isValid() ? color_ : palette.color(selected_ ? QPalette::HighlightedText : QPalette::Text);
    look.background = background_.isValid() ? background_
                                            : palette.color(selected_ ? QPalette::Highlight : QPalette::Base);
    look.param = paramColor_;
    look.hover = hoverColor_;
    look.hoverAnchor = hover_;
    look.focusAnchor = hasActiveFocus() && !editing() ? focus_ : -1;
    engine_.paint(painter, look);
}

// ---------------------------------------------------------------------------------------
// 3. Mouse and keys
// ---------------------------------------------------------------------------------------

void MarkupText::SetHover(int anchor) {
    if (anchor == hover_) return;
    hover_ = anchor;
    if (anchor >= 0)
        setCursor(Qt::PointingHandCursor);
    else
        unsetCursor();
    emit hoveredParamChanged();
    update();
}

void MarkupText::SetFocusAnchor(int anchor) {
    if (anchor == focus_) return;
    focus_ = anchor;
    emit focusedParamChanged();
    update();
}

void MarkupText::hoverMoveEvent(QHoverEvent* event) {
    SetHover(engine_.anchorAt(event->position()));
    event->ignore(); // a delegate's own hover handling goes on
}

void MarkupText::hoverLeaveEvent(QHoverEvent* event) {
    SetHover(-1);
    event->ignore();
}

void MarkupText::mousePressEvent(QMouseEvent* event) {
    pressed_ = engine_.anchorAt(event->position());
    if (pressed_ < 0) {
        event->ignore(); // not a param: the view selects the row
        return;
    }
    forceActiveFocus(Qt::MouseFocusReason);
    SetFocusAnchor(pressed_);
    event->accept();
}

void MarkupText::mouseReleaseEvent(QMouseEvent* event) {
    const int at = engine_.anchorAt(event->position());
    const int pressed = std::exchange(pressed_, -1);
    if (pressed >= 0 && at == pressed) Activate(at);
    event->accept();
}

void MarkupText::mouseUngrabEvent() { pressed_ = -1; } // a flick took the press

void MarkupText::keyPressEvent(QKeyEvent* event) {
    const Qt::KeyboardModifiers mods = event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    const int key = event->key();
    if ((key == Qt::Key_Tab || key == Qt::Key_Backtab) && mods == Qt::NoModifier) {
        // Tab walks the params; past the last (or before the first) the focus goes on as
        // from any other item.
        const bool forward = key == Qt::Key_Tab && !(event->modifiers() & Qt::ShiftModifier);
        const int next = engine_.nextAnchor(focus_ < 0 ? (forward ? -1 : INT_MAX) : focus_, forward);
        if (next >= 0) {
            SetFocusAnchor(next);
            event->accept();
            return;
        }
        // Qt Quick moves the focus on a Tab only for an item that takes no keys: the next
        // one in the window's focus chain is given it here.
        QQuickItem* other = nextItemInFocusChain(forward);
        if (other && other != this) {
            other->forceActiveFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            event->accept();
            return;
        }
        event->ignore();
        return;
    }
    const bool plainKey = mods == Qt::NoModifier && (key == Qt::Key_Return || key == Qt::Key_Enter ||
                                                     key == Qt::Key_Space || key == Qt::Key_F2);
    const bool dropDown = key == Qt::Key_Down && mods == Qt::AltModifier;
    if ((plainKey || dropDown) && focus_ >= 0) {
        Activate(focus_);
        event->accept();
        return;
    }
    event->ignore();
}

void MarkupText::focusInEvent(QFocusEvent* event) {
    QQuickPaintedItem::focusInEvent(event);
    // Tabbing in lands on the first param, tabbing back in on the last; focus that comes back
    // from an editor keeps the param it left.
    if (event->reason() == Qt::TabFocusReason)
        SetFocusAnchor(engine_.nextAnchor(-1, true));
    else if (event->reason() == Qt::BacktabFocusReason)
        SetFocusAnchor(engine_.nextAnchor(INT_MAX, false));
    else if (focus_ < 0)
        SetFocusAnchor(engine_.nextAnchor(-1, true));
    update();
}

void MarkupText::focusOutEvent(QFocusEvent* event) {
    QQuickPaintedItem::focusOutEvent(event);
    update();
}

void MarkupText::itemChange(ItemChange change, const ItemChangeData& value) {
    QQuickPaintedItem::itemChange(change, value);
    // Another window, another palette and pixel ratio.
    if (change == ItemSceneChange || change == ItemDevicePixelRatioHasChanged) update();
    // In a window, the engine that makes the accessible children is known.
    if (change == ItemSceneChange && value.window) UpdateAccessibleChildren();
}

// ---------------------------------------------------------------------------------------
// 4. Editors and the commit path
// ---------------------------------------------------------------------------------------

QString MarkupText::formatDate(int year, int month, int day) const {
    return CaptionEngine::dateText(QDate(year, month, day));
}

void MarkupText::openParam(const QString& href) {
    const int n = AnchorOf(href);
    if (n >= 0) Activate(n);
}

void MarkupText::ShowError(const QString& message) { qmlWarning(this) << message; }

// The host's component for a class, its name compared as the editor table compares it.
QQmlComponent* MarkupText::ComponentOf(const QString& cls) const {
    for (auto it = editors_.cbegin(); it != editors_.cend(); ++it)
        if (it.key().compare(cls, Qt::CaseInsensitive) == 0) return it.value().value<QQmlComponent*>();
    return nullptr;
}

QObject* MarkupText::Editor(const QString& cls) {
    QQmlEngine* engine = qmlEngine(this);
    if (!engine) return nullptr;
    QQmlComponent* component = cls.isEmpty() ? nullptr : ComponentOf(cls);
    const bool own = component != nullptr;
    if (!own && builtIn_) return builtIn_;
    std::unique_ptr<QQmlComponent> builtIn;
    if (!own) {
        builtIn = std::make_unique<QQmlComponent>(engine, kEditorsUrl);
        component = builtIn.get();
    }
    QObject* made = component->beginCreate(qmlContext(this));
    if (!made) {
        ShowError(component->errorString());
        return nullptr;
    }
    QQmlEngine::setObjectOwnership(made, QQmlEngine::CppOwnership);
    made->setParent(this);
    if (auto* item = qobject_cast<QQuickItem*>(made)) item->setParentItem(this);
    made->setProperty("target", QVariant::fromValue(static_cast<QObject*>(this)));
    component->completeCreate();
    connect(made, SIGNAL(committed(QString)), this, SLOT(editorCommitted(QString)));
    connect(made, SIGNAL(closed()), this, SLOT(editorClosed()));
    if (!own) builtIn_ = made;
    return made;
}

void MarkupText::Activate(int anchor) {
    const CaptionAnchor a = engine_.anchor(anchor);
    if (a.href.isEmpty()) return;
    closeEditor();
    SetFocusAnchor(anchor);
    // The library's stages: paramClicked, then the menu, the class's editor or the list.
    activation_.activate(a.href, anchor);
}

void MarkupText::open(const QVariantMap& request) {
    const QString kind = request.value(QStringLiteral("kind")).toString();
    static const QStringList builtIn{QStringLiteral("menu"), QStringLiteral("list"), QStringLiteral("date"),
                                     QStringLiteral("spin"), QStringLiteral("edit")};
    const bool hostClass = !builtIn.contains(kind);
    QObject* editor = Editor(hostClass ? kind : QString());
    if (!editor) return;
    editor_ = editor;
    editorOwned_ = hostClass;
    editorOpen_ = true;
    emit editingChanged();
    update();
    QVariantMap r = request;
    r.insert(QStringLiteral("font"), font_);
    r.insert(QStringLiteral("palette"), PaletteColours(PaletteOf(window())));
    QMetaObject::invokeMethod(editor, "open", Q_ARG(QVariant, QVariant(r)));
}

void MarkupText::closeEditor() {
    if (!editor_ || !editorOpen_) return;
    QMetaObject::invokeMethod(editor_, "close");
    editorClosed();
}

void MarkupText::editorCommitted(const QString& value) {
    if (sender() != editor_ || !editorOpen_) return;
    // Committed once: the editor closing after it commits nothing more.
    editorOpen_ = false;
    edited_ = false;
    const QPointer<MarkupText> self(this);
    activation_.choose(value);
    if (!self) return;
    if (edited_) emit markupEdited(engine_.markup());
    if (!self) return;
    editorOpen_ = true;
    closeEditor();
}

void MarkupText::editorClosed() {
    if (!editorOpen_) return;
    editorOpen_ = false;
    if (editor_ && editorOwned_) editor_->deleteLater();
    emit editingChanged();
    // The keys come back to the caption, on the param that was edited.
    forceActiveFocus(Qt::OtherFocusReason);
    update();
}

void MarkupText::setCaption(const QString& caption) {
    if (caption == engine_.markup()) return; // an untouched value: nothing to write back
    setMarkup(caption);
    edited_ = true;
}

bool MarkupText::changing(const QString& href, const QString& oldStored, const QString& newStored) {
    ParamChangeRequest request;
    QQmlEngine::setObjectOwnership(&request, QQmlEngine::CppOwnership);
    emit paramChanging(href, CaptionEngine::decode(oldStored), CaptionEngine::decode(newStored), &request);
    return request.isAccepted();
}

void MarkupText::changed(const QString& href, const QString& oldStored, const QString& newStored) {
    emit paramChanged(href, CaptionEngine::decode(oldStored), CaptionEngine::decode(newStored));
}

// ---------------------------------------------------------------------------------------
// 5. Undo
// ---------------------------------------------------------------------------------------

// A user's change of one param: undo puts the old value back, redo the new one, through the
// commit path without asking (paramChanged and markupEdited are raised as for any change).
// A view may give the item another row to show (TableView and TreeView reuse their
// delegates): a step is taken only while the item shows the caption the step starts from, so
// an undo never lands in another row's caption.
class ParamUndoCommand : public QUndoCommand {
public:
    ParamUndoCommand(MarkupText* item, const QString& href, const QString& oldStored, const QString& newStored,
                     const QString& before, const QString& after, const QString& text)
        : QUndoCommand(text), item_(item), href_(href), old_(oldStored), new_(newStored), before_(before),
          after_(after) {}
    void undo() override {
        if (item_ && item_->markup() == after_) item_->Restore(href_, old_);
    }
    void redo() override {
        // Pushed after the change landed: the first redo has nothing to do.
        if (std::exchange(pushed_, false)) return;
        if (item_ && item_->markup() == before_) item_->Restore(href_, new_);
    }

private:
    QPointer<MarkupText> item_;
    QString href_, old_, new_, before_, after_;
    bool pushed_ = true;
};

void MarkupText::committed(const QString& href, const QString& oldStored, const QString& newStored) {
    if (!undo_) return;
    const QString after = engine_.markup();
    QString before = after;
    CaptionEngine::withStored(before, href, oldStored);
    // Named from the caption as it stood before the change.
    undo_->push(new ParamUndoCommand(this, href, oldStored, newStored, before, after,
                                     CaptionEngine::changeText(before, href, newStored)));
}

void MarkupText::Restore(const QString& href, const QString& stored) {
    edited_ = false;
    const QPointer<MarkupText> self(this);
    activation_.restore(href, stored);
    if (self && edited_) emit markupEdited(engine_.markup());
}

// ---------------------------------------------------------------------------------------
// 6. Accessible params
// ---------------------------------------------------------------------------------------

void MarkupText::accessibilityActiveChanged(bool) {
    // Told from inside the bridge's own work: the children are made once it is done.
    QMetaObject::invokeMethod(this, [this] { UpdateAccessibleChildren(); }, Qt::QueuedConnection);
}

// Each param is an accessible child (an item of ParamAccessible.qml over it) while an
// assistive technology listens: a list of thousands of captions costs nothing otherwise.
void MarkupText::UpdateAccessibleChildren() {
    QQmlEngine* engine = qmlEngine(this);
    const int n = QAccessible::isActive() && engine ? engine_.anchorCount() : 0;
    while (accessible_.size() > n) {
        if (QQuickItem* item = accessible_.takeLast()) item->deleteLater();
    }
    if (n == 0) return;
    // One component per engine, gone with its engine.
    static QHash<QQmlEngine*, QPointer<QQmlComponent>> components;
    QPointer<QQmlComponent>& component = components[engine];
    if (!component) component = new QQmlComponent(engine, kAccessibleUrl, engine);
    if (!component->isReady()) {
        ShowError(component->errorString());
        return;
    }
    for (int i = 0; i < n; ++i) {
        if (i >= accessible_.size() || !accessible_[i]) {
            QObject* made = component->beginCreate(qmlContext(this));
            auto* item = qobject_cast<QQuickItem*>(made);
            if (!item) {
                delete made;
                return;
            }
            QQmlEngine::setObjectOwnership(item, QQmlEngine::CppOwnership);
            item->setParent(this);
            item->setParentItem(this);
            item->setProperty("target", QVariant::fromValue(static_cast<QObject*>(this)));
            component->completeCreate();
            if (i < accessible_.size())
                accessible_[i] = item;
            else
                accessible_.append(item);
        }
        const QVariantMap info = paramInfo(i);
        QQuickItem* item = accessible_[i];
        const QRectF r = info.value(QStringLiteral("rect")).toRectF();
        item->setPosition(r.topLeft());
        item->setSize(r.size());
        item->setProperty("info", info);
    }
}

} // namespace corvela::quick
