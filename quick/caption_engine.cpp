// The module's adapter over the library (see caption_engine.h).
//
//   1. Laying out, painting, hit-testing
//   2. Params of a caption
//   3. The activation and its QML presenter
#include "caption_engine.h"

#include <corvela/control/param_activation.h>
#include <corvela/control/param_encoding.h>
#include <corvela/editors/editor_registry.h>
#include <corvela/markup/caption.h>
#include <corvela/platform/forms/application.h>
#include <corvela/platform/graphics/colors.h>
#include <corvela/platform/graphics/qtcanvas.h>

#include <QAccessible>
#include <QCoreApplication>
#include <QPainter>

#include <algorithm>

namespace corvela::quick {

namespace {

// Translates between Qt types and the library's UTF-8 strings, integer rectangles and colours, in
// both directions. The engine holds one caption twice, once for measuring and once for the box it
// is painted in; layOut must run before painting and hit-testing have anything to work on, and new
// markup makes it due again. Editing a param takes another path: activate notes the anchor being
// opened, the library calls the presenter, the presenter sends the host a request map, and choose
// carries the answer back to be committed through the site.
std::string Utf8(const QString& s) { return s.toStdString(); }
QString Q(const std::string& s) { return QtCanvas::DecodeText(s); }
// An invalid colour becomes clNone, which paint relies on to tell that no background was given.
// Alpha is dropped.
TColor ToTColor(const QColor& c) { return c.isValid() ? RGB(c.red(), c.green(), c.blue()) : clNone; }
QRectF ToRectF(const TRect& r) { return QRectF(r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top); }

// Far enough for any caption, near enough that the layout's sums cannot overflow.
constexpr int kUnbounded = 1 << 20;

// Case matters: these are the table's upper-case names, and ShowEditor lowers them only for the
// request. A class with another name needs an editor from the host.
bool IsBuiltInEditor(const std::string& name) { return name == "DATE" || name == "SPIN" || name == "EDIT"; }

} // namespace

// ---------------------------------------------------------------------------------------
// 1. Laying out, painting, hit-testing
// ---------------------------------------------------------------------------------------

struct CaptionEngine::Kept {
    // Both captions come from the same markup. They are separate because laying one out replaces
    // its layout, and measuring at another width must not move what is painted and hit.
    explicit Kept(const QString& markup) : caption(Utf8(markup)), sizing(Utf8(markup)) {}
    TMarkupCaption caption; // laid out in the item's box: painted and hit
    TMarkupCaption sizing;  // laid out where the item's size is measured
    TFont font;
    QFont qfont;
    // Tells a font never given from one that equals a default QFont. Without it a first SetFont
    // with a default font would return early and leave the library's font unconverted.
    bool fontSet = false;
    bool wrap = true;
    // Set by layOut alone. While it is false, paint draws nothing, anchorAt gives -1 and
    // anchorCount gives 0.
    bool laidOut = false;

    // Has no painter behind it and serves for measuring only. It carries the same font that paint
    // assigns, so the text is drawn at the widths it was laid out with.
    QtCanvas Measuring() const {
        QtCanvas canvas;
        canvas.Font.Assign(font);
        return canvas;
    }
    void SetFont(const QFont& f) {
        if (fontSet && f == qfont) return;
        qfont = f;
        font = QtCanvas::FromQFont(f);
        fontSet = true;
    }
    void LayOut(TMarkupCaption& which, const TRect& rect, bool wordWrap) {
        QtCanvas canvas = Measuring();
        TCaptionOptions options;
        options.WordWrap = wordWrap;
        which.LayOut(canvas, rect, options);
    }
};

CaptionEngine::CaptionEngine() : kept_(std::make_unique<Kept>(QString())) {}
CaptionEngine::~CaptionEngine() = default;

void CaptionEngine::setMarkup(const QString& markup) {
    if (markup == markup_) return;
    markup_ = markup;
    // Copied out first, because the assignment below destroys the old Kept. Only the font is
    // carried over: wrap returns to true and laidOut to false, so nothing is painted until layOut
    // runs again.
    const QFont font = kept_->qfont;
    const bool fontSet = kept_->fontSet;
    kept_ = std::make_unique<Kept>(markup);
    if (fontSet) kept_->SetFont(font);
}

QString CaptionEngine::plainText() const {
    Kept& k = *kept_;
    // laidOut stays false after this layout, so paint and the anchor queries still wait for a real
    // box. Asking again before layOut repeats the work.
    if (!k.laidOut) {
        // The text needs no particular font or box: any layout gives it.
        k.LayOut(k.caption, TRect{0, 0, kUnbounded, kUnbounded}, k.wrap);
        return Q(k.caption.PlainText());
    }
    return Q(k.caption.PlainText());
}

QSizeF CaptionEngine::measure(const QFont& font, bool wrap, qreal width) {
    Kept& k = *kept_;
    k.SetFont(font);
    // The fraction is cut off, so a width of 120.7 wraps at 120. The result goes into sizing,
    // which lets an item ask for its size between layOut and paint without disturbing either.
    const int w = wrap && width > 0 ? static_cast<int>(width) : kUnbounded;
    k.LayOut(k.sizing, TRect{0, 0, w, kUnbounded}, wrap);
    // The caption starts a pixel in and a line needs a pixel to spare.
    return QSizeF(k.sizing.Width() + 2, k.sizing.Height());
}

void CaptionEngine::layOut(const QFont& font, bool wrap, const QSizeF& size, bool rightToLeft) {
    Kept& k = *kept_;
    k.SetFont(font);
    k.wrap = wrap;
    // An item that has no size yet still gets a box of one pixel each way.
    const int w = std::max(1, static_cast<int>(size.width()));
    const int h = std::max(1, static_cast<int>(size.height()));
    k.LayOut(k.caption, TRect{0, 0, w, h}, wrap);
    // Centred down a box higher than the caption; right to left, ending at the box's right
    // edge. A rectangle of the same size elsewhere moves the kept layout, laying out nothing.
    const int width = k.caption.Width(), height = k.caption.Height();
    // In a box of 100 by 40, a caption of 60 by 16 gets dy 12 and, right to left, dx 38. The
    // second rectangle is then 38, 12, 138, 52, which is still 100 by 40. A caption too large for
    // the box keeps an offset of 0.
    const int dy = h > height ? (h - height) / 2 : 0;
    const int dx = rightToLeft && width + 2 < w ? w - (width + 2) : 0;
    if (dx != 0 || dy != 0) k.LayOut(k.caption, TRect{dx, dy, w + dx, h + dy}, wrap);
    k.laidOut = true;
}

void CaptionEngine::paint(QPainter* painter, const CaptionLook& look) {
    Kept& k = *kept_;
    if (!k.laidOut) return;
    painter->save();
    // Must outlive the Paint call below, so that system colours named in the markup are taken from
    // the look's palette.
    const TPaletteScope colours(look.palette);
    {
        // The inner block ends the canvas before the painter's state is restored.
        QtCanvas canvas(painter);
        // The font is the one layOut was given, not look.font: another font would not fit the
        // places already worked out for the text.
        canvas.Font.Assign(k.font);
        canvas.Font.SetColor(ToTColor(look.text));
        canvas.Brush.SetStyle(TBrushStyle::bsClear);
        TCaptionLook style;
        style.HoverAnchor = look.hoverAnchor;
        style.FocusAnchor = look.focusAnchor;
        style.AsSelected = look.selected;
        style.HoverOnly = !look.selected;
        // Params read on the background whatever the palette; over a selection they take the
        // text's colour and are told apart by their underline.
        const TColor under = ToTColor(look.background);
        // With no valid background there is nothing to compare against, so the colour passes
        // unchanged; an invalid colour stays clNone.
        const auto readable = [&](const QColor& c) {
            return c.isValid() && under != clNone ? ReadableColor(ToTColor(c), under) : ToTColor(c);
        };
        style.AnchorColor = look.selected ? ToTColor(look.text) : readable(look.param);
        style.HoverColor = look.selected ? clNone : readable(look.hover);
        k.caption.Paint(canvas, style);
    }
    painter->restore();
}

int CaptionEngine::anchorAt(const QPointF& point) const {
    if (!kept_->laidOut) return -1;
    // The point is in the coordinates of the box given to layOut; the centring and right-to-left
    // offsets are already part of the layout.
    return kept_->caption.AnchorAt(static_cast<int>(point.x()), static_cast<int>(point.y())).Anchor;
}

int CaptionEngine::anchorCount() const { return kept_->laidOut ? kept_->caption.AnchorCount() : 0; }

CaptionAnchor CaptionEngine::anchor(int n) const {
    CaptionAnchor a;
    if (!kept_->laidOut || n < 0) return a;
    // A param wrapped over two lines gives two rectangles. With 40, 0, 100, 16 and 0, 16, 30, 32,
    // place is the first and bounds is 0, 0, 100, 32. An anchor with no rectangle keeps its href
    // and null places, and nextAnchor passes over it.
    const std::vector<TRect> rects = kept_->caption.AnchorRects(n);
    a.href = Q(kept_->caption.AnchorHref(n));
    if (rects.empty()) return a;
    a.place = ToRectF(rects.front());
    for (const TRect& r : rects)
        a.bounds = a.bounds.isNull() ? ToRectF(r) : a.bounds.united(ToRectF(r));
    return a;
}

int CaptionEngine::nextAnchor(int n, bool forward) const {
    const int count = anchorCount();
    // Starting values outside the range are pulled in: forward from -1 begins at 0, and backward
    // from a count of 3 begins at 2. Backward from 0 ends at once with -1, as there is no wrapping
    // round.
    for (int i = forward ? std::max(n + 1, 0) : std::min(n - 1, count - 1); i >= 0 && i < count;
         i += forward ? 1 : -1)
        if (!kept_->caption.AnchorRects(i).empty()) return i;
    return -1;
}

// ---------------------------------------------------------------------------------------
// 2. Params of a caption
// ---------------------------------------------------------------------------------------

bool CaptionEngine::param(const QString& caption, const QString& href, QString& value) {
    TCaptionParam p;
    // When the param is not found, value keeps what the caller put there.
    if (!FindCaptionParam(Utf8(caption), Utf8(href), p)) return false;
    value = Q(DecodeParamValue(p.Value));
    return true;
}

QString CaptionEngine::paramClass(const QString& caption, const QString& href) {
    TCaptionParam p;
    return FindCaptionParam(Utf8(caption), Utf8(href), p) ? Q(p.Class) : QString();
}

bool CaptionEngine::withParam(QString& caption, const QString& href, const QString& value) {
    // Encoding happens here and only here, so a value that is already stored must go to withStored
    // or it would be encoded twice.
    return withStored(caption, href, Q(EncodeParamValue(Utf8(value))));
}

bool CaptionEngine::withStored(QString& caption, const QString& href, const QString& stored) {
    // The change is made on a copy, and the caller's caption is replaced only when it succeeds.
    std::string s = Utf8(caption);
    if (!SetCaptionParam(s, Utf8(href), Utf8(stored))) return false;
    caption = Q(s);
    return true;
}

QString CaptionEngine::decode(const QString& stored) { return Q(DecodeParamValue(Utf8(stored))); }

QString CaptionEngine::paramName(const QString& caption, const QString& href) {
    const std::string name = ParamNameOf(Utf8(caption), Utf8(href));
    // A param with no name before it is called by its decoded href, so a reader still hears
    // something that identifies it.
    return name.empty() ? decode(href) : Q(name);
}

QString CaptionEngine::changeText(const QString& caption, const QString& href, const QString& newStored) {
    return Q(ChangeText(Utf8(caption), Utf8(href), Utf8(newStored)));
}

int CaptionEngine::accessibleRole(const QString& cls) {
    const auto found = cls.isEmpty() ? nullptr : FindEditorClass(Utf8(cls));
    // An empty class skips the lookup, and like an unknown one it is announced as a button.
    return found ? found->Role : QAccessible::Button;
}

QString CaptionEngine::dateText(const QDate& date) {
    // Relies on the editor table having a DATE entry, since the result is used without a check.
    const auto cls = FindEditorClass("DATE");
    return Q(EditorTextOf(*cls, QVariant(date)));
}

void CaptionEngine::ensureEditorClass(const QString& cls) {
    if (cls.isEmpty() || FindEditorClass(Utf8(cls))) return;
    // Only the name is filled in; the other fields keep the library's defaults. An entry already
    // in the table is never replaced, so a class registered earlier keeps its conversions.
    TEditorClass plain;
    plain.Name = Utf8(cls);
    RegisterEditorClass(plain);
}

void CaptionEngine::useQuickErrorHandler() {
    // A message box needs a widget application; a program that has none hears of the error as
    // of any QML error. A handler the program sets itself later takes over.
    static bool once = false;
    // Returning before an application exists leaves once false, so a later call can still install
    // the handler. The class is tested by name, which needs no link to the widgets library.
    if (once || !QCoreApplication::instance() || QCoreApplication::instance()->inherits("QApplication")) return;
    once = true;
    // The message is passed as an argument, not as the format, so a percent sign in it is printed
    // as it stands.
    SetErrorHandler([](const std::string& message) { qWarning("%s", message.c_str()); });
}

// ---------------------------------------------------------------------------------------
// 3. The activation and its QML presenter
// ---------------------------------------------------------------------------------------

namespace {

// The host's caption and hooks, as the activation reads and calls them.
class QuickSite final : public TParamSite {
public:
    // The host is held by reference and must outlive the site.
    explicit QuickSite(CaptionHost& host) : host_(host), life_(std::make_shared<int>(0)) {}
    bool ReadCaption(std::string& caption) override {
        // Read afresh from the host on each call, so changes the host made in the meantime are
        // seen.
        caption = Utf8(host_.caption());
        return true;
    }
    void WriteCaption(const std::string& caption) override { host_.setCaption(Q(caption)); }
    TParamPlace PlaceOf(int anchor) override {
        // Counted from 1; a hit on a picture alone names none: the anchor being opened.
        const CaptionAnchor a = host_.anchorOf(anchor > 0 ? anchor - 1 : opening);
        // Rounded outwards to whole pixels. The third value is top plus height because QRect's own
        // bottom is one less: top 10 and height 16 give 26, not 25.
        const QRect r = a.place.toAlignedRect();
        return TParamPlace{r.left(), r.top(), r.top() + r.height(), r.width()};
    }
    // The site holds the one lasting reference, so the weak pointer expires with it and its holder
    // can tell that the site is gone, even if a host's hook destroyed it.
    std::weak_ptr<const void> Life() const override { return life_; }
    void Click(const std::string& href, std::string&) override { host_.clicked(Q(href)); }
    void Changing(const std::string& href, const std::string& oldValue, const std::string& newValue,
                  bool& allow) override {
        // The host's answer replaces whatever allow held before.
        allow = host_.changing(Q(href), Q(oldValue), Q(newValue));
    }
    void Changed(const std::string& href, const std::string& oldValue, const std::string& newValue) override {
        host_.changed(Q(href), Q(oldValue), Q(newValue));
    }
    void Committed(const std::string& href, const std::string& oldValue, const std::string& newValue) override {
        host_.committed(Q(href), Q(oldValue), Q(newValue));
    }

    int opening = -1; // the anchor (from 0) a click opens now

private:
    CaptionHost& host_;
    std::shared_ptr<int> life_;
};

// Shows the activation's menu, list and editors as QML requests to the host; what the user
// chose comes back through CaptionActivation::choose.
class QuickPresenter final : public TParamPresenter {
public:
    enum class Showing { Nothing, Menu, List, Editor };

    QuickPresenter(TParamActivation& activation, CaptionHost& host) : activation_(activation), host_(host) {}

    void SetMenuItems(const std::vector<std::string>& items) override { menuItems_ = items; }
    void ShowMenu(const TEditorPosition& at) override {
        QVariantMap r = Request("menu", activation_.MenuHref(), at);
        r.insert(QStringLiteral("values"), Decoded(menuItems_));
        Open(Showing::Menu, r);
    }
    void SetListItems(const std::string& href, const std::vector<std::string>& items) override {
        listHref_ = href;
        listItems_ = items;
    }
    void ShowList(int selected, const TEditorPosition& at) override {
        QVariantMap r = Request("list", listHref_, at);
        r.insert(QStringLiteral("values"), Decoded(listItems_));
        r.insert(QStringLiteral("index"), selected);
        Open(Showing::List, r);
    }
    bool BeginEdit(const TEditorClass& editorClass, const std::string& href) override {
        // Refused before anything is stored, so a class that nobody can show leaves the previous
        // edit's fields alone.
        if (!IsBuiltInEditor(editorClass.Name) && !host_.hasEditor(Q(editorClass.Name))) return false;
        editClass_ = FindEditorClass(editorClass.Name);
        editHref_ = href;
        return editClass_ != nullptr;
    }
    void AbandonEdit(const TEditorClass&) override { editClass_.reset(); }
    void ShowEditor(const TEditorClass& editorClass, const TEditorPosition& at, const QVariant& value,
                    const std::string& text, const std::string& stored) override {
        const bool builtIn = IsBuiltInEditor(editorClass.Name);
        QVariantMap r = Request(builtIn ? Q(editorClass.Name).toLower() : Q(editorClass.Name), editHref_, at);
        r.insert(QStringLiteral("value"), Q(text));
        r.insert(QStringLiteral("editorValue"), value);
        // The type is tested as well as converted, because toDate also accepts text that reads as
        // a date. Such text must not gain a year, month and day.
        if (const QDate d = value.toDate(); value.metaType().id() == QMetaType::QDate) {
            r.insert(QStringLiteral("year"), d.year());
            r.insert(QStringLiteral("month"), d.month());
            r.insert(QStringLiteral("day"), d.day());
        }
        if (value.metaType().id() == QMetaType::Int) r.insert(QStringLiteral("number"), value.toInt());
        // Kept for Choose, which compares the answer with this text to find out whether the user
        // changed anything.
        startText_ = Q(text);
        startStored_ = stored;
        Open(Showing::Editor, r);
    }
    void CloseAll() override {
        // Cleared before the host closes its editor, so an answer sent while closing finds nothing
        // showing and commits nothing.
        showing_ = Showing::Nothing;
        host_.closeEditor();
    }
    // Both are asked, because QML can dismiss an editor without telling the presenter, which
    // leaves showing_ set.
    bool AnyOpen() const override { return showing_ != Showing::Nothing && host_.editorOpen(); }

    bool Choose(const QVariant& value) {
        // Reset before the choice is acted on. A second answer then does nothing, and an editor
        // opened as a result of this one, such as after a menu item, keeps the state that Open
        // gives it.
        const Showing was = std::exchange(showing_, Showing::Nothing);
        switch (was) {
        case Showing::Nothing:
            return true;
        case Showing::Menu:
            activation_.MenuItemChosen(StoredOf(menuItems_, value.toString()));
            return true;
        case Showing::List:
            return activation_.CommitStored(listHref_, StoredOf(listItems_, value.toString()));
        case Showing::Editor: {
            if (!editClass_) return true;
            // A copy, so the href stays the same if another edit begins while the commit runs.
            const std::string href = editHref_;
            const std::string text =
                IsBuiltInEditor(editClass_->Name) ? Utf8(value.toString()) : EditorTextOf(*editClass_, value);
            // Untouched: the editor gave back the text it opened with, or a value the class
            // writes as that text.
            if (value.toString() == startText_ || Q(text) == startText_)
                return activation_.CommitStored(href, startStored_);
            // Commit takes text and leaves the conversion to the activation, while CommitStored
            // above writes stored bytes as they are.
            return activation_.Commit(href, text);
        }
        }
        return true;
    }

private:
    static QStringList Decoded(const std::vector<std::string>& items) {
        QStringList out;
        for (const std::string& s : items)
            out << Q(DecodeParamValue(s));
        return out;
    }
    // The stored item shown as text (the first of that text), or the text encoded.
    static std::string StoredOf(const std::vector<std::string>& items, const QString& text) {
        for (const std::string& s : items)
            if (Q(DecodeParamValue(s)) == text) return s;
        return EncodeParamValue(Utf8(text));
    }
    QVariantMap Request(const QString& kind, const std::string& href, const TEditorPosition& at) const {
        const CaptionAnchor a = host_.anchorOf(opening);
        // Gives the common keys a neutral value first, so QML finds them whatever the kind; the
        // callers then replace those they fill.
        return QVariantMap{{QStringLiteral("kind"), kind},
                           {QStringLiteral("href"), Q(href)},
                           {QStringLiteral("values"), QStringList()},
                           {QStringLiteral("index"), -1},
                           {QStringLiteral("value"), QString()},
                           {QStringLiteral("left"), at.Left},
                           {QStringLiteral("top"), at.Top},
                           {QStringLiteral("width"), at.Width},
                           {QStringLiteral("anchorTop"), at.AnchorTop},
                           {QStringLiteral("x"), a.place.x()},
                           {QStringLiteral("bottom"), a.place.bottom()}};
    }
    void Open(Showing what, const QVariantMap& request) {
        // Set before the host is called, so an answer given from within open is not lost.
        showing_ = what;
        host_.open(request);
    }

public:
    int opening = -1;

private:
    TParamActivation& activation_;
    CaptionHost& host_;
    Showing showing_ = Showing::Nothing;
    std::vector<std::string> menuItems_, listItems_;
    std::string listHref_, editHref_, startStored_;
    QString startText_;
    std::shared_ptr<const TEditorClass> editClass_;
};

} // namespace

struct CaptionActivation::Impl {
    explicit Impl(CaptionHost& host)
        : site(host), activation(site, [this, &host](TParamActivation& a) {
              auto made = std::make_unique<QuickPresenter>(a, host);
              presenter = made.get();
              return made;
          }) {}
    QuickSite site;
    // Must stand before activation: its initializer would otherwise run after the factory and wipe
    // the pointer the factory stored.
    QuickPresenter* presenter = nullptr;
    TParamActivation activation;
};

CaptionActivation::CaptionActivation(CaptionHost& host) : d_(std::make_unique<Impl>(host)) {
    CaptionEngine::useQuickErrorHandler();
}
CaptionActivation::~CaptionActivation() = default;

void CaptionActivation::activate(const QString& href, int anchor) {
    // Both are set before Activate, which may ask for places and open an editor before it returns.
    // The library counts from 1, so anchor 0 goes in as 1 and PlaceOf turns it back.
    d_->site.opening = anchor;
    d_->presenter->opening = anchor;
    d_->activation.Activate(Utf8(href), anchor + 1);
}

bool CaptionActivation::choose(const QVariant& value) { return d_->presenter->Choose(value); }

void CaptionActivation::restore(const QString& href, const QString& stored) {
    // Goes straight to the site, so no editor is opened and the presenter's state is untouched.
    CommitParamValue(d_->site, Utf8(href), Utf8(stored), TCommitKind::Restore);
}

} // namespace corvela::quick
