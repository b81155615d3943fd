// Drawing the pictures of a caption: stretched bitmaps and the desktop's file icons.
#pragma once

#include "platform/graphics/canvas.h"
#include "platform/graphics/graphics.h"
#include "platform/graphics/types.h"

#include <string_view>

namespace corvela {

// Sizes scaled by a factor: nearest integer, halves to the even neighbour (7.5 -> 8, 6.5 -> 6).
int ScaleSize(int size, double factor);

// Draws the whole bitmap stretched into Rect (nearest-neighbour, opaque).
void StretchBitmap(TCanvas& Canvas, const TRect& Rect, const TBitmap& Bitmap);
// What StretchBitmap stretches: the bitmap, made opaque when it has transparent parts.
TBitmap StretchSource(const TBitmap& Bitmap);

// Draws the icon of a file, folder or file type (Source is a path), or a standard icon
// by index (Source is empty or a whole number), at (X, Y); small icons are 16 x 16 and
// large ones 32 x 32. Size always receives the unscaled icon size, also when Draw is
// false or the index names no icon.
void DrawSystemIcon(TCanvas& Canvas, int X, int Y, std::string_view Source, bool Large, bool Draw, bool Scale,
                    double ScaleFactor, TPoint& Size);

// The picture DrawSystemIcon draws at (X, Y) and where: stretched into At, or At's corner;
// false when there is none to draw.
bool SystemIconPicture(int X, int Y, std::string_view Source, bool Large, bool Scale, double ScaleFactor,
                       TBitmap& Picture, TRect& At, bool& Stretched);

// True when the path names an existing directory.
bool IsDirectory(std::string_view Path);
// True when the path names an existing regular file (following links); FIFOs, devices and
// sockets are not files here.
bool FileExists(std::string_view Path);

} // namespace corvela
