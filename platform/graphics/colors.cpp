/*
 * Turns colour values into device colours packed as 0x00BBGGRR and adjusts a text colour until it
 * contrasts enough with its background. ColorToRGB sends system colours to PaletteColor, which
 * reads the innermost TPaletteScope of the thread, else the application palette, else a fixed
 * table when there is no GUI application. PaletteKey makes the same choice, so the two must stay
 * in step or kept colours go stale. ReadableColor resolves both its colours through ColorToRGB and
 * then searches HSL lightness, judging each shade by ContrastRatio.
 */
#include "platform/graphics/colors.h"

#include <QColor>
#include <QGuiApplication>
#include <QPalette>

#include <algorithm>
#include <cmath>

namespace corvela {

namespace {

// Fallback device colours for the system colours when no application object exists
// (command-line tools measuring without a GUI): a classic light desktop scheme.
constexpr std::uint32_t kFallback[] = {
    0xC8C8C8, 0x804000, 0xD1B499, 0xDBCDBF, 0xF0F0F0, 0xFFFFFF, 0x646464, 0x000000, 0x000000, 0x000000,
    0xB4B4B4, 0xFCF7F4, 0xABABAB, 0xD77800, 0xFFFFFF, 0xF0F0F0, 0xA0A0A0, 0x6D6D6D, 0x000000, 0x000000,
    0xFFFFFF, 0x696969, 0xE3E3E3, 0x000000, 0xE1FFFF,
};

// Red goes in the lowest byte, the reverse of Qt's own QRgb order: pure red gives 0x0000FF.
std::uint32_t FromQColor(const QColor& c) {
    return static_cast<std::uint32_t>(c.red()) | (static_cast<std::uint32_t>(c.green()) << 8) |
           (static_cast<std::uint32_t>(c.blue()) << 16);
}

// Borrowed, not owned: the palette given to a TPaletteScope must outlive that scope. Null means no
// scope is open on this thread.
thread_local const QPalette* tScopePalette = nullptr;

// Asked on every paint and measure: the answer is kept for the application object it was
// found for.
bool HasGuiApplication() {
    thread_local const QCoreApplication* seen = nullptr;
    thread_local bool gui = false;
    const QCoreApplication* app = QCoreApplication::instance();
    if (app != seen) {
        seen = app;
        // A plain QCoreApplication fails this cast and so counts as no GUI. With no application at
        // all, the initial null and false already give the answer.
        gui = qobject_cast<const QGuiApplication*>(app) != nullptr;
    }
    return gui;
}

// For example, clBtnFace is 0x8000000F, index 15: the palette's Button colour, or 0xF0F0F0 from
// the table without a GUI. Indexes outside the table give black.
std::uint32_t PaletteColor(int index) {
    if (!tScopePalette && !HasGuiApplication())
        return index >= 0 && index < static_cast<int>(std::size(kFallback)) ? kFallback[index] : 0;
    const QPalette pal = tScopePalette ? *tScopePalette : QGuiApplication::palette();
    switch (index) {
    case 1: // desktop
    case 12: // application work space
    // Roles asked for without a group follow the palette's current group; captions, highlights and
    // grey text name theirs, so they don't change with it.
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
    // Index 0, the scroll bar, has no case above and takes its table colour even when a palette is
    // present.
    default:
        return index >= 0 && index < static_cast<int>(std::size(kFallback)) ? kFallback[index] : 0;
    }
}

} // namespace

TConstSpan<TColorName> ColorNames() {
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

// Each scope remembers the one before it, so scopes must end in reverse order of their making.
TPaletteScope::TPaletteScope(const QPalette& palette) : previous_(tScopePalette) { tScopePalette = &palette; }
TPaletteScope::~TPaletteScope() { tScopePalette = previous_; }

std::uint64_t PaletteKey() {
    if (tScopePalette) return tScopePalette->cacheKey();
    // 0 stands for the fixed table, whose colours never change.
    return HasGuiApplication() ? QGuiApplication::palette().cacheKey() : 0;
}

namespace {

double Luminance(std::uint32_t rgb) {
    // Undoes the sRGB gamma, with the straight segment covering channel values 0 to 10. The
    // weights below add up to 1, so black gives 0 and white 1.
    const auto channel = [](int v) {
        const double c = v / 255.0;
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(GetRValue(rgb)) + 0.7152 * channel(GetGValue(rgb)) + 0.0722 * channel(GetBValue(rgb));
}

std::uint32_t ToRGB(const QColor& c) { return FromQColor(c.toRgb()); }

} // namespace

double ContrastRatio(std::uint32_t rgb1, std::uint32_t rgb2) {
    const double a = Luminance(rgb1), b = Luminance(rgb2);
    // The lighter colour goes on top, so argument order doesn't matter. Black and white give 1.05
    // / 0.05 = 21.
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

TColor ReadableColor(TColor c, TColor background, double minRatio) {
    // These two have no device colour to measure, so c goes back untouched.
    if (c == clNone || c == clDefault || background == clNone || background == clDefault) return c;
    const std::uint32_t rgb = ColorToRGB(c), bg = ColorToRGB(background);
    // Returns c itself, so a system colour that reads well stays a system colour.
    if (ContrastRatio(rgb, bg) >= minRatio) return c;
    // Toward black on a background that black reads better on, else toward white; the
    // lightness is searched for the least change that reads, with a margin: the smoothed
    // edges of small text never reach the colour itself.
    minRatio = std::min(21.0, minRatio * 1.5);
    const bool darker = ContrastRatio(0x000000, bg) >= ContrastRatio(0xFFFFFF, bg);
    const QColor hsl = QColor(GetRValue(rgb), GetGValue(rgb), GetBValue(rgb)).toHsl();
    const float hue = std::max(0.0f, hsl.hslHueF()); // a grey has no hue (-1)
    // Contrast is tested on the rounded 8-bit colour, the same value that is finally returned.
    const auto shade = [&](double lightness) {
        return ToRGB(QColor::fromHslF(hue, hsl.hslSaturationF(), static_cast<float>(lightness)));
    };
    double near = hsl.lightnessF(), far = darker ? 0.0 : 1.0;
    // Lightness 0 or 1 is plain black or white whatever the hue. If even that misses the raised
    // ratio, it is the best there is: clGray on clGray needs 6.75, black reaches about 5.3, and
    // black is returned.
    if (ContrastRatio(shade(far), bg) < minRatio) {
        const std::uint32_t extreme = darker ? 0x000000u : 0xFFFFFFu;
        return static_cast<TColor>(extreme);
    }
    // Bisection: far always meets the ratio and near doesn't, so far is the answer. Twenty
    // halvings narrow the gap to below one millionth, finer than 8-bit channels can show.
    for (int i = 0; i < 20; ++i) {
        const double mid = (near + far) / 2;
        (ContrastRatio(shade(mid), bg) >= minRatio ? far : near) = mid;
    }
    return static_cast<TColor>(shade(far));
}

std::uint32_t ColorToRGB(TColor c) {
    if (IsSystemColor(c)) return PaletteColor(static_cast<int>(static_cast<std::uint32_t>(c) & 0xFF));
    // Must come before the mask below, which would turn clNone, 0x1FFFFFFF, into white.
    if (c == clNone || c == clDefault) return 0;
    return static_cast<std::uint32_t>(c) & 0x00FFFFFFu;
}

} // namespace corvela
