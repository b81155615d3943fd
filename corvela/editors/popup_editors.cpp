// The popup editors.
//
//   1. Shared: child or popup, key codes, showing, the outside-click watch
//   2. TPopupListBox
//   3. TPopupDatePicker
//   4. TPopupSpinEdit
//   5. TPopupEdit
//   6. TPopupClassEditor

#include "corvela/editors/popup_editors.h"

#include "corvela/control/param_activation.h"
#include "corvela/editors/editor_registry.h"
#include "platform/forms/application.h"
#include "platform/graphics/plain_shaper.h"
#include "platform/graphics/qtcanvas.h"
#include "platform/text/strings.h"
#include "platform/text/translate.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QCalendarWidget>
#include <QKeyEvent>
#include <QMetaProperty>
#include <QVBoxLayout>
#include <QScreen>
#include <QSet>
#include <QScrollBar>
#include <QStyle>

#include <algorithm>
#include <climits>
#include <exception>

namespace corvela {

// ---------------------------------------------------------------------------------------
// 1. Shared
// ---------------------------------------------------------------------------------------

namespace {

int VirtualKey(const QKeyEvent* e) {
    switch (e->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return VK_RETURN;
    case Qt::Key_Escape:
        return VK_ESCAPE;
    default:
        return 0;
    }
}

// The date, spin and edit editors: widgets of the view's window, over the param, in the
// control's font and colours (a child's own), hidden until a param opens them.
void MakeChild(QWidget& w) {
    w.setWindowFlags(Qt::Widget);
    w.hide();
}

// The list: a popup window the platform places relative to its transient parent (the
// owner's window, which Qt takes from the widget's parent) and which closes when the user
// clicks outside it. In the owner's font and colours, as a child of it would be.
void MakePopup(QWidget& w) {
    w.setWindowFlags(Qt::Popup | Qt::FramelessWindowHint);
    w.setAttribute(Qt::WA_WindowPropagation);
    w.hide();
}

void Activate(QWidget& w) {
    // A popup takes the keys by its grab; asking to activate it would only confuse the
    // window manager about which window is active.
    if (w.windowType() != Qt::Popup) w.activateWindow();
    w.setFocus(Qt::OtherFocusReason);
}

bool Within(const QObject* o, const QObject* top) {
    for (; o; o = o->parent())
        if (o == top) return true;
    return false;
}

QString Display(const std::string& bytes) {
    return QtCanvas::DecodeText(bytes);
}

} // namespace

TPopupEditorState::TPopupEditorState(QWidget* self, QWidget* owner)
    : self_(self), owner_(owner), watch_(self, [this] { WMActivate(false); }) {}

QWidget* TPopupEditorState::HostOf(QWidget* owner) {
    if (auto* area = qobject_cast<QAbstractScrollArea*>(owner)) return area->viewport();
    return owner;
}

void TPopupEditorState::Open(int left, int top, int width, int height) {
    width = std::max(width, 0);
    if (self_->isWindow()) {
        self_->setGeometry(left, top, width, height); // a window's geometry is on the screen
    } else {
        // Into the viewport, mapped from the screen the way the param was mapped to it, so
        // the place holds wherever the platform put the window.
        QWidget* host = HostOf(parent_ ? parent_ : owner_);
        if (host && self_->parentWidget() != host) self_->setParent(host);
        const QPoint at = self_->parentWidget() ? self_->parentWidget()->mapFromGlobal(QPoint(left, top))
                                                : QPoint(left, top);
        self_->setGeometry(at.x(), at.y(), width, height);
        self_->raise(); // over the view's other children
    }
    self_->show();
    open_ = true;
    failed_ = false;
    landed_.reset();
    watch_.Start();
}

void TPopupEditorState::Hide() {
    open_ = false;
    watch_.Stop();
    if (!self_->isWindow()) {
        // A hidden focus widget would hand the focus on to the next widget of the window:
        // it goes back where an edit that ends gives it.
        const QWidget* focus = QApplication::focusWidget();
        if (parent_ && focus && (focus == self_ || self_->isAncestorOf(focus))) {
            const std::weak_ptr<const void> life = Life();
            parent_->setFocus(Qt::OtherFocusReason); // the host hears of it (OnEnter)
            if (life.expired()) return;
        }
        self_->hide();
        // Closed, the editor belongs to its owner again (a viewport may be replaced).
        if (owner_ && !withWindow_ && self_->parentWidget() != owner_) self_->setParent(owner_);
        return;
    }
    self_->hide();
}

std::weak_ptr<const void> TPopupEditorState::Life() const {
    return FActivation ? FActivation->Site().Life() : TParamSite::Forever();
}

void TPopupEditorState::FocusLeft(const QFocusEvent* e) {
    // A popup of the editor's own (a context menu, the calendar) keeps the edit going; a
    // window losing activation is the WindowDeactivate that follows.
    if (!open_ || e->reason() == Qt::PopupFocusReason || e->reason() == Qt::ActiveWindowFocusReason) return;
    const QWidget* now = QApplication::focusWidget();
    if (now && Within(now, self_)) return;
    WMActivate(false);
}

void TPopupEditorState::HiddenWithWindow(const QEvent* e, const std::function<void()>& leave) {
    if (e->type() != QEvent::Hide || !open_) return;
    const std::weak_ptr<const void> life = Life();
    withWindow_ = true;
    leave();
    if (!life.expired()) withWindow_ = false; // else a handler deleted the host, and this editor
}

bool TPopupEditorState::FocusParent() {
    const std::weak_ptr<const void> life = Life();
    WMActivate(false);
    if (life.expired()) return false;
    if (parent_) Activate(*parent_);
    return true;
}

TPopupEditorState::TCommitted TPopupEditorState::Commit(const std::string& value) {
    if (!FActivation || failed_) return TCommitted::Done;
    const std::weak_ptr<const void> life = Life();
    const auto outcome = [&life](bool accepted) {
        return life.expired() ? TCommitted::Gone : accepted ? TCommitted::Done : TCommitted::Refused;
    };
    // Marks the commit as a repeat for its duration, also when a handler throws (unless a
    // handler deleted the activation with its host).
    struct Repeat {
        TParamActivation& activation;
        const std::weak_ptr<const void>& life;
        Repeat(TParamActivation& a, const std::weak_ptr<const void>& l, bool again) : activation(a), life(l) {
            a.SetRepeatedCommit(again);
        }
        ~Repeat() {
            if (!life.expired()) activation.SetRepeatedCommit(false);
        }
    };
    try {
        bool done = false;
        {
            const Repeat repeat(*FActivation, life, landed_ == value);
            done = Untouched() && value == DecodeParamValue(FStartStored)
                       ? FActivation->CommitStored(FHref, FStartStored)
                       : FActivation->Commit(FHref, value);
        }
        if (life.expired()) return TCommitted::Gone;
        if (done) landed_ = value;
        return outcome(done);
    } catch (const std::exception& e) {
        // A failing host handler is reported, not thrown into the event loop, and ends the
        // edit: the commits that closing it would make again are not tried.
        if (!life.expired()) failed_ = true;
        ShowError(e.what());
        return outcome(true);
    } catch (...) {
        if (!life.expired()) failed_ = true;
        ShowError(Tr(kHandlerFailed));
        return outcome(true);
    }
}

TOutsideClickWatch::TOutsideClickWatch(QWidget* editor, std::function<void()> onOutside)
    : editor_(editor), onOutside_(std::move(onOutside)) {}

void TOutsideClickWatch::Start() {
    if (started_ || !qApp) return;
    qApp->installEventFilter(this);
    started_ = true;
}

void TOutsideClickWatch::Stop() {
    if (!started_) return;
    if (qApp) qApp->removeEventFilter(this);
    started_ = false;
}

bool TOutsideClickWatch::eventFilter(QObject* watched, QEvent* e) {
    const QEvent::Type t = e->type();
    // Widgets only: the press first reaches the window object, then the widget under it.
    if ((t == QEvent::MouseButtonPress || t == QEvent::MouseButtonDblClick ||
         t == QEvent::NonClientAreaMouseButtonPress) &&
        watched->isWidgetType() && !Within(watched, editor_))
        onOutside_();
    return false; // the press goes on to where it landed
}

// ---------------------------------------------------------------------------------------
// 2. TPopupListBox
// ---------------------------------------------------------------------------------------

TPopupListBox::TPopupListBox(QWidget* AOwner) : QListWidget(AOwner), TPopupEditorState(this, AOwner) {
    MakePopup(*this);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTextElideMode(Qt::ElideNone);
    setWordWrap(false);
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
}

void TPopupListBox::SetItems(const std::vector<std::string>& items) {
    clear();
    values_ = items;
    // All rows in one insertion: one by one, each row inserted is a change the view follows.
    QStringList shown;
    shown.reserve(static_cast<qsizetype>(items.size()));
    for (const std::string& s : items)
        shown.append(Display(s));
    addItems(shown);
}

std::string TPopupListBox::ItemText(int index) const {
    if (index >= 0 && static_cast<std::size_t>(index) < values_.size() && index < count())
        return values_[static_cast<std::size_t>(index)];
    const QListWidgetItem* it = item(index);
    return it ? it->text().toStdString() : std::string();
}

void TPopupListBox::SetItemIndex(int index) {
    if (index < 0 || index >= count()) {
        // Through the view, so that taking the focus does not make the first row current.
        setCurrentIndex(QModelIndex());
        clearSelection();
    } else {
        setCurrentRow(index);
        // A hidden list scrolls by a size it no longer has, and its scroll bar's value
        // changes twice on the way to the one it opens with (a screen reader asks where
        // each such bar is, which the list's interface cannot say): Popup scrolls once
        // the list has its size.
        if (isVisible()) scrollToItem(item(index));
    }
}

int TPopupListBox::RowHeight() const {
    const int h = count() > 0 ? sizeHintForRow(0) : -1;
    return h > 0 ? h : fontMetrics().height() + 2;
}

int TPopupListBox::FittedHeight(int room) const {
    const int frame = 2 * frameWidth();
    const int rows = std::max(count(), 1);
    // Whole rows only, and never less than one, however little room there is.
    const int fit = std::max(1, std::min(rows, (room - frame) / RowHeight()));
    return fit * RowHeight() + frame;
}

int TPopupListBox::FittedWidth() const {
    int widest = 0;
    const QFontMetrics fm = fontMetrics();
    // Each text measured once (a long list repeats many), plain words from the font's table
    // of advances, to the same width as the full way.
    const TPlainShaper plain(font());
    QSet<QString> measured;
    for (int i = 0; i < count(); ++i) {
        const QString text = item(i)->text();
        if (measured.contains(text)) continue;
        measured.insert(text);
        int w = 0;
        if (!plain.Width(text, w)) w = fm.horizontalAdvance(text);
        widest = std::max(widest, w + 10);
    }
    // The rows scroll when they are taller than the inside of the box.
    const bool scrolls = count() * RowHeight() > height() - 2 * frameWidth();
    const int bar = scrolls ? style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this) : 0;
    return widest + bar;
}

void TPopupListBox::Popup(int left, int top, int aboveTop) {
    const QScreen* screen = QGuiApplication::screenAt(QPoint(left, top));
    if (!screen && parentWidget()) screen = parentWidget()->screen();
    if (!screen) screen = QGuiApplication::primaryScreen();
    const QRect room = screen ? screen->availableGeometry() : QRect(left, top, 1 << 20, 1 << 20);
    const int below = room.bottom() + 1 - top, above = aboveTop - room.top();
    // Below the param when the items fit there or there is no more room above it.
    const bool down = FittedHeight(INT_MAX) <= below || below >= above;
    const int height = FittedHeight(down ? below : above);
    resize(std::max(width(), 1), height); // the width fitted next depends on whether the rows scroll
    const int width = FittedWidth();
    const int x = std::max(room.left(), std::min(left, room.right() + 1 - width));
    pressed_ = false;
    Open(x, down ? top : aboveTop - height, width, height);
    if (QListWidgetItem* current = currentItem()) scrollToItem(current);
}

void TPopupListBox::SetFocus() {
    Activate(*this);
}

void TPopupListBox::WMKeyDown(int key) {
    if (key == VK_RETURN) {
        WMLButtonUp(); // the same steps as a click on the selected item
    } else if (key == VK_ESCAPE) {
        if (FocusParent()) Hide();
    }
}

void TPopupListBox::WMLButtonUp() {
    const int index = ItemIndex();
    if (index >= 0 && Commit(ItemText(index)) == TCommitted::Gone) return;
    if (!FocusParent()) return;
    Hide();
    SetParentControl(nullptr);
}

void TPopupListBox::WMActivate(bool active) {
    if (!active) Hide(); // a list only closes: its values are chosen explicitly
}

void TPopupListBox::keyPressEvent(QKeyEvent* e) {
    QListWidget::keyPressEvent(e);
    e->accept();
    if (open_) WMKeyDown(VirtualKey(e));
}

void TPopupListBox::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) pressed_ = true;
    QListWidget::mousePressEvent(e);
}

void TPopupListBox::mouseReleaseEvent(QMouseEvent* e) {
    QListWidget::mouseReleaseEvent(e);
    // The popup's grab brings it the release of the click that opened it, over the param:
    // only a click of its own chooses.
    const bool ours = pressed_;
    if (e->button() == Qt::LeftButton) pressed_ = false;
    if (open_ && ours && e->button() == Qt::LeftButton) WMLButtonUp();
}

bool TPopupListBox::event(QEvent* e) {
    switch (e->type()) {
    case QEvent::WindowDeactivate:
    case QEvent::Close: // the platform closes a popup on a click outside it, or on another window
        if (open_) WMActivate(false);
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        // The grab brings a press outside the list to the list itself: it closes, and Qt
        // hands the press on to where it landed.
        if (open_ && !rect().contains(static_cast<QMouseEvent*>(e)->position().toPoint())) {
            WMActivate(false);
            return true;
        }
        break;
    default:
        break;
    }
    return QListWidget::event(e);
}

// ---------------------------------------------------------------------------------------
// 3. TPopupDatePicker
// ---------------------------------------------------------------------------------------

namespace {
// The platform's short date format in Qt's letters (only the month differs).
QString QtDateFormat(const std::string& format) {
    QString out;
    for (char c : format)
        out += (c == 'm' || c == 'M') ? QChar('M') : QChar::fromLatin1(c);
    return out;
}
} // namespace

TPopupDatePicker::TPopupDatePicker(QWidget* AOwner) : QDateEdit(AOwner), TPopupValueEditor(this, AOwner) {
    MakeChild(*this);
    setCalendarPopup(true);
    setDisplayFormat(QtDateFormat(ShortDateFormat()));
    setDateRange(FirstDate(), LastDate());
    hide();
}

void TPopupDatePicker::showEvent(QShowEvent* e) {
    QDateEdit::showEvent(e);
    // The calendar is a popup window of its own: its showing and hiding are the drop-down
    // and close-up notifications. It is made when the editor first shows, not with it.
    if (calendarWindow_) return;
    if (QCalendarWidget* calendar = calendarWidget()) {
        calendarWindow_ = calendar->window();
        calendarWindow_->installEventFilter(this);
    }
}

std::string TPopupDatePicker::DateText() const {
    // A date written another way ("1/7/2001") is not rewritten by merely looking at it.
    if (!startText_.empty() && date() == startDate_) return startText_;
    return DateToStr(date());
}

void TPopupDatePicker::SetStart(const QDate& date, const std::string& text) {
    setDate(date);
    startDate_ = date;
    startText_ = text;
}

void TPopupDatePicker::DropDown() {
    FDroppedDown = true;
}
void TPopupDatePicker::CloseUp() {
    FDroppedDown = false;
}

void TPopupDatePicker::Popup(int left, int top, int width) {
    // Never narrower than its text and buttons need, however narrow the param.
    const QSize need = sizeHint();
    Open(left, top, std::max(width, need.width()), need.height());
}

void TPopupDatePicker::SetFocus() {
    Activate(*this);
}

bool TPopupDatePicker::FocusParent() {
    const std::weak_ptr<const void> life = Life();
    WMActivate(false);
    if (life.expired()) return false;
    DoExit();
    if (life.expired()) return false;
    if (parent_) Activate(*parent_);
    return true;
}

void TPopupDatePicker::WMKeyDown(int key) {
    CommitOrCancelKey(key, FCancelled, [this] { return DateText(); });
}

void TPopupDatePicker::WMActivate(bool active) {
    // While the calendar is down, the activation went to the calendar: not an end of edit.
    if (active || FDroppedDown) return;
    CommitAndClose(FCancelled, DateText());
}

void TPopupDatePicker::DoExit() {
    CommitAndClose(FCancelled, DateText());
}

void TPopupDatePicker::keyPressEvent(QKeyEvent* e) {
    QDateEdit::keyPressEvent(e);
    e->accept();
    if (open_) WMKeyDown(VirtualKey(e));
}

void TPopupDatePicker::focusOutEvent(QFocusEvent* e) {
    QDateEdit::focusOutEvent(e);
    // Focus going to the calendar stays in the editor; a window deactivation is WMActivate.
    if (open_ && e->reason() != Qt::PopupFocusReason && e->reason() != Qt::ActiveWindowFocusReason) DoExit();
}

bool TPopupDatePicker::event(QEvent* e) {
    // A key's handling may commit, and a host handler delete this editor: only the events
    // below, which commit nothing on the way, go on to touch it.
    const QEvent::Type type = e->type();
    const bool result = QDateEdit::event(e);
    if (type == QEvent::WindowDeactivate && open_) WMActivate(false);
    if (type == QEvent::Hide) HiddenWithWindow(e, [this] { DoExit(); }); // also with the calendar down
    return result;
}

bool TPopupDatePicker::eventFilter(QObject* watched, QEvent* e) {
    if (watched == calendarWindow_) {
        if (e->type() == QEvent::Show)
            DropDown();
        else if (e->type() == QEvent::Hide)
            CloseUp();
    }
    return QDateEdit::eventFilter(watched, e);
}

// ---------------------------------------------------------------------------------------
// 4. TPopupSpinEdit
// ---------------------------------------------------------------------------------------

TPopupSpinEdit::TPopupSpinEdit(QWidget* AOwner) : QSpinBox(AOwner), TPopupValueEditor(this, AOwner) {
    MakeChild(*this);
    setRange(INT_MIN, INT_MAX);
}

int TPopupSpinEdit::Value() const {
    try {
        return StrToInt(text().toStdString());
    } catch (const EConvertError&) {
        return FMinValue; // not clamped: the box's range plays no part here
    }
}

void TPopupSpinEdit::SetValue(int value) {
    setValue(value);
    hasStart_ = false;
}

void TPopupSpinEdit::SetStart(int value, const std::string& text) {
    setValue(value);
    startValue_ = value;
    startText_ = text;
    hasStart_ = true;
}

std::string TPopupSpinEdit::ValueText() const {
    const int v = Value();
    // "007" stays "007" unless the number changes.
    return hasStart_ && v == startValue_ ? startText_ : IntToStr(v);
}

QString TPopupSpinEdit::textFromValue(int value) const {
    return QString::number(value);
}

void TPopupSpinEdit::Popup(int left, int top, int width) {
    // Never narrower than its text and buttons need, however narrow the param.
    const QSize need = sizeHint();
    Open(left, top, std::max(width, need.width()), need.height());
}

void TPopupSpinEdit::SetFocus() {
    Activate(*this);
    selectAll();
}

void TPopupSpinEdit::WMKeyDown(int key) {
    CommitOrCancelKey(key, FCancelled, [this] { return ValueText(); });
}

void TPopupSpinEdit::WMActivate(bool active) {
    if (active) return;
    CommitAndClose(FCancelled, ValueText());
}

void TPopupSpinEdit::keyPressEvent(QKeyEvent* e) {
    const int key = VirtualKey(e);
    // The box's own Enter handling puts back the last valid number, which would turn an
    // emptied text into the old value instead of the minimum.
    if (key != VK_RETURN && key != VK_ESCAPE) QSpinBox::keyPressEvent(e);
    e->accept();
    if (open_) WMKeyDown(key);
}

void TPopupSpinEdit::focusOutEvent(QFocusEvent* e) {
    QSpinBox::focusOutEvent(e);
    FocusLeft(e);
}

bool TPopupSpinEdit::event(QEvent* e) {
    // A key's handling may commit, and a host handler delete this editor: only the events
    // below, which commit nothing on the way, go on to touch it.
    const QEvent::Type type = e->type();
    const bool result = QSpinBox::event(e);
    if (type == QEvent::WindowDeactivate && open_) WMActivate(false);
    if (type == QEvent::Hide) HiddenWithWindow(e, [this] { WMActivate(false); });
    return result;
}

// ---------------------------------------------------------------------------------------
// 5. TPopupEdit
// ---------------------------------------------------------------------------------------

TPopupEdit::TPopupEdit(QWidget* AOwner) : QLineEdit(AOwner), TPopupValueEditor(this, AOwner) {
    MakeChild(*this);
}

std::string TPopupEdit::Text() const {
    const QString t = text();
    if (t == startText_) return startBytes_;
    const QByteArray bytes = t.toUtf8();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

void TPopupEdit::SetText(const std::string& text) {
    startBytes_ = text;
    startText_ = Display(text);
    setText(startText_);
}

void TPopupEdit::Popup(int left, int top, int width) { Open(left, top, width, sizeHint().height()); }

void TPopupEdit::SetFocus() {
    Activate(*this);
    selectAll();
}

void TPopupEdit::WMKeyDown(int key) {
    CommitOrCancelKey(key, FCancelled, [this] { return Text(); });
}

void TPopupEdit::WMActivate(bool active) {
    if (active) return;
    CommitAndClose(FCancelled, Text());
}

void TPopupEdit::keyPressEvent(QKeyEvent* e) {
    QLineEdit::keyPressEvent(e);
    e->accept();
    if (open_) WMKeyDown(VirtualKey(e));
}

void TPopupEdit::focusOutEvent(QFocusEvent* e) {
    QLineEdit::focusOutEvent(e);
    FocusLeft(e);
}

bool TPopupEdit::event(QEvent* e) {
    // A key's handling may commit, and a host handler delete this editor: only the events
    // below, which commit nothing on the way, go on to touch it.
    const QEvent::Type type = e->type();
    const bool result = QLineEdit::event(e);
    if (type == QEvent::WindowDeactivate && open_) WMActivate(false);
    if (type == QEvent::Hide) HiddenWithWindow(e, [this] { WMActivate(false); });
    return result;
}

// ---------------------------------------------------------------------------------------
// 6. TPopupClassEditor
// ---------------------------------------------------------------------------------------

TPopupClassEditor::TPopupClassEditor(QWidget* AOwner, std::shared_ptr<const TEditorClass> editorClass,
                                     QWidget* content)
    : QWidget(AOwner), TPopupValueEditor(this, AOwner), class_(std::move(editorClass)), content_(content) {
    MakeChild(*this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (content_) {
        if (content_->parentWidget() != this) content_->setParent(this);
        layout->addWidget(content_);
        setFocusProxy(content_);
        Watch(content_);
    }
}

void TPopupClassEditor::Watch(QObject* o) {
    o->installEventFilter(this);
    for (QObject* child : o->children())
        if (child->isWidgetType()) Watch(child);
}

QVariant TPopupClassEditor::Value() const {
    if (!content_) return {};
    if (class_->EditorData) return class_->EditorData(content_);
    const QMetaProperty user = content_->metaObject()->userProperty();
    return user.isValid() ? user.read(content_) : QVariant();
}

void TPopupClassEditor::SetValue(const QVariant& value) {
    if (!content_) return;
    if (class_->SetEditorData) {
        class_->SetEditorData(content_, value);
        return;
    }
    const QMetaProperty user = content_->metaObject()->userProperty();
    if (user.isValid()) user.write(content_, value);
}

std::string TPopupClassEditor::ValueText() const {
    return Untouched() ? startText_ : EditorTextOf(*class_, Value());
}

void TPopupClassEditor::StartWith(const QVariant& value, const std::string& text) {
    SetValue(value);
    // What the widget made of the value: it may hold it in a form of its own.
    startValue_ = Value();
    startText_ = text;
    hasStart_ = true;
}

void TPopupClassEditor::Popup(int left, int top, int width) {
    hasStart_ = false;
    const QSize need = sizeHint();
    Open(left, top, std::max(width, need.width()), need.height());
}

void TPopupClassEditor::SetFocus() {
    Activate(*this);
}

void TPopupClassEditor::WMKeyDown(int key) {
    CommitOrCancelKey(key, FCancelled, [this] { return ValueText(); });
}

bool TPopupClassEditor::OwnWindowOpen() const {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w != this && w->isVisible() && Within(w, this)) return true;
    return false;
}

void TPopupClassEditor::WMActivate(bool active) {
    // A dialog of the editor's widget took the activation: the edit goes on there.
    if (active || OwnWindowOpen()) return;
    CommitAndClose(FCancelled, ValueText());
}

bool TPopupClassEditor::eventFilter(QObject* watched, QEvent* e) {
    switch (e->type()) {
    case QEvent::ChildAdded:
        if (QObject* child = static_cast<QChildEvent*>(e)->child(); child->isWidgetType()) Watch(child);
        break;
    case QEvent::KeyPress:
        // Enter and Escape end the edit wherever the keys are inside it; a dialog of the
        // widget's own handles its keys itself.
        if (const int key = VirtualKey(static_cast<QKeyEvent*>(e));
            key && open_ && static_cast<QWidget*>(watched)->window() == window()) {
            WMKeyDown(key);
            return true;
        }
        break;
    case QEvent::FocusOut:
        if (static_cast<QWidget*>(watched)->window() == window()) FocusLeft(static_cast<QFocusEvent*>(e));
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, e);
}

bool TPopupClassEditor::event(QEvent* e) {
    // A key's handling may commit, and a host handler delete this editor: only the events
    // below, which commit nothing on the way, go on to touch it.
    const QEvent::Type type = e->type();
    const bool result = QWidget::event(e);
    if (type == QEvent::WindowDeactivate && open_) WMActivate(false);
    if (type == QEvent::Hide) HiddenWithWindow(e, [this] { WMActivate(false); });
    return result;
}

} // namespace corvela
