/*
 * Checks the engine's Value type and its helpers: date text read into day numbers, null against
 * empty text, numeric, boolean and currency conversions with their two renderings (toText with a
 * comma decimal, toPlainText with a dot), the error-number table, and the regional number reader.
 * Engine failures are observed as the error number test::errorOf reports for a throwing call.
 */
#include "fixture.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

using namespace nerim::db;

TEST(Values, DayNumbersFollowJet)
{
    // The time of day is the fraction: 10:11:12 is 36672 seconds, so 36672/86400 is added to the
    // day. -1.25 is day -1 with a quarter-day time, stored as -(1 + 0.25). The two-digit year row
    // must give 46369, as the ISO row does, not the 9844 of the full-century row.
    struct Case { const char* text; double day; };
    const Case cases[] = {
        {"30/12/1899", 0},
        {"31/12/1899", 1},
        {"25/12/2020", 44190},
        {"25/12/2020 10:11:12", 44190 + 36672.0 / 86400},
        {"29/12/1899 06:00:00", -1.25},     // negative days keep a positive time
        {"01/01/1900 18:00", 2.75},
        {"12:00", 0.5},
        {"2026-12-13", 46369},
        {"13/12/26", 46369},
        {"13/12/1926", 9844},
    };
    for (const Case& c : cases) {
        // Preset so that a parse which reports success without writing its output fails the
        // near-check.
        double d = -999;
        ASSERT_TRUE(parseDateText(QString::fromUtf8(c.text), &d)) << c.text;
        EXPECT_NEAR(d, c.day, 1e-9) << c.text;
        // The value's plain text must open with the same dd/MM/yyyy day that fromDayNumber gives
        // for the parsed number.
        EXPECT_EQ(Value::date(c.day).toPlainText().left(10), fromDayNumber(d).toString(QStringLiteral("dd/MM/yyyy"))) << c.text;
        // The parts without a time zone are those of the QDateTime.
        int y, m, dd, hh, mi, ss;
        Value::date(c.day).toCivil(&y, &m, &dd, &hh, &mi, &ss);
        EXPECT_EQ(QDateTime(QDate(y, m, dd), QTime(hh, mi, ss)), Value::date(c.day).toDateTime()) << c.text;
    }
    // A day past the month's end, month 13, hour 25, non-date text and empty text must all be
    // rejected.
    for (const char* bad : {"31/02/2020", "13/13/2020", "abc", "25/12/2020 25:00", ""}) {
        double d;
        EXPECT_FALSE(parseDateText(QString::fromUtf8(bad), &d)) << bad;
    }
}

TEST(Values, NullIsNotEmptyText)
{
    EXPECT_TRUE(Value().isNull());
    EXPECT_FALSE(Value(QString()).isNull());
    EXPECT_FALSE(Value() == Value(QString()));
    EXPECT_EQ(Value().toPlainText(), QStringLiteral("NULL"));
    // Converting a null to text raises 3421, even though toPlainText prints "NULL" for it.
    EXPECT_EQ(test::errorOf([] { Value().toText(); }), 3421);
    // plain C++ literals keep their kind (0 is a number, not a text)
    EXPECT_EQ(Value(0).kind(), Value::Kind::Long);
    EXPECT_EQ(Value(0.5).kind(), Value::Kind::Double);
    EXPECT_EQ(Value(true).toPlainText(), QStringLiteral("-1"));
    EXPECT_EQ(Value("x").kind(), Value::Kind::Text);
}

TEST(Values, ConversionsAsVb)
{
    EXPECT_EQ(Value(QStringLiteral("1.234,56")).toDouble(), 1234.56);    // regional text
    // A half goes to the even neighbour: 2.5 to 2, 3.5 to 4.
    EXPECT_EQ(Value::dbl(2.5).toInt64(), 2);                             // CLng rounds half to even
    EXPECT_EQ(Value::dbl(3.5).toInt64(), 4);
    EXPECT_EQ(Value::dbl(1.5).toText(), QStringLiteral("1,5"));
    EXPECT_EQ(Value::dbl(1.5).toPlainText(), QStringLiteral("1.5"));
    EXPECT_EQ(Value::boolean(true).toPlainText(), QStringLiteral("-1"));
    EXPECT_TRUE(Value::longInt(7).toBool());
    // Currency rounds a half to even, as Jet's does
    EXPECT_EQ(Value::currency(Currency::fromDouble(0.12345)).toPlainText(), QStringLiteral("0.1234"));
    EXPECT_EQ(Value::currency(Currency::fromDouble(0.12355)).toPlainText(), QStringLiteral("0.1236"));
    // fromDouble scales by 10000 before rounding: -0.03125 is -312.5, rounded to the even -312;
    // 0.09375 is 937.5, rounded to 938.
    EXPECT_EQ(Currency::fromDouble(-0.03125).scaled(), -312);
    EXPECT_EQ(Currency::fromDouble(0.09375).scaled(), 938);
    EXPECT_EQ(Value(QStringLiteral("25/12/2020")).toDayNumber(), 44190);
    EXPECT_EQ(test::errorOf([] { Value(QStringLiteral("abc")).toDouble(); }), 3421);
}

TEST(Values, CurrencyTextAtTheEndsOfItsRange)
{
    // the raw bits of a stored currency may hold any 64-bit number
    struct Case { std::int64_t scaled; const char* text; };
    // scaled counts ten-thousandths, and trailing decimal zeros are dropped, so -125000 prints as
    // -12.5. The minimum's magnitude is one unit above the maximum's, hence its 5808.
    const Case cases[] = {
        {0, "0"},
        {-1, "-0.0001"},
        {-125000, "-12.5"},
        {std::numeric_limits<std::int64_t>::max(), "922337203685477.5807"},
        {std::numeric_limits<std::int64_t>::min(), "-922337203685477.5808"},
        {std::numeric_limits<std::int64_t>::min() + 1, "-922337203685477.5807"},
    };
    for (const Case& c : cases) EXPECT_EQ(Currency::fromScaled(c.scaled).toString(), QString::fromLatin1(c.text)) << c.scaled;
}

TEST(Values, ErrorTableHasJetTexts)
{
    EXPECT_EQ(errorDescription(3031), QStringLiteral("Not a valid password."));
    EXPECT_EQ(errorDescription(3146), QStringLiteral("ODBC--call failed."));
    // The arguments fill the message's quoted slots in order.
    EXPECT_EQ(errorDescription(3010, {QStringLiteral("T")}), QStringLiteral("Table 'T' already exists."));
    EXPECT_EQ(errorDescription(3372, {QStringLiteral("I"), QStringLiteral("T")}), QStringLiteral("No such index 'I' on table 'T'."));
    // every number the data layer treats specially is in the table
    for (long n : {3010L, 3011L, 3012L, 3021L, 3022L, 3024L, 3026L, 3031L, 3043L, 3049L, 3146L, 3151L, 3163L, 3191L, 3211L, 3218L,
                   3219L, 3260L, 3262L, 3265L, 3283L, 3284L, 3343L, 3356L, 3371L, 3372L, 3375L, 3376L, 3380L, 3381L}) {
        bool found = false;
        for (auto& [num, text] : errorTable()) found = found || num == n;
        EXPECT_TRUE(found) << n;
    }
    // numero answers the number given, and errors holds exactly one entry.
    EngineError e(3022, errorDescription(3022));
    EXPECT_EQ(e.numero(), 3022);
    EXPECT_EQ(e.errors().size(), 1u);
}

// Regional numbers ("1.234,56"): plain ones are read without Qt's number
// parser; every value must keep the bits Qt's parser gives (both round
// correctly), whatever the digits, and other forms still go to Qt.
TEST(Values, RegionalNumbersReadAsQtReadsThem)
{
    const auto qt = [](const QString& s, double* d) {
        QString t = s.trimmed();
        if (t.startsWith(QLatin1String("R$"))) t = t.mid(2).trimmed();
        t.remove(QLatin1Char('.'));
        t.replace(QLatin1Char(','), QLatin1Char('.'));
        bool ok = false;
        *d = t.toDouble(&ok);
        return ok && std::isfinite(*d);
    };
    QStringList casos = {"0", "-0", "17,00", "1.234,56", "R$ 12,5", " 41,1765 ", "00012", "12,", ",5", "-", "1e5",
                         "1,2,3", "+3", "abc", "", "１２", QString("9").repeated(400), "0," + QString("0").repeated(330) + "1",
                         "179769313486231570814527423731704356798070567525844996598917476803157260780028538760589558632766878171540458953514382464234321326889464182768467546703537516986049910576551282076245490090389328944075868508455133942304583236903222948165808559332123348274797826204144723168738177180919299881250404026184124858368"};
    // A fixed seed makes the 20000 random texts repeat on every run: about one in four is
    // negative, with 1 to 20 integer digits and, only when there are any, a comma and up to 19
    // decimals.
    std::mt19937_64 gerador(20261214);
    for (int i = 0; i < 20000; ++i) {
        QString s;
        if (gerador() % 4 == 0) s += u'-';
        const int inteiros = 1 + int(gerador() % 20), decimais = int(gerador() % 20);
        for (int k = 0; k < inteiros; ++k) s += QChar(u'0' + char16_t(gerador() % 10));
        if (decimais > 0) {
            s += u',';
            for (int k = 0; k < decimais; ++k) s += QChar(u'0' + char16_t(gerador() % 10));
        }
        casos << s;
    }
    for (const QString& s : casos) {
        double esperado = 0, lido = 0;
        const bool ok = qt(s, &esperado);
        ASSERT_EQ(nerim::db::parseRegionalNumber(s, &lido), ok) << s.left(80).toStdString();
        if (ok) {
            // Bytes are compared rather than using ==, so -0 against 0, or a difference in the
            // last bit, still fails.
            ASSERT_EQ(std::memcmp(&esperado, &lido, sizeof lido), 0) << s.left(80).toStdString();
        }
    }
}
