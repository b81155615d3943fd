// What the oracle checks share (tests/oracle/test_oracle.cpp, fuzz/fuzz_render.cpp): which
// inputs are left out, and where two pictures first differ.
#pragma once

#include <QImage>
#include <QPoint>
#include <QString>

#include <string_view>

namespace corvela::oracle {

// Whether text (UTF-8) holds a character written right to left, or an explicit embedding or
// override that turns text that way. The layout of such captions is being changed on purpose,
// so they are not compared with the renderer as it was.
inline bool HasStrongRightToLeft(std::string_view text) {
    const QString s = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    for (const QChar c : s) {
        switch (c.direction()) {
        case QChar::DirR:
        case QChar::DirAL:
        case QChar::DirRLE:
        case QChar::DirRLO:
        case QChar::DirRLI: return true;
        default: break;
        }
    }
    // A surrogate pair's halves have no direction of their own: look at the whole character.
    for (qsizetype i = 0; i + 1 < s.size(); ++i) {
        if (!s[i].isHighSurrogate() || !s[i + 1].isLowSurrogate()) continue;
        const char32_t ucs = QChar::surrogateToUcs4(s[i], s[i + 1]);
        const QChar::Direction d = QChar::direction(ucs);
        if (d == QChar::DirR || d == QChar::DirAL) return true;
    }
    return false;
}

// The first pixel, in reading order, where a and b differ; false when they are the same
// (a different size differs at (-1, -1)).
inline bool FirstDifference(const QImage& a, const QImage& b, QPoint& at) {
    if (a.size() != b.size() || a.format() != b.format()) {
        at = QPoint(-1, -1);
        return true;
    }
    if (a == b) return false;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y)) {
                at = QPoint(x, y);
                return true;
            }
    return false;
}

} // namespace corvela::oracle
