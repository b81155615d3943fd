/*
 * Joins Qt widgets to the component model, so that a stored form can create them, place them and
 * set their values. RegisterStandardControls hands each class's property table to the registry;
 * the setters in those tables then drive the widgets. A control starts on its owner's widget and
 * moves when SetParentComponent names another one. Fonts set on the form reach its controls
 * through Qt's inheritance, and buttons refit their captions whenever text, size or font changes.
 */
#include "platform/forms/forms.h"

#include "platform/graphics/qtcanvas.h"

#include <QEvent>
#include <QFontMetrics>

#include <algorithm>

namespace corvela {

namespace {
QString FromBytes(const std::string& s) { return QtCanvas::DecodeText(s); }

// Qt's setParent hides a widget and moves it to the parent's origin, so the geometry is saved and
// put back and the widget shown again. With no parent, or one that is not a widget, the control
// stays where it is.
void ReparentTo(QWidget& self, TComponent* parent) {
    QWidget* w = parent ? parent->AsWidget() : nullptr;
    if (w && self.parentWidget() != w) {
        const QRect g = self.geometry();
        self.setParent(w);
        self.setGeometry(g);
        self.show();
    }
}

template <class C> std::vector<TPropInfo> Geometry() {
    return {WidgetProperty("Left"), WidgetProperty("Top"), WidgetProperty("Width"), WidgetProperty("Height")};
}
} // namespace

void ApplyFont(QWidget& widget, const TFont& font) {
    QFont f = QtCanvas::ToQFont(font);
    widget.setFont(f);
    const std::uint32_t rgb = ColorToRGB(font.Color());
    // Changes a copy of the current palette, so the other colour roles keep their values.
    QPalette pal = widget.palette();
    pal.setColor(QPalette::WindowText, QColor(GetRValue(rgb), GetGValue(rgb), GetBValue(rgb)));
    widget.setPalette(pal);
}

// ---------------------------------------------------------------------------------------
// TForm
// ---------------------------------------------------------------------------------------

TForm::TForm(TComponent* AOwner) : QWidget(nullptr), TComponent(AOwner) {
    // Closing only hides the form; its owner or the holder of its pointer frees it.
    setAttribute(Qt::WA_DeleteOnClose, false);
    ApplyFont(*this, font_);
}

// Bases are destroyed in reverse order: TComponent first deletes the owned controls, which take
// themselves off the Qt parent, so ~QWidget does not delete them a second time.
TForm::~TForm() = default;

std::string TForm::Caption() const { return windowTitle().toStdString(); }
void TForm::SetCaption(const std::string& caption) { setWindowTitle(FromBytes(caption)); }

void TForm::SetFont(const TFont& font) {
    font_.Assign(font);
    ApplyFont(*this, font_);
}

// Width and Height go through the outer size instead of WidgetProperty: a stored Width of 408
// gives a client width of 400 and reads back as 408. The client size is at least 1, so a stored
// Width of 5 becomes 1 and reads back as 9.
std::vector<TPropInfo> TForm::PublishedProperties() {
    std::vector<TPropInfo> props{
        WidgetProperty("Left"),
        WidgetProperty("Top"),
        IntegerProperty<TForm>("Width", &TForm::OuterWidth, &TForm::SetOuterWidth),
        IntegerProperty<TForm>("Height", &TForm::OuterHeight, &TForm::SetOuterHeight),
        StringProperty<TForm>("Caption", &TForm::Caption, &TForm::SetCaption, std::string()),
    };
    for (TPropInfo& p : FontProperties([](const TComponent& c) -> const TFont& { return dynamic_cast<const TForm&>(c).Font(); },
                                       [](TComponent& c, const TFont& f) { dynamic_cast<TForm&>(c).SetFont(f); })) {
        p.Default.reset(); // a form always stores its font
        props.push_back(std::move(p));
    }
    props.push_back(IntegerProperty<TForm>(
        "PixelsPerInch", [](const TForm& f) { return f.PixelsPerInch; }, [](TForm& f, int v) { f.PixelsPerInch = v; }));
    props.push_back(IntegerProperty<TForm>(
        "TextHeight", [](const TForm& f) { return f.TextHeight; }, [](TForm& f, int v) { f.TextHeight = v; }));
    props.push_back(BooleanProperty<TForm>("ShowHint", &TForm::ShowHint, &TForm::SetShowHint, false));
    return props;
}

// ---------------------------------------------------------------------------------------
// TButton, TLabel, TEdit
// ---------------------------------------------------------------------------------------

TButton::TButton(TComponent* AOwner) : QPushButton(AOwner ? AOwner->AsWidget() : nullptr), TComponent(AOwner) {
    // OnClick is looked up at each click, so it may be bound or replaced after construction; a
    // click with no handler does nothing.
    QObject::connect(this, &QPushButton::clicked, this, [this] {
        if (OnClick) OnClick(this);
    });
}
std::string TButton::Caption() const { return text().toStdString(); }
void TButton::SetCaption(const std::string& caption) {
    setText(FromBytes(caption));
    FitCaption();
}
void TButton::resizeEvent(QResizeEvent* e) {
    QPushButton::resizeEvent(e);
    FitCaption();
}
void TButton::changeEvent(QEvent* e) {
    QPushButton::changeEvent(e);
    // FitCaption's own setFont calls raise FontChange as well; without the flag they would call it
    // again from inside itself.
    if (e->type() == QEvent::FontChange && !fitting_) FitCaption();
}
// Starts from the inherited font each time, so a caption that was shrunk can grow back when there
// is more room. With a width of 75 the room is 69: a caption measuring 78 at 13 pixels, 72 at 12
// and 66 at 11 ends at 11. At 8 pixels it stops, even if the text still overflows. A font sized in
// points reports a pixel size of -1 and is left alone.
void TButton::FitCaption() {
    fitting_ = true;
    setFont(QFont()); // back to the inherited font, then shrink while the caption overflows
    setAttribute(Qt::WA_SetFont, false);
    QFont f = font();
    const int room = width() - 6;
    while (f.pixelSize() > 8 && QFontMetrics(f).horizontalAdvance(text()) > room) {
        f.setPixelSize(f.pixelSize() - 1);
    }
    // A caption that fits sets no font of its own, so the button goes on following its parent's
    // font.
    if (f != font()) setFont(f);
    fitting_ = false;
}
void TButton::SetParentComponent(TComponent* parent) {
    TComponent::SetParentComponent(parent);
    ReparentTo(*this, parent);
}
std::vector<TPropInfo> TButton::PublishedProperties() {
    auto props = Geometry<TButton>();
    props.push_back(StringProperty<TButton>("Caption", &TButton::Caption, &TButton::SetCaption, std::string()));
    props.push_back(WidgetProperty("TabOrder"));
    props.push_back(EventProperty<TButton>("OnClick", &TButton::OnClick));
    return props;
}

TLabel::TLabel(TComponent* AOwner) : QLabel(AOwner ? AOwner->AsWidget() : nullptr), TComponent(AOwner) {}
void TLabel::SetCaption(const std::string& caption) {
    // Kept as given, so Caption returns the same bytes whatever decoding does to the displayed
    // text.
    caption_ = caption;
    setText(FromBytes(caption));
    // Qt's default would show a caption that looks like markup as rich text; this must come before
    // sizeHint measures it.
    setTextFormat(Qt::PlainText);
    // Sized to its caption, as a label is; a stored width holds until the caption changes, so
    // that a form read and written again keeps its sizes (a caption's measure may differ between
    // runs, for characters no font has).
    if (!caption.empty() && !(Loading() && widthRead_)) resize(std::max(sizeHint().width(), 3), height());
}
void TLabel::SetParentComponent(TComponent* parent) {
    TComponent::SetParentComponent(parent);
    ReparentTo(*this, parent);
}
std::vector<TPropInfo> TLabel::PublishedProperties() {
    auto props = Geometry<TLabel>();
    for (TPropInfo& p : props) {
        if (p.Name != "Width") continue;
        // Wraps the original setter, captured before it is replaced. Width precedes Caption in the
        // table, so without the flag a caption read afterwards would resize the label over its
        // stored width. Widths set outside loading do not raise it.
        p.Set = [set = p.Set](TComponent& c, const TValue& v) {
            auto& label = dynamic_cast<TLabel&>(c);
            if (label.Loading()) label.widthRead_ = true;
            set(c, v);
        };
    }
    props.push_back(StringProperty<TLabel>("Caption", &TLabel::Caption, &TLabel::SetCaption, std::string()));
    return props;
}

TEdit::TEdit(TComponent* AOwner) : QLineEdit(AOwner ? AOwner->AsWidget() : nullptr), TComponent(AOwner) {}
std::string TEdit::Text() const { return text().toStdString(); }
void TEdit::SetText(const std::string& t) { setText(FromBytes(t)); }
void TEdit::SetParentComponent(TComponent* parent) {
    TComponent::SetParentComponent(parent);
    ReparentTo(*this, parent);
}
std::vector<TPropInfo> TEdit::PublishedProperties() {
    auto props = Geometry<TEdit>();
    props.push_back(WidgetProperty("TabOrder"));
    props.push_back(StringProperty<TEdit>("Text", &TEdit::Text, &TEdit::SetText, std::string()));
    return props;
}

// TFormImageList is stored as TImageList; since instances are found by C++ type, that is also the
// name looked up for them. The last two classes publish no properties and serve as targets for
// references. Calling this again replaces the entries rather than doubling them.
void RegisterStandardControls(TClassRegistry& registry) {
    registry.Register<TForm>("TForm", TForm::PublishedProperties());
    registry.Register<TButton>("TButton", TButton::PublishedProperties());
    registry.Register<TLabel>("TLabel", TLabel::PublishedProperties());
    registry.Register<TEdit>("TEdit", TEdit::PublishedProperties());
    registry.Register<TFormImageList>("TImageList", {});
    registry.Register<TPopupMenu>("TPopupMenu", {});
}

} // namespace corvela
