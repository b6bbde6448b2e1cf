/*
 * Turns the service's answer bytes into text and records which encoding was used. The encoding
 * comes from a byte order mark, else the Content-Type charset, else the XML declaration, else
 * UTF-8. Any doubt about the bytes goes into `problema` rather than stopping the reading.
 */
#include "service/leitura_resposta.h"

#include "service/produtos_resposta.h"

#include <QRegularExpression>
#include <QStringDecoder>

#include <pugixml.hpp>

#include <cstring>

namespace nerim {

namespace {

// The value of `charset=` in a Content-Type, without quotes; empty when none.
QString charsetDoTipo(const QString& tipo) {
    // Part 0 is the media type itself, so parameters start at index 1; "text/xml;
    // charset=\"utf-8\"" yields utf-8.
    const QStringList partes = tipo.split(u';');
    for (qsizetype i = 1; i < partes.size(); ++i) {
        const QString p = partes[i].trimmed();
        const qsizetype igual = p.indexOf(u'=');
        if (igual < 0 || p.left(igual).trimmed().compare(QLatin1String("charset"), Qt::CaseInsensitive) != 0) continue;
        QString v = p.mid(igual + 1).trimmed();
        if (v.size() >= 2 && v.startsWith(u'"') && v.endsWith(u'"')) v = v.mid(1, v.size() - 2);
        return v.trimmed();
    }
    return {};
}

// The encoding of an XML declaration at the start of an ASCII-compatible text.
QString codificacaoDeclarada(const QByteArray& corpo) {
    // Only a declaration at the very first byte counts; its header is read as Latin-1, enough for
    // the ASCII names the pattern accepts.
    if (!corpo.startsWith("<?xml")) return {};
    const qsizetype fim = corpo.indexOf("?>");
    if (fim < 0) return {};
    static const QRegularExpression re(QStringLiteral("\\sencoding\\s*=\\s*([\"'])([A-Za-z0-9._:-]+)\\1"));
    const QRegularExpressionMatch m = re.match(QString::fromLatin1(corpo.left(fim)));
    return m.hasMatch() ? m.captured(2) : QString();
}

} // namespace

TextoResposta Func_Decodificar_Resposta(const QByteArray& corpo, const QString& tipoConteudo) {
    TextoResposta r;
    QByteArray dados = corpo;
    // A byte order mark outranks any declared charset and is removed so it never reaches the text.
    if (dados.startsWith("\xEF\xBB\xBF")) {
        r.codificacao = QStringLiteral("UTF-8");
        dados.remove(0, 3);
    } else if (dados.startsWith("\xFF\xFE")) {
        r.codificacao = QStringLiteral("UTF-16LE");
        dados.remove(0, 2);
    } else if (dados.startsWith("\xFE\xFF")) {
        r.codificacao = QStringLiteral("UTF-16BE");
        dados.remove(0, 2);
    } else {
        r.codificacao = charsetDoTipo(tipoConteudo);
        if (r.codificacao.isEmpty()) r.codificacao = codificacaoDeclarada(dados);
        if (r.codificacao.isEmpty()) r.codificacao = QStringLiteral("UTF-8");
    }
    QStringDecoder decodificador(r.codificacao.toLatin1().constData(), QStringConverter::Flag::Stateless);
    // An unknown name still gives text, read as UTF-8, but sets a problem, so a status 200 answer
    // is then refused by the caller.
    if (!decodificador.isValid()) {
        r.texto = QString::fromUtf8(dados);
        r.problema = QStringLiteral("a codificação \"") + r.codificacao + QStringLiteral("\" não é conhecida");
        return r;
    }
    r.texto = decodificador.decode(dados);
    // Bad bytes already became U+FFFD; the problem text keeps such text from counting as clean.
    if (decodificador.hasError())
        r.problema = QStringLiteral("a resposta não é texto válido na codificação ") + r.codificacao;
    return r;
}

// Only the reading's problem is kept: empty means a well-formed document whose products could be
// read.
QString Func_Problema_Documento(const QString& texto) { return Func_Ler_Resposta(texto).problema; }

} // namespace nerim
