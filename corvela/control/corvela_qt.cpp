// The control's Qt-style entry points: the QWidget parent constructor, the look as QColor
// properties and params read and written as QString.
#include "corvela/control/corvela.h"

#include "platform/graphics/colors.h"

#include <QColor>

namespace corvela {

namespace {

// ColorToRGB's result is read with red in the low byte, then green, then blue: 0xFF8000 gives red
// 0, green 128, blue 255.
QColor ToQColor(TColor c) {
    const std::uint32_t rgb = ColorToRGB(c);
    return QColor(rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF);
}

// Packs the channels in the order ToQColor unpacks them. Alpha is dropped, and a
// default-constructed (invalid) QColor comes out as 0, black.
TColor FromQColor(const QColor& c) {
    return static_cast<TColor>(c.red() | (c.green() << 8) | (c.blue() << 16));
}

} // namespace

// The typed null selects the TComponent constructor, which finishes before the widget is parented;
// with a null parent setParent is skipped.
TCorvela::TCorvela(QWidget* parent, QtParent) : TCorvela(static_cast<TComponent*>(nullptr)) {
    if (parent) setParent(parent);
}

QColor TCorvela::paramColorQ() const { return ToQColor(FParamColor); }
// Goes through the setter, as the other colour writers do, while the readers convert the field
// directly.
void TCorvela::setParamColorQ(const QColor& c) { SetParamColor(FromQColor(c)); }
QColor TCorvela::selectionColorQ() const { return ToQColor(FSelectionColor); }
void TCorvela::setSelectionColorQ(const QColor& c) { SetSelectionColor(FromQColor(c)); }
QColor TCorvela::selectionFontColorQ() const { return ToQColor(FSelectionFontColor); }
void TCorvela::setSelectionFontColorQ(const QColor& c) { SetSelectionFontColor(FromQColor(c)); }
QColor TCorvela::shadowColorQ() const { return ToQColor(FShadowColor); }
void TCorvela::setShadowColorQ(const QColor& c) { SetShadowColor(FromQColor(c)); }

// Text crosses as UTF-8 both ways, so bytes in a stored value that are not valid UTF-8 do not
// survive the conversion to QString.
QString TCorvela::param(TTreeNode* node, const QString& href) {
    return QString::fromStdString(GetParam(node, href.toStdString()));
}

void TCorvela::setParam(TTreeNode* node, const QString& href, const QString& value) {
    SetParam(node, href.toStdString(), value.toStdString());
}

} // namespace corvela
