#include "corvela/editors/popup_editors.h"

#include "corvela/control/corvela.h"

namespace corvela {

namespace {
constexpr Qt::WindowFlags kPopupFlags = Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint;
}

TPopupListBox::TPopupListBox(TCorvela* AOwner) : QListWidget(nullptr) {
    setWindowFlags(kPopupFlags);
    FTreeView = AOwner;
    hide();
}
void TPopupListBox::WMKeyDown(int) {}
void TPopupListBox::WMLButtonUp() {}
void TPopupListBox::WMActivate(bool) {}
void TPopupListBox::SetItemIndex(int index) { setCurrentRow(index); }
void TPopupListBox::Hide() { hide(); }
int TPopupListBox::FittedWidth() const { return 0; }
void TPopupListBox::keyPressEvent(QKeyEvent* e) { QListWidget::keyPressEvent(e); }
void TPopupListBox::mouseReleaseEvent(QMouseEvent* e) { QListWidget::mouseReleaseEvent(e); }
bool TPopupListBox::event(QEvent* e) { return QListWidget::event(e); }

TPopupDatePicker::TPopupDatePicker(TCorvela* AOwner) : QDateEdit(nullptr) {
    setWindowFlags(kPopupFlags);
    FTreeView = AOwner;
    hide();
}
void TPopupDatePicker::WMKeyDown(int) {}
void TPopupDatePicker::WMActivate(bool) {}
void TPopupDatePicker::DoExit() {}
void TPopupDatePicker::DropDown() { FDroppedDown = true; }
void TPopupDatePicker::CloseUp() { FDroppedDown = false; }
std::string TPopupDatePicker::DateText() const { return {}; }
void TPopupDatePicker::Hide() { hide(); }
void TPopupDatePicker::keyPressEvent(QKeyEvent* e) { QDateEdit::keyPressEvent(e); }
void TPopupDatePicker::focusOutEvent(QFocusEvent* e) { QDateEdit::focusOutEvent(e); }
bool TPopupDatePicker::event(QEvent* e) { return QDateEdit::event(e); }
bool TPopupDatePicker::eventFilter(QObject* w, QEvent* e) { return QDateEdit::eventFilter(w, e); }

TPopupSpinEdit::TPopupSpinEdit(TCorvela* AOwner) : QSpinBox(nullptr) {
    setWindowFlags(kPopupFlags);
    FTreeView = AOwner;
    hide();
}
void TPopupSpinEdit::WMKeyDown(int) {}
void TPopupSpinEdit::WMActivate(bool) {}
int TPopupSpinEdit::Value() const { return value(); }
void TPopupSpinEdit::Hide() { hide(); }
void TPopupSpinEdit::keyPressEvent(QKeyEvent* e) { QSpinBox::keyPressEvent(e); }
bool TPopupSpinEdit::event(QEvent* e) { return QSpinBox::event(e); }

TPopupEdit::TPopupEdit(TCorvela* AOwner) : QLineEdit(nullptr) {
    setWindowFlags(kPopupFlags);
    FTreeView = AOwner;
    hide();
}
void TPopupEdit::WMKeyDown(int) {}
void TPopupEdit::WMActivate(bool) {}
void TPopupEdit::Hide() { hide(); }
void TPopupEdit::keyPressEvent(QKeyEvent* e) { QLineEdit::keyPressEvent(e); }
bool TPopupEdit::event(QEvent* e) { return QLineEdit::event(e); }

} // namespace corvela
