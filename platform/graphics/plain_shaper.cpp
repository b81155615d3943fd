#include "platform/graphics/plain_shaper.h"

#include <QByteArray>
#include <QFontMetrics>
#include <QTextLayout>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <set>
#include <string_view>

// Sections:
//   1. The full way
//   2. Reading the font's substitution and positioning rules
//   3. The table and the check against the full way
//   4. Shaping plain words

namespace corvela {

// ---------------------------------------------------------------------------------------
// 1. The full way
// ---------------------------------------------------------------------------------------

QTextLine LayOutOneLine(QTextLayout& layout) {
    layout.setCacheEnabled(true); // else glyphRuns shapes the text once more
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    if (line.isValid()) {
        line.setLineWidth(1e9);
        line.setPosition(QPointF(0, 0));
    }
    layout.endLayout();
    return line;
}

namespace {

// A mark may hang a little outside its letter; only more than a pixel counts.
constexpr double kSlack = 1.0;

bool StandsOutside(const GlyphRuns& runs, double advance) {
    if (advance < 0) return true;
    for (const QGlyphRun& r : runs)
        for (const QPointF& p : r.positions())
            if (p.x() < -kSlack || p.x() > advance + kSlack) return true;
    return false;
}

void MoveRuns(GlyphRuns& runs, double dx) {
    for (QGlyphRun& r : runs) {
        QList<QPointF> at = r.positions();
        for (QPointF& p : at) p.rx() += dx;
        r.setPositions(at);
        r.setBoundingRect(r.boundingRect().normalized().translated(dx, 0));
    }
}

// Runs whose glyphs stand outside [0, advance], moved to start at 0: the span of the glyphs'
// advances and ink.
int MoveIntoPlace(GlyphRuns& runs, double advance) {
    double lo = 0, hi = 0;
    bool any = false;
    for (const QGlyphRun& r : runs) {
        const QRawFont raw = r.rawFont();
        const QList<quint32> glyphs = r.glyphIndexes();
        const QList<QPointF> at = r.positions();
        const QList<QPointF> advances = raw.advancesForGlyphIndexes(glyphs);
        for (qsizetype i = 0; i < at.size() && i < glyphs.size(); ++i) {
            const QRectF ink = raw.boundingRect(glyphs[i]);
            const double x = at[i].x(), end = x + (i < advances.size() ? advances[i].x() : 0.0);
            const double a = std::min({x, end, x + ink.left()}), b = std::max({x, end, x + ink.right()});
            lo = any ? std::min(lo, a) : a;
            hi = any ? std::max(hi, b) : b;
            any = true;
        }
    }
    if (!any) return std::max(0, qRound(advance));
    MoveRuns(runs, -lo);
    for (QGlyphRun& r : runs)
        r.setBoundingRect(r.boundingRect() | QRectF(0, r.boundingRect().top(), hi - lo, r.boundingRect().height()));
    return std::max(qRound(hi - lo), qRound(advance));
}

} // namespace

bool GlyphsStandOutside(const GlyphRuns& runs, double advance) {
    return StandsOutside(runs, advance);
}

ShapedRuns ShapeWithLayout(const QString& text, const QFont& font) {
    QTextLayout layout(text, font);
    const QTextLine line = LayOutOneLine(layout);
    // The advance with trailing blanks, rounded as QFontMetrics rounds it; control
    // characters lay out differently in a line, so those are measured the plain way.
    const bool plain = std::none_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x20; });
    ShapedRuns shaped{layout.glyphRuns(), 0};
    if (!plain || !line.isValid()) {
        shaped.width = QFontMetrics(font).horizontalAdvance(text);
    } else if (!StandsOutside(shaped.runs, line.horizontalAdvance())) {
        shaped.width = qRound(line.horizontalAdvance());
    } else {
        // Joined letters of a cursive font can take the pen back past the word's start (a
        // Nastaliq word of five HAH advances -24 px, its glyphs reaching 40 px left of it): the
        // word is as wide as its glyphs reach, never narrower than nothing, and its blanks stand
        // beside it where a line reading its way puts them, so it is not drawn over its
        // neighbours.
        qsizetype lead = 0, trail = 0;
        while (lead < text.size() && text[lead] == u' ') ++lead;
        while (trail < text.size() - lead && text[text.size() - 1 - trail] == u' ') ++trail;
        const qsizetype inner = text.indexOf(u' ', lead);
        if (inner >= 0 && inner < text.size() - trail) {
            // Words: each made to fit alone, then set side by side in the order the line
            // shows them (from where each starts in it).
            struct Word {
                double at;
                ShapedRuns shaped;
            };
            std::vector<Word> words;
            for (qsizetype from = 0; from < text.size();) {
                qsizetype to = text.indexOf(u' ', from == 0 ? lead : from);
                to = to < 0 ? text.size() : to;
                while (to < text.size() && text[to] == u' ') ++to;
                const QString word = text.mid(from, to - from);
                const double a = line.cursorToX(static_cast<int>(from)), b = line.cursorToX(static_cast<int>(to));
                words.push_back({word.isRightToLeft() ? b : a, ShapeWithLayout(word, font)});
                from = to;
            }
            std::stable_sort(words.begin(), words.end(), [](const Word& x, const Word& y) { return x.at < y.at; });
            ShapedRuns all;
            for (Word& w : words) {
                MoveRuns(w.shaped.runs, all.width);
                all.runs += w.shaped.runs;
                all.width += w.shaped.width;
            }
            return all;
        }
        if (lead + trail > 0 && lead + trail < text.size()) {
            ShapedRuns core = ShapeWithLayout(text.mid(lead, text.size() - lead - trail), font);
            const int blank = QFontMetrics(font).horizontalAdvance(QLatin1Char(' '));
            const qsizetype before = text.isRightToLeft() ? trail : lead;
            MoveRuns(core.runs, static_cast<double>(before * blank));
            core.width += static_cast<int>(lead + trail) * blank;
            return core;
        }
        shaped.width = MoveIntoPlace(shaped.runs, line.horizontalAdvance());
    }
    // Runs carry no lines of their own: whoever draws them draws underline and strike-out
    // (the painter would place a run's own lines wrongly under a translated painter).
    for (QGlyphRun& r : shaped.runs) {
        r.setUnderline(false);
        r.setStrikeOut(false);
        r.setOverline(false);
    }
    return shaped;
}

bool HasJoiningLetter(QStringView text) {
    for (const QChar c : text) {
        const QChar::JoiningType j = c.joiningType();
        if (j == QChar::Joining_Dual || j == QChar::Joining_Right || j == QChar::Joining_Left ||
            j == QChar::Joining_Causing)
            return true;
    }
    return false;
}

namespace {

// ---------------------------------------------------------------------------------------
// 2. Reading the font's substitution and positioning rules
// ---------------------------------------------------------------------------------------
//
// What matters is only whether a rule can fire on a text made of plain glyphs (the glyphs
// of the table's characters). A rule fires at a glyph its first coverage names, and only
// when the rest of its sequence is there too; so a plain word none of whose glyphs can
// start a firing rule comes out of shaping as it went in. Rules that need marks or other
// glyphs no plain word has are left out; rules we cannot read make the font go the full way.

// Bounds-checked big-endian reads; a read outside the table marks it bad and gives 0, and
// so does every read once the work budget is spent: offsets may point back at the same data,
// so a small table can ask for endless work, and no real font needs a fraction of the
// budget. The budget is shared by the GSUB and GPOS tables of one font, and other work than
// reads (glyphs a coverage range hands on, class tables set up) is charged to it too.
class FontTable {
  public:
    FontTable(QByteArray data, std::size_t& work) : data_(std::move(data)), work_(work) {}
    std::uint16_t U16(std::size_t at) {
        if (at + 2 > static_cast<std::size_t>(data_.size()) || !Spend(1)) return Fail();
        const auto* p = reinterpret_cast<const unsigned char*>(data_.constData()) + at;
        return static_cast<std::uint16_t>(p[0] << 8 | p[1]);
    }
    std::uint32_t U32(std::size_t at) { return std::uint32_t{U16(at)} << 16 | U16(at + 2); }
    std::size_t Size() const { return static_cast<std::size_t>(data_.size()); }
    bool Bad() const { return bad_; }
    std::uint16_t Fail() {
        bad_ = true;
        return 0;
    }
    // Charges units of work; false (and the table bad) once the budget is spent.
    bool Spend(std::size_t units) {
        if (bad_) return false;
        work_ += units;
        if (work_ > TRuleReach::kMaxRuleWork) Fail();
        return !bad_;
    }

  private:
    QByteArray data_;
    std::size_t& work_;
    bool bad_ = false;
};

constexpr std::size_t kGlyphs = 65536;

struct RuleReach {
    std::vector<bool> plain = std::vector<bool>(kGlyphs);  // the glyphs plain words are made of
    std::vector<quint32> plainList;                        // the same, listed
    std::vector<bool> starts = std::vector<bool>(kGlyphs); // plain glyphs a rule may fire at
    std::vector<std::pair<quint32, quint32>> pairs;        // plain glyph pairs a ligature may join
    bool kernFeature = false;                              // GPOS has a "kern" feature
};

// Calls f(glyph, index) for every plain glyph a coverage table names, index being its
// place (what the callers look at is only ever plain glyphs). A range of a format-2 table
// is looked up in the plain list, not walked glyph by glyph.
template <class F> void ForCoverage(FontTable& t, std::size_t at, const RuleReach& r, F f) {
    const std::uint16_t format = t.U16(at), n = t.U16(at + 2);
    if (format == 1) {
        for (std::uint16_t i = 0; i < n && !t.Bad(); ++i) {
            const std::uint16_t g = t.U16(at + 4 + 2u * i);
            if (r.plain[g] && t.Spend(1)) f(g, i);
        }
    } else if (format == 2) {
        long previousEnd = -1;
        const std::vector<quint32>& plain = r.plainList; // sorted
        for (std::uint16_t i = 0; i < n && !t.Bad(); ++i) {
            const std::size_t rec = at + 4 + 6u * i;
            const std::uint16_t first = t.U16(rec), last = t.U16(rec + 2), index = t.U16(rec + 4);
            // Ranges are sorted and apart; anything else is not read, so this stays linear.
            if (first <= previousEnd || last < first) {
                t.Fail();
                return;
            }
            previousEnd = last;
            const auto from = std::lower_bound(plain.begin(), plain.end(), quint32{first});
            for (auto g = from; g != plain.end() && *g <= last && t.Spend(1); ++g)
                f(unsigned(*g), index + (unsigned(*g) - first));
        }
    } else {
        t.Fail();
    }
}

bool CoverageHasPlain(FontTable& t, std::size_t at, const RuleReach& r) {
    bool any = false;
    ForCoverage(t, at, r, [&](unsigned, unsigned) { any = true; });
    return any;
}

void MarkCoverage(FontTable& t, std::size_t at, RuleReach& r) {
    ForCoverage(t, at, r, [&](unsigned g, unsigned) { r.starts[g] = true; });
}

std::uint16_t ClassOf(FontTable& t, std::size_t at, unsigned glyph) {
    const std::uint16_t format = t.U16(at);
    if (format == 1) {
        const std::uint16_t first = t.U16(at + 2), n = t.U16(at + 4);
        return glyph >= first && glyph < first + n ? t.U16(at + 6 + 2u * (glyph - first)) : 0;
    }
    if (format == 2) {
        const std::uint16_t n = t.U16(at + 2);
        for (std::uint16_t i = 0; i < n && !t.Bad(); ++i) {
            const std::size_t r = at + 4 + 6u * i;
            if (glyph >= t.U16(r) && glyph <= t.U16(r + 2)) return t.U16(r + 4);
        }
        return 0;
    }
    return t.Fail();
}

// The classes plain glyphs fall in; every class when the table is absent (offset 0).
std::vector<bool> PlainClasses(FontTable& t, std::size_t base, std::uint16_t offset, const RuleReach& r) {
    std::vector<bool> classes(kGlyphs, offset == 0);
    if (offset == 0 || !t.Spend(kGlyphs / 64)) return classes; // setting it up is work too
    const std::size_t at = base + offset;
    const std::vector<quint32>& plain = r.plainList; // sorted
    std::size_t listed = 0;
    // The plain glyphs in [first, last] get classOf(glyph).
    const auto range = [&](unsigned first, unsigned last, auto classOf) {
        const auto from = std::lower_bound(plain.begin(), plain.end(), first);
        const auto to = std::upper_bound(from, plain.end(), last);
        for (auto g = from; g != to && t.Spend(1); ++g)
            classes[classOf(*g)] = true;
        listed += static_cast<std::size_t>(to - from);
    };
    const std::uint16_t format = t.U16(at);
    if (format == 1) {
        const std::uint16_t first = t.U16(at + 2), n = t.U16(at + 4);
        if (n) range(first, first + n - 1u, [&](quint32 g) { return t.U16(at + 6 + 2u * (g - first)); });
    } else if (format == 2) {
        long previousEnd = -1;
        const std::uint16_t n = t.U16(at + 2);
        for (std::uint16_t i = 0; i < n && !t.Bad(); ++i) {
            const std::size_t rec = at + 4 + 6u * i;
            const std::uint16_t first = t.U16(rec), last = t.U16(rec + 2), cls = t.U16(rec + 4);
            if (first <= previousEnd || last < first) { // unsorted or overlapping: not read
                t.Fail();
                break;
            }
            previousEnd = last;
            range(first, last, [cls](quint32) { return cls; });
        }
    } else {
        t.Fail();
    }
    if (listed < plain.size()) classes[0] = true; // plain glyphs the table leaves out
    return classes;
}

// One rule of a (chained) context subtable of format 1 or 2: whether every glyph or class
// of its backtrack, input (after the first) and lookahead can be plain.
template <class Back, class Input, class Ahead>
bool RuleCanMatch(FontTable& t, std::size_t at, bool chained, Back back, Input input, Ahead ahead) {
    bool ok = true;
    const auto all = [&](unsigned count, auto pass) {
        for (unsigned i = 0; i < count && ok && !t.Bad(); ++i)
            ok = pass(t.U16(at + 2u * i));
        at += 2u * count;
    };
    if (!chained) {
        const std::uint16_t n = t.U16(at);
        at += 4;
        all(n ? n - 1u : 0u, input);
        return ok;
    }
    const std::uint16_t nb = t.U16(at);
    at += 2;
    all(nb, back);
    const std::uint16_t ni = t.U16(at);
    at += 2;
    all(ni ? ni - 1u : 0u, input);
    const std::uint16_t na = t.U16(at);
    at += 2;
    all(na, ahead);
    return ok;
}

// Whether any rule of the rule set at `at` can match in plain text.
template <class Back, class Input, class Ahead>
bool RuleSetCanMatch(FontTable& t, std::size_t at, bool chained, Back back, Input input, Ahead ahead) {
    const std::uint16_t n = t.U16(at);
    for (std::uint16_t i = 0; i < n && !t.Bad(); ++i)
        if (RuleCanMatch(t, at + t.U16(at + 2 + 2u * i), chained, back, input, ahead)) return true;
    return false;
}

void ContextSubtable(FontTable& t, std::size_t at, bool chained, RuleReach& r) {
    const std::uint16_t format = t.U16(at);
    if (format == 1) {
        const auto plain = [&](std::uint16_t g) { return bool(r.plain[g]); };
        const std::uint16_t sets = t.U16(at + 4);
        ForCoverage(t, at + t.U16(at + 2), r, [&](unsigned g, unsigned i) {
            const std::uint16_t off = i < sets ? t.U16(at + 6 + 2u * i) : 0;
            if (r.plain[g] && off && RuleSetCanMatch(t, at + off, chained, plain, plain, plain))
                r.starts[g] = true;
        });
    } else if (format == 2) {
        const std::size_t inputDef = chained ? 6 : 4, setsAt = chained ? 10 : 6;
        const std::vector<bool> back = chained ? PlainClasses(t, at, t.U16(at + 4), r) : std::vector<bool>();
        const std::vector<bool> input = PlainClasses(t, at, t.U16(at + inputDef), r);
        const std::vector<bool> ahead = chained ? PlainClasses(t, at, t.U16(at + 8), r) : std::vector<bool>();
        const std::uint16_t sets = t.U16(at + setsAt);
        ForCoverage(t, at + t.U16(at + 2), r, [&](unsigned g, unsigned) {
            const std::uint16_t cls = t.U16(at + inputDef) ? ClassOf(t, at + t.U16(at + inputDef), g) : 0;
            const std::uint16_t off = cls < sets ? t.U16(at + setsAt + 2 + 2u * cls) : 0;
            if (off && RuleSetCanMatch(
                           t, at + off, chained, [&](std::uint16_t c) { return bool(back[c]); },
                           [&](std::uint16_t c) { return bool(input[c]); },
                           [&](std::uint16_t c) { return bool(ahead[c]); }))
                r.starts[g] = true;
        });
    } else if (format == 3) {
        // One coverage per place: the rule can match when each names a plain glyph.
        std::size_t p = at + 2;
        bool ok = true;
        std::size_t first = 0;
        const auto seq = [&](bool input) {
            const std::uint16_t n = t.U16(p);
            if (!chained && input) p += 2; // the lookup count sits between count and list
            for (std::uint16_t i = 0; i < n && !t.Bad(); ++i) {
                const std::size_t cov = at + t.U16(p + 2 + 2u * i);
                if (input && i == 0) first = cov;
                ok = CoverageHasPlain(t, cov, r) && ok;
            }
            p += 2 + 2u * n;
        };
        if (chained) {
            seq(false);
            seq(true);
            seq(false);
        } else {
            seq(true);
        }
        if (ok && first) MarkCoverage(t, first, r);
    } else {
        t.Fail();
    }
}

void LigatureSubtable(FontTable& t, std::size_t at, RuleReach& r) {
    if (t.U16(at) != 1) {
        t.Fail();
        return;
    }
    const std::uint16_t sets = t.U16(at + 4);
    ForCoverage(t, at + t.U16(at + 2), r, [&](unsigned g, unsigned i) {
        if (i >= sets) return;
        const std::size_t set = at + t.U16(at + 6 + 2u * i);
        const std::uint16_t n = t.U16(set);
        for (std::uint16_t k = 0; k < n && !t.Bad(); ++k) {
            const std::size_t lig = set + t.U16(set + 2 + 2u * k);
            const std::uint16_t components = t.U16(lig + 2);
            if (components < 2) {
                r.starts[g] = true; // a one-glyph "ligature" replaces the glyph itself
                continue;
            }
            bool plain = true;
            for (std::uint16_t c = 1; c < components && plain && !t.Bad(); ++c)
                plain = r.plain[t.U16(lig + 2 + 2u * c)];
            if (plain) r.pairs.emplace_back(g, t.U16(lig + 4));
        }
    });
}

// Features an application must ask for; everything else may apply to Latin text by default.
bool AskedForOnly(std::string_view tag, bool kerning) {
    if (kerning && tag == "kern") return false;
    static constexpr std::array<std::string_view, 46> kTags = {
        "aalt", "afrc", "c2pc", "c2sc", "case", "cswh", "dlig", "dnom", "expt", "frac", "fwid", "halt",
        "hist", "hkna", "hlig", "hwid", "ital", "jalt", "kern", "lnum", "nalt", "numr", "onum", "ordn",
        "ornm", "palt", "pcap", "pnum", "pwid", "qwid", "ruby", "salt", "sinf", "smcp", "subs", "sups",
        "swsh", "titl", "tnum", "twid", "unic", "valt", "vert", "vkrn", "vrt2", "zero"};
    if (tag.substr(0, 2) == "ss" || tag.substr(0, 2) == "cv") return true;
    return std::find(kTags.begin(), kTags.end(), tag) != kTags.end();
}

// Reads one GSUB or GPOS table into r. False when the table cannot be read.
bool ReadRules(FontTable t, bool substitution, bool kerning, RuleReach& r) {
    if (t.Size() == 0) return true;
    const std::uint16_t major = t.U16(0), minor = t.U16(2);
    // Feature variations swap whole features by axis position: not followed here.
    if (major != 1 || (minor >= 1 && t.U32(10) != 0)) return false;
    const std::size_t features = t.U16(6), lookups = t.U16(8);
    std::vector<bool> used(65536);
    const std::uint16_t nf = t.U16(features);
    for (std::uint16_t i = 0; i < nf && !t.Bad(); ++i) {
        const std::size_t rec = features + 2 + 6u * i;
        const char tag[4] = {char(t.U16(rec) >> 8), char(t.U16(rec) & 0xFF), char(t.U16(rec + 2) >> 8),
                             char(t.U16(rec + 2) & 0xFF)};
        if (!substitution && std::string_view(tag, 4) == "kern") r.kernFeature = true;
        if (AskedForOnly(std::string_view(tag, 4), kerning && !substitution)) continue;
        const std::size_t feature = features + t.U16(rec + 4);
        const std::uint16_t n = t.U16(feature + 2);
        for (std::uint16_t k = 0; k < n && !t.Bad(); ++k)
            used[t.U16(feature + 4 + 2u * k)] = true;
    }
    // What a subtable adds depends on nothing but its place and kind: one met again (many
    // lookups may share one) adds nothing new and is not read again.
    std::set<std::pair<std::size_t, std::uint16_t>> read;
    std::set<std::size_t> lookupsRead;
    const std::uint16_t nl = t.U16(lookups);
    for (std::uint16_t l = 0; l < nl && !t.Bad(); ++l) {
        if (!used[l]) continue;
        const std::size_t lookup = lookups + t.U16(lookups + 2 + 2u * l);
        if (!lookupsRead.insert(lookup).second) continue;
        const std::uint16_t type = t.U16(lookup), subtables = t.U16(lookup + 4);
        for (std::uint16_t s = 0; s < subtables && !t.Bad(); ++s) {
            std::size_t at = lookup + t.U16(lookup + 6 + 2u * s);
            std::uint16_t kind = type;
            if (kind == (substitution ? 7 : 9)) { // extension: the real subtable further on
                kind = t.U16(at + 2);
                at += t.U32(at + 4);
            }
            if (!read.emplace(at, kind).second || !t.Spend(1)) continue;
            // The same three shapes in both tables: context, chained context, the rest.
            const std::uint16_t context = substitution ? 5 : 7;
            if (kind == context || kind == context + 1)
                ContextSubtable(t, at, kind == context + 1, r);
            else if (substitution && kind == 4)
                LigatureSubtable(t, at, r);
            else
                MarkCoverage(t, at + t.U16(at + 2), r); // every other kind acts at its first coverage
        }
    }
    return !t.Bad();
}

} // namespace

TRuleReach ReadRuleReach(const QByteArray& gsub, const QByteArray& gpos,
                         const std::vector<quint32>& plainGlyphs, bool kerning) {
    RuleReach reach;
    for (const quint32 g : plainGlyphs)
        if (g < kGlyphs && !reach.plain[g]) {
            reach.plain[g] = true;
            reach.plainList.push_back(g);
        }
    std::sort(reach.plainList.begin(), reach.plainList.end());
    TRuleReach result;
    result.readable = ReadRules(FontTable(gsub, result.work), true, kerning, reach) &&
                      ReadRules(FontTable(gpos, result.work), false, kerning, reach);
    if (!result.readable) return result;
    for (const quint32 g : reach.plainList)
        if (reach.starts[g]) result.starts.push_back(g);
    std::sort(result.starts.begin(), result.starts.end());
    result.kernFeature = reach.kernFeature;
    result.pairs = std::move(reach.pairs);
    std::sort(result.pairs.begin(), result.pairs.end());
    result.pairs.erase(std::unique(result.pairs.begin(), result.pairs.end()), result.pairs.end());
    return result;
}

bool LayoutKerns(const QFont& font) {
    if (!font.kerning()) return false;
    // Pairs most Latin fonts kern, and the printable ASCII characters side by side: laid out
    // with the font's kerning and without it, the glyphs stand apart or not at all.
    QString probe = QStringLiteral("AVAWATAYToTaTeLTLVLYVaWaYaFaPAr.y.v,\"A'A");
    for (char16_t c = 0x21; c < 0x7F; ++c)
        probe.append(QChar(c));
    QFont unkerned = font;
    unkerned.setKerning(false);
    const ShapedRuns with = ShapeWithLayout(probe, font), without = ShapeWithLayout(probe, unkerned);
    if (with.width != without.width || with.runs.size() != without.runs.size()) return true;
    for (qsizetype i = 0; i < with.runs.size(); ++i)
        if (with.runs[i].positions() != without.runs[i].positions()) return true;
    return false;
}

// ---------------------------------------------------------------------------------------
// 3. The table and the check against the full way
// ---------------------------------------------------------------------------------------

TPlainShaper::TPlainShaper(const QFont& font) : raw_(QRawFont::fromFont(font)), font_(font) {
    if (!raw_.isValid()) return;
    // Fonts shaped by their own state machines are not read here.
    for (const char* table : {"morx", "mort"})
        if (!raw_.fontTable(table).isEmpty()) return;

    constexpr int n = kSlots;
    // The character of each slot, in slot order.
    QString chars;
    chars.reserve(n);
    for (const Range& r : kRanges)
        for (char16_t c = r.first;; ++c) {
            chars.append(QChar(c));
            if (c == r.last) break;
        }
    const QList<quint32> glyphs = raw_.glyphIndexesForString(chars);
    if (glyphs.size() != n || chars.size() != n) return;
    const auto charOf = [&chars](int slot) { return chars[slot].unicode(); };

    std::vector<quint32> plainGlyphs;
    for (int i = 0; i < n; ++i) {
        const char16_t c = charOf(i);
        // Controls, the soft hyphen that shaping hides, and marks, which the layout places
        // on the letter before them.
        const bool special = (c >= 0x7F && c <= 0x9F) || c == 0xAD || QChar(c).isMark() ||
                             QChar(c).category() == QChar::Other_NotAssigned;
        if (special || glyphs[i] == 0 || glyphs[i] >= kGlyphs) continue;
        slots_[i] = {static_cast<std::uint16_t>(glyphs[i]), kPlain, 0};
        plainGlyphs.push_back(glyphs[i]);
    }
    // Kerning the layout applies is a rule like the others: a glyph it may move goes the
    // full way. The old "kern" table, which shaping uses only when GPOS has no "kern"
    // feature, is not read: a kerned font that would use it goes the full way altogether.
    const bool kerning = LayoutKerns(font);
    // What follows depends on the face and not on its size, and each size of a font has a
    // shaper of its own: it is worked out once per face, for the last faces met.
    struct Face {
        QByteArray gsub, gpos;
        QList<quint32> glyphs;
        bool kerning = false, plain = false;
        std::vector<Slot> kept;
        std::vector<std::pair<char16_t, char16_t>> pairs;
    };
    thread_local std::vector<Face> faces;
    constexpr std::size_t kFaces = 16;
    const QByteArray gsub = raw_.fontTable("GSUB"), gpos = raw_.fontTable("GPOS");
    for (const Face& f : faces) {
        if (f.kerning != kerning || f.glyphs != glyphs || f.gsub != gsub || f.gpos != gpos) continue;
        if (!f.plain) {
            for (Slot& s : slots_)
                s.flags = 0;
            return;
        }
        std::copy(f.kept.begin(), f.kept.end(), slots_);
        pairs_ = f.pairs;
        Calibrate(kFirst, 0x7E);
        return;
    }
    if (faces.size() == kFaces) faces.erase(faces.begin());
    faces.push_back({gsub, gpos, glyphs, kerning, false, {}, {}});
    const TRuleReach reach = ReadRuleReach(gsub, gpos, plainGlyphs, kerning);
    if (!reach.readable || (kerning && !reach.kernFeature && !raw_.fontTable("kern").isEmpty())) {
        for (Slot& s : slots_)
            s.flags = 0;
        return;
    }
    for (Slot& s : slots_)
        if ((s.flags & kPlain) && std::binary_search(reach.starts.begin(), reach.starts.end(), s.glyph))
            s.flags = 0;
    // The characters of each plain glyph, sorted by glyph: the pairs are looked up in it.
    std::vector<std::pair<quint32, int>> byGlyph;
    for (int i = 0; i < n; ++i)
        if (slots_[i].flags & kPlain) byGlyph.emplace_back(slots_[i].glyph, i);
    std::sort(byGlyph.begin(), byGlyph.end());
    const auto charsOf = [&byGlyph](quint32 g) {
        return std::equal_range(byGlyph.begin(), byGlyph.end(), std::pair<quint32, int>{g, 0},
                                [](const auto& x, const auto& y) { return x.first < y.first; });
    };
    for (const auto& [a, b] : reach.pairs) {
        const auto [firstA, endA] = charsOf(a);
        const auto [firstB, endB] = charsOf(b);
        for (auto i = firstA; i != endA; ++i)
            for (auto k = firstB; k != endB; ++k) {
                slots_[i->second].flags |= kPairStart;
                pairs_.emplace_back(charOf(i->second), charOf(k->second));
            }
    }
    std::sort(pairs_.begin(), pairs_.end());
    Face& face = faces.back();
    face.plain = true;
    face.kept.assign(std::begin(slots_), std::end(slots_));
    face.pairs = pairs_;

    Calibrate(kFirst, 0x7E);
}

// The advances, and the check: every plain character of [from, to] laid out the full way,
// in runs that form no pair, gives its advance (so they are the layout's own, hinting and
// rounding included); a character whose glyph differs, or that sits off the baseline, goes
// the full way from now on. A layout that does not give one glyph per character turns the
// range off.
void TPlainShaper::Calibrate(char16_t from, char16_t to) const {
    std::vector<QString> lines(1);
    char16_t previous = 0;
    for (char16_t c = from; c <= to; ++c) {
        if (!(slots_[SlotOf(c)].flags & kPlain)) continue;
        if (!lines.back().isEmpty() && PairBreaks(previous, c)) lines.emplace_back();
        lines.back().append(QChar(c));
        previous = c;
    }
    for (QString& line : lines) {
        if (line.isEmpty()) continue;
        // The last character's advance shows as the place of one more after it.
        const QChar closing = line.front();
        const bool closed = !PairBreaks(line.back().unicode(), closing.unicode());
        if (closed) line.append(closing);
        QList<quint32> laidGlyphs;
        QList<QPointF> laidAt;
        for (const QGlyphRun& run : ShapeWithLayout(line, font_).runs) {
            if (run.rawFont() != raw_) { // another face: the table would be wrong
                laidGlyphs.clear();
                break;
            }
            laidGlyphs += run.glyphIndexes();
            laidAt += run.positions();
        }
        if (laidGlyphs.size() != line.size() || laidAt.size() != line.size()) {
            for (char16_t c = from; c <= to; ++c)
                slots_[SlotOf(c)].flags = 0;
            return;
        }
        if (!baselineSet_) baseline_ = laidAt[0].y(), baselineSet_ = true;
        for (qsizetype i = 0; i < line.size() - (closed ? 1 : 0); ++i) {
            Slot& s = slots_[SlotOf(line[i].unicode())];
            const bool last = i + 1 == line.size();
            const double advance = last ? 0 : (laidAt[i + 1].x() - laidAt[i].x()) * 64;
            if (laidGlyphs[i] != s.glyph || laidAt[i].y() != baseline_ || last ||
                advance != std::round(advance) || std::abs(advance) > 1e9)
                s.flags = 0;
            else
                s.advance = static_cast<std::int32_t>(advance);
        }
    }
}

bool TPlainShaper::PairBreaks(char16_t first, char16_t second) const {
    const int slot = SlotOf(first);
    if (slot < 0 || !(slots_[slot].flags & kPairStart)) return false;
    return std::binary_search(pairs_.begin(), pairs_.end(), std::pair{first, second});
}

// ---------------------------------------------------------------------------------------
// 4. Shaping plain words
// ---------------------------------------------------------------------------------------

namespace {

// The characters of a text; bytes stand for themselves only below 0x80.
char16_t CharAt(QStringView text, qsizetype i) {
    return text[i].unicode();
}
char16_t CharAt(std::string_view bytes, std::size_t i) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    return c < 0x80 ? c : 0; // 0 is below the table, as is every byte that is not ASCII
}

} // namespace

template <class Text, class Step> bool TPlainShaper::Walk(Text text, Step step) const {
    std::uint8_t previousFlags = 0;
    char16_t previous = 0;
    for (std::size_t i = 0; i < std::size_t(text.size()); ++i) {
        const char16_t c = CharAt(text, i);
        const int slot = c <= 0x7E ? c - kFirst : SlotOf(c);
        if (slot < 0) return false;
        if (c > 0x7E) Calibrated(c);
        const Slot& s = slots_[slot];
        if (!(s.flags & kPlain)) return false;
        if ((previousFlags & kPairStart) &&
            std::binary_search(pairs_.begin(), pairs_.end(), std::pair{previous, c}))
            return false;
        step(s, i);
        previous = c;
        previousFlags = s.flags;
    }
    return true;
}

template <class Text> bool TPlainShaper::WidthOf(Text text, int& width) const {
    std::int64_t x = 0;
    if (!Walk(text, [&](const Slot& s, std::size_t) { x += s.advance; })) return false;
    width = qRound(static_cast<double>(x) / 64);
    return true;
}

template <class Text> bool TPlainShaper::ShapeOf(Text text, QGlyphRun& run, int& width) const {
    if (text.empty()) return false;
    const auto n = static_cast<qsizetype>(text.size());
    QList<quint32> glyphs(n);
    QList<QPointF> positions(n);
    quint32* g = glyphs.data();
    QPointF* at = positions.data();
    std::int64_t x = 0;
    const bool plain = Walk(text, [&](const Slot& s, std::size_t i) {
        g[i] = s.glyph;
        at[i] = QPointF(static_cast<double>(x) / 64, baseline_);
        x += s.advance;
    });
    if (!plain) return false;
    const int w = qRound(static_cast<double>(x) / 64);
    run.setRawFont(raw_);
    run.setGlyphIndexes(glyphs);
    run.setPositions(positions);
    run.setFlags({});
    run.setBoundingRect(QRectF());
    width = w;
    return true;
}

bool TPlainShaper::Width(QStringView text, int& width) const {
    return WidthOf(text, width);
}
bool TPlainShaper::Width(std::string_view ascii, int& width) const {
    return WidthOf(ascii, width);
}
bool TPlainShaper::Shape(QStringView text, QGlyphRun& run, int& width) const {
    return ShapeOf(text, run, width);
}
bool TPlainShaper::Shape(std::string_view ascii, QGlyphRun& run, int& width) const {
    return ShapeOf(ascii, run, width);
}

} // namespace corvela
