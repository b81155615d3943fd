// Dates as DATE params hold them, in the locale the tests run under (ctest runs this suite
// again under de_DE, en_US, ja_JP and C: CORVELA_TEST_LOCALE names the one expected).
#include "platform/text/strings.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <string>

namespace corvela {
namespace {

// Guards against a run that silently fell back to another locale than the one asked for.
TEST(LocaleDates, ShortDateFormatKeepsTheLocalesOrderWithAFourDigitYear) {
    struct Case {
        const char* locale;
        const char* format;
    };
    const Case cases[] = {
        {"de_DE", "dd.mm.yyyy"}, // the locale says dd.MM.yy
        {"en_US", "m/d/yyyy"},   // M/d/yy
        {"ja_JP", "yyyy/mm/dd"},
        {"C", "dd/mm/yyyy"},
    };
    // Outside the per-locale entries, the locale the run has, when the table knows it.
    const char* asked = std::getenv("CORVELA_TEST_LOCALE");
    const std::string expected = asked ? asked : QLocale::system().name().toStdString();
    ASSERT_EQ(QLocale::system().name().toStdString(), expected);
    const Case* c = std::find_if(std::begin(cases), std::end(cases),
                                 [&](const Case& k) { return k.locale == expected; });
    if (!asked && c == std::end(cases)) GTEST_SKIP() << "no case for " << expected;
    ASSERT_NE(c, std::end(cases)) << "no case for " << expected;
    EXPECT_EQ(ShortDateFormat(), c->format);
}

// 2001-02-03 is not read back as the 2nd of March, nor 2080 as 1980.
TEST(LocaleDates, WrittenDatesReadBackTheSameInTheUsersFormat) {
    for (const QDate date :
         {QDate(100, 1, 1), QDate(1899, 12, 31), QDate(1980, 1, 1), QDate(2001, 2, 3), QDate(2001, 7, 17),
          QDate(2049, 12, 31), QDate(2050, 1, 1), QDate(2080, 1, 1), QDate(9999, 12, 31)}) {
        const std::string text = DateToStr(date);
        SCOPED_TRACE(text);
        EXPECT_NE(text.find(QString::number(date.year()).rightJustified(4, '0').toStdString()),
                  std::string::npos);
        EXPECT_EQ(StrToDate(text), date);
        EXPECT_EQ(StrToDate(text, ShortDateFormat()), date);
    }
}

// A caption written elsewhere: the stored forms' day-first dates and year-first ones read in
// every locale; the user's own format comes first where both would read.
TEST(LocaleDates, DatesStoredInAnotherFormatAreRead) {
    struct Case {
        const char* text;
        QDate date;
    };
    const Case cases[] = {
        {"17/07/2001", QDate(2001, 7, 17)},  {"01/01/2080", QDate(2080, 1, 1)},
        {"31.12.1999", QDate(1999, 12, 31)}, {"2001-07-17", QDate(2001, 7, 17)},
        {" 2080/1/2 ", QDate(2080, 1, 2)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(StrToDate(c.text), c.date);
    }
    for (const char* bad : {"32/13/2001", "17/07", "x", "", "17/07/2001/1", "2001/13/01"}) {
        SCOPED_TRACE(bad);
        try {
            StrToDate(bad);
            ADD_FAILURE() << "read";
        } catch (const EConvertError& e) {
            EXPECT_EQ(e.what(), "'" + std::string(bad) + "' is not a valid date");
        }
    }
}

} // namespace
} // namespace corvela
