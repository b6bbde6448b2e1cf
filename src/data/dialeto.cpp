// SQL fragments for the two dialects (Jet in Access mode, T-SQL in SQL
// Server mode). Pure text: no database is touched and nothing fails. The
// blanks at either end are part of each fragment.
#include "data/camada_basedados.h"

#include "base/vb.h"

namespace nerim {

namespace {

// Returns n zeros, or an empty text when n is zero or less: zeros(3) is 000.
QString zeros(int n) { return n > 0 ? QString(n, u'0') : QString(); }

// Apostrophes are removed rather than doubled, so the searched text changes: O'Neil is searched as
// ONeil.
QString semApostrofos(QString s) { return s.remove(u'\''); }

// Regional date text (day/month/year) turned into a date; a text that is not
// a date is written unchanged, as the platform's formatting does.
QString formatarData(const QString& x, const QString& formato) {
    // An empty format returns the text as it is. Con_DataHora passes one when vSoHora is set
    // without vComHora.
    if (formato.isEmpty()) return x;
    // The same moment is often written many times in a row (a batch's rows
    // within one second): the last one is kept.
    struct Ultima {
        bool tem = false;
        QString x, formato, saida;
    };
    // There is one cache entry per thread, so threads never overwrite each other's entry.
    thread_local Ultima ultima;
    if (ultima.tem && ultima.x == x && ultima.formato == formato) return ultima.saida;
    double dia = 0;
    // Text that does not parse is returned in its original, untrimmed form. Parsed text goes
    // through a day number, so day/month/year input comes out in the target order.
    const QString saida = db::parseDateText(Trim(x), &dia) ? db::fromDayNumber(dia).toString(formato) : x;
    ultima = {true, x, formato, saida};
    return saida;
}

} // namespace

// Every builder here tests TipoBancoDados == 1 for the T-SQL form and uses the Jet form for any
// other value. Booleans are 1 and 0 on the server and TRUE and FALSE in Jet.
QString Camada_BaseDados::Con_Boolean(bool vTrue) const {
    if (TipoBancoDados == 1) return vTrue ? QStringLiteral(" 1 ") : QStringLiteral(" 0 ");
    return vTrue ? QStringLiteral(" TRUE ") : QStringLiteral(" FALSE ");
}

QString Camada_BaseDados::Con_Not(const QString& vCampo) const {
    // The server form uses the bitwise ~, which inverts bit values.
    if (TipoBancoDados == 1) return " ~ " + vCampo + " ";
    return " NOT " + vCampo + " ";
}

QString Camada_BaseDados::Con_IsNull(const QString& vExpressao, bool vNot) const {
    if (TipoBancoDados == 1) return " " + vExpressao + " IS " + (vNot ? QStringLiteral(" NOT ") : QString()) + " NULL ";
    return (vNot ? QStringLiteral(" NOT ") : QString()) + " ISNULL(" + vExpressao + ") ";
}

// vNaoFinalizar leaves the CASE or IIF open, so the caller can add more and then close it with
// END) or ).
QString Camada_BaseDados::Con_IIf(const QString& vExpressao, const QString& vParteVerdadeira,
                                  const QString& vParteFalsa, bool vNaoFinalizar) const {
    if (TipoBancoDados == 1)
        return " (CASE WHEN " + vExpressao + " THEN " + vParteVerdadeira + " ELSE " + vParteFalsa +
               (vNaoFinalizar ? QString() : QStringLiteral(" END) "));
    return " IIF(" + vExpressao + "," + vParteVerdadeira + "," + vParteFalsa +
           (vNaoFinalizar ? QString() : QStringLiteral(") "));
}

QString Camada_BaseDados::Con_DataHora(const QString& vExpressao, bool vComHora, bool vComFormatacao,
                                       bool vComApostrofe, bool vSoHora) const {
    const QString q = vComApostrofe ? QStringLiteral("'") : QString();
    QString formato;
    // Server dates are written year/month/day and Jet dates day/month/year. With vSoHora only the
    // time is written, or nothing when vComHora is false, and formatarData then returns the text
    // unchanged.
    if (vSoHora) {
        if (vComHora) formato = QStringLiteral("HH:mm:ss");
    } else {
        formato = TipoBancoDados == 1 ? QStringLiteral("yyyy/MM/dd") : QStringLiteral("dd/MM/yyyy");
        if (vComHora) formato += QStringLiteral(" HH:mm:ss");
    }
    const QString formatado = formatarData(vExpressao, formato);
    // The server gets the formatted literal, so vComFormatacao matters only for Jet. Jet wraps the
    // value in CDBL(CVDATE(...)), which turns the date into its day number so that comparisons are
    // numeric.
    if (TipoBancoDados == 1) return " " + q + formatado + q + " ";
    return " CDBL(CVDATE(" + q + (vComFormatacao ? formatado : vExpressao) + q + ")) ";
}

QString Camada_BaseDados::Con_Data(const QString& vExpressao, const QString& vAlias) const {
    QString x = vExpressao;
    // A text of at most 10 characters that contains a slash is treated as a literal date, then
    // formatted and quoted. Anything else is taken as an expression and left as it is.
    if (x.size() <= 10 && x.contains(u'/')) x = Con_DataHora(x, false, true, true, false);
    QString r = TipoBancoDados == 1 ? "CAST(" + Trim(x) + " AS DATE)" : "DateValue(" + Trim(x) + ")";
    if (!vAlias.isEmpty()) r += " AS " + vAlias;
    return r;
}

QString Camada_BaseDados::Con_IsDate(const QString& vExpressao) const { return " ISDATE(" + vExpressao + ") "; }

// vValor is in/out: when it holds both a comma and a dot, the dots are taken as thousands
// separators and removed from it as well. The comma then becomes the decimal point: 1.234,5 gives
// (1234.5) on the server and 1234.5 in Jet. vDivisao additionally quotes the server value.
QString Camada_BaseDados::Con_Valor(QString& vValor, bool vDivisao) const {
    QString t = vValor;
    if (t.contains(u',') && t.contains(u'.')) {
        t.remove(u'.');
        vValor = t;
    }
    t.replace(u',', u'.');
    if (TipoBancoDados == 1) {
        if (vDivisao) t = "'" + t + "'";
        return "(" + t + ")";
    }
    return t;
}

QString Camada_BaseDados::Con_Texto(const QString& vExpressao) const {
    QString t = vExpressao;
    // Apostrophes are doubled first, so O'Neil becomes 'O''Neil'.
    t.replace(u'\'', QStringLiteral("''"));
    if (!t.contains(QChar(0))) return " '" + t + "' ";
    // A NUL cannot stand inside the statement's text (SQLite and ODBC end the
    // text there): it is written as the character function, joined to the rest.
    const QString juncao = TipoBancoDados == 1 ? QStringLiteral("' + CHAR(0) + '") : QStringLiteral("' & CHR(0) & '");
    // A NUL between a and b gives ('a' + CHAR(0) + 'b') on the server and ('a' & CHR(0) & 'b') in
    // Jet.
    t.replace(QChar(0), juncao);
    return " ('" + t + "') ";
}

QString Camada_BaseDados::Con_Inteiro(const QString& vExpressao) const {
    if (TipoBancoDados == 1) return " CONVERT(INT,(" + vExpressao + "), 1) ";
    return " Int(" + vExpressao + ") ";
}

QString Camada_BaseDados::Con_Val(const QString& vExpressao) const {
    if (TipoBancoDados == 1)
        return " CONVERT(INT, LEFT(" + vExpressao + ",PATINDEX('%[^0-9]%'," + vExpressao + "+' ')-1)) ";
    return " VAL(" + vExpressao + ") ";
}

QString Camada_BaseDados::Con_ASC(const QString& vExpressao) const {
    if (TipoBancoDados == 1) return " ASCII(" + vExpressao + ") ";
    return " ASC(" + vExpressao + ") ";
}

QString Camada_BaseDados::Con_Trim(const QString& vExpressao) const {
    if (TipoBancoDados == 1) return " LTrim(RTrim(" + vExpressao + ")) ";
    return " Trim(" + vExpressao + ") ";
}

QString Camada_BaseDados::Con_Ucase(const QString& vExpressao) const {
    if (TipoBancoDados == 1) return " UPPER(" + vExpressao + ") ";
    return " UCASE(" + vExpressao + ") ";
}

QString Camada_BaseDados::Con_Str(const QString& vExpressao) const {
    if (TipoBancoDados == 1) return " Str(" + vExpressao + ") ";
    // Jet gets no conversion: the expression is only padded with blanks.
    return " " + vExpressao + " ";
}

QString Camada_BaseDados::Con_Money(const QString& vExpressao) const {
    if (TipoBancoDados == 1) return " CONVERT(MONEY," + vExpressao + ") ";
    return vExpressao;
}

QString Camada_BaseDados::Con_CaracterEspecial(const QString& vExpressao) const {
    // Turns Jet wildcards into T-SQL ones, so AB*C? becomes AB%C_.
    if (TipoBancoDados != 1) return vExpressao;
    QString t = vExpressao;
    t.replace(u'*', u'%');
    t.replace(u'?', u'_');
    return t;
}

QString Camada_BaseDados::Con_Mid(const QString& vExpressao, const QString& vStart, const QString& vLength) const {
    if (TipoBancoDados == 1) return " SUBSTRING(" + vExpressao + "," + vStart + "," + vLength + ") ";
    return " MID(" + vExpressao + "," + vStart + "," + vLength + ") ";
}

QString Camada_BaseDados::Con_InStr(const QString& vExpressao, const QString& vProcurarPor,
                                    std::int16_t vStart) const {
    // The searched text is always quoted here, so only a literal can be searched for. The optional
    // start goes last in CHARINDEX and first in INSTR.
    const QString procurar = semApostrofos(vProcurarPor);
    if (TipoBancoDados == 1)
        return " CHARINDEX('" + procurar + "'," + vExpressao +
               (vStart > 0 ? "," + QString::number(vStart) : QString()) + ") ";
    return " INSTR(" + (vStart > 0 ? QString::number(vStart) + "," : QString()) + vExpressao + ",'" + procurar +
           "') ";
}

QString Camada_BaseDados::Con_IsNumeric(const QString& vExpressao, bool vNumerico) const {
    // Unlike most fragments, this one ends without a trailing blank.
    if (TipoBancoDados == 1) return " ISNUMERIC(" + vExpressao + ") = " + (vNumerico ? "1" : "0");
    return " ISNUMERIC(" + vExpressao + ") = " + (vNumerico ? "TRUE" : "FALSE");
}

namespace {

// Codes 0, 1 and 2 give day, month and year. Any other code gives an empty part, and both callers
// then return an empty fragment.
QString parteData(bool sqlServer, std::int32_t codigo) {
    switch (codigo) {
    case 0: return sqlServer ? QStringLiteral("DAY") : QStringLiteral("'D'");
    case 1: return sqlServer ? QStringLiteral("MONTH") : QStringLiteral("'M'");
    case 2: return sqlServer ? QStringLiteral("YEAR") : QStringLiteral("'Y'");
    default: return {};
    }
}

} // namespace

QString Camada_BaseDados::Con_DateDiff(std::int32_t vTipoDiferenca, const QString& vData1,
                                       const QString& vData2) const {
    const QString parte = parteData(TipoBancoDados == 1, vTipoDiferenca);
    if (parte.isEmpty()) return {};
    return " DATEDIFF(" + parte + "," + vData1 + "," + vData2 + ") ";
}

QString Camada_BaseDados::Con_DateAdd(std::int32_t vTipoDiferenca, const QString& vData1,
                                      const QString& vData2) const {
    const QString parte = parteData(TipoBancoDados == 1, vTipoDiferenca);
    if (parte.isEmpty()) return {};
    return " DATEADD(" + parte + "," + vData1 + "," + vData2 + ") ";
}

QString Camada_BaseDados::Con_Now() const {
    return TipoBancoDados == 1 ? QStringLiteral(" GETDATE() ") : QStringLiteral(" NOW() ");
}

QString Camada_BaseDados::Con_Idioma() const {
    // Jet gets an empty text. The pass-through paths in CONSULTA_Carregar and COMANDO_Executar put
    // this line before the statement.
    return TipoBancoDados == 1 ? QStringLiteral(" SET LANGUAGE 'English' ") : QString();
}

QString Camada_BaseDados::Con_Format(const QString& x, std::int32_t vTipoFormatacao) const {
    const auto f = [&](const char* padrao) { return " FORMAT(" + x + ",'" + QLatin1String(padrao) + "') "; };
    // The bimester, semester and year texts are built on every call, in either mode. Bimesters map
    // months 1-2 to 1 and so on up to months 11-12 to 6.
    const QString bimestreSql =
        " CONVERT(VARCHAR,(CASE CONVERT(VARCHAR,DATEPART(MONTH," + x +
        ")) WHEN 1 THEN 1 WHEN 2 THEN 1 WHEN 3 THEN 2 WHEN 4 THEN 2 WHEN 5 THEN 3 WHEN 6 THEN 3 WHEN 7 THEN 4 "
        "WHEN 8 THEN 4 WHEN 9 THEN 5 WHEN 10 THEN 5 WHEN 11 THEN 6 WHEN 12 THEN 6 END)) ";
    const QString semestreSql =
        " CONVERT(VARCHAR,(CASE WHEN CONVERT(VARCHAR,DATEPART(QUARTER," + x + ")) <= 2 THEN '1' ELSE '2' END)) ";
    const QString anoSql = " CONVERT(VARCHAR,DATEPART(YEAR," + x + ")) ";
    // Codes mean the same in both branches: 8 is the year, 14 the quarter, 26 the semester and 27
    // the bimester. Codes outside 0 to 27 give an empty fragment.
    if (TipoBancoDados == 1) {
        switch (vTipoFormatacao) {
        case 0: return " DATEPART(DAY," + x + ") ";
        case 1: return " DATEPART(WEEKDAY," + x + ") ";
        case 2: return " DATEPART(WEEK," + x + ") ";
        // Style 111 writes yyyy/mm/dd, so keeping the right 5 characters leaves mm/dd.
        case 3: return " RIGHT(CONVERT(VARCHAR," + x + ", 111),5) ";
        case 4: return " RIGHT(CONVERT(VARCHAR," + x + ", 112),4) ";
        case 5: return " LEFT(CONVERT(VARCHAR," + x + ", 110),2) ";
        case 6: return " RIGHT(CONVERT(VARCHAR," + x + ", 103),7) ";
        case 7: return " CONVERT(VARCHAR,DATENAME(MONTH," + x + ") + '/' + DATENAME(YEAR," + x + ")) ";
        case 8: return anoSql;
        case 9: return " CONVERT(VARCHAR(7)," + x + ", 111) ";
        case 10: return " CONVERT(VARCHAR(6)," + x + ", 112) ";
        // The year and the bimester are joined by a slash, so a date in month 7 gives year/4.
        case 11: return " CONVERT(VARCHAR,DATEPART(YEAR," + x + ")) + '/' + CONVERT(VARCHAR,(CASE " +
                        "CONVERT(VARCHAR,DATEPART(MONTH," + x +
                        ")) WHEN 1 THEN 1 WHEN 2 THEN 1 WHEN 3 THEN 2 WHEN 4 THEN 2 WHEN 5 THEN 3 WHEN 6 THEN 3 "
                        "WHEN 7 THEN 4 WHEN 8 THEN 4 WHEN 9 THEN 5 WHEN 10 THEN 5 WHEN 11 THEN 6 WHEN 12 THEN 6 "
                        "END)) ";
        case 12: return " CONVERT(VARCHAR,DATEPART(YEAR," + x + ")) + '/' + CONVERT(VARCHAR,DATEPART(QUARTER," + x +
                        ")) ";
        case 13: return " CONVERT(VARCHAR,DATEPART(YEAR," + x +
                        ")) + '/' + CONVERT(VARCHAR,(CASE WHEN CONVERT(VARCHAR,DATEPART(QUARTER," + x +
                        ")) <= 2 THEN '1' ELSE '2' END)) ";
        case 14: return " CONVERT(VARCHAR,DATEPART(QUARTER," + x + ")) ";
        case 15: return " CONVERT(VARCHAR,DATEPART(QUARTER," + x + ")) + '/' + CONVERT(VARCHAR,DATEPART(YEAR," + x +
                        ")) ";
        case 16: return " CONVERT(VARCHAR," + x + ", 103) ";
        case 17: return " CONVERT(VARCHAR," + x + ", 111) ";
        case 18: return " CONVERT(VARCHAR," + x + ", 103) + ' ' + CONVERT(VARCHAR," + x + ", 08) ";
        case 19: return " CONVERT(VARCHAR," + x + ", 111) + ' ' + CONVERT(VARCHAR," + x + ", 08) ";
        case 20: return " DATEPART(HOUR," + x + ") ";
        case 21: return " CONVERT(VARCHAR," + x + ", 08) ";
        case 22: return " CONVERT(INT," + x + ") ";
        // On the server codes 23 and 24 are the same MONEY conversion, while Jet uses STANDARD for
        // one and CURRENCY for the other.
        case 23: return " CONVERT(MONEY," + x + ") ";
        case 24: return " CONVERT(MONEY," + x + ") ";
        case 25: return " DATENAME(MONTH," + x + ") ";
        case 26: return semestreSql;
        case 27: return bimestreSql;
        default: return {};
        }
    }
    switch (vTipoFormatacao) {
    case 0: return f("DD");
    case 1: return f("W");
    case 2: return f("WW");
    case 3: return f("MM/DD");
    case 4: return f("MMDD");
    case 5: return f("MM");
    case 6: return f("MM/YYYY");
    case 7: return f("MMMM/YYYY");
    case 8: return f("YYYY");
    case 9: return f("YYYY/MM");
    case 10: return f("YYYYMM");
    // CHOOSE picks the item at the month's position, so month 7 picks the seventh item, 4.
    case 11: return " FORMAT(" + x + ",'YYYY/') & CHOOSE(FORMAT(" + x + ",'M'),1,1,2,2,3,3,4,4,5,5,6,6) ";
    case 12: return f("YYYY/Q");
    case 13: return " FORMAT(" + x + ",'YYYY/') & IIF(FORMAT(" + x + ",'Q') <= 2, 1, 2) ";
    case 14: return f("Q");
    case 15: return f("Q/YYYY");
    case 16: return f("DD/MM/YYYY");
    case 17: return f("YYYY/MM/DD");
    case 18: return f("DD/MM/YYYY HH:MM:SS");
    case 19: return f("YYYY/MM/DD HH:MM:SS");
    case 20: return f("HH");
    case 21: return f("HH:MM:SS");
    case 22: return f("0");
    case 23: return f("STANDARD");
    case 24: return f("CURRENCY");
    case 25: return f("MMMM");
    case 26: return " IIF(FORMAT(" + x + ",'Q') <= 2, 1, 2) ";
    case 27: return " CHOOSE(FORMAT(" + x + ",'M'),1,1,2,2,3,3,4,4,5,5,6,6) ";
    default: return {};
    }
}

// Server padding puts a 1 and n zeros in front and keeps n characters from position 2. For n = 3
// and a numeric 7, 1000 + 7 = 1007, and characters 2 to 4 give 007.
QString Camada_BaseDados::Con_FormatZero(const QString& vExpressao, std::int16_t vQtdZeros) const {
    if (TipoBancoDados == 1)
        return " SUBSTRING(CONVERT(VARCHAR,'1" + zeros(vQtdZeros) + "' + " + vExpressao + "),2," +
               QString::number(vQtdZeros) + ") ";
    return " FORMAT(" + vExpressao + ",'" + zeros(vQtdZeros) + "') ";
}

QString Camada_BaseDados::Con_FormatCasasDecimais(const QString& vExpressao, std::int16_t vQtdCasas) const {
    // The server rounds through NUMERIC(12, n); Jet formats with n decimals, so n = 2 gives the
    // pattern 0.00.
    if (TipoBancoDados == 1) return " CAST (" + vExpressao + " AS NUMERIC(12," + QString::number(vQtdCasas) + ") ) ";
    return " FORMAT(" + vExpressao + ",'0." + zeros(vQtdCasas) + "') ";
}

QString Camada_BaseDados::Con_FormatTextoEmValor(const QString& vExpressao, bool vMonetario,
                                                 std::int16_t vDivisor) const {
    // vDivisor counts zeros: 2 gives /100.
    const QString divisao = vDivisor > 0 ? "/1" + zeros(vDivisor) : QString();
    // The server strips the dots, converts to MONEY, divides, keeps two decimals and turns the
    // point into a comma, optionally after R$. Text 12345 with divisor 2 gives 123,45. Jet uses
    // FORMAT with STANDARD or CURRENCY instead.
    if (TipoBancoDados == 1)
        return (vMonetario ? QStringLiteral(" 'R$' + ") : QString()) + " REPLACE(CAST( CAST(REPLACE(" + vExpressao +
               ", '.', '') AS MONEY)" + divisao + " AS NUMERIC(10, 2)), '.', ',') ";
    return " FORMAT(" + vExpressao + divisao +
           (vMonetario ? QStringLiteral(",'CURRENCY') ") : QStringLiteral(",'STANDARD') "));
}

} // namespace nerim
