#include "platform/forms/application.h"

#include "platform/forms/streaming.h"

#include <QApplication>
#include <QInputDialog>
#include <QMessageBox>
#include <QWidget>

namespace corvela {

namespace {
TErrorHandler& ErrorHandler() {
    static TErrorHandler handler;
    return handler;
}
TInputQueryHandler& QueryHandler() {
    static TInputQueryHandler handler;
    return handler;
}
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
    if (!ok) return false;
    value = text.toStdString();
    return true;
}

TApplication::TApplication(int& argc, char** argv) : app_(std::make_unique<QApplication>(argc, argv)) {}

TApplication::~TApplication() { mainForm_.reset(); }

void TApplication::Initialize() { QApplication::setQuitOnLastWindowClosed(true); }

void TApplication::CreateForm(std::unique_ptr<TComponent> form) {
    if (!mainForm_) mainForm_ = std::move(form);
}

int TApplication::Run() {
    if (!mainForm_) return 0;
    if (QWidget* w = mainForm_->AsWidget()) w->show();
    return app_->exec();
}

} // namespace corvela
