// The control's Qt-style entry points: the QWidget parent constructor, the look as QColor
// properties, params read and written as QString, their rectangles as QRect, and the hint
// switches as Qt properties.
#include "corvela/control/corvela.h"

#include "corvela/control/param_activation.h"
#include "corvela/markup/caption_layout.h"
#include "platform/graphics/colors.h"
#include "platform/graphics/qtcanvas.h"

#include <QColor>

namespace corvela {

namespace {

// The channels are unpacked by hand because red sits in the low byte: an rgb of 0x0000FF gives
// pure red, where QColor's own 0xRRGGBB reading would give blue.
QColor ToQColor(TColor c) {
    const std::uint32_t rgb = ColorToRGB(c);
    return QColor(rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF);
}

TColor FromQColor(const QColor& c) {
    // Alpha is dropped and an invalid QColor becomes black; QColor(255, 128, 0) packs to 0x0080FF.
    return static_cast<TColor>(c.red() | (c.green() << 8) | (c.blue() << 16));
}

} // namespace

TCorvela::TCorvela(QWidget* parent, QtParent) : TCorvela(static_cast<TComponent*>(nullptr)) {
    // From here the Qt parent deletes the control, which was built with a null TComponent.
    if (parent) setParent(parent);
}

QColor TCorvela::paramColorQ() const { return ToQColor(FParamColor); }
void TCorvela::setParamColorQ(const QColor& c) { SetParamColor(FromQColor(c)); }
QColor TCorvela::selectionColorQ() const { return ToQColor(FSelectionColor); }
void TCorvela::setSelectionColorQ(const QColor& c) { SetSelectionColor(FromQColor(c)); }
QColor TCorvela::selectionFontColorQ() const { return ToQColor(FSelectionFontColor); }
void TCorvela::setSelectionFontColorQ(const QColor& c) { SetSelectionFontColor(FromQColor(c)); }
QColor TCorvela::shadowColorQ() const { return ToQColor(FShadowColor); }
void TCorvela::setShadowColorQ(const QColor& c) { SetShadowColor(FromQColor(c)); }

QString TCorvela::param(TTreeNode* node, const QString& href) {
    // Qt converts as UTF-8 in both directions.
    return QString::fromStdString(GetParam(node, href.toStdString()));
}

void TCorvela::setParam(TTreeNode* node, const QString& href, const QString& value) {
    SetParam(node, href.toStdString(), value.toStdString());
}

// The namespace must be spelled out: the bare name would find this member and recurse without end.
QString TCorvela::encodeParamValue(const QString& value) { return corvela::encodeParamValue(value); }
QString TCorvela::decodeParamValue(const QString& value) { return corvela::decodeParamValue(value); }

QRect TCorvela::paramRect(TTreeNode* node, const QString& href) {
    const int anchor = AnchorOf(node, href.toStdString());
    // An href with no anchor in the node gives a null QRect.
    if (anchor < 0) return {};
    return QtCanvas::ToQtRect(AnchorRects(*CaptionLayout(node), anchor).Union);
}

void TCorvela::setParamToolTips(bool on) {
    // An unchanged value emits nothing, so two properties bound to each other settle.
    if (FParamToolTips == on) return;
    FParamToolTips = on;
    emit paramToolTipsChanged(on);
}

// The signal carries what ShowHint() returns now, so the new value must be in place before this
// call.
void TCorvela::ShowHintChanged() { emit showHintChanged(ShowHint()); }

} // namespace corvela
