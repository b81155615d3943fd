#include "platform/graphics/colors.h"

#include <QGuiApplication>
#include <QPalette>

namespace corvela {

namespace {

// Fallback device colours for the system colours when no application object exists
// (command-line tools measuring without a GUI): a classic light desktop scheme.
constexpr std::uint32_t kFallback[] = {
    0xC8C8C8, 0x804000, 0xD1B499, 0xDBCDBF, 0xF0F0F0, 0xFFFFFF, 0x646464, 0x000000, 0x000000, 0x000000,
    0xB4B4B4, 0xFCF7F4, 0xABABAB, 0xD77800, 0xFFFFFF, 0xF0F0F0, 0xA0A0A0, 0x6D6D6D, 0x000000, 0x000000,
    0xFFFFFF, 0x696969, 0xE3E3E3, 0x000000, 0xE1FFFF,
};

std::uint32_t FromQColor(const QColor& c) {
    return static_cast<std::uint32_t>(c.red()) | (static_cast<std::uint32_t>(c.green()) << 8) |
           (static_cast<std::uint32_t>(c.blue()) << 16);
}

std::uint32_t PaletteColor(int index) {
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return index >= 0 && index < static_cast<int>(std::size(kFallback)) ? kFallback[index] : 0;
    const QPalette pal = QGuiApplication::palette();
    switch (index) {
    case 1: // desktop
    case 12: // application work space
    case 10: case 11: // borders
        return FromQColor(pal.color(QPalette::Dark));
    case 2: // active caption
    case 13: // highlight
        return FromQColor(pal.color(QPalette::Active, QPalette::Highlight));
    case 3: // inactive caption
        return FromQColor(pal.color(QPalette::Inactive, QPalette::Highlight));
    case 4: // menu
    case 15: // button face
        return FromQColor(pal.color(QPalette::Button));
    case 5: // window
        return FromQColor(pal.color(QPalette::Base));
    case 6: // window frame
    case 21: // 3D dark shadow
        return FromQColor(pal.color(QPalette::Shadow));
    case 7: // menu text
    case 8: // window text
        return FromQColor(pal.color(QPalette::Text));
    case 9: // caption text
    case 14: // highlight text
        return FromQColor(pal.color(QPalette::Active, QPalette::HighlightedText));
    case 16: // button shadow
        return FromQColor(pal.color(QPalette::Mid));
    case 17: // grey text
        return FromQColor(pal.color(QPalette::Disabled, QPalette::Text));
    case 18: // button text
        return FromQColor(pal.color(QPalette::ButtonText));
    case 19: // inactive caption text
        return FromQColor(pal.color(QPalette::Inactive, QPalette::HighlightedText));
    case 20: // button highlight
        return FromQColor(pal.color(QPalette::Light));
    case 22: // 3D light
        return FromQColor(pal.color(QPalette::Midlight));
    case 23: // tool-tip text
        return FromQColor(pal.color(QPalette::ToolTipText));
    case 24: // tool-tip background
        return FromQColor(pal.color(QPalette::ToolTipBase));
    default:
        return index >= 0 && index < static_cast<int>(std::size(kFallback)) ? kFallback[index] : 0;
    }
}

} // namespace

std::span<const TColorName> ColorNames() {
    static constexpr TColorName kNames[] = {
    {"clBlack", clBlack, true},
    {"clMaroon", clMaroon, true},
    {"clGreen", clGreen, true},
    {"clOlive", clOlive, true},
    {"clNavy", clNavy, true},
    {"clPurple", clPurple, true},
    {"clTeal", clTeal, true},
    {"clGray", clGray, true},
    {"clSilver", clSilver, true},
    {"clRed", clRed, true},
    {"clLime", clLime, true},
    {"clYellow", clYellow, true},
    {"clBlue", clBlue, true},
    {"clFuchsia", clFuchsia, true},
    {"clAqua", clAqua, true},
    {"clWhite", clWhite, true},
    {"clNone", clNone, false},
    {"clDefault", clDefault, false},
    {"clScrollBar", clScrollBar, false},
    {"clBackground", clBackground, true},
    {"clActiveCaption", clActiveCaption, true},
    {"clInactiveCaption", clInactiveCaption, true},
    {"clMenu", clMenu, true},
    {"clWindow", clWindow, true},
    {"clWindowFrame", clWindowFrame, true},
    {"clMenuText", clMenuText, true},
    {"clWindowText", clWindowText, true},
    {"clCaptionText", clCaptionText, true},
    {"clActiveBorder", clActiveBorder, true},
    {"clInactiveBorder", clInactiveBorder, true},
    {"clAppWorkSpace", clAppWorkSpace, true},
    {"clHighlight", clHighlight, true},
    {"clHighlightText", clHighlightText, true},
    {"clBtnFace", clBtnFace, true},
    {"clBtnShadow", clBtnShadow, true},
    {"clGrayText", clGrayText, true},
    {"clBtnText", clBtnText, true},
    {"clInactiveCaptionText", clInactiveCaptionText, true},
    {"clBtnHighlight", clBtnHighlight, true},
    {"cl3DDkShadow", cl3DDkShadow, true},
    {"cl3DLight", cl3DLight, true},
    {"clInfoText", clInfoText, true},
    {"clInfoBk", clInfoBk, true},
    };
    return kNames;
}

std::uint32_t ColorToRGB(TColor c) {
    if (IsSystemColor(c)) return PaletteColor(static_cast<int>(static_cast<std::uint32_t>(c) & 0xFF));
    if (c == clNone || c == clDefault) return 0;
    return static_cast<std::uint32_t>(c) & 0x00FFFFFFu;
}

} // namespace corvela
