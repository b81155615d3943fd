// The application object, its error reporting and the small standard dialogs.
#pragma once

#include "corvela/corvela_export.h"

#include <functional>
#include <memory>
#include <string>

class QApplication;
class QPalette;
class QWidget;

namespace corvela {

class TComponent;

// Errors that reach the event loop are shown through one handler: a message box by
// default; tests replace it to see the text.
using TErrorHandler = std::function<void(const std::string& message)>;
CORVELA_EXPORT void SetErrorHandler(TErrorHandler handler);
CORVELA_EXPORT void ShowError(const std::string& message);

// Asks for a line of text: caption, prompt and the initial text. True (and value set) when
// the user confirms; false and value unchanged when cancelled.
CORVELA_EXPORT bool InputQuery(const std::string& caption, const std::string& prompt, std::string& value);

// Replaces the input dialog, for tests: answers in place of the user.
using TInputQueryHandler =
    std::function<bool(const std::string& caption, const std::string& prompt, std::string& value)>;
CORVELA_EXPORT void SetInputQueryHandler(TInputQueryHandler handler);

// A dark palette for the Fusion style (near-black base, light text, blue highlight), as a
// program offers for dark desktops; UseDarkPalette sets the style and palette of the
// application.
CORVELA_EXPORT QPalette DarkPalette();
CORVELA_EXPORT void UseDarkPalette();

// Initialise, create the main form, run the message loop until the main form closes.
class CORVELA_EXPORT TApplication {
public:
    TApplication(int& argc, char** argv);
    ~TApplication();
    void Initialize();
    // Takes ownership of the main form (the first form created) and shows it on Run.
    void CreateForm(std::unique_ptr<TComponent> form);
    TComponent* MainForm() const { return mainForm_.get(); }
    int Run();
    QApplication* Qt() const { return app_.get(); }

private:
    std::unique_ptr<QApplication> app_;
    std::unique_ptr<TComponent> mainForm_;
};

} // namespace corvela
