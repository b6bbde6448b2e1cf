/*
 * Implements the runtime helpers declared beside it: upper casing with a fast path for ASCII,
 * trimming of spaces only, a fixed table from runtime error numbers to Portuguese descriptions,
 * and CLng's strict conversion of text to a 32-bit integer. CLng raises ErroVB(13) for malformed
 * text and ErroVB(6) for a value out of range.
 */
#include "base/vb.h"

#include <QMap>
#include <cmath>

namespace nerim {

QString UCase(const QString& s) {
    QString r = s;
    // Answers of megabytes pass here: plain letters without the table lookup.
    for (QChar& c : r) {
        const char16_t u = c.unicode();
        // Below 0x80 only a to z change, by subtracting 0x20 ('a' 0x61 becomes 'A' 0x41); other
        // units go through QChar::toUpper, which maps one unit to one unit.
        if (u < 0x80) {
            if (u >= u'a' && u <= u'z') c = QChar(u - 0x20);
        } else {
            c = c.toUpper();
        }
    }
    return r;
}

QString Trim(const QString& s) {
    qsizetype i = 0, j = s.size();
    while (i < j && s[i] == u' ') ++i;
    while (j > i && s[j - 1] == u' ') --j;
    return s.mid(i, j - i);
}

QString DescricaoErro(long numero) {
    static const QMap<long, QString> tabela{
        {3, QStringLiteral("Return sem GoSub")},
        {5, QStringLiteral("Chamada de procedimento ou argumento inválido")},
        {6, QStringLiteral("Estouro")},
        {7, QStringLiteral("Memória insuficiente")},
        {9, QStringLiteral("Subscrito fora do intervalo")},
        {11, QStringLiteral("Divisão por zero")},
        {13, QStringLiteral("Tipos incompatíveis")},
        {51, QStringLiteral("Erro interno")},
        {52, QStringLiteral("Nome ou número de arquivo inválido")},
        {53, QStringLiteral("Arquivo não encontrado")},
        {55, QStringLiteral("Arquivo já aberto")},
        {57, QStringLiteral("Erro de E/S de dispositivo")},
        {58, QStringLiteral("O arquivo já existe")},
        {61, QStringLiteral("Disco cheio")},
        {70, QStringLiteral("Permissão negada")},
        {75, QStringLiteral("Erro de acesso a caminho/arquivo")},
        {76, QStringLiteral("Caminho não encontrado")},
        {91, QStringLiteral("Variável de objeto ou variável do bloco With não definida")},
        {94, QStringLiteral("Uso inválido de Nulo")},
    };
    // A number that is not in the table, 1000 for example, gets the generic application-defined
    // description.
    return tabela.value(numero, QStringLiteral("Erro definido pelo aplicativo ou pelo objeto"));
}

ErroNumerado ErroVB(long numero) { return ErroNumerado(numero, DescricaoErro(numero)); }

long CLng(const QString& texto) {
    QString s = texto.trimmed();
    if (s.isEmpty()) throw ErroVB(13);
    // One decimal separator, comma or point; digits around it; an optional sign.
    qsizetype i = 0;
    if (s[0] == u'+' || s[0] == u'-') i = 1;
    bool digitos = false, separador = false;
    // A second separator, a sign after the first character or a non-ASCII digit raises 13;
    // "1.234,5" fails on its comma.
    for (qsizetype k = i; k < s.size(); ++k) {
        if (s[k].isDigit() && s[k].unicode() < 128) digitos = true;
        else if ((s[k] == u',' || s[k] == u'.') && !separador) separador = true;
        else throw ErroVB(13);
    }
    // A lone sign or separator, such as "-" or ".", holds no digit and raises 13.
    if (!digitos) throw ErroVB(13);
    s.replace(u',', u'.');
    bool ok = false;
    const double v = s.toDouble(&ok);
    if (!ok) throw ErroVB(13);
    // For example 2.5 gives 2, 3.5 gives 4 and -2.5 gives -2.
    const double r = std::nearbyint(v); // default rounding mode: halves to even
    // The range is checked after rounding: 2147483647.4 gives 2147483647 and passes, while
    // 2147483647.5 gives 2147483648 and raises 6.
    if (r < -2147483648.0 || r > 2147483647.0) throw ErroVB(6);
    return static_cast<long>(r);
}

} // namespace nerim
