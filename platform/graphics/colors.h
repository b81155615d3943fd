// Colour constants and the conversion of system colours to device colours.
#pragma once

#include "corvela/corvela_export.h"

#include "platform/graphics/types.h"

#include <cstdint>

class QPalette;

namespace corvela {

constexpr TColor clNone = 0x1FFFFFFF;
constexpr TColor clDefault = 0x20000000;

constexpr TColor clBlack = 0x000000;
constexpr TColor clMaroon = 0x000080;
constexpr TColor clGreen = 0x008000;
constexpr TColor clOlive = 0x008080;
constexpr TColor clNavy = 0x800000;
constexpr TColor clPurple = 0x800080;
constexpr TColor clTeal = 0x808000;
constexpr TColor clGray = 0x808080;
constexpr TColor clSilver = 0xC0C0C0;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clLime = 0x00FF00;
constexpr TColor clYellow = 0x00FFFF;
constexpr TColor clBlue = 0xFF0000;
constexpr TColor clFuchsia = 0xFF00FF;
constexpr TColor clAqua = 0xFFFF00;
constexpr TColor clWhite = 0xFFFFFF;

// System colours: $80000000 + the platform's system colour index.
constexpr TColor SystemColor(int index) { return static_cast<TColor>(0x80000000u + static_cast<unsigned>(index)); }
constexpr TColor clScrollBar = SystemColor(0);
constexpr TColor clBackground = SystemColor(1);
constexpr TColor clActiveCaption = SystemColor(2);
constexpr TColor clInactiveCaption = SystemColor(3);
constexpr TColor clMenu = SystemColor(4);
constexpr TColor clWindow = SystemColor(5);
constexpr TColor clWindowFrame = SystemColor(6);
constexpr TColor clMenuText = SystemColor(7);
constexpr TColor clWindowText = SystemColor(8);
constexpr TColor clCaptionText = SystemColor(9);
constexpr TColor clActiveBorder = SystemColor(10);
constexpr TColor clInactiveBorder = SystemColor(11);
constexpr TColor clAppWorkSpace = SystemColor(12);
constexpr TColor clHighlight = SystemColor(13);
constexpr TColor clHighlightText = SystemColor(14);
constexpr TColor clBtnFace = SystemColor(15);
constexpr TColor clBtnShadow = SystemColor(16);
constexpr TColor clGrayText = SystemColor(17);
constexpr TColor clBtnText = SystemColor(18);
constexpr TColor clInactiveCaptionText = SystemColor(19);
constexpr TColor clBtnHighlight = SystemColor(20);
constexpr TColor cl3DDkShadow = SystemColor(21);
constexpr TColor cl3DLight = SystemColor(22);
constexpr TColor clInfoText = SystemColor(23);
constexpr TColor clInfoBk = SystemColor(24);

constexpr bool IsSystemColor(TColor c) { return (static_cast<std::uint32_t>(c) & 0xFF000000u) == 0x80000000u; }

// A colour with a name, written as stored forms write it. InMarkup: one of the forty names a
// caption may use (the rest are names of the stored forms only).
struct CORVELA_EXPORT TColorName {
    const char* Name;
    TColor Value;
    bool InMarkup;
};
CORVELA_EXPORT TConstSpan<TColorName> ColorNames();

// The device colour of c as 0x00BBGGRR. System colours come from the application's
// palette; clNone and clDefault have no device colour and give black.
CORVELA_EXPORT std::uint32_t ColorToRGB(TColor c);

// While one lives, system colours come from this palette (a widget's, while it paints)
// instead of the application's. Scopes nest; each belongs to the thread that made it.
class CORVELA_EXPORT TPaletteScope {
public:
    explicit TPaletteScope(const QPalette& palette);
    ~TPaletteScope();
    TPaletteScope(const TPaletteScope&) = delete;
    TPaletteScope& operator=(const TPaletteScope&) = delete;

private:
    const QPalette* previous_;
};

// Names the palette system colours now come from: what resolved a system colour under one
// key may be kept and used again while the key stays the same.
CORVELA_EXPORT std::uint64_t PaletteKey();

// The contrast of two device colours, from 1 (the same) to 21 (black on white), as
// readability guidelines measure it: 4.5 is the least for ordinary text.
CORVELA_EXPORT double ContrastRatio(std::uint32_t rgb1, std::uint32_t rgb2);

// c where it reads on background with at least minRatio; otherwise the shade of c's hue,
// darker on a light background and lighter on a dark one, nearest to c that reads with a
// margin (half as much again) for the smoothed edges of small text.
CORVELA_EXPORT TColor ReadableColor(TColor c, TColor background, double minRatio = 4.5);

// Red, green and blue parts of a device colour.
constexpr int GetRValue(std::uint32_t rgb) { return static_cast<int>(rgb & 0xFF); }
constexpr int GetGValue(std::uint32_t rgb) { return static_cast<int>((rgb >> 8) & 0xFF); }
constexpr int GetBValue(std::uint32_t rgb) { return static_cast<int>((rgb >> 16) & 0xFF); }
constexpr TColor RGB(int r, int g, int b) { return static_cast<TColor>(r | (g << 8) | (b << 16)); }

} // namespace corvela
