// MarkupDelegate.
//
//   1. Layout: the one rectangle rule that painting, sizing and hit tests share
//   2. Painting and size
//   3. Params of an item
//   4. Activation: the site of an item, one session per view
//   5. Pointer and keys: hover, hand cursor, click; the keys' param, opening it, undo
//   6. What the accessibility of the cells reads (markup_delegate_accessible.cpp)
#include "corvela/delegate/markup_delegate.h"

#include "corvela/control/param_activation.h"
#include "corvela/editors/widget_presenter.h"
#include "corvela/delegate/markup_delegate_accessible.h"
#include "corvela/markup/markup_format.h"
#include "corvela/markup/markup_layout.h"
#include "corvela/markup/markup_text.h"
#include "corvela/markup/render.h"
#include "platform/forms/application.h"
#include "platform/graphics/qtcanvas.h"
#include "platform/text/translate.h"

#include <QAbstractItemView>
#include <QAbstractProxyModel>
#include <QItemSelectionModel>
#include <QApplication>
#include <QKeyEvent>
#include <QListView>
#include <QMetaMethod>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTableView>
#include <QTreeView>
#include <QUndoStack>

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <functional>
#include <optional>
#include <vector>

namespace corvela {

namespace {

std::string Utf8(const QString& s) {
    const QByteArray bytes = s.toUtf8();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

QString Q(const std::string& s) { return QtCanvas::DecodeText(s); }
// A stored value as the signals hand it: plain text.
QString Decoded(const std::string& stored) { return Q(DecodeParamValue(stored)); }

TColor ToTColor(const QColor& c) { return c.isValid() ? RGB(c.red(), c.green(), c.blue()) : clNone; }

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

// Qt's styles whose items the delegate knows how they are painted and laid out: the common
// style's (no hover look, a plain fill under the text, the text rectangle from the option
// alone), as Fusion and Windows keep it.
enum class KnownStyle { None, Fusion, Windows };
KnownStyle KnownStyleOf(const QStyle* style) {
    const char* name = style->metaObject()->className();
    return std::strcmp(name, "QFusionStyle") == 0    ? KnownStyle::Fusion
           : std::strcmp(name, "QWindowsStyle") == 0 ? KnownStyle::Windows
                                                      : KnownStyle::None;
}

// The one colour the view and the style leave under an item's text, when it is known: in
// Qt's own views, with a known style, the selection's, the item's background brush, the
// alternate rows' as the view painted them, or the base the viewport is filled with. A focus
// frame is only an outline then, within two pixels of its rectangle's edges.
std::optional<QColor> PlainItemColour(const QStyleOptionViewItem& opt) {
    const auto* view = qobject_cast<const QAbstractItemView*>(opt.widget);
    if (!view || !(qobject_cast<const QTableView*>(view) || qobject_cast<const QTreeView*>(view) ||
                   qobject_cast<const QListView*>(view)))
        return std::nullopt;
    const KnownStyle style = KnownStyleOf(StyleOf(opt));
    if (style == KnownStyle::None) return std::nullopt;
    // Fusion fills an item's focus frame with a faint gradient.
    if (style == KnownStyle::Fusion && (opt.state & QStyle::State_HasFocus)) return std::nullopt;
    // The colour group as the style chooses it.
    QPalette::ColorGroup group = view->isEnabled() ? QPalette::Normal : QPalette::Disabled;
    if (group == QPalette::Normal && !(opt.state & QStyle::State_Active)) group = QPalette::Inactive;
    QBrush brush;
    if (opt.state & QStyle::State_Selected) {
        brush = opt.palette.brush(group, QPalette::Highlight);
    } else if (opt.backgroundBrush.style() != Qt::NoBrush) {
        brush = opt.backgroundBrush;
    } else if (opt.features & QStyleOptionViewItem::Alternate) {
        brush = opt.palette.brush(group, QPalette::AlternateBase);
    } else {
        const QWidget* viewport = view->viewport();
        if (!viewport->autoFillBackground() || viewport->backgroundRole() != QPalette::Base) return std::nullopt;
        brush = viewport->palette().brush(QPalette::Base);
    }
    if (brush.style() != Qt::SolidPattern || brush.color().alpha() != 255) return std::nullopt;
    return brush.color();
}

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
    std::uint64_t key = 0; // the caption's hash: its kept layout's key
    TFont font;
    TRect place; // the style's text rectangle less its margins
    TRect rect;  // the caption's rectangle, centred
    bool wrap = false;
    int width = 0;
    int height = 0;
};

struct MarkupDelegate::Private {
    // Captions laid out once and kept, by a hash of their text (checked on use).
    TMarkupLayoutCache layouts;
    TMarkupLayout& LayoutFor(std::uint64_t key, const std::string& caption) { return layouts.Get(key, caption, true); }
    void Used(std::uint64_t key) { layouts.Used(key); }

    // The param under the pointer, styled as hovered.
    QPointer<QAbstractItemView> hoverView;
    QPersistentModelIndex hoverIndex;
    int hoverAnchor = -1;
    // The viewport showing the hand, and the cursor it had before.
    QPointer<QWidget> handOn;
    QCursor savedCursor;
    // The views whose pointer and keys the delegate follows, and their sessions.
    std::vector<QPointer<QAbstractItemView>> watched;
    std::vector<QPointer<QObject>> sessions;
    // The param the keys are on (1-based; 0: none), in the item that was current then.
    QPointer<QAbstractItemView> focusView;
    QPersistentModelIndex focusIndex;
    int focusAnchor = 0;
    QMetaObject::Connection leaving; // another current item drops the framed param
    QPointer<QUndoStack> undo;
    // Expires when the delegate starts to go: a slot that deletes it stops whoever called it.
    std::shared_ptr<const void> life = std::make_shared<char>();
    bool writing = false; // the delegate's own caption write: not the host's change
    bool refused = false; // an undo or redo found its caption changed
    std::vector<std::weak_ptr<UndoRow>> rows;
    std::vector<QPointer<QAbstractItemModel>> models; // watched for the host's changes

    // The last cells the pointer was over, laid out: a pointer going to and fro between
    // cells finds their layouts without building each item's style option again. An entry
    // holds while the view's option for the cell, its caption and the generation match; the
    // generation moves with any change of the views' models (their other roles shape the
    // option too) and of what the delegate lays out with.
    struct KeptCell {
        const QWidget* view = nullptr;
        QModelIndex index;
        QRect rect;
        QStyle::State state;
        QStyleOptionViewItem::ViewItemFeatures features;
        QFont font;
        QSize decorationSize;
        Qt::LayoutDirection direction{};
        const QStyle* style = nullptr;
        QString caption;
        std::uint64_t generation = 0;
        Layout layout;
        // All but the state, which the two kinds compare each their way.
        bool Holds(const QModelIndex& i, const QStyleOptionViewItem& o, const QString& c,
                   std::uint64_t g) const {
            return index == i && view == o.widget && generation == g && rect == o.rect &&
                   features == o.features && decorationSize == o.decorationSize && direction == o.direction &&
                   style == StyleOf(o) && font == o.font && caption == c;
        }
    };
    std::array<KeptCell, 2> hitCells{};
    std::size_t hitNext = 0;
    // The hovered cell and the cell the pointer left, as last painted: hover paints them
    // again and again in the same option. Only those two are kept, so a page painted
    // anew keeps nothing.
    struct PaintCell : KeptCell {
        QStyleOptionViewItem::Position decorationPosition{};
        Qt::Alignment decorationAlignment, displayAlignment;
        Qt::CheckState checkState{};
        qint64 icon = 0;
        // The state chooses the icon's mode alone, as for the text rectangle.
        bool Matches(const QModelIndex& i, const QStyleOptionViewItem& o, const QString& c,
                     std::uint64_t g) const {
            return Holds(i, o, c, g) && (icon == 0 || state == o.state) &&
                   decorationPosition == o.decorationPosition &&
                   decorationAlignment == o.decorationAlignment && displayAlignment == o.displayAlignment &&
                   checkState == o.checkState && icon == o.icon.cacheKey();
        }
    };
    std::array<PaintCell, 2> paintCells{};
    std::size_t paintNext = 0;
    QPersistentModelIndex leftIndex; // the cell the pointer was over before the hovered one
    std::uint64_t generation = 1;
    std::vector<QPointer<QAbstractItemModel>> hitModels;
    void Changed() { ++generation; }
    int enteredListeners = 0; // paramEntered's connections, more or less (see connectNotify)

    // The style's text rectangle of an item. A known style finds it from the option alone, the
    // same for every item of a column laid out alike: it is asked once, and moved to the
    // item's place after.
    struct TextPlace {
        const QStyle* style = nullptr;
        const QWidget* widget = nullptr;
        QSize size;
        QStyleOptionViewItem::ViewItemFeatures features;
        QStyle::State state;
        QSize decorationSize;
        QStyleOptionViewItem::Position decorationPosition{};
        Qt::Alignment decorationAlignment, displayAlignment;
        Qt::LayoutDirection direction{};
        Qt::CheckState checkState{};
        qint64 icon = 0;
        QFont font;
        QRect relative;
        bool Matches(const QStyle* s, const QStyleOptionViewItem& o) const {
            // The state chooses the icon's mode alone.
            return style == s && widget == o.widget && size == o.rect.size() && features == o.features &&
                   (icon == 0 || state == o.state) && decorationSize == o.decorationSize &&
                   decorationPosition == o.decorationPosition && decorationAlignment == o.decorationAlignment &&
                   displayAlignment == o.displayAlignment && direction == o.direction && checkState == o.checkState &&
                   icon == o.icon.cacheKey() && font == o.font;
        }
    };
    TextPlace textPlace;

    // The view's font as the canvas names it, and a colour made readable on a background:
    // the same for every item of a view, so found once while they stay.
    QFont lastFont;
    TFont lastTFont;
    bool fontKnown = false;
    const TFont& FontOf(const QFont& f) {
        if (!fontKnown || !(f == lastFont)) {
            lastFont = f;
            lastTFont = QtCanvas::FromQFont(f);
            fontKnown = true;
        }
        return lastTFont;
    }
    struct Readability {
        TColor colour = clNone, background = clNone, readable = clNone;
        bool known = false;
    };
    // Two colours (params, hover) on two backgrounds (rows and alternate rows), at least.
    std::array<Readability, 4> readable{};
    int readableNext = 0;
    TColor Readable(TColor colour, TColor background) {
        for (const Readability& r : readable)
            if (r.known && r.colour == colour && r.background == background) return r.readable;
        Readability& r = readable[static_cast<std::size_t>(readableNext)];
        readableNext = (readableNext + 1) % static_cast<int>(readable.size());
        r = {colour, background, ReadableColor(colour, background), true};
        return r.readable;
    }
    QRect TextRect(const QStyle* style, const QStyleOptionViewItem& opt) {
        if (textPlace.style && textPlace.Matches(style, opt)) return textPlace.relative.translated(opt.rect.topLeft());
        const QRect text = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, opt.widget);
        if (KnownStyleOf(style) == KnownStyle::None || !opt.text.isEmpty()) {
            textPlace.style = nullptr;
            return text;
        }
        textPlace = {style, opt.widget, opt.rect.size(), opt.features, opt.state, opt.decorationSize,
                     opt.decorationPosition, opt.decorationAlignment, opt.displayAlignment, opt.direction,
                     opt.checkState, opt.icon.cacheKey(), opt.font, text.translated(-opt.rect.topLeft())};
        return text;
    }
};

MarkupDelegate::Layout MarkupDelegate::LayOut(const QStyleOptionViewItem& option, const QModelIndex& index,
                                              bool forSize) const {
    Layout l;
    l.caption = Utf8(index.data(captionRole_).toString());
    l.key = std::hash<std::string>{}(l.caption);
    l.font = d_->FontOf(option.font);
    l.wrap = (option.features & QStyleOptionViewItem::WrapText) != 0;

    // The style is not shown the markup, which is not what is painted. Some styles fit the
    // text rectangle to the text (Adwaita does in list views): a style not known to give text
    // the item's whole room is shown a stand-in as wide as the item, so that the caption has
    // all the room the style gives text; beside an icon the caption has the item's height, as
    // the known styles give it.
    QStyleOptionViewItem opt = option;
    opt.text.clear();
    const QStyle* style = StyleOf(option);
    if (KnownStyleOf(style) == KnownStyle::None)
        opt.text = QString(std::max(option.rect.width(), 1), QLatin1Char('x'));
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, option.widget) + 1;
    QRect text = d_->TextRect(style, opt);
    if (opt.decorationPosition == QStyleOptionViewItem::Left ||
        opt.decorationPosition == QStyleOptionViewItem::Right)
        text.setCoords(text.left(), option.rect.top(), text.right(), option.rect.bottom());
    text.adjust(margin, 0, -margin, 0);
    if (forSize) {
        // Every line counts, and lines break at the view's width only when it wraps.
        text.setHeight(kUnbounded);
        if (!(l.wrap && option.rect.width() > 0)) text.setWidth(kUnbounded);
    }
    const TRect r{text.left(), text.top(), text.left() + std::max(text.width(), 0), text.top() + text.height()};
    l.place = r;

    QtCanvas canvas;
    canvas.Font.Assign(l.font);
    // Centred down the cell; a right-to-left view reads a cell from its right edge.
    const TRect placed = d_->LayoutFor(l.key, l.caption).Place(canvas, r, images_, l.wrap, INT_MAX, 0,
                                                        !forSize && option.direction == Qt::RightToLeft,
                                                        &l.width, &l.height);
    d_->Used(l.key);
    l.rect = placed;
    return l;
}

// ---------------------------------------------------------------------------------------
// 2. Painting and size
// ---------------------------------------------------------------------------------------

void MarkupDelegate::setCaptionRole(int role) {
    captionRole_ = role;
    d_->Changed();
    emit sizeHintChanged(QModelIndex());
}

void MarkupDelegate::setParamColor(const QColor& color) { paramColor_ = color; }
void MarkupDelegate::setHoverColor(const QColor& color) { hoverColor_ = color; }

void MarkupDelegate::setImages(const TCustomImageList* images) {
    images_ = images;
    d_->layouts.Clear(); // layouts know the list by its address
    d_->Changed();
    emit sizeHintChanged(QModelIndex());
}

const MarkupDelegate::Layout* MarkupDelegate::PaintLayout(const QStyleOptionViewItem& opt,
                                                          const QModelIndex& index) const {
    Private& d = *d_;
    if (index != d.hoverIndex && index != d.leftIndex) return nullptr;
    const QString caption = index.data(captionRole_).toString();
    const auto cell =
        std::find_if(d.paintCells.begin(), d.paintCells.end(), [&](const Private::PaintCell& c) {
            return c.Matches(index, opt, caption, d.generation);
        });
    if (cell != d.paintCells.end()) return &cell->layout;
    Private::PaintCell& fill = d.paintCells[d.paintNext];
    d.paintNext = (d.paintNext + 1) % d.paintCells.size();
    fill = {{opt.widget,
             index,
             opt.rect,
             opt.state,
             opt.features,
             opt.font,
             opt.decorationSize,
             opt.direction,
             StyleOf(opt),
             caption,
             d.generation,
             {}},
            opt.decorationPosition,
            opt.decorationAlignment,
            opt.displayAlignment,
            opt.checkState,
            opt.icon.cacheKey()};
    fill.layout = LayOut(opt, index, false);
    return &fill.layout;
}

void MarkupDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    Watch(opt.widget);
    const Layout* kept = PaintLayout(opt, index);
    const Layout own = kept ? Layout{} : LayOut(opt, index, false);
    const Layout& l = kept ? *kept : own;

    // The style draws the item without its text: background, selection, check, icon, focus.
    opt.text.clear();
    StyleOf(opt)->drawControl(QStyle::CE_ItemViewItem, &opt, painter, opt.widget);

    const bool selected = (opt.state & QStyle::State_Selected) != 0;
    const QPalette::ColorGroup group = !(opt.state & QStyle::State_Enabled) ? QPalette::Disabled
                                       : (opt.state & QStyle::State_Active) ? QPalette::Active
                                                                            : QPalette::Inactive;
    const QColor text = opt.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text);
    int hoverAnchor = -1;
    if (d_->hoverIndex.isValid() && d_->hoverIndex == index && d_->hoverView == opt.widget)
        hoverAnchor = d_->hoverAnchor;

    // What the caption is painted over, for params that must read on it.
    const bool fromPalette = selected || opt.backgroundBrush.style() == Qt::NoBrush;
    const QColor background = selected ? opt.palette.color(group, QPalette::Highlight)
                              : opt.backgroundBrush.style() != Qt::NoBrush
                                  ? opt.backgroundBrush.color()
                                  : opt.palette.color(group, (opt.features & QStyleOptionViewItem::Alternate)
                                                                 ? QPalette::AlternateBase
                                                                 : QPalette::Base);

    painter->save();
    const TPaletteScope colours(opt.palette);
    QtCanvas canvas(painter);
    {
        const TRect cell{opt.rect.left(), opt.rect.top(), opt.rect.right() + 1, opt.rect.bottom() + 1};
        canvas.Font.Assign(l.font);
        canvas.Font.SetColor(ToTColor(text));
        canvas.Brush.SetStyle(TBrushStyle::bsClear);
        TMarkupStyle style;
        style.Images = images_;
        style.HoverAnchor = hoverAnchor;
        style.FocusAnchor = FocusAnchor(qobject_cast<const QAbstractItemView*>(opt.widget), index) - 1;
        style.AsSelected = selected;
        style.WordWrap = l.wrap;
        // Params read on the palette's background whatever the palette; a background the
        // model gives (Qt::BackgroundRole) is the host's choice, with its colours as they are.
        // A selection's colours are the palette's, and there params are told from the text
        // around them by their underline.
        const auto readable = [&](const QColor& c) {
            return fromPalette ? d_->Readable(ToTColor(c), ToTColor(background)) : ToTColor(c);
        };
        style.HoverOnly = !selected;
        style.AnchorColor = selected ? ToTColor(text) : readable(paramColor_);
        style.HoverColor = selected ? clNone : readable(hoverColor_);
        // Over one colour the caption is drawn from its picture, the same pixels as its runs. The
        // focus frame the style drew runs along the edges of its rectangle.
        std::optional<TPlainBackground> under;
        if (const std::optional<QColor> plain = PlainItemColour(opt)) {
            QRect area = QRect(l.place.Left, l.place.Top, l.place.Width(), l.place.Height()) & opt.rect;
            if (opt.state & QStyle::State_HasFocus)
                area &= StyleOf(opt)->subElementRect(QStyle::SE_ItemViewItemFocusRect, &opt, opt.widget)
                            .adjusted(2, 2, -2, -2);
            if (!area.isEmpty())
                under = TPlainBackground{ToTColor(*plain),
                                         TRect{area.left(), area.top(), area.right() + 1, area.bottom() + 1}};
        }
        TMarkupLayout& laidOut = d_->LayoutFor(l.key, l.caption);
        TMarkupPaint out;
        laidOut.Paint(canvas, l.rect, style, out, under ? &*under : nullptr, &cell);
        // Around the dotted frame, the focus as the style shows it, standing out from the cell
        // as much as a control's edge should (3 to 1); laid out on a canvas that only
        // measures, as the hit test lays it out.
        if (style.FocusAnchor >= 0) {
            QtCanvas measuring;
            measuring.Font.Assign(l.font);
            const QColor focus = selected ? text : opt.palette.color(group, QPalette::Highlight);
            DrawAnchorFocus(canvas, *laidOut.Layout(measuring, l.rect, ShapingStyle(images_, l.wrap)),
                            style.FocusAnchor, ReadableColor(ToTColor(focus), ToTColor(background), 3.0));
        }
        d_->Used(l.key);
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
    return Q(DecodeParamValue(value));
}

bool MarkupDelegate::setParam(const QModelIndex& index, const QString& href, const QString& value) const {
    if (!index.isValid()) return false;
    std::string caption = Utf8(index.data(captionRole_).toString());
    std::string old;
    if (!FindParamValue(caption, Utf8(href), old)) return false;
    ReplaceParamValue(caption, Utf8(href), EncodeParamValue(Utf8(value)));
    // Writing through the index's own model is what a view does with its editors' data.
    auto* model = const_cast<QAbstractItemModel*>(index.model());
    return model->setData(index, Q(caption), writeRole());
}

// The param under a point, or a param found by its place among the item's anchors, laid
// out as paint lays it out.
struct MarkupDelegate::Hit {
    QModelIndex index;
    std::string href; // empty: no param there
    int anchor = -1;  // the renderer's number of the anchor (1-based)
    QRect rect;       // viewport coordinates: HitAt's what the point found, ParamOf's rects.Place
    TAnchorRects rects; // where it is, viewport coordinates (ParamOf only)
    QRect cell;       // the item's rectangle (HitAt only)
};

namespace {

bool Editable(const QModelIndex& index) { return index.isValid() && (index.flags() & Qt::ItemIsEditable); }

} // namespace

MarkupDelegate::Hit MarkupDelegate::HitAt(const QAbstractItemView* view, const QPoint& pos) const {
    Hit hit;
    hit.index = view->indexAt(pos);
    if (!hit.index.isValid()) return hit;
    Private& d = *d_;
    if (QAbstractItemModel* model = view->model();
        model &&
        std::none_of(d.hitModels.begin(), d.hitModels.end(), [model](const auto& m) { return m == model; })) {
        std::erase_if(d.hitModels, [](const auto& m) { return m.isNull(); });
        d.hitModels.emplace_back(model);
        auto* self = const_cast<MarkupDelegate*>(this);
        const auto changed = [self] { self->d_->Changed(); };
        connect(model, &QAbstractItemModel::dataChanged, self, changed);
        connect(model, &QAbstractItemModel::modelReset, self, changed);
        connect(model, &QAbstractItemModel::layoutChanged, self, changed);
        connect(model, &QAbstractItemModel::rowsInserted, self, changed);
        connect(model, &QAbstractItemModel::rowsRemoved, self, changed);
        connect(model, &QAbstractItemModel::rowsMoved, self, changed);
        connect(model, &QAbstractItemModel::columnsInserted, self, changed);
        connect(model, &QAbstractItemModel::columnsRemoved, self, changed);
        connect(model, &QAbstractItemModel::columnsMoved, self, changed);
        connect(model, &QObject::destroyed, self, changed);
    }
    QStyleOptionViewItem opt = ViewAccess::OptionFor(view, hit.index);
    const QString caption = hit.index.data(captionRole_).toString();
    hit.cell = opt.rect;
    // Here the option is the view's alone: its state is compared whole.
    const auto cell = std::find_if(d.hitCells.begin(), d.hitCells.end(), [&](const Private::KeptCell& c) {
        return c.Holds(hit.index, opt, caption, d.generation) && c.state == opt.state;
    });
    const Private::KeptCell* kept = cell != d.hitCells.end() ? &*cell : nullptr;
    if (!kept) {
        Private::KeptCell& fill = d.hitCells[d.hitNext];
        d.hitNext = (d.hitNext + 1) % d.hitCells.size();
        fill = {view,         hit.index, opt.rect,           opt.state,
                opt.features, opt.font,  opt.decorationSize, opt.direction,
                StyleOf(opt), caption,   d.generation,       {}};
        initStyleOption(&opt, hit.index);
        fill.layout = LayOut(opt, hit.index, false);
        kept = &fill;
    }
    const Layout& l = kept->layout;
    QtCanvas canvas;
    canvas.Font.Assign(l.font);
    TMarkupHit found = d_->LayoutFor(l.key, l.caption).HitTest(canvas, l.rect, ShapingStyle(images_, l.wrap), pos.x(), pos.y(), INT_MAX);
    d_->Used(l.key);
    hit.href = std::move(found.Href);
    hit.anchor = found.Anchor;
    const TRect& box = found.Box;
    if (hit.href.empty())
        hit.anchor = -1;
    else if (found.Anchor > 0)
        hit.rect = QRect(QPoint(box.Left, box.Top), QPoint(box.Right, box.Bottom - 1));
    return hit;
}

MarkupDelegate::Hit MarkupDelegate::ParamOf(const QAbstractItemView* view, const QModelIndex& index,
                                           const QString& href, int anchor, int* anchors) const {
    Hit hit;
    hit.index = index;
    QStyleOptionViewItem opt = ViewAccess::OptionFor(view, index);
    initStyleOption(&opt, index);
    const Layout l = LayOut(opt, index, false);
    const std::string wanted = Utf8(href);
    QtCanvas canvas;
    canvas.Font.Assign(l.font);
    const std::shared_ptr<const TCaptionLayout> laidOut =
        d_->LayoutFor(l.key, l.caption).Layout(canvas, l.rect, ShapingStyle(images_, l.wrap));
    d_->Used(l.key);
    const std::vector<TCaptionAnchor>& all = laidOut->Anchors();
    if (anchors) *anchors = static_cast<int>(all.size());
    for (std::size_t n = 0; n < all.size(); ++n) {
        const TCaptionAnchor& a = all[n];
        if (anchor > 0 && static_cast<int>(n) + 1 != anchor) continue;
        if (a.Href.empty() || (!wanted.empty() && !SameText(a.Href, wanted))) continue;
        hit.href = a.Href;
        hit.anchor = static_cast<int>(n) + 1;
        hit.rects = AnchorRects(*laidOut, static_cast<int>(n));
        hit.rect = QtCanvas::ToQtRect(hit.rects.Place);
        break;
    }
    return hit;
}

QString MarkupDelegate::paramAt(const QAbstractItemView* view, const QPoint& pos, QModelIndex* index,
                                QRect* rect) const {
    if (!view) return {};
    const Hit hit = HitAt(view, pos);
    if (index) *index = hit.index;
    if (!hit.href.empty() && rect) {
        // Where a click on it stands (AnchorRects' Place), as every other reader places it.
        const Hit at = hit.anchor > 0 ? ParamOf(view, hit.index, QString(), hit.anchor) : Hit();
        *rect = at.rects.Drawn() ? QtCanvas::ToQtRect(at.rects.Place) : hit.rect;
    }
    return Q(hit.href);
}

QRect MarkupDelegate::paramRect(const QAbstractItemView* view, const QModelIndex& index,
                                const QString& href) const {
    if (!view || !index.isValid() || href.isEmpty()) return {};
    return QtCanvas::ToQtRect(ParamOf(view, index, href).rects.Union);
}

// ---------------------------------------------------------------------------------------
// 4. Activation
// ---------------------------------------------------------------------------------------

namespace {
// The index of the model behind every proxy between it and the view (itself without one).
QModelIndex SourceOf(const QModelIndex& index) {
    QModelIndex source = index;
    while (const auto* proxy = qobject_cast<const QAbstractProxyModel*>(source.model())) {
        const QModelIndex below = proxy->mapToSource(source);
        if (!below.isValid()) break; // a proxy that makes its own rows: its index is the row
        source = below;
    }
    return source;
}

// Set while obsolete commands are taken off a stack (the stack's own signals come back
// here), and while a command of ours runs inside the stack's undo or redo (the stack drops
// the obsolete ones itself once that returns, and its index change purges the rest).
bool purging = false;
int applying = 0;

// Obsolete commands at the stack's two ends (the next to undo, the next to redo) leave it:
// the stack drops an obsolete command, without running it, when it comes to it.
void PurgeObsolete(QUndoStack& stack) {
    if (purging || applying > 0) return;
    purging = true;
    // Each step takes one command off; a step that takes none (a macro is being recorded)
    // ends it.
    const auto takeOff = [&stack](bool undoSide) {
        while (true) {
            const int at = undoSide ? stack.index() - 1 : stack.index();
            if (at < 0 || at >= stack.count() || !stack.command(at)->isObsolete()) return;
            const int count = stack.count();
            undoSide ? stack.undo() : stack.redo();
            if (stack.count() == count) return;
        }
    };
    takeOff(true);
    takeOff(false);
    purging = false;
}
} // namespace

// The item a view is editing, as the activation sees it: its caption is the model's data,
// written back with setData. The index is persistent, so an edit still lands in its row
// when rows move while the editor is open, and nowhere when the row is gone. The row is also
// held in the source model behind any proxy, taken when the editor opened: what the signals
// name, and where the edit goes once a proxy's filter no longer shows the row.
//
// With a view, the site of that view's editors (it goes with the view's session); without,
// a site of the delegate alone (undo and redo).
class MarkupDelegate::Site : public TParamSite {
public:
    Site(MarkupDelegate& delegate, QAbstractItemView* view)
        : delegate_(delegate), view_(view), own_(view ? std::make_shared<char>() : nullptr) {}
    // The site addresses the item at index.
    void PointAt(const QModelIndex& index) {
        index_ = index;
        const QModelIndex source = SourceOf(index);
        source_ = source.isValid() ? source : index;
    }
    const QPersistentModelIndex& Source() const { return source_; }
    std::weak_ptr<const void> Life() const override {
        return own_ ? std::weak_ptr<const void>(own_) : delegate_.d_->life;
    }

    bool ReadCaption(std::string& caption) override {
        writeFailed_ = false;
        const QModelIndex at = Target();
        if (!at.isValid()) return false;
        caption = Utf8(at.data(delegate_.captionRole_).toString());
        return true;
    }
    void WriteCaption(const std::string& caption) override {
        const QModelIndex at = Target();
        auto* model = const_cast<QAbstractItemModel*>(at.model());
        const std::weak_ptr<const void> life = Life(); // the model's signals reach the host too
        delegate_.d_->writing = true;
        writeFailed_ = !model || !model->setData(at, Q(caption), delegate_.writeRole());
        if (!life.expired()) delegate_.d_->writing = false;
    }
    // Anchor n (1-based) pointed at, where the item's caption has it now (AnchorRects' Place),
    // in viewport coordinates, on screen; a hit on no anchor's text stands at the viewport's corner.
    TParamPlace PlaceOf(int anchor) override {
        TParamPlace p;
        if (!view_) return p;
        const Hit at = anchor > 0 && Target().isValid() ? delegate_.ParamOf(view_, Target(), QString(), anchor)
                                                        : Hit();
        const TRect place = at.rects.Drawn() ? at.rects.Place : TRect();
        const QPoint topLeft = view_->viewport()->mapToGlobal(QPoint(place.Left, place.Top));
        p.X0 = topLeft.x();
        p.Top = topLeft.y();
        p.Bottom = topLeft.y() + place.Height();
        p.W = place.Width();
        return p;
    }
    bool SortedLists() const override { return delegate_.paramListSorted_; }

    void Click(const std::string& href, std::string& value) override {
        if (delegate_.onParamClick) delegate_.onParamClick(index_, href, value);
    }
    void PopupValues(const std::string& href, TStringList& values, bool& doPopup) override {
        if (delegate_.onParamPopup) delegate_.onParamPopup(index_, href, values, doPopup);
    }
    void ListValues(const std::string& href, TStringList& values, bool& doPopup) override {
        if (delegate_.onParamList) delegate_.onParamList(index_, href, values, doPopup);
    }
    void Prepare(const std::string& href, std::string& value) override {
        if (delegate_.onParamPrepare) delegate_.onParamPrepare(index_, href, value);
    }
    void Changing(const std::string& href, const std::string& oldValue, const std::string& newValue,
                  bool& allow) override {
        const std::weak_ptr<const void> life = Life();
        if (delegate_.onParamChanging) delegate_.onParamChanging(index_, href, oldValue, newValue, allow);
        if (life.expired()) return; // the hook deleted the view or the delegate
        TParamRequest request;
        request.value = Decoded(newValue);
        if (!allow) request.refuse();
        emit delegate_.paramChanging(index_, Q(href), Decoded(oldValue), &request);
        allow = request.isAccepted();
    }
    // A model that refused the new caption changed nothing, and nothing is reported.
    void Changed(const std::string& href, const std::string& oldValue, const std::string& newValue) override {
        if (!writeFailed_) emit delegate_.paramChanged(source_, Q(href), Decoded(oldValue), Decoded(newValue));
    }
    void Committed(const std::string& href, const std::string& oldValue, const std::string& newValue) override;

private:
    // The view's row while the view shows it, else the source row.
    QModelIndex Target() const { return index_.isValid() ? QModelIndex(index_) : QModelIndex(source_); }

    MarkupDelegate& delegate_;
    QPointer<QAbstractItemView> view_;
    std::shared_ptr<char> own_;
    QPersistentModelIndex index_;
    QPersistentModelIndex source_;
    bool writeFailed_ = false;
};

// A row (source model) with undo commands of the delegate, and the caption the delegate's
// last write left in it: another caption there is the host's doing.
struct MarkupDelegate::UndoRow {
    QPersistentModelIndex index;
    std::string left;
};

// A user's change as an undo command: undo and redo write the value back into the item's
// caption the way the change wrote it, without asking the host. A command whose row is gone,
// or whose caption is no longer the one the delegate left there, writes nothing: it is made
// obsolete and leaves the stack.
class MarkupDelegate::ChangeCommand : public QUndoCommand {
public:
    ChangeCommand(MarkupDelegate& delegate, std::shared_ptr<UndoRow> row, std::string href, std::string oldValue,
                  std::string newValue, const QString& text)
        : QUndoCommand(text), delegate_(&delegate), row_(std::move(row)), href_(std::move(href)),
          oldValue_(std::move(oldValue)), newValue_(std::move(newValue)) {}
    void undo() override { Apply(oldValue_); }
    void redo() override {
        if (pushed_) Apply(newValue_);
        pushed_ = true; // the change is in the caption already when it is pushed
    }
    bool Of(const MarkupDelegate* delegate) const { return delegate_ == delegate; }
    const std::shared_ptr<UndoRow>& Row() const { return row_; }

private:
    void Apply(const std::string& value) {
        MarkupDelegate* delegate = delegate_.data();
        if (!delegate || !row_->index.isValid() || delegate->CaptionOf(row_->index) != row_->left) {
            setObsolete(true);
            if (delegate) delegate->d_->refused = true;
            return;
        }
        const std::weak_ptr<const void> life = delegate->d_->life; // a slot may delete the delegate
        Site site(*delegate, nullptr);
        site.PointAt(row_->index);
        ++applying;
        try {
            CommitParamValue(site, href_, value, TCommitKind::Restore);
        } catch (const std::exception& e) {
            ShowError(e.what()); // runs from a key press: never out through the event loop
        } catch (...) {
            ShowError(Tr(kHandlerFailed));
        }
        --applying;
        if (!life.expired() && row_->index.isValid()) row_->left = delegate->CaptionOf(row_->index);
    }
    QPointer<MarkupDelegate> delegate_;
    std::shared_ptr<UndoRow> row_;
    std::string href_, oldValue_, newValue_;
    bool pushed_ = false;
};

std::string MarkupDelegate::CaptionOf(const QModelIndex& index) const {
    return Utf8(index.data(captionRole_).toString());
}

void MarkupDelegate::Site::Committed(const std::string& href, const std::string& oldValue,
                                     const std::string& newValue) {
    QUndoStack* stack = delegate_.d_->undo;
    if (writeFailed_ || !stack || !source_.isValid()) return;
    const std::string caption = delegate_.CaptionOf(source_);
    const std::shared_ptr<UndoRow> row = delegate_.UndoRowOf(source_);
    row->left = caption;
    stack->push(new ChangeCommand(delegate_, row, href, oldValue, newValue, Q(ChangeText(caption, href, newValue))));
}

std::shared_ptr<MarkupDelegate::UndoRow> MarkupDelegate::UndoRowOf(const QPersistentModelIndex& index) {
    Private& d = *d_;
    std::erase_if(d.rows, [](const std::weak_ptr<UndoRow>& r) { return r.expired(); });
    for (const std::weak_ptr<UndoRow>& r : d.rows)
        if (const auto row = r.lock(); row && row->index == index) return row;
    auto row = std::make_shared<UndoRow>();
    row->index = index;
    d.rows.push_back(row);
    // What the host does to this model may leave the commands of its rows behind.
    QAbstractItemModel* model = const_cast<QAbstractItemModel*>(index.model());
    if (model && std::none_of(d.models.begin(), d.models.end(), [model](const auto& m) { return m == model; })) {
        d.models.emplace_back(model);
        connect(model, &QAbstractItemModel::dataChanged, this,
                [this](const QModelIndex& first, const QModelIndex& last) { DropStaleCommands(&first, &last); });
        for (auto gone : {&QAbstractItemModel::rowsRemoved, &QAbstractItemModel::columnsRemoved})
            connect(model, gone, this, [this] { DropStaleCommands(); });
        connect(model, &QAbstractItemModel::modelReset, this, [this] { DropStaleCommands(); });
        connect(model, &QAbstractItemModel::layoutChanged, this, [this] { DropStaleCommands(); });
        connect(model, &QObject::destroyed, this, [this] { DropStaleCommands(); });
    }
    return row;
}

void MarkupDelegate::DropStaleCommands(const QModelIndex* first, const QModelIndex* last) {
    Private& d = *d_;
    if (d.writing) return; // the delegate's own write
    std::vector<std::shared_ptr<UndoRow>> stale;
    for (const std::weak_ptr<UndoRow>& r : d.rows) {
        const auto row = r.lock();
        if (!row) continue;
        const QModelIndex& at = row->index;
        const bool inRange = !first || (at.model() == first->model() && at.parent() == first->parent() &&
                                        at.row() >= first->row() && at.row() <= last->row() &&
                                        at.column() >= first->column() && at.column() <= last->column());
        if (!at.isValid() || (inRange && CaptionOf(at) != row->left)) stale.push_back(row);
    }
    if (stale.empty()) return;
    std::erase_if(d.rows, [&](const std::weak_ptr<UndoRow>& r) {
        const auto row = r.lock();
        return !row || std::find(stale.begin(), stale.end(), row) != stale.end();
    });
    if (QUndoStack* stack = d.undo) DropCommands(*stack, [&](const ChangeCommand& c) {
        return std::find(stale.begin(), stale.end(), c.Row()) != stale.end();
    });
}

void MarkupDelegate::DropCommands(QUndoStack& stack, const std::function<bool(const ChangeCommand&)>& drop) {
    for (int i = 0; i < stack.count(); ++i) {
        const auto* c = dynamic_cast<const ChangeCommand*>(stack.command(i));
        if (c && c->Of(this) && drop(*c)) const_cast<ChangeCommand*>(c)->setObsolete(true);
    }
    PurgeObsolete(stack);
}

QUndoStack* MarkupDelegate::undoStack() const { return d_->undo; }
void MarkupDelegate::setUndoStack(QUndoStack* stack) {
    if (d_->undo) disconnect(d_->undo, nullptr, this, nullptr);
    d_->undo = stack;
    // Whoever moved the stack, the commands now at its ends must still find their captions.
    if (stack) connect(stack, &QUndoStack::indexChanged, this, [this] { DropStaleCommands(); });
    // Obsolete commands in the middle of the stack leave it as undo and redo reach them, also
    // once the delegate is gone (the stack holds the connection).
    if (stack && !stack->property("corvelaPurges").toBool()) {
        stack->setProperty("corvelaPurges", true);
        QObject::connect(stack, &QUndoStack::indexChanged, stack, [stack] { PurgeObsolete(*stack); });
    }
}

// The site and the activation of one view. A child of the view made before the activation
// makes its menu and editors (children of the view too), so the view deletes it, and with
// it the editors, before it would delete the editors on its own.
class MarkupDelegate::Session : public QObject {
public:
    Session(MarkupDelegate& delegate, QAbstractItemView& view)
        : QObject(&view), site(delegate, &view), activation(site, [&view](TParamActivation& a) {
              return std::make_unique<TWidgetPresenter>(a, &view);
          }) {}
    Site site;
    TParamActivation activation;
};

MarkupDelegate::MarkupDelegate(QObject* parent) : QStyledItemDelegate(parent), d_(std::make_unique<Private>()) {
    InstallMarkupDelegateAccessibility();
}

MarkupDelegate::~MarkupDelegate() {
    d_->life.reset();
    // Its commands would change nothing any more.
    if (QUndoStack* stack = d_->undo) DropCommands(*stack, [](const ChangeCommand&) { return true; });
    // The views drop a deleted event filter by themselves; the delegate may be going with a
    // view that is half destroyed, so it touches only what the pointers say is still there.
    for (const QPointer<QObject>& s : d_->sessions)
        delete s.data();
    if (d_->handOn) d_->handOn->setCursor(d_->savedCursor);
}

bool MarkupDelegate::Activate(QAbstractItemView* view, const Hit& hit) {
    if (!view || hit.href.empty() || !Editable(hit.index)) return false;
    // The editors write into the item the site points at: the one clicked, made current as
    // a click on it would make it.
    if (view->currentIndex() != hit.index) view->setCurrentIndex(hit.index);
    Session* session = nullptr;
    std::erase_if(d_->sessions, [](const QPointer<QObject>& s) { return s.isNull(); });
    for (const QPointer<QObject>& s : d_->sessions)
        if (s->parent() == view) session = static_cast<Session*>(s.data());
    if (!session) d_->sessions.emplace_back(session = new Session(*this, *view));
    session->site.PointAt(hit.index);
    NameCellParamEditors(*this, view, hit.index, hit.anchor, session->activation);
    // The host's handlers may delete the delegate, the view or the session on the way.
    const QPointer<MarkupDelegate> self(this);
    const QPointer<QAbstractItemView> liveView(view);
    const QPointer<QObject> liveSession(session);
    const QPersistentModelIndex item(hit.index);
    session->activation.Activate(hit.href, hit.anchor);
    // A menu or a dialog of the host has come and gone without the keys leaving the view: a
    // reader that followed it hears where they are again.
    if (self && liveView && liveSession && item.isValid() && !session->activation.AnyOpen())
        NotifyCellParamFocus(view, item, FocusAnchor(view, item));
    return true;
}

bool MarkupDelegate::activateParam(QAbstractItemView* view, const QModelIndex& index, const QString& href) {
    if (!view || !Editable(index)) return false;
    return Activate(view, ParamOf(view, index, href));
}

// ---------------------------------------------------------------------------------------
// 5. Pointer and keys
// ---------------------------------------------------------------------------------------

// Hover needs every movement, also without a button held, and Enter never reaches a
// delegate through the view: each view the delegate paints in is watched, once.
void MarkupDelegate::Watch(const QWidget* widget) const {
    auto* view = qobject_cast<QAbstractItemView*>(const_cast<QWidget*>(widget));
    if (!view) return;
    auto& watched = d_->watched;
    std::erase_if(watched, [](const auto& w) { return w.isNull(); });
    if (std::any_of(watched.begin(), watched.end(), [view](const auto& w) { return w == view; })) return;
    watched.emplace_back(view);
    auto* self = const_cast<MarkupDelegate*>(this);
    view->installEventFilter(self);
    view->viewport()->installEventFilter(self);
    view->viewport()->setMouseTracking(true);
}

namespace {
// What the view's update(index) does, for items whose rectangles are known. Two items side
// by side, a pointer's usual way, are one rectangle (with the grid line between them).
void UpdateItems(QAbstractItemView* view, QRect a, QRect b) {
    const QRect shown = view->viewport()->rect();
    if (!a.intersects(shown)) a = QRect();
    if (!b.intersects(shown)) b = QRect();
    const QRect both = a | b;
    const auto near = [](int end, int start) { return start - end == 1 || start - end == 2; };
    const bool oneRect = a.isNull() || b.isNull() || a == b ||
                         (a.left() == b.left() && a.width() == b.width() &&
                          (near(a.bottom(), b.top()) || near(b.bottom(), a.top()))) ||
                         (a.top() == b.top() && a.height() == b.height() &&
                          (near(a.right(), b.left()) || near(b.right(), a.left())));
    if (oneRect) {
        if (!both.isNull()) view->viewport()->update(both);
        return;
    }
    view->viewport()->update(a);
    view->viewport()->update(b);
}
} // namespace

void MarkupDelegate::SetHover(QAbstractItemView* view, const QModelIndex& index, int anchor,
                              const QRect* rect) {
    Private& d = *d_;
    if (d.hoverView != view || d.hoverIndex != index || d.hoverAnchor != anchor) {
        const QRect left =
            d.hoverView && d.hoverIndex.isValid() ? d.hoverView->visualRect(d.hoverIndex) : QRect();
        const QRect entered = !view || !index.isValid() ? QRect() : rect ? *rect : view->visualRect(index);
        if (d.hoverView == view && view)
            UpdateItems(view, left, entered);
        else {
            if (d.hoverView) UpdateItems(d.hoverView, left, QRect());
            if (view) UpdateItems(view, entered, QRect());
        }
        // Swapped, so that going back to the cell left reuses its persistent index.
        if (d.hoverIndex != index) std::swap(d.leftIndex, d.hoverIndex);
        if (d.hoverIndex != index) d.hoverIndex = index;
        d.hoverView = view;
        d.hoverAnchor = anchor;
    }
    QWidget* viewport = anchor > 0 && view ? view->viewport() : nullptr;
    if (d.handOn == viewport) return;
    // The hand replaces whatever cursor the viewport had, which comes back when it goes.
    if (d.handOn) d.handOn->setCursor(d.savedCursor);
    d.handOn = viewport;
    if (viewport) {
        d.savedCursor = viewport->cursor();
        viewport->setCursor(Qt::PointingHandCursor);
    }
}

int MarkupDelegate::FocusAnchor(const QAbstractItemView* view, const QModelIndex& index) const {
    const Private& d = *d_;
    return view && d.focusView == view && index.isValid() && d.focusIndex == index && view->currentIndex() == index
               ? d.focusAnchor
               : 0;
}

void MarkupDelegate::SetFocusAnchor(QAbstractItemView* view, const QModelIndex& index, int anchor) {
    Private& d = *d_;
    if (d.focusView && d.focusIndex.isValid()) d.focusView->update(d.focusIndex);
    d.focusView = view;
    d.focusIndex = index;
    d.focusAnchor = anchor;
    QObject::disconnect(d.leaving);
    if (view && index.isValid()) {
        view->update(index);
        if (QItemSelectionModel* selection = view->selectionModel())
            d.leaving = connect(selection, &QItemSelectionModel::currentChanged, this,
                                [this] { SetFocusAnchor(nullptr, QModelIndex(), 0); });
        NotifyCellParamFocus(view, index, anchor);
    }
}

bool MarkupDelegate::KeyPress(QAbstractItemView* view, QKeyEvent* key) {
    if (QUndoStack* stack = d_->undo) {
        const bool undo = key->matches(QKeySequence::Undo);
        if (undo || key->matches(QKeySequence::Redo) ||
            key->keyCombination() == QKeyCombination(Qt::CTRL | Qt::SHIFT, Qt::Key_Z) ||
            key->keyCombination() == QKeyCombination(Qt::CTRL, Qt::Key_Y)) {
            // A command that finds its caption changed leaves the stack without writing: the
            // key goes on to the next one, so that it never moves the stack for nothing.
            const std::weak_ptr<const void> life = d_->life;
            QPointer<QUndoStack> alive(stack);
            DropStaleCommands(); // a caption changed without the model saying so
            do {
                d_->refused = false;
                undo ? stack->undo() : stack->redo();
            } while (!life.expired() && alive && d_->refused && (undo ? stack->canUndo() : stack->canRedo()));
            return true;
        }
    }
    const QModelIndex current = view->currentIndex();
    if (!Editable(current)) return false;
    const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
    const int k = key->key();
    const int focused = FocusAnchor(view, current);
    if ((k == Qt::Key_Tab && mods == Qt::NoModifier) || k == Qt::Key_Backtab) {
        // From param to param of the item; past the last (first) one the key leaves it.
        int count = 0;
        ParamOf(view, current, QString(), -1, &count);
        const int next = k == Qt::Key_Tab ? focused + 1 : (focused == 0 ? count : focused - 1);
        if (next >= 1 && next <= count) {
            SetFocusAnchor(view, current, next);
            return true;
        }
        SetFocusAnchor(nullptr, QModelIndex(), 0);
        return false;
    }
    const bool opens = ((k == Qt::Key_Return || k == Qt::Key_Enter || k == Qt::Key_F2 || k == Qt::Key_Space) &&
                        mods == Qt::NoModifier) ||
                       (k == Qt::Key_Down && mods == Qt::AltModifier);
    if (!opens) return false;
    return Activate(view, ParamOf(view, current, QString(), focused));
}

bool MarkupDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) {
    const QEvent::Type type = event->type();
    auto* view = qobject_cast<QAbstractItemView*>(const_cast<QWidget*>(option.widget));
    if (view && (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick) &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        const Hit hit = HitAt(view, static_cast<QMouseEvent*>(event)->position().toPoint());
        // A press on a param opens it; the double click that may follow is the param's too.
        if (hit.index == index && Editable(index) && !hit.href.empty()) {
            if (type == QEvent::MouseButtonPress) Activate(view, hit);
            return true;
        }
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

// Counted rather than asked at every move. A receiver deleted without a disconnect may
// leave the count high: the value is then found for nobody, as it was before.
void MarkupDelegate::connectNotify(const QMetaMethod& signal) {
    if (signal == QMetaMethod::fromSignal(&MarkupDelegate::paramEntered)) ++d_->enteredListeners;
}
void MarkupDelegate::disconnectNotify(const QMetaMethod& signal) {
    // An invalid method: all connections went at once.
    if (!signal.isValid() || signal == QMetaMethod::fromSignal(&MarkupDelegate::paramEntered))
        d_->enteredListeners =
            isSignalConnected(QMetaMethod::fromSignal(&MarkupDelegate::paramEntered)) ? 1 : 0;
}

bool MarkupDelegate::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    // Paints and the rest pass by untouched, and first.
    if (type != QEvent::KeyPress && type != QEvent::MouseMove && type != QEvent::Leave) return false;
    if (auto* view = qobject_cast<QAbstractItemView*>(watched)) {
        return type == QEvent::KeyPress && KeyPress(view, static_cast<QKeyEvent*>(event));
    }
    auto* viewport = qobject_cast<QWidget*>(watched);
    auto* view = viewport ? qobject_cast<QAbstractItemView*>(viewport->parentWidget()) : nullptr;
    if (view && view->viewport() == viewport) {
        if (type == QEvent::MouseMove) {
            const Hit hit = HitAt(view, static_cast<QMouseEvent*>(event)->position().toPoint());
            // Nothing opens on an item that cannot be edited: no hand, no hovered look.
            const bool live = hit.anchor > 0 && Editable(hit.index);
            SetHover(view, hit.index, live ? hit.anchor : -1, &hit.cell);
            if (live) {
                // The value is found only for someone who listens.
                if (d_->enteredListeners > 0) {
                    std::string value;
                    FindParamValue(CaptionOf(hit.index), hit.href, value);
                    const QPointer<QWidget> alive(viewport);
                    emit paramEntered(hit.index, Q(hit.href), Decoded(value));
                    if (!alive) return true; // a slot deleted the view: the move goes nowhere
                }
            }
        } else if (type == QEvent::Leave) {
            SetHover(view, QModelIndex(), -1);
        }
    }
    // The base class would take a watched view for an editor of its own and close it when
    // it loses the focus: the delegate has no editors there, only views to watch.
    return false;
}

// ---------------------------------------------------------------------------------------
// 6. What the accessibility of the cells reads
// ---------------------------------------------------------------------------------------

std::string MarkupDelegateAccess::Caption(const MarkupDelegate& delegate, const QModelIndex& index) {
    return Utf8(index.data(delegate.captionRole_).toString());
}

std::vector<MarkupDelegateAccess::Place> MarkupDelegateAccess::Params(const MarkupDelegate& delegate,
                                                                      const QAbstractItemView* view,
                                                                      const QModelIndex& index) {
    std::vector<Place> out;
    int count = 0;
    delegate.ParamOf(view, index, QString(), -1, &count);
    for (int n = 1; n <= count; ++n) {
        MarkupDelegate::Hit hit = delegate.ParamOf(view, index, QString(), n);
        if (!hit.href.empty()) {
            std::vector<QRect> lines;
            for (const TRect& line : hit.rects.Lines)
                lines.push_back(QtCanvas::ToQtRect(line));
            out.push_back({n, std::move(hit.href), QtCanvas::ToQtRect(hit.rects.Union), std::move(lines)});
        }
    }
    return out;
}

bool MarkupDelegateAccess::Open(MarkupDelegate& delegate, QAbstractItemView* view, const QModelIndex& index,
                                int anchor) {
    return view && Editable(index) && delegate.Activate(view, delegate.ParamOf(view, index, QString(), anchor));
}

int MarkupDelegateAccess::KeysOn(const MarkupDelegate& delegate, const QAbstractItemView* view,
                                 const QModelIndex& index) {
    return delegate.FocusAnchor(view, index);
}

} // namespace corvela
