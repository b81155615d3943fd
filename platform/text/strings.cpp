/*
 * Compares text, converts integers and dates to and from strings, and keeps a string list that can
 * be written as one comma-separated line and read back. CompareText decides equality throughout
 * the list: sorted insertion and searching both rely on it. Parsing failures leave as
 * EConvertError with a message that has gone through Tr. Dates are read and written through a
 * format string; ShortDateFormat derives one from the system locale, and the one-argument
 * StrToDate tries that before two fixed formats.
 */
#include "platform/text/strings.h"

#include "platform/text/translate.h"

#include <QLocale>

#include <algorithm>
#include <climits>

namespace corvela {

namespace {
char Up(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
// Without the cast, the bytes of non-ASCII UTF-8 characters would be negative where char is
// signed, and would count as blanks.
bool IsBlankOrControl(char c) { return static_cast<unsigned char>(c) <= ' '; }

std::string Quoted(std::string_view text) {
    std::string s;
    s.reserve(text.size() + 2);
    s.push_back('\'');
    s.append(text);
    s.push_back('\'');
    return s;
}

EConvertError NotAnInteger(std::string_view text) {
    return EConvertError(Tr(QT_TRANSLATE_NOOP("corvela", "%1 is not a valid integer value"), {Quoted(text)}));
}
} // namespace

// Bytes are compared unsigned after folding to upper case, so non-ASCII bytes sort after all
// ASCII, and '_' (0x5F) sorts after the letters. When one string is the start of the other, the
// shorter comes first.
int CompareText(std::string_view a, std::string_view b) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const auto x = static_cast<unsigned char>(Up(a[i]));
        const auto y = static_cast<unsigned char>(Up(b[i]));
        if (x != y) return x < y ? -1 : 1;
    }
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

std::string IntToStr(long long value) { return std::to_string(value); }

int StrToInt(std::string_view text) {
    std::size_t i = 0, end = text.size();
    while (i < end && text[i] == ' ') ++i;
    while (end > i && text[end - 1] == ' ') --end;
    bool negative = false;
    if (i < end && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    bool hex = false;
    if (i < end && text[i] == '$') {
        hex = true;
        ++i;
    }
    // Catches empty or blank text as well as a sign or '$' with no digit after it.
    if (i >= end) throw NotAnInteger(text);
    long long v = 0;
    for (; i < end; ++i) {
        const char c = text[i];
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (hex && Up(c) >= 'A' && Up(c) <= 'F')
            d = Up(c) - 'A' + 10;
        else
            throw NotAnInteger(text);
        v = v * (hex ? 16 : 10) + d;
        // Checked at each digit so v cannot overflow however long the text is. The limit is one
        // above INT_MAX because the sign is applied later: "-2147483648" has to get through with v
        // at 2147483648.
        if (v > static_cast<long long>(INT_MAX) + 1) throw NotAnInteger(text);
    }
    if (negative) v = -v;
    // The same magnitude without a minus sign, 2147483648, is refused here.
    if (v > INT_MAX || v < INT_MIN) throw NotAnInteger(text);
    return static_cast<int>(v);
}

std::string ShortDateFormat() {
    const QLocale locale = QLocale::system();
    if (locale.language() == QLocale::C) return "dd/mm/yyyy";
    const QString qt = locale.dateFormat(QLocale::ShortFormat);
    std::string out;
    int fields = 0;
    char separator = 0;
    // Qt's pattern is read in runs of equal characters. "d.M.yy" becomes "d.m.yyyy", while "d. M.
    // yyyy" gives the fallback because a blank is not accepted as a separator.
    for (qsizetype i = 0; i < qt.size();) {
        const QChar c = qt[i];
        qsizetype run = 1;
        while (i + run < qt.size() && qt[i + run] == c) ++run;
        if (c == QLatin1Char('d') && run <= 2) {
            out.append(static_cast<std::size_t>(run), 'd');
            ++fields;
        } else if (c == QLatin1Char('M') && run <= 2) {
            out.append(static_cast<std::size_t>(run), 'm');
            ++fields;
        } else if (c == QLatin1Char('y') && (run == 2 || run == 4)) {
            out.append(4, 'y'); // "dd.MM.yy" would write 2080 as 80, read back as 1980
            ++fields;
        } else if (!c.isLetter() && run == 1 && c.unicode() < 128 && !c.isSpace()) {
            if (separator && separator != c.toLatin1()) return "dd/mm/yyyy";
            separator = c.toLatin1();
            out.push_back(separator);
        } else {
            return "dd/mm/yyyy"; // month names, weekdays: not a numeric short date
        }
        i += run;
    }
    return fields == 3 && separator ? out : "dd/mm/yyyy";
}

// Only the order of the fields is taken from the format. Its separators and field widths are not
// compared with the text, so "1-2-2024" is read by "dd/mm/yyyy" as 1 February.
QDate StrToDate(std::string_view text, const std::string& format) {
    auto fail = [&]() -> EConvertError { return EConvertError(Tr(QT_TRANSLATE_NOOP("corvela", "%1 is not a valid date"), {Quoted(text)})); };
    // The order of the fields in the format.
    char order[3];
    int n = 0;
    for (std::size_t i = 0; i < format.size() && n < 3; ++i) {
        const char c = static_cast<char>(format[i] | 0x20);
        // A letter counts only where its run begins, so "dd/mm/yyyy" yields d, m, y. The 0x20 bit
        // folds upper case to lower.
        if ((c == 'd' || c == 'm' || c == 'y') && (i == 0 || (format[i - 1] | 0x20) != c)) order[n++] = c;
    }
    if (n != 3) throw fail();
    std::size_t i = 0, end = text.size();
    while (i < end && text[i] == ' ') ++i;
    while (end > i && text[end - 1] == ' ') --end;
    int day = 0, month = 0, year = 0;
    for (int f = 0; f < 3; ++f) {
        if (f > 0) {
            if (i >= end || (text[i] >= '0' && text[i] <= '9')) throw fail();
            ++i; // the separator
        }
        // At most four digits are taken, which keeps v small. A fifth digit then fails, either
        // where the separator is expected or at the check for the end of the text.
        const std::size_t start = i;
        int v = 0;
        while (i < end && text[i] >= '0' && text[i] <= '9' && i - start < 4) v = v * 10 + (text[i++] - '0');
        const std::size_t digits = i - start;
        if (order[f] == 'y') {
            if (digits != 2 && digits != 4) throw fail();
            // Two-digit years pivot at 50: 49 is read as 2049 and 50 as 1950.
            year = digits == 2 ? (v < 50 ? 2000 + v : 1900 + v) : v;
        } else {
            if (digits < 1 || digits > 2) throw fail();
            (order[f] == 'd' ? day : month) = v;
        }
    }
    if (i != end) throw fail();
    const QDate d(year, month, day);
    // QDate does the calendar check, refusing month 13 or 30 February.
    if (!d.isValid()) throw fail();
    return d;
}

QDate StrToDate(std::string_view text) {
    // The order settles ambiguous dates. With a month-first locale, "03/04/2024" is 4 March, but
    // "25/12/2024" fails there as month 25 and is then read day first. "2024/12/25" fails both
    // when day or month leads, since four digits are too many, and reaches the last format.
    const std::string formats[] = {ShortDateFormat(), "dd/mm/yyyy", "yyyy/mm/dd"};
    for (const std::string& format : formats) {
        try {
            return StrToDate(text, format);
        } catch (const EConvertError&) {
            // The loop variable must stay a reference, because the last format is recognised by
            // its address.
            if (&format == &formats[2]) throw;
        }
    }
    return {}; // not reached: the last format's error leaves
}

// The run length of a letter sets the zero padding: 5 March 2024 is "5/3/2024" with "d/m/yyyy" and
// "05/03/24" with "dd/mm/yy". Other characters are copied as they are.
std::string DateToStr(const QDate& date, const std::string& format) {
    std::string out;
    for (std::size_t i = 0; i < format.size();) {
        const char c = format[i];
        std::size_t run = 1;
        while (i + run < format.size() && format[i + run] == c) ++run;
        auto pad = [&](int v, std::size_t width) {
            std::string s = std::to_string(v);
            if (s.size() < width) s.insert(0, width - s.size(), '0');
            out += s;
        };
        const char lc = static_cast<char>(c | 0x20);
        if (lc == 'd')
            pad(date.day(), run);
        else if (lc == 'm')
            pad(date.month(), run);
        else if (lc == 'y')
            pad(run <= 2 ? date.year() % 100 : date.year(), run <= 2 ? 2 : 4);
        else
            out.append(run, c);
        i += run;
    }
    return out;
}

void TStringList::SetSorted(bool sorted) {
    if (sorted == sorted_) return;
    sorted_ = sorted;
    // The flag is already set, so each Add inserts in order and drops duplicates, keeping the
    // spelling that came first. Turning sorting off leaves the items in their present order.
    if (sorted_) {
        std::vector<std::string> old;
        old.swap(items_);
        for (const std::string& s : old) Add(s);
    }
}

int TStringList::Add(const std::string& s) {
    if (!sorted_) {
        items_.push_back(s);
        return Count() - 1;
    }
    // The binary search needs items_ to be in CompareText order already. An insertion moves later
    // items up, so indexes obtained earlier may no longer match.
    auto it = std::lower_bound(items_.begin(), items_.end(), s,
                               [](const std::string& a, const std::string& b) { return CompareText(a, b) < 0; });
    if (it != items_.end() && CompareText(*it, s) == 0) return static_cast<int>(it - items_.begin());
    it = items_.insert(it, s);
    return static_cast<int>(it - items_.begin());
}

int TStringList::IndexOf(std::string_view s) const {
    for (std::size_t i = 0; i < items_.size(); ++i)
        if (CompareText(items_[i], s) == 0) return static_cast<int>(i);
    return -1;
}

// Replaces the contents through Add, so a sorted list reorders the items and drops duplicates. In
// "a,,b" the second comma is met where an item should start, which gives an empty item between a
// and b.
void TStringList::SetCommaText(std::string_view text) {
    Clear();
    std::size_t p = 0;
    const std::size_t n = text.size();
    while (p < n && IsBlankOrControl(text[p])) ++p;
    while (p < n) {
        std::string item;
        if (text[p] == '"') {
            ++p;
            while (p < n) {
                if (text[p] == '"') {
                    if (p + 1 < n && text[p + 1] == '"') {
                        item.push_back('"');
                        p += 2;
                        continue;
                    }
                    ++p;
                    break;
                }
                item.push_back(text[p++]);
            }
        } else {
            const std::size_t start = p;
            while (p < n && !IsBlankOrControl(text[p]) && text[p] != ',') ++p;
            item.assign(text.substr(start, p - start));
        }
        Add(item);
        while (p < n && IsBlankOrControl(text[p])) ++p;
        if (p < n && text[p] == ',') {
            do
                ++p;
            while (p < n && IsBlankOrControl(text[p]));
        }
    }
}

std::string TStringList::CommaText() const {
    std::string out;
    for (std::size_t i = 0; i < items_.size(); ++i) {
        if (i) out.push_back(',');
        const std::string& s = items_[i];
        // An empty item is written as "" so that it is not lost on reading, and blanks are quoted
        // because SetCommaText would split there. The items a b and x"y become "a b","x""y".
        const bool quote = s.empty() || std::any_of(s.begin(), s.end(), [](char c) {
                               return IsBlankOrControl(c) || c == ',' || c == '"';
                           });
        if (!quote) {
            out += s;
            continue;
        }
        out.push_back('"');
        for (char c : s) {
            if (c == '"') out.push_back('"');
            out.push_back(c);
        }
        out.push_back('"');
    }
    return out;
}

} // namespace corvela
