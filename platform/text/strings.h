// Strings, string lists and conversions as the control and its editors use them.
#pragma once

#include "corvela/corvela_export.h"

#include <QDate>

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace corvela {

// A conversion that failed; the message is the text shown to the user.
class CORVELA_EXPORT EConvertError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Case-insensitive comparison (ASCII letters folded): < 0, 0, > 0.
CORVELA_EXPORT int CompareText(std::string_view a, std::string_view b);
inline bool SameText(std::string_view a, std::string_view b) {
    return a.size() == b.size() && CompareText(a, b) == 0;
}

CORVELA_EXPORT std::string IntToStr(long long value);
// Decimal (optional sign) or '$' hexadecimal, surrounding blanks allowed; throws
// EConvertError "'%s' is not a valid integer value".
CORVELA_EXPORT int StrToInt(std::string_view text);

// The short date format of the user's locale with a numeric short date, else dd/mm/yyyy;
// the year is always four digits, so a date written in one locale keeps its century in any
// other. Letters: d/dd day, m/mm month, yyyy year, with one separator character.
CORVELA_EXPORT std::string ShortDateFormat();
// Reads day, month and year in the order of the format (1-2 digit day and month, 2 or 4
// digit years); throws EConvertError "'%s' is not a valid date".
CORVELA_EXPORT QDate StrToDate(std::string_view text, const std::string& format);
// A date as a caption may hold it: in the user's short date format, else day first
// (dd/mm/yyyy, as stored forms write it) or year first (yyyy/mm/dd), any one separator.
// Throws EConvertError "'%s' is not a valid date" when none reads it.
CORVELA_EXPORT QDate StrToDate(std::string_view text);
CORVELA_EXPORT std::string DateToStr(const QDate& date, const std::string& format = ShortDateFormat());

// A list of strings. Sorted: kept in case-insensitive order, and a string equal to one
// already in the list regardless of case is not added again.
class CORVELA_EXPORT TStringList {
public:
    bool Sorted() const { return sorted_; }
    void SetSorted(bool sorted);

    int Count() const { return static_cast<int>(items_.size()); }
    const std::string& operator[](int i) const { return items_.at(static_cast<std::size_t>(i)); }
    const std::vector<std::string>& Items() const { return items_; }
    // The index of the new string, or of the equal one that kept it out.
    int Add(const std::string& s);
    void Clear() { items_.clear(); }
    // Index of the first string equal to s regardless of case, or -1.
    int IndexOf(std::string_view s) const;

    // Items separated by commas and by characters up to the blank; an item starting with a
    // double quote runs to the closing quote, a doubled quote inside standing for one.
    void SetCommaText(std::string_view text);
    std::string CommaText() const;

    auto begin() const { return items_.begin(); }
    auto end() const { return items_.end(); }

private:
    std::vector<std::string> items_;
    bool sorted_ = false;
};

} // namespace corvela
