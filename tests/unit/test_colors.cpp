// Colours on any palette: system colours from the palette in effect, and the readable
// shade a param is painted in where its own colour would not read.
#include "platform/graphics/colors.h"
#include "platform/forms/application.h"

#include <QColor>
#include <QPalette>

#include <gtest/gtest.h>

namespace corvela {
namespace {

QColor Q(TColor c) {
    const std::uint32_t rgb = ColorToRGB(c);
    return QColor(GetRValue(rgb), GetGValue(rgb), GetBValue(rgb));
}

TEST(Colors, ReadableColorKeepsWhatReadsAndShadesTheSameHueWhereItDoesNot) {
    const TColor dark = RGB(0x1E, 0x1E, 0x1E), light = clWhite;
    struct Case {
        TColor colour, background;
        bool kept;
    } cases[] = {
        {clGreen, light, true},   // 5.1:1 on white: as it is
        {clBlack, light, true},
        {clGreen, dark, false},   // 3.2:1 on near-black: a lighter green
        {clNavy, dark, false},    // 1.5:1
        {clYellow, light, false}, // 1.1:1 on white: a darker yellow
        {clGray, RGB(0x80, 0x80, 0x80), false}, // on itself
        {clNone, dark, true},     // no colour to change
    };
    for (const Case& c : cases) {
        const TColor got = ReadableColor(c.colour, c.background);
        SCOPED_TRACE(Q(c.colour).name().toStdString() + " on " + Q(c.background).name().toStdString());
        if (c.kept) {
            EXPECT_EQ(got, c.colour);
            continue;
        }
        EXPECT_GE(ContrastRatio(ColorToRGB(got), ColorToRGB(c.background)), 4.5);
        const QColor before = Q(c.colour), after = Q(got);
        if (before.hslSaturation() > 0 && after.hslSaturation() > 0) {
            EXPECT_NEAR(after.hslHue(), before.hslHue(), 2) << "same hue";
        }
    }
}

TEST(Colors, SystemColoursComeFromThePaletteInEffect) {
    const std::uint32_t outside = ColorToRGB(clWindow);
    const QPalette dark = DarkPalette();
    {
        const TPaletteScope scope(dark);
        EXPECT_EQ(Q(clWindow), dark.color(QPalette::Base));
        EXPECT_EQ(Q(clWindowText), dark.color(QPalette::Text));
        EXPECT_EQ(PaletteKey(), dark.cacheKey());
    }
    EXPECT_EQ(ColorToRGB(clWindow), outside) << "the scope ends with its block";
}

} // namespace
} // namespace corvela
