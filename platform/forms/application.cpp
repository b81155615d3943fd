/*
 * Shows errors and asks for text through Qt dialogs unless a replacement handler is installed, and
 * runs the event loop around one main form. Both handlers are process-wide and start empty; an
 * empty one means the dialog. The dialogs need the QApplication that TApplication's constructor
 * makes, and CreateForm has to come before Run.
 */
#include "platform/forms/application.h"

#include "platform/forms/streaming.h"

#include <QApplication>
#include <QInputDialog>
#include <QMessageBox>
#include <QPalette>
#include <QWidget>

namespace corvela {

namespace {
// Built on first use, so a static initialiser in another file can already set it.
TErrorHandler& ErrorHandler() {
    static TErrorHandler handler;
    return handler;
}
TInputQueryHandler& QueryHandler() {
    static TInputQueryHandler handler;
    return handler;
}
// The explicit length keeps embedded zero bytes.
QString FromBytes(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }
} // namespace

void SetErrorHandler(TErrorHandler handler) { ErrorHandler() = std::move(handler); }

void ShowError(const std::string& message) {
    if (ErrorHandler()) {
        ErrorHandler()(message);
        return;
    }
    QMessageBox box(QMessageBox::Critical, QApplication::applicationDisplayName(), FromBytes(message),
                    QMessageBox::Ok);
    box.exec();
}

void SetInputQueryHandler(TInputQueryHandler handler) { QueryHandler() = std::move(handler); }

bool InputQuery(const std::string& caption, const std::string& prompt, std::string& value) {
    if (QueryHandler()) return QueryHandler()(caption, prompt, value);
    bool ok = false;
    const QString text = QInputDialog::getText(QApplication::activeWindow(), FromBytes(caption), FromBytes(prompt),
                                               QLineEdit::Normal, FromBytes(value), &ok);
    // An empty text may also be a confirmed answer, so only ok tells a cancel apart.
    if (!ok) return false;
    value = text.toStdString();
    return true;
}

QPalette DarkPalette() {
    QPalette p;
    const QColor window(0x2D, 0x2D, 0x2D), base(0x1E, 0x1E, 0x1E), text(0xE6, 0xE6, 0xE6);
    const QColor disabledText(0x80, 0x80, 0x80);
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, QColor(0x26, 0x26, 0x26));
    p.setColor(QPalette::ToolTipBase, window);
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::PlaceholderText, disabledText);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, window);
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::BrightText, Qt::red);
    p.setColor(QPalette::Light, QColor(0x45, 0x45, 0x45));
    p.setColor(QPalette::Midlight, QColor(0x3A, 0x3A, 0x3A));
    p.setColor(QPalette::Mid, QColor(0x24, 0x24, 0x24));
    p.setColor(QPalette::Dark, QColor(0x1A, 0x1A, 0x1A));
    p.setColor(QPalette::Shadow, Qt::black);
    p.setColor(QPalette::Highlight, QColor(0x34, 0x65, 0xA4));
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::Link, QColor(0x5A, 0xA9, 0xF0));
    // The calls above without a group set the active, inactive and disabled colours alike, so this
    // has to follow them or disabled text would be as bright as enabled text.
    for (auto role : {QPalette::Text, QPalette::WindowText, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, disabledText);
    return p;
}

void UseDarkPalette() {
    QApplication::setStyle(QStringLiteral("Fusion"));
    QApplication::setPalette(DarkPalette());
}

TApplication::TApplication(int& argc, char** argv) : app_(std::make_unique<QApplication>(argc, argv)) {}

// Widgets must be gone before the QApplication; the explicit reset holds that order whatever the
// member order.
TApplication::~TApplication() { mainForm_.reset(); }

void TApplication::Initialize() { QApplication::setQuitOnLastWindowClosed(true); }

void TApplication::CreateForm(std::unique_ptr<TComponent> form) {
    // A later form is not kept: the parameter still owns it and deletes it.
    if (!mainForm_) mainForm_ = std::move(form);
}

int TApplication::Run() {
    // Without a form there is no window whose closing could end the loop.
    if (!mainForm_) return 0;
    if (QWidget* w = mainForm_->AsWidget()) w->show();
    return app_->exec();
}

} // namespace corvela
