// The SQL fragments of both dialects, compared character by character.
#include "data/camada_basedados.h"

#include <gtest/gtest.h>

#include <functional>

namespace nerim {
namespace {

// Each case holds a name, the call to make, and the exact text expected in Access mode and in SQL
// Server mode.
struct Caso {
    const char* nome;
    std::function<QString(const Camada_BaseDados&)> chamar;
    QString access;
    QString sqlServer;
};

class Dialeto : public ::testing::Test {
protected:
    // Runs each case in both modes on an instance with no database open.
    void conferir(const std::vector<Caso>& casos) {
        // One instance serves every case; only TipoBancoDados changes, 0 for Access and 1 for SQL
        // Server, so the fragment depends on that field alone.
        Camada_BaseDados b;
        for (const auto& c : casos) {
            b.TipoBancoDados = 0;
            EXPECT_EQ(c.chamar(b), c.access) << c.nome << " (Access)";
            b.TipoBancoDados = 1;
            EXPECT_EQ(c.chamar(b), c.sqlServer) << c.nome << " (SQL Server)";
        }
    }
};

TEST_F(Dialeto, FragmentosSimples) {
    // Most fragments are padded with a space on each side. "IIf aberto" leaves the closing part
    // off for the caller to finish. In Texto, apostrophes are doubled: "O'Brien" becomes
    // 'O''Brien'. In InStr, the sought text loses its apostrophe, so "d'a" becomes 'da'; a start
    // of 0 leaves the start argument out. In the NUL case, the text is split at each NUL into
    // quoted pieces joined with CHR(0) or CHAR(0); the text ends in a NUL, so the last piece is
    // ''. For SQL Server, CaracterEspecial turns * into % and ? into _.
    conferir({
        {"Boolean true", [](auto& b) { return b.Con_Boolean(true); }, " TRUE ", " 1 "},
        {"Boolean false", [](auto& b) { return b.Con_Boolean(false); }, " FALSE ", " 0 "},
        {"Not", [](auto& b) { return b.Con_Not("ATIVO"); }, " NOT ATIVO ", " ~ ATIVO "},
        {"IsNull", [](auto& b) { return b.Con_IsNull("MSG", false); }, " ISNULL(MSG) ", " MSG IS  NULL "},
        {"IsNull not", [](auto& b) { return b.Con_IsNull("MSG", true); }, " NOT  ISNULL(MSG) ", " MSG IS  NOT  NULL "},
        {"IIf", [](auto& b) { return b.Con_IIf("A > 1", "'x'", "'y'", false); }, " IIF(A > 1,'x','y') ",
         " (CASE WHEN A > 1 THEN 'x' ELSE 'y' END) "},
        {"IIf aberto", [](auto& b) { return b.Con_IIf("A", "1", "2", true); }, " IIF(A,1,2",
         " (CASE WHEN A THEN 1 ELSE 2"},
        {"IsDate", [](auto& b) { return b.Con_IsDate("DIA"); }, " ISDATE(DIA) ", " ISDATE(DIA) "},
        {"Texto", [](auto& b) { return b.Con_Texto("O'Brien"); }, " 'O''Brien' ", " 'O''Brien' "},
        {"Texto vazio", [](auto& b) { return b.Con_Texto(""); }, " '' ", " '' "},
        // A NUL cannot stand inside a statement's text: it goes as the character function.
        {"Texto com NUL", [](auto& b) { return b.Con_Texto(QString("a") + QChar(0) + "'b" + QChar(0)); },
         " ('a' & CHR(0) & '''b' & CHR(0) & '') ", " ('a' + CHAR(0) + '''b' + CHAR(0) + '') "},
        {"Inteiro", [](auto& b) { return b.Con_Inteiro("V"); }, " Int(V) ", " CONVERT(INT,(V), 1) "},
        {"Val", [](auto& b) { return b.Con_Val("C"); }, " VAL(C) ",
         " CONVERT(INT, LEFT(C,PATINDEX('%[^0-9]%',C+' ')-1)) "},
        {"Mid", [](auto& b) { return b.Con_Mid("N", "2", "3"); }, " MID(N,2,3) ", " SUBSTRING(N,2,3) "},
        {"InStr sem inicio", [](auto& b) { return b.Con_InStr("N", "d'a", 0); }, " INSTR(N,'da') ",
         " CHARINDEX('da',N) "},
        {"InStr com inicio", [](auto& b) { return b.Con_InStr("N", "x", 4); }, " INSTR(4,N,'x') ",
         " CHARINDEX('x',N,4) "},
        {"IsNumeric", [](auto& b) { return b.Con_IsNumeric("C", true); }, " ISNUMERIC(C) = TRUE",
         " ISNUMERIC(C) = 1"},
        {"IsNumeric nao", [](auto& b) { return b.Con_IsNumeric("C", false); }, " ISNUMERIC(C) = FALSE",
         " ISNUMERIC(C) = 0"},
        {"ASC", [](auto& b) { return b.Con_ASC("L"); }, " ASC(L) ", " ASCII(L) "},
        {"Now", [](auto& b) { return b.Con_Now(); }, " NOW() ", " GETDATE() "},
        {"Idioma", [](auto& b) { return b.Con_Idioma(); }, "", " SET LANGUAGE 'English' "},
        {"Trim", [](auto& b) { return b.Con_Trim("N"); }, " Trim(N) ", " LTrim(RTrim(N)) "},
        {"Ucase", [](auto& b) { return b.Con_Ucase("N"); }, " UCASE(N) ", " UPPER(N) "},
        {"Str", [](auto& b) { return b.Con_Str("N"); }, " N ", " Str(N) "},
        {"Money", [](auto& b) { return b.Con_Money("P"); }, "P", " CONVERT(MONEY,P) "},
        {"CaracterEspecial", [](auto& b) { return b.Con_CaracterEspecial("A*B?C*"); }, "A*B?C*", "A%B_C%"},
        {"FormatZero", [](auto& b) { return b.Con_FormatZero("N", 3); }, " FORMAT(N,'000') ",
         " SUBSTRING(CONVERT(VARCHAR,'1000' + N),2,3) "},
        {"FormatCasasDecimais", [](auto& b) { return b.Con_FormatCasasDecimais("P", 2); }, " FORMAT(P,'0.00') ",
         " CAST (P AS NUMERIC(12,2) ) "},
        {"FormatTextoEmValor moeda", [](auto& b) { return b.Con_FormatTextoEmValor("T", true, 2); },
         " FORMAT(T/100,'CURRENCY') ", " 'R$' +  REPLACE(CAST( CAST(REPLACE(T, '.', '') AS MONEY)/100 AS NUMERIC(10, 2)), '.', ',') "},
        {"FormatTextoEmValor", [](auto& b) { return b.Con_FormatTextoEmValor("T", false, 0); },
         " FORMAT(T,'STANDARD') ", " REPLACE(CAST( CAST(REPLACE(T, '.', '') AS MONEY) AS NUMERIC(10, 2)), '.', ',') "},
    });
}

// Codes 0, 1 and 2 pick day, month and year; any other code, such as 3 or -1, gives an empty text
// in both modes.
TEST_F(Dialeto, DiferencasESomasDeDatas) {
    conferir({
        {"DateDiff dias", [](auto& b) { return b.Con_DateDiff(0, "D1", "D2"); }, " DATEDIFF('D',D1,D2) ",
         " DATEDIFF(DAY,D1,D2) "},
        {"DateDiff meses", [](auto& b) { return b.Con_DateDiff(1, "D1", "D2"); }, " DATEDIFF('M',D1,D2) ",
         " DATEDIFF(MONTH,D1,D2) "},
        {"DateDiff anos", [](auto& b) { return b.Con_DateDiff(2, "D1", "D2"); }, " DATEDIFF('Y',D1,D2) ",
         " DATEDIFF(YEAR,D1,D2) "},
        {"DateDiff codigo 3", [](auto& b) { return b.Con_DateDiff(3, "D1", "D2"); }, "", ""},
        {"DateAdd dias", [](auto& b) { return b.Con_DateAdd(0, "5", "DIA"); }, " DATEADD('D',5,DIA) ",
         " DATEADD(DAY,5,DIA) "},
        {"DateAdd meses", [](auto& b) { return b.Con_DateAdd(1, "5", "DIA"); }, " DATEADD('M',5,DIA) ",
         " DATEADD(MONTH,5,DIA) "},
        {"DateAdd anos", [](auto& b) { return b.Con_DateAdd(2, "5", "DIA"); }, " DATEADD('Y',5,DIA) ",
         " DATEADD(YEAR,5,DIA) "},
        {"DateAdd codigo -1", [](auto& b) { return b.Con_DateAdd(-1, "5", "DIA"); }, "", ""},
    });
}

TEST_F(Dialeto, DatasEHoras) {
    // Access keeps the text as given inside CDBL(CVDATE(...)). SQL Server rewrites day/month/year
    // as year/month/day and pads the parts, so "5/1/2021 7:03" becomes 2021/01/05 07:03:00. The
    // fourth argument false drops the quotes. The fifth true keeps only the time. A field name
    // such as DIA passes through unchanged.
    conferir({
        {"Natal sem hora", [](auto& b) { return b.Con_DataHora("25/12/2020", false, true, true, false); },
         " CDBL(CVDATE('25/12/2020')) ", " '2020/12/25' "},
        {"com hora", [](auto& b) { return b.Con_DataHora("25/12/2020 08:05:09", true, true, true, false); },
         " CDBL(CVDATE('25/12/2020 08:05:09')) ", " '2020/12/25 08:05:09' "},
        {"sem apostrofo", [](auto& b) { return b.Con_DataHora("25/12/2020", false, true, false, false); },
         " CDBL(CVDATE(25/12/2020)) ", " 2020/12/25 "},
        {"sem formatacao", [](auto& b) { return b.Con_DataHora("5/1/2021 7:03", true, false, true, false); },
         " CDBL(CVDATE('5/1/2021 7:03')) ", " '2021/01/05 07:03:00' "},
        {"so hora", [](auto& b) { return b.Con_DataHora("25/12/2020 18:30:00", true, true, true, true); },
         " CDBL(CVDATE('18:30:00')) ", " '18:30:00' "},
        {"nao e data", [](auto& b) { return b.Con_DataHora("DIA", false, true, false, false); },
         " CDBL(CVDATE(DIA)) ", " DIA "},
        {"Data curta", [](auto& b) { return b.Con_Data("25/12/2020", ""); }, "DateValue(CDBL(CVDATE('25/12/2020')))",
         "CAST('2020/12/25' AS DATE)"},
        {"Data de campo com alias", [](auto& b) { return b.Con_Data(" DIA ", "D"); }, "DateValue(DIA) AS D",
         "CAST(DIA AS DATE) AS D"},
    });
}

// Both modes turn the decimal comma into a dot; SQL Server wraps the result in parentheses, quoted
// when the second argument is true. The variable itself is also rewritten: "1.234,56" loses only
// its thousands dot and comes back as "1234,56". Inputs without one, such as "12,5", come back
// unchanged.
TEST_F(Dialeto, ValoresReescrevemSoQuandoHaMilhar) {
    Camada_BaseDados b;
    struct {
        const char* entrada;
        bool divisao;
        const char* access;
        const char* sqlServer;
        const char* devolvido;
    } casos[] = {
        {"1.234,56", false, "1234.56", "(1234.56)", "1234,56"},
        {"1.234,56", true, "1234.56", "('1234.56')", "1234,56"},
        {"12,5", false, "12.5", "(12.5)", "12,5"},
        {"-5,5", false, "-5.5", "(-5.5)", "-5,5"},
        {"7", false, "7", "(7)", "7"},
    };
    for (const auto& c : casos) {
        for (int modo : {0, 1}) {
            b.TipoBancoDados = modo;
            // Rebuilt for each mode because the call rewrites the variable.
            QString v = QString::fromUtf8(c.entrada);
            EXPECT_EQ(b.Con_Valor(v, c.divisao), QString::fromUtf8(modo ? c.sqlServer : c.access)) << c.entrada;
            EXPECT_EQ(v, QString::fromUtf8(c.devolvido)) << c.entrada;
        }
    }
}

TEST_F(Dialeto, FormatacoesDeTodosOsCodigos) {
    const QString x = "DIA";
    // Bimester from the month: months 1 and 2 give 1, and so on up to months 11 and 12 giving 6.
    const QString bimestre =
        "CONVERT(VARCHAR,(CASE CONVERT(VARCHAR,DATEPART(MONTH,DIA)) WHEN 1 THEN 1 WHEN 2 THEN 1 WHEN 3 THEN 2 WHEN 4 "
        "THEN 2 WHEN 5 THEN 3 WHEN 6 THEN 3 WHEN 7 THEN 4 WHEN 8 THEN 4 WHEN 9 THEN 5 WHEN 10 THEN 5 WHEN 11 THEN 6 "
        "WHEN 12 THEN 6 END)) ";
    // Semester from the quarter: quarters 1 and 2 give '1', the others '2'.
    const QString semestre =
        "CONVERT(VARCHAR,(CASE WHEN CONVERT(VARCHAR,DATEPART(QUARTER,DIA)) <= 2 THEN '1' ELSE '2' END)) ";
    // The position in this list is the format code, so codes 0 through 27 must stay in this order.
    const std::vector<std::pair<QString, QString>> esperado = {
        {" FORMAT(DIA,'DD') ", " DATEPART(DAY,DIA) "},
        {" FORMAT(DIA,'W') ", " DATEPART(WEEKDAY,DIA) "},
        {" FORMAT(DIA,'WW') ", " DATEPART(WEEK,DIA) "},
        {" FORMAT(DIA,'MM/DD') ", " RIGHT(CONVERT(VARCHAR,DIA, 111),5) "},
        {" FORMAT(DIA,'MMDD') ", " RIGHT(CONVERT(VARCHAR,DIA, 112),4) "},
        {" FORMAT(DIA,'MM') ", " LEFT(CONVERT(VARCHAR,DIA, 110),2) "},
        {" FORMAT(DIA,'MM/YYYY') ", " RIGHT(CONVERT(VARCHAR,DIA, 103),7) "},
        {" FORMAT(DIA,'MMMM/YYYY') ", " CONVERT(VARCHAR,DATENAME(MONTH,DIA) + '/' + DATENAME(YEAR,DIA)) "},
        {" FORMAT(DIA,'YYYY') ", " CONVERT(VARCHAR,DATEPART(YEAR,DIA)) "},
        {" FORMAT(DIA,'YYYY/MM') ", " CONVERT(VARCHAR(7),DIA, 111) "},
        {" FORMAT(DIA,'YYYYMM') ", " CONVERT(VARCHAR(6),DIA, 112) "},
        {" FORMAT(DIA,'YYYY/') & CHOOSE(FORMAT(DIA,'M'),1,1,2,2,3,3,4,4,5,5,6,6) ",
         " CONVERT(VARCHAR,DATEPART(YEAR,DIA)) + '/' + " + bimestre},
        {" FORMAT(DIA,'YYYY/Q') ", " CONVERT(VARCHAR,DATEPART(YEAR,DIA)) + '/' + CONVERT(VARCHAR,DATEPART(QUARTER,DIA)) "},
        {" FORMAT(DIA,'YYYY/') & IIF(FORMAT(DIA,'Q') <= 2, 1, 2) ",
         " CONVERT(VARCHAR,DATEPART(YEAR,DIA)) + '/' + " + semestre},
        {" FORMAT(DIA,'Q') ", " CONVERT(VARCHAR,DATEPART(QUARTER,DIA)) "},
        {" FORMAT(DIA,'Q/YYYY') ", " CONVERT(VARCHAR,DATEPART(QUARTER,DIA)) + '/' + CONVERT(VARCHAR,DATEPART(YEAR,DIA)) "},
        {" FORMAT(DIA,'DD/MM/YYYY') ", " CONVERT(VARCHAR,DIA, 103) "},
        {" FORMAT(DIA,'YYYY/MM/DD') ", " CONVERT(VARCHAR,DIA, 111) "},
        {" FORMAT(DIA,'DD/MM/YYYY HH:MM:SS') ", " CONVERT(VARCHAR,DIA, 103) + ' ' + CONVERT(VARCHAR,DIA, 08) "},
        {" FORMAT(DIA,'YYYY/MM/DD HH:MM:SS') ", " CONVERT(VARCHAR,DIA, 111) + ' ' + CONVERT(VARCHAR,DIA, 08) "},
        {" FORMAT(DIA,'HH') ", " DATEPART(HOUR,DIA) "},
        {" FORMAT(DIA,'HH:MM:SS') ", " CONVERT(VARCHAR,DIA, 08) "},
        {" FORMAT(DIA,'0') ", " CONVERT(INT,DIA) "},
        {" FORMAT(DIA,'STANDARD') ", " CONVERT(MONEY,DIA) "},
        {" FORMAT(DIA,'CURRENCY') ", " CONVERT(MONEY,DIA) "},
        {" FORMAT(DIA,'MMMM') ", " DATENAME(MONTH,DIA) "},
        {" IIF(FORMAT(DIA,'Q') <= 2, 1, 2) ", " " + semestre},
        {" CHOOSE(FORMAT(DIA,'M'),1,1,2,2,3,3,4,4,5,5,6,6) ", " " + bimestre},
    };
    Camada_BaseDados b;
    for (int codigo = 0; codigo < int(esperado.size()); ++codigo) {
        b.TipoBancoDados = 0;
        EXPECT_EQ(b.Con_Format(x, codigo), esperado[codigo].first) << codigo;
        b.TipoBancoDados = 1;
        EXPECT_EQ(b.Con_Format(x, codigo), esperado[codigo].second) << codigo;
    }
    // Codes just outside the range, -1 and 28, give an empty text in both modes.
    for (int codigo : {-1, 28}) {
        for (int modo : {0, 1}) {
            b.TipoBancoDados = modo;
            EXPECT_EQ(b.Con_Format(x, codigo), "") << codigo;
        }
    }
}

} // namespace
} // namespace nerim
