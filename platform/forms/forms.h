// Forms and the simple controls placed on them, as components a stored form can build.
//
//   TForm      a top-level window; Width and Height are the outer size as stored, the
//              client area is what the children are placed in
//   TButton    a push button with Caption and OnClick
//   TLabel     a text that sizes itself to its caption
//   TEdit      a one-line text box
//   TFormImageList  an image list that can be placed on a form and referred to by name
//   TPopupMenu      a context menu that can be placed on a form and referred to by name
#pragma once

#include "platform/graphics/canvas.h"
#include "platform/graphics/graphics.h"
#include "platform/forms/streaming.h"

#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QWidget>

#include <functional>
#include <string>

namespace corvela {

class TForm : public QWidget, public TComponent {
public:
    explicit TForm(TComponent* AOwner = nullptr);
    ~TForm() override;

    std::string Caption() const;
    void SetCaption(const std::string& caption);
    const TFont& Font() const { return font_; }
    void SetFont(const TFont& font);
    // The outer size as stored; the frame the platform adds is taken off the client area.
    int OuterWidth() const { return width() + kFrameWidth; }
    int OuterHeight() const { return height() + kFrameHeight; }
    void SetOuterWidth(int w) { resize(std::max(1, w - kFrameWidth), height()); }
    void SetOuterHeight(int h) { resize(width(), std::max(1, h - kFrameHeight)); }
    int PixelsPerInch = 96;
    int TextHeight = 13;
    // Hints of the controls on the form that take their parent's ShowHint.
    bool ShowHint() const { return showHint_; }
    void SetShowHint(bool v) { showHint_ = v; }
    bool ShowsHints() const override { return showHint_; }

    static constexpr int kFrameWidth = 8;
    static constexpr int kFrameHeight = 27;

    // Left, Top, Width, Height, Caption, Font, PixelsPerInch, TextHeight.
    static std::vector<TPropInfo> PublishedProperties();

private:
    TFont font_;
    bool showHint_ = false;
};

class TButton : public QPushButton, public TComponent {
public:
    explicit TButton(TComponent* AOwner = nullptr);
    std::string Caption() const;
    void SetCaption(const std::string& caption);
    TNotifyEvent OnClick;
    void SetParentComponent(TComponent* parent) override;
    static std::vector<TPropInfo> PublishedProperties();

protected:
    void resizeEvent(QResizeEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    // The stored sizes were made for narrower fonts than the ones here: a caption that does
    // not fit is drawn a little smaller rather than cut off.
    void FitCaption();
    bool fitting_ = false;
};

class TLabel : public QLabel, public TComponent {
public:
    explicit TLabel(TComponent* AOwner = nullptr);
    std::string Caption() const { return caption_; }
    // The label grows to fit its caption, except while a form that stores its width is read:
    // the stored width holds then.
    void SetCaption(const std::string& caption);
    void SetParentComponent(TComponent* parent) override;
    static std::vector<TPropInfo> PublishedProperties();

private:
    std::string caption_;
    bool widthRead_ = false; // a Width was read while loading
};

class TEdit : public QLineEdit, public TComponent {
public:
    explicit TEdit(TComponent* AOwner = nullptr);
    std::string Text() const;
    void SetText(const std::string& text);
    void SetParentComponent(TComponent* parent) override;
    static std::vector<TPropInfo> PublishedProperties();
};

class TFormImageList : public TImageList, public TComponent {
public:
    explicit TFormImageList(TComponent* AOwner = nullptr) : TImageList(16, 16), TComponent(AOwner) {}
};

// A popup menu that can be placed on a form and named by a control's PopupMenu; the control
// shows it on a context-menu request.
class TPopupMenu : public QMenu, public TComponent {
public:
    explicit TPopupMenu(TComponent* AOwner = nullptr) : QMenu(nullptr), TComponent(AOwner) {}
};

// The classes above under their stored names (TForm, TButton, TLabel, TEdit, TImageList,
// TPopupMenu).
void RegisterStandardControls(TClassRegistry& registry);

// Font as a Qt widget shows it (points at 96 per inch, missing families to the default).
void ApplyFont(QWidget& widget, const TFont& font);

} // namespace corvela
