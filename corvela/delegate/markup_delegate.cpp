// MarkupDelegate.
//
//   1. Layout: the one rectangle rule that painting, sizing and hit tests share
//   2. Painting and size
//   3. Params of an item
//   4. Pointer and keys: hover, hand cursor, click, Enter/F2
#include "corvela/delegate/markup_delegate.h"

#include "corvela/control/corvela.h"
#include "corvela/markup/markup_text.h"
#include "corvela/markup/render.h"
#include "platform/graphics/qtcanvas.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QKeyEvent>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTableView>
#include <QTreeView>

#include <algorithm>
#include <vector>

namespace corvela {

namespace {

std::string Utf8(const QString& s) {
    const QByteArray bytes = s.toUtf8();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

QString Q(const std::string& s) { return QtCanvas::DecodeText(s); }

TColor ToTColor(const QColor& c) { return c.isValid() ? RGB(c.red(), c.green(), c.blue()) : clNone; }

// The view's font as the canvas describes fonts: whole points at 96 pixels per inch.
TFont ToTFont(const QFont& f) {
    TFont font;
    font.SetName(Utf8(f.family()));
    const int points = f.pointSize() > 0 ? f.pointSize() : (f.pixelSize() * 72 + 48) / 96;
    font.SetSize(std::max(points, 1));
    TFontStyles style = 0;
    if (f.bold()) style |= fsBold;
    if (f.italic()) style |= fsItalic;
    if (f.underline()) style |= fsUnderline;
    if (f.strikeOut()) style |= fsStrikeOut;
    font.SetStyle(style);
    return font;
}

const QStyle* StyleOf(const QStyleOptionViewItem& option) {
    return option.widget ? option.widget->style() : QApplication::style();
}

// A width that no caption reaches: lines break only where the markup breaks them.
constexpr int kUnbounded = 1 << 20;

// The option a view hands its delegate for an index, as it builds it for editorEvent.
struct ViewAccess : QAbstractItemView {
    static QStyleOptionViewItem OptionFor(const QAbstractItemView* view, const QModelIndex& index) {
        QStyleOptionViewItem option;
        (view->*(&ViewAccess::initViewItemOption))(&option);
        option.rect = view->visualRect(index);
        if (index == view->currentIndex()) option.state |= QStyle::State_HasFocus;
        return option;
    }
};

} // namespace

// ---------------------------------------------------------------------------------------
// 1. Layout
// ---------------------------------------------------------------------------------------

// Where an item's caption goes. The text rectangle is the style's, less the margin the
// style keeps around item text; the caption is centred in it vertically when it is lower.
//
//   +--------------------------- option.rect ---------------------------+
//   | [check] [icon] |m|  caption block (centred vertically)       |m|  |
//   +--------------------------------------------------------------------+
struct MarkupDelegate::Layout {
    std::string caption;
    TFont font;
    TRect rect; // the caption's rectangle, centred
    bool wrap = false;
    int width = 0;
    int height = 0;
};

struct MarkupDelegate::Hover {
    QPointer<QAbstractItemView> view;
    QPersistentModelIndex index;
    int anchor = -1; // the renderer's number of the anchor (1-based)
    QString href;
    // The viewport's cursor before the hand replaced it.
    QCursor saved;
    bool hand = false;
    // The views whose mouse tracking and keys the delegate looks after.
    std::vector<QPointer<const QWidget>> watched;
};

MarkupDelegate::Layout MarkupDelegate::LayOut(const QStyleOptionViewItem& option, const QModelIndex& index,
                                              bool forSize) const {
    Layout l;
    l.caption = Utf8(index.data(captionRole_).toString());
    l.font = ToTFont(option.font);
    l.wrap = (option.features & QStyleOptionViewItem::WrapText) != 0;

    QStyleOptionViewItem opt = option;
    opt.text.clear();
    const QStyle* style = StyleOf(option);
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, option.widget) + 1;
    QRect text = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, option.widget);
    text.adjust(margin, 0, -margin, 0);
    if (forSize) {
        // Every line counts, and lines break at the view's width only when it wraps.
        text.setHeight(kUnbounded);
        if (!(l.wrap && option.rect.width() > 0)) text.setWidth(kUnbounded);
    }
    TRect r{text.left(), text.top(), text.left() + std::max(text.width(), 0), text.top() + text.height()};

    QtCanvas canvas;
    canvas.Font.Assign(l.font);
    std::string href, plain;
    RenderMarkup(canvas, l.caption, r, images_, 0, 0, false, true, false, true, true, l.wrap, 1.0, clBlue, href,
                 plain, l.width, l.height);
    if (r.Bottom - r.Top > l.height) r.Top += ((r.Bottom - r.Top) - l.height) / 2;
    l.rect = r;
    return l;
}

// ---------------------------------------------------------------------------------------
// 2. Painting and size
// ---------------------------------------------------------------------------------------

MarkupDelegate::MarkupDelegate(QObject* parent) : QStyledItemDelegate(parent), hover_(std::make_unique<Hover>()) {}

MarkupDelegate::~MarkupDelegate() {
    for (const QPointer<const QWidget>& w : hover_->watched)
        if (w) const_cast<QWidget*>(w.data())->removeEventFilter(this);
}

void MarkupDelegate::setCaptionRole(int role) {
    captionRole_ = role;
    emit sizeHintChanged(QModelIndex());
}

void MarkupDelegate::setParamColor(const QColor& color) { paramColor_ = color; }
void MarkupDelegate::setHoverColor(const QColor& color) { hoverColor_ = color; }

void MarkupDelegate::setImages(const TCustomImageList* images) {
    images_ = images;
    emit sizeHintChanged(QModelIndex());
}

void MarkupDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    Watch(opt.widget);
    const Layout l = LayOut(opt, index, false);

    // The style draws the item without its text: background, selection, check, icon, focus.
    opt.text.clear();
    StyleOf(opt)->drawControl(QStyle::CE_ItemViewItem, &opt, painter, opt.widget);

    const bool selected = (opt.state & QStyle::State_Selected) != 0;
    const QPalette::ColorGroup group = !(opt.state & QStyle::State_Enabled) ? QPalette::Disabled
                                       : (opt.state & QStyle::State_Active) ? QPalette::Active
                                                                            : QPalette::Inactive;
    const QColor text = opt.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text);
    int hoverAnchor = -1;
    if (hover_->index.isValid() && hover_->index == index && hover_->view == opt.widget) hoverAnchor = hover_->anchor;

    painter->save();
    QtCanvas canvas(painter);
    {
        TClipGuard clip(canvas, TRect{opt.rect.left(), opt.rect.top(), opt.rect.right() + 1, opt.rect.bottom() + 1});
        canvas.Font.Assign(l.font);
        canvas.Font.SetColor(ToTColor(text));
        canvas.Brush.SetStyle(TBrushStyle::bsClear);
        std::string hitHref, plain, focusHref;
        int bw = 0, bh = 0, ac = 0, ha = -1;
        TRect hr;
        RenderMarkupBlock(canvas, l.caption, l.rect, images_, 0, 0, -1, hoverAnchor, 1, false, false, false, selected,
                          true, true, l.wrap, 1.0, selected ? ToTColor(text) : ToTColor(paramColor_), clNone,
                          ToTColor(hoverColor_), clGray, hitHref, plain, focusHref, bw, bh, ac, ha, hr);
    }
    painter->restore();
}

QSize MarkupDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const Layout l = LayOut(opt, index, true);
    opt.text.clear();
    const QStyle* style = StyleOf(opt);
    // Check box, icon and the style's own margins, then the caption beside them.
    const QSize frame = style->sizeFromContents(QStyle::CT_ItemViewItem, &opt, QSize(), opt.widget);
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, opt.widget) + 1;
    return {frame.width() + l.width + 2 * margin, std::max(frame.height(), l.height + 2)};
}

QWidget* MarkupDelegate::createEditor(QWidget*, const QStyleOptionViewItem&, const QModelIndex&) const {
    return nullptr;
}

// ---------------------------------------------------------------------------------------
// 3. Params of an item
// ---------------------------------------------------------------------------------------

QString MarkupDelegate::param(const QModelIndex& index, const QString& href) const {
    std::string value;
    if (!index.isValid() || !FindParamValue(Utf8(index.data(captionRole_).toString()), Utf8(href), value)) return {};
    return Q(TCorvela::DecodeParamValue(value));
}

bool MarkupDelegate::setParam(const QModelIndex& index, const QString& href, const QString& value) const {
    if (!index.isValid()) return false;
    std::string caption = Utf8(index.data(captionRole_).toString());
    std::string old;
    if (!FindParamValue(caption, Utf8(href), old)) return false;
    ReplaceParamValue(caption, Utf8(href), TCorvela::EncodeParamValue(Utf8(value)));
    // Writing through the index's own model is what a view does with its editors' data.
    auto* model = const_cast<QAbstractItemModel*>(index.model());
    return model->setData(index, Q(caption), Qt::EditRole);
}

// The param under a point of a view's viewport, laid out as paint lays it out.
struct MarkupDelegate::Hit {
    QModelIndex index;
    std::string href; // empty: no param there
    int anchor = -1;  // the renderer's number of the anchor (1-based)
    QRect rect;       // viewport coordinates
    Layout layout;
};

MarkupDelegate::Hit MarkupDelegate::HitAt(const QAbstractItemView* view, const QPoint& pos) const {
    Hit hit;
    hit.index = view->indexAt(pos);
    if (!hit.index.isValid()) return hit;
    QStyleOptionViewItem opt = ViewAccess::OptionFor(view, hit.index);
    initStyleOption(&opt, hit.index);
    hit.layout = LayOut(opt, hit.index, false);
    const Layout& l = hit.layout;
    QtCanvas canvas;
    canvas.Font.Assign(l.font);
    std::string plain, focusHref;
    int bw = 0, bh = 0, ac = 0;
    TRect hr;
    RenderMarkupBlock(canvas, l.caption, l.rect, images_, pos.x(), pos.y(), -1, -1, 1, true, true, false, true, true,
                      true, l.wrap, 1.0, clBlue, clNone, clNone, clGray, hit.href, plain, focusHref, bw, bh, ac,
                      hit.anchor, hr);
    if (hit.href.empty()) hit.anchor = -1;
    else // Left is an offset in the line, past the renderer's 1-pixel margin; Right is absolute
        hit.rect = QRect(QPoint(l.rect.Left + 1 + hr.Left, hr.Top), QPoint(hr.Right, hr.Bottom - 1));
    return hit;
}

QString MarkupDelegate::paramAt(const QAbstractItemView* view, const QPoint& pos, QModelIndex* index,
                                QRect* rect) const {
    if (!view) return {};
    const Hit hit = HitAt(view, pos);
    if (index) *index = hit.index;
    if (!hit.href.empty() && rect) *rect = hit.rect;
    return Q(hit.href);
}

// ---------------------------------------------------------------------------------------
// 4. Pointer and keys
// ---------------------------------------------------------------------------------------

// Hover needs every movement, also without a button held; Enter never reaches a delegate
// through the view. So each view the delegate paints in is watched once.
void MarkupDelegate::Watch(const QWidget* widget) const {
    auto* view = qobject_cast<const QAbstractItemView*>(widget);
    if (!view) return;
    auto& watched = hover_->watched;
    if (std::any_of(watched.begin(), watched.end(), [view](const auto& w) { return w == view; })) return;
    watched.erase(std::remove_if(watched.begin(), watched.end(), [](const auto& w) { return w.isNull(); }),
                  watched.end());
    watched.emplace_back(view);
    auto* self = const_cast<MarkupDelegate*>(this);
    const_cast<QAbstractItemView*>(view)->installEventFilter(self);
    view->viewport()->installEventFilter(self);
    view->viewport()->setMouseTracking(true);
}

void MarkupDelegate::SetHover(QAbstractItemView* view, const QModelIndex& index, int anchor, const QString& href) {
    Hover& h = *hover_;
    const bool same = h.view == view && h.index == index && h.anchor == anchor;
    if (!same) {
        if (h.view && h.index.isValid()) h.view->update(h.index);
        h.view = view;
        h.index = index;
        h.anchor = anchor;
        h.href = href;
        if (view && index.isValid()) view->update(index);
    }
    QWidget* viewport = view ? view->viewport() : nullptr;
    if (anchor > 0 && viewport && !h.hand) {
        h.saved = viewport->cursor();
        viewport->setCursor(Qt::PointingHandCursor);
        h.hand = true;
    } else if (anchor <= 0 && h.hand) {
        for (const QPointer<const QWidget>& w : h.watched)
            if (auto* v = qobject_cast<const QAbstractItemView*>(w.data()))
                if (v->viewport()->cursor().shape() == Qt::PointingHandCursor) v->viewport()->setCursor(h.saved);
        h.hand = false;
    }
}

bool MarkupDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) {
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

bool MarkupDelegate::eventFilter(QObject* watched, QEvent* event) {
    auto* viewport = qobject_cast<QWidget*>(watched);
    auto* view = viewport ? qobject_cast<QAbstractItemView*>(viewport->parentWidget()) : nullptr;
    if (view && view->viewport() == viewport) {
        if (event->type() == QEvent::MouseMove) {
            const QPoint pos = static_cast<QMouseEvent*>(event)->position().toPoint();
            const Hit hit = HitAt(view, pos);
            SetHover(view, hit.index, hit.anchor, Q(hit.href));
            if (hit.anchor > 0) {
                std::string value;
                FindParamValue(hit.layout.caption, hit.href, value);
                emit paramEntered(hit.index, Q(hit.href), Q(value));
            }
        } else if (event->type() == QEvent::Leave) {
            SetHover(view, QModelIndex(), -1, QString());
        }
    }
    // The base class would take a watched view for an editor of its own and close it when
    // it loses the focus: the delegate has no editors, only views to watch.
    return false;
}

} // namespace corvela
