// Fuzz target for the conversions of the platform layer: StrToInt, StrToDate, colour and
// cursor names, comma text, stored text to UTF-8 and the UTF-8 byte cut.
//
// Input: "text \x01 format". The text goes through every conversion; StrToDate reads it
// with the format as given, and with a well-formed short date format chosen by the format's
// first byte. What converts must convert back.
#include "fuzz_check.h"
#include "platform/forms/streaming.h"
#include "platform/text/encoding.h"
#include "platform/text/strings.h"

#include <cstdint>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>

using namespace corvela;
using corvela::fuzz::SplitParts;

namespace {

void CheckInteger(std::string_view text) {
    int v = 0;
    try {
        v = StrToInt(text);
    } catch (const EConvertError& e) {
        // The message quotes the text; what() ends at a zero byte in it.
        if (text.find('\0') == std::string_view::npos)
            FUZZ_CHECK(std::string_view(e.what()).find("is not a valid integer value") !=
                       std::string_view::npos);
        return;
    }
    FUZZ_CHECK(StrToInt(IntToStr(v)) == v);
}

// Short date formats as a locale gives them: the fields once each, one separator.
constexpr const char* kFormats[] = {"dd/mm/yyyy", "d/m/yyyy", "mm/dd/yyyy", "yyyy-mm-dd", "d.m.yy", "m/d/yy"};

void CheckDate(std::string_view text, std::string_view formatPart) {
    // Any format is read without harm; the well-formed ones also convert back.
    try {
        (void)StrToDate(text, std::string(formatPart.substr(0, 16)));
    } catch (const EConvertError&) {
    }
    // As a DATE param is read: a date it reads is written with four digits and read back the same.
    try {
        const QDate any = StrToDate(text);
        FUZZ_CHECK(any.isValid());
        if (any.year() >= 1000) FUZZ_CHECK(StrToDate(DateToStr(any)) == any);
    } catch (const EConvertError&) {
    }
    const std::string format =
        kFormats[formatPart.empty() ? 0 : static_cast<unsigned char>(formatPart[0]) % std::size(kFormats)];
    QDate d;
    try {
        d = StrToDate(text, format);
    } catch (const EConvertError&) {
        return;
    }
    FUZZ_CHECK(d.isValid());
    // Two-digit years lose the century on the way back; four digits keep it.
    if (format.find("yyyy") != std::string::npos && d.year() >= 1000 && d.year() <= 9999)
        FUZZ_CHECK(StrToDate(DateToStr(d, format), format) == d);
}

void CheckNames(std::string_view text) {
    const TValue ident = TValue::Ident(std::string(text));
    try {
        const TColor c = ValueToColor(ident);
        FUZZ_CHECK(ValueToColor(ColorToValue(c)) == c);
    } catch (const std::invalid_argument&) {
    }
    try {
        const TCursor c = ValueToCursor(ident);
        FUZZ_CHECK(ValueToCursor(CursorToValue(c)) == c);
    } catch (const std::invalid_argument&) {
    }
}

void CheckCommaText(std::string_view text) {
    TStringList list;
    list.SetCommaText(text);
    TStringList back;
    back.SetCommaText(list.CommaText());
    FUZZ_CHECK(back.Items() == list.Items());
}

void CheckEncoding(std::string_view text) {
    const std::string utf8 = StoredTextToUtf8(text);
    FUZZ_CHECK(IsValidUtf8(utf8));
    FUZZ_CHECK(StoredTextToUtf8(utf8) == utf8);
    if (IsValidUtf8(text)) FUZZ_CHECK(utf8 == text);
    for (std::size_t max :
         {std::size_t{0}, std::size_t{1}, std::size_t{3}, utf8.size() / 2, std::size_t{255}}) {
        const std::size_t n = Utf8PrefixLength(utf8, max);
        FUZZ_CHECK(n <= max || n == utf8.size());
        FUZZ_CHECK(n <= utf8.size());
        FUZZ_CHECK(IsValidUtf8(std::string_view(utf8).substr(0, n)));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto parts = SplitParts(std::string_view(reinterpret_cast<const char*>(data), size), 2);
    const std::string_view text = parts[0];
    CheckInteger(text);
    CheckDate(text, parts[1]);
    CheckNames(text);
    CheckCommaText(text);
    CheckEncoding(text);
    return 0;
}
