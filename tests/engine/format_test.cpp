// FORMAT() with every pattern of the dialect's format table, through SQL.
#include "fixture.h"

using namespace nerim::db;

namespace {
// One FORMAT case: the input value as text, the pattern, and the text FORMAT must give. Both tests
// share this type.
struct Case { const char* value; const char* pattern; const char* expected; };

class FormatTest : public test::DbTest {};
} // namespace

// Each date is entered two ways: as a stored day number and as a text that FORMAT reads itself.
// Both must give the same answer. W counts the week from Sunday, so Sunday 13/12/2026 gives 1 and
// Thursday 05/03/2026 gives 5. WW gives the week of the year, for example 51 for 13/12/2026.
TEST_F(FormatTest, DatePatternsOfTheDialect)
{
    // 13/12/2026 is a Sunday; 05/03/2026 a Thursday
    const Case cases[] = {
        {"13/12/2026 14:05:09", "DD", "13"}, {"13/12/2026 14:05:09", "W", "1"}, {"05/03/2026 08:07:06", "W", "5"},
        {"13/12/2026 14:05:09", "WW", "51"}, {"05/03/2026 08:07:06", "WW", "10"},
        {"05/03/2026 08:07:06", "MM/DD", "03/05"}, {"05/03/2026 08:07:06", "MMDD", "0305"},
        {"05/03/2026 08:07:06", "MM", "03"}, {"05/03/2026 08:07:06", "MM/YYYY", "03/2026"},
        {"05/03/2026 08:07:06", "MMMM/YYYY", "março/2026"}, {"05/03/2026 08:07:06", "YYYY", "2026"},
        {"05/03/2026 08:07:06", "YYYY/MM", "2026/03"}, {"05/03/2026 08:07:06", "YYYYMM", "202603"},
        {"05/03/2026 08:07:06", "YYYY/Q", "2026/1"}, {"13/12/2026 14:05:09", "Q", "4"},
        {"13/12/2026 14:05:09", "Q/YYYY", "4/2026"}, {"05/03/2026 08:07:06", "DD/MM/YYYY", "05/03/2026"},
        {"05/03/2026 08:07:06", "YYYY/MM/DD", "2026/03/05"},
        {"05/03/2026 08:07:06", "DD/MM/YYYY HH:MM:SS", "05/03/2026 08:07:06"},
        {"05/03/2026 08:07:06", "YYYY/MM/DD HH:MM:SS", "2026/03/05 08:07:06"},
        {"05/03/2026 08:07:06", "HH", "08"}, {"05/03/2026 08:07:06", "HH:MM:SS", "08:07:06"},
        {"05/03/2026 08:07:06", "M", "3"}, {"05/03/2026 08:07:06", "MMMM", "março"},
        {"13/12/2026 14:05:09", "mmmm", "dezembro"},
    };
    // One single-column table, emptied before each case, so the stored row is always the only one
    // and scalar reads it.
    exec(QStringLiteral("CREATE TABLE D (Dia DATETIME)"));
    for (const Case& c : cases) {
        QString v = QString::fromUtf8(c.value);
        // from a stored day number and from a date text
        exec(QStringLiteral("DELETE FROM D"));
        // CVDATE reads the text day first, and CDBL turns it into a day number. The column
        // therefore holds a number, not the text.
        exec(QStringLiteral("INSERT INTO D (Dia) VALUES (CDBL(CVDATE('%1')))").arg(v));
        // The column path: FORMAT gets the stored day number.
        EXPECT_EQ(scalar(QStringLiteral("SELECT FORMAT(Dia,'%1') FROM D").arg(QString::fromUtf8(c.pattern))), QString::fromUtf8(c.expected))
            << c.value << " " << c.pattern;
        // The literal path: FORMAT gets the text itself and must read it as a date, day first.
        EXPECT_EQ(scalar(QStringLiteral("SELECT FORMAT('%1','%2')").arg(v, QString::fromUtf8(c.pattern))), QString::fromUtf8(c.expected))
            << c.value << " " << c.pattern;
    }
}

TEST_F(FormatTest, NumberPatternsUseTheRegionalSettings)
{
    // Percent multiplies by 100 before applying the pattern: 0.25 under "0%" gives 25%.
    const Case cases[] = {
        {"1234.567", "0", "1235"}, {"2.5", "0", "3"}, {"-2.5", "0", "-3"}, {"1234.567", "0.00", "1234,57"},
        {"0.5", "0.00", "0,50"}, {"1234.567", "STANDARD", "1.234,57"}, {"1234567.1", "Standard", "1.234.567,10"},
        {"1234.567", "CURRENCY", "R$ 1.234,57"}, {"-1234.5", "CURRENCY", "-R$ 1.234,50"}, {"7", "000", "007"},
        {"0.25", "0%", "25%"},
    };
    // The value goes into the statement unquoted, so FORMAT receives a number. The text case
    // follows.
    for (const Case& c : cases)
        EXPECT_EQ(scalar(QStringLiteral("SELECT FORMAT(%1,'%2')").arg(QString::fromUtf8(c.value), QString::fromUtf8(c.pattern))),
                  QString::fromUtf8(c.expected)) << c.value << " " << c.pattern;
    // a number in a text is read with the regional settings
    EXPECT_EQ(scalar(QStringLiteral("SELECT FORMAT('1.234,5','0.00')")), QStringLiteral("1234,50"));
    // FORMAT of Null reads back as NULL, the same text rows gives for Null values elsewhere in
    // these tests.
    EXPECT_EQ(scalar(QStringLiteral("SELECT FORMAT(NULL,'0.00')")), QStringLiteral("NULL"));
}
