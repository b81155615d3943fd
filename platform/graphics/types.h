// Basic value types shared by the whole system: colours, points, rectangles.
#pragma once

#include "corvela/corvela_export.h"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <type_traits>
#include <utility>

namespace corvela {

// A colour: $00BBGGRR for fixed colours, $80000000 + n for system colour n,
// clNone for "no colour at all".
using TColor = std::int32_t;

// Sums and differences of coordinates and sizes saturate at the ends of int: markup and
// callers may ask for any value, and a position past the end stays past it instead of
// wrapping round to the other side.
constexpr int SaturateInt(long long v) { return static_cast<int>(std::clamp<long long>(v, INT_MIN, INT_MAX)); }
constexpr int SatAdd(int a, int b) { return SaturateInt(static_cast<long long>(a) + b); }
constexpr int SatSub(int a, int b) { return SaturateInt(static_cast<long long>(a) - b); }
constexpr int SatMul(int a, int b) { return SaturateInt(static_cast<long long>(a) * b); }

struct CORVELA_EXPORT TPoint {
    int X = 0;
    int Y = 0;
    friend bool operator==(const TPoint& a, const TPoint& b) { return a.X == b.X && a.Y == b.Y; }
    friend bool operator!=(const TPoint& a, const TPoint& b) { return !(a == b); }
};

struct CORVELA_EXPORT TRect {
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;
    int Width() const { return SatSub(Right, Left); }
    int Height() const { return SatSub(Bottom, Top); }
    friend bool operator==(const TRect& a, const TRect& b) {
        return a.Left == b.Left && a.Top == b.Top && a.Right == b.Right && a.Bottom == b.Bottom;
    }
    friend bool operator!=(const TRect& a, const TRect& b) { return !(a == b); }
};

// A read-only run of T, taken from any contiguous container (a vector, an array, a span):
// std::span<const T> for the installed headers, which also build as C++17.
template <class T> class TConstSpan {
  public:
    constexpr TConstSpan() = default;
    constexpr TConstSpan(const T* data, std::size_t size) : data_(data), size_(size) {}
    template <class Container, class = std::enable_if_t<std::is_convertible_v<
                                   decltype(std::data(std::declval<const Container&>())), const T*>>>
    constexpr TConstSpan(const Container& c) : data_(std::data(c)), size_(std::size(c)) {}

    constexpr const T* data() const { return data_; }
    constexpr std::size_t size() const { return size_; }
    constexpr bool empty() const { return size_ == 0; }
    constexpr const T* begin() const { return data_; }
    constexpr const T* end() const { return data_ + size_; }
    constexpr const T& operator[](std::size_t i) const { return data_[i]; }

  private:
    const T* data_ = nullptr;
    std::size_t size_ = 0;
};

// A mouse cursor by its platform number (negative: a built-in shape).
using TCursor = int;
constexpr TCursor crDefault = 0;
constexpr TCursor crArrow = -2;
constexpr TCursor crCross = -3;
constexpr TCursor crIBeam = -4;
constexpr TCursor crDrag = -12;
constexpr TCursor crHourGlass = -11;
constexpr TCursor crHandPoint = -21;

inline TRect Rect(int left, int top, int right, int bottom) { return TRect{left, top, right, bottom}; }

inline void OffsetRect(TRect& r, int dx, int dy) {
    r.Left = SatAdd(r.Left, dx);
    r.Right = SatAdd(r.Right, dx);
    r.Top = SatAdd(r.Top, dy);
    r.Bottom = SatAdd(r.Bottom, dy);
}

// The pixels both hold (empty when they do not meet: Right <= Left or Bottom <= Top).
inline TRect IntersectRects(const TRect& a, const TRect& b) {
    return TRect{std::max(a.Left, b.Left), std::max(a.Top, b.Top), std::min(a.Right, b.Right),
                 std::min(a.Bottom, b.Bottom)};
}

// The smallest rectangle holding both; an empty one adds nothing.
inline TRect UnionRects(const TRect& a, const TRect& b) {
    if (a.Right <= a.Left || a.Bottom <= a.Top) return b;
    if (b.Right <= b.Left || b.Bottom <= b.Top) return a;
    return TRect{std::min(a.Left, b.Left), std::min(a.Top, b.Top), std::max(a.Right, b.Right),
                 std::max(a.Bottom, b.Bottom)};
}

inline void InflateRect(TRect& r, int dx, int dy) {
    r.Left = SatSub(r.Left, dx);
    r.Right = SatAdd(r.Right, dx);
    r.Top = SatSub(r.Top, dy);
    r.Bottom = SatAdd(r.Bottom, dy);
}

} // namespace corvela
