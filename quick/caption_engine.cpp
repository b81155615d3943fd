// The module's adapter over the library (see caption_engine.h).
//
//   1. Laying out, painting, hit-testing
//   2. Params of a caption
//   3. Opening and committing
#include "caption_engine.h"

#include "corvela/control/param_activation.h"
#include "corvela/markup/caption_layout.h"
#include "corvela/markup/markup_layout.h"
#include "corvela/markup/markup_text.h"
#include "platform/graphics/colors.h"
#include "platform/graphics/qtcanvas.h"
#include "platform/text/encoding.h"
#include "platform/text/strings.h"

#include <QAccessible>
#include <QPainter>

#include <climits>
#include <exception>

namespace corvela::quick {

namespace {

std::string Utf8(const QString& s) { return s.toStdString(); }
QString Q(const std::string& s) { return QtCanvas::DecodeText(s); }
TColor ToTColor(const QColor& c) { return c.isValid() ? RGB(c.red(), c.green(), c.blue()) : clNone; }
// Classes are compared upper-cased, folding ASCII letters only.
std::string UpperCase(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}
QRectF ToRectF(const TRect& r) { return QRectF(r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top); }

// Far enough for any caption, near enough that the renderer's sums cannot overflow.
constexpr int kUnbounded = 1 << 20;

} // namespace

// ---------------------------------------------------------------------------------------
// 1. Laying out, painting, hit-testing
// ---------------------------------------------------------------------------------------

struct CaptionEngine::Kept {
    explicit Kept(const QString& markup) : layout(Utf8(markup)) {}
    TMarkupLayout layout;
    TFont font;
    QFont qfont;
    bool wrap = true;
    TRect rect; // where the caption stands in its box, as last laid out
    bool laidOut = false;

    QtCanvas Measuring() const {
        QtCanvas canvas;
        canvas.Font.Assign(font);
        return canvas;
    }
    std::shared_ptr<const TCaptionLayout> Anchors() {
        QtCanvas canvas = Measuring();
        return layout.Layout(canvas, rect, ShapingStyle(nullptr, wrap));
    }
    void SetFont(const QFont& f) {
        if (laidOut && f == qfont) return;
        qfont = f;
        font = QtCanvas::FromQFont(f);
    }
};

CaptionEngine::CaptionEngine() : kept_(std::make_unique<Kept>(QString())) {}
CaptionEngine::~CaptionEngine() = default;

void CaptionEngine::setMarkup(const QString& markup) {
    if (markup == markup_) return;
    markup_ = markup;
    kept_ = std::make_unique<Kept>(markup);
}

QString CaptionEngine::plainText() const { return Q(StripMarkup(Utf8(markup_))); }

QSizeF CaptionEngine::measure(const QFont& font, bool wrap, qreal width) {
    kept_->SetFont(font);
    QtCanvas canvas = kept_->Measuring();
    const int w = wrap && width > 0 ? static_cast<int>(width) : kUnbounded;
    int measuredWidth = 0, measuredHeight = 0;
    kept_->layout.Place(canvas, TRect{0, 0, w, kUnbounded}, nullptr, wrap, INT_MAX, 0, false, &measuredWidth,
                        &measuredHeight);
    // The renderer starts a pixel in and a line needs a pixel to spare.
    return QSizeF(measuredWidth + 2, measuredHeight);
}

void CaptionEngine::layOut(const QFont& font, bool wrap, const QSizeF& size, bool rightToLeft) {
    Kept& k = *kept_;
    k.SetFont(font);
    k.wrap = wrap;
    QtCanvas canvas = k.Measuring();
    const TRect box{0, 0, std::max(1, static_cast<int>(size.width())), std::max(1, static_cast<int>(size.height()))};
    k.rect = k.layout.Place(canvas, box, nullptr, wrap, INT_MAX, 0, rightToLeft);
    k.laidOut = true;
}

void CaptionEngine::paint(QPainter* painter, const CaptionLook& look) {
    Kept& k = *kept_;
    if (!k.laidOut) return;
    painter->save();
    const TPaletteScope colours(look.palette);
    {
        QtCanvas canvas(painter);
        canvas.Font.Assign(k.font);
        canvas.Font.SetColor(ToTColor(look.text));
        canvas.Brush.SetStyle(TBrushStyle::bsClear);
        TMarkupStyle style;
        style.WordWrap = k.wrap;
        style.HoverAnchor = look.hoverAnchor;
        style.FocusAnchor = look.focusAnchor;
        style.AsSelected = look.selected;
        style.HoverOnly = !look.selected;
        // Params read on the background whatever the palette; over a selection they take the
        // text's colour and are told apart by their underline.
        const TColor under = ToTColor(look.background);
        const auto readable = [&](const QColor& c) {
            return c.isValid() && under != clNone ? ReadableColor(ToTColor(c), under) : ToTColor(c);
        };
        style.AnchorColor = look.selected ? ToTColor(look.text) : readable(look.param);
        style.HoverColor = look.selected ? clNone : readable(look.hover);
        TMarkupPaint out;
        k.layout.Paint(canvas, k.rect, style, out);
        if (look.focusAnchor >= 0 && look.focus.isValid())
            DrawAnchorFocus(canvas, *k.Anchors(), look.focusAnchor,
                            under != clNone ? ReadableColor(ToTColor(look.focus), under, 3.0) : ToTColor(look.focus));
    }
    painter->restore();
}

int CaptionEngine::anchorAt(const QPointF& point) {
    Kept& k = *kept_;
    if (!k.laidOut || !k.layout.MayHaveAnchors()) return -1;
    QtCanvas canvas = k.Measuring();
    const TMarkupHit hit = k.layout.HitTest(canvas, k.rect, ShapingStyle(nullptr, k.wrap),
                                            static_cast<int>(point.x()), static_cast<int>(point.y()), INT_MAX);
    if (hit.Href.empty()) return -1;
    if (hit.Anchor > 0) return hit.Anchor - 1;
    // A picture in an anchor: found by its href.
    const auto laidOut = k.Anchors();
    for (int n = 0; n < laidOut->AnchorCount(); ++n)
        if (SameText(laidOut->Anchor(n)->Href, hit.Href)) return n;
    return -1;
}

int CaptionEngine::anchorCount() {
    if (!kept_->laidOut || !kept_->layout.MayHaveAnchors()) return 0;
    return kept_->Anchors()->AnchorCount();
}

CaptionAnchor CaptionEngine::anchor(int n) {
    CaptionAnchor a;
    if (!kept_->laidOut) return a;
    const auto laidOut = kept_->Anchors();
    const TCaptionAnchor* found = laidOut->Anchor(n);
    if (!found || n < 0) return a;
    a.href = Q(found->Href);
    a.place = ToRectF(laidOut->Place(n));
    a.bounds = ToRectF(laidOut->Bounds(n));
    return a;
}

int CaptionEngine::nextAnchor(int n, bool forward) {
    if (!kept_->laidOut || !kept_->layout.MayHaveAnchors()) return -1;
    return kept_->Anchors()->NextDrawn(n, forward);
}

// ---------------------------------------------------------------------------------------
// 2. Params of a caption
// ---------------------------------------------------------------------------------------

bool CaptionEngine::param(const QString& caption, const QString& href, QString& value) {
    std::string stored;
    if (!FindParamValue(Utf8(caption), Utf8(href), stored)) return false;
    value = Q(DecodeParamValue(stored));
    return true;
}

QString CaptionEngine::paramClass(const QString& caption, const QString& href) {
    std::string cls, value, props;
    if (!FindParamInfo(Utf8(caption), Utf8(href), cls, value, props)) return {};
    return Q(UpperCase(cls));
}

bool CaptionEngine::withParam(QString& caption, const QString& href, const QString& value) {
    std::string s = Utf8(caption);
    std::string old;
    if (!FindParamValue(s, Utf8(href), old)) return false;
    ReplaceParamValue(s, Utf8(href), EncodeParamValue(Utf8(value)));
    caption = Q(s);
    return true;
}

bool CaptionEngine::withStored(QString& caption, const QString& href, const QString& stored) {
    std::string s = Utf8(caption);
    if (!ReplaceParamValue(s, Utf8(href), Utf8(stored))) return false;
    caption = Q(s);
    return true;
}

QString CaptionEngine::encode(const QString& value) { return Q(EncodeParamValue(Utf8(value))); }
QString CaptionEngine::decode(const QString& stored) { return Q(DecodeParamValue(Utf8(stored))); }

QString CaptionEngine::paramName(const QString& caption, const QString& href) {
    const std::string name = ParamNameOf(Utf8(caption), Utf8(href));
    return name.empty() ? decode(href) : Q(StripMarkup(name));
}

QString CaptionEngine::changeText(const QString& caption, const QString& href, const QString& newStored) {
    return Q(ChangeText(Utf8(caption), Utf8(href), Utf8(newStored)));
}

int CaptionEngine::accessibleRole(const QString& cls) {
    if (cls == u"MENU" || cls == u"LIST") return QAccessible::ComboBox;
    if (cls == u"DATE" || cls == u"EDIT") return QAccessible::EditableText;
    if (cls == u"SPIN") return QAccessible::SpinBox;
    return QAccessible::Button;
}

// ---------------------------------------------------------------------------------------
// 3. Opening and committing
// ---------------------------------------------------------------------------------------

ParamOpening CaptionEngine::opening(const QString& caption, const QString& href) {
    ParamOpening o;
    std::string cls, value, props;
    if (!FindParamInfo(Utf8(caption), Utf8(href), cls, value, props)) return o;
    cls = UpperCase(cls);
    o.cls = Q(cls);
    o.startStored = Q(value);
    o.start = Q(DecodeParamValue(value));
    const auto items = [&] {
        TStringList list;
        list.SetCommaText(DecodeParamValue(props));
        for (const std::string& s : list)
            o.values << Q(s);
    };
    try {
        if (cls == "MENU") {
            o.kind = ParamOpening::Menu;
            items();
        } else if (cls == "LIST") {
            o.kind = ParamOpening::List;
            items();
            for (int i = 0; i < o.values.size() && o.index < 0; ++i)
                if (CompareText(Utf8(o.values[i]), DecodeParamValue(value)) == 0) o.index = i;
        } else if (cls == "DATE") {
            o.kind = ParamOpening::Date;
            o.date = StrToDate(DecodeParamValue(value));
        } else if (cls == "SPIN") {
            o.kind = ParamOpening::Spin;
            o.number = StrToInt(DecodeParamValue(value));
        } else if (cls == "EDIT") {
            o.kind = ParamOpening::Edit;
        }
    } catch (const std::exception& e) {
        // A start value the editor cannot show: reported, and nothing opens.
        o.kind = ParamOpening::None;
        o.error = QString::fromUtf8(e.what());
    }
    // An empty menu or list would show as a stray sliver: nothing opens.
    if ((o.kind == ParamOpening::Menu || o.kind == ParamOpening::List) && o.values.isEmpty())
        o.kind = ParamOpening::None;
    return o;
}

QString CaptionEngine::dateText(const QDate& date) { return Q(DateToStr(date)); }

namespace {

// The widgets' commit path over a host that holds one caption.
class QuickSite final : public TParamSite {
public:
    explicit QuickSite(CaptionHost& host) : host_(host) {}
    bool ReadCaption(std::string& caption) override {
        caption = Utf8(host_.caption());
        return true;
    }
    void WriteCaption(const std::string& caption) override { host_.setCaption(Q(caption)); }
    QWidget* EditorOwner() override { return nullptr; }
    QFont EditorFont() override { return {}; }
    TParamPlace PlaceOf(const TRect&) override { return {}; }
    void Changing(const std::string& href, const std::string& oldValue, const std::string& newValue,
                  bool& allow) override {
        allow = host_.changing(Q(href), Q(oldValue), Q(newValue));
    }
    void Changed(const std::string& href, const std::string& oldValue, const std::string& newValue) override {
        host_.changed(Q(href), Q(oldValue), Q(newValue));
    }
    void Committed(const std::string& href, const std::string& oldValue, const std::string& newValue) override {
        host_.committed(Q(href), Q(oldValue), Q(newValue));
    }

private:
    CaptionHost& host_;
};

} // namespace

bool CaptionEngine::commit(CaptionHost& host, const QString& href, const QString& value, const QString& start,
                           const QString& startStored) {
    QuickSite site(host);
    const std::string stored =
        !startStored.isEmpty() && value == start ? Utf8(startStored) : EncodeParamValue(Utf8(value));
    return CommitParamValue(site, Utf8(href), stored, TCommitKind::User);
}

void CaptionEngine::restore(CaptionHost& host, const QString& href, const QString& stored) {
    QuickSite site(host);
    CommitParamValue(site, Utf8(href), Utf8(stored), TCommitKind::Restore);
}

} // namespace corvela::quick
