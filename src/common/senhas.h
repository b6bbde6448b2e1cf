#pragma once
// Texts that may hold an ODBC connect string lose every password item before
// they are shown or logged: "PWD=" or "Password=", in any letter case, with
// blanks around the "=", and values in braces that may hold ";" ("{a;b}",
// "}}" inside them is one "}"). The item goes with the ";" before it (or the
// one after it, at the start of the text); nothing else changes.
#include <QString>

namespace nerim {

namespace detalhe {
// From the "{" at q: the position after its closing "}" (the end of the
// text when there is none); `valor` gets what stands inside, "}}" read as "}".
inline qsizetype lerEntreChaves(const QString& t, qsizetype q, QString* valor = nullptr)
{
    for (++q; q < t.size(); ++q) {
        if (t[q] != u'}') {
            if (valor) *valor += t[q];
            continue;
        }
        if (q + 1 < t.size() && t[q + 1] == u'}') {
            if (valor) *valor += u'}';
            ++q;
            continue;
        }
        return q + 1;
    }
    return t.size();
}

// The end of the password item that starts at p, or -1 when it is not one.
inline qsizetype fimDaSenha(const QString& t, qsizetype p)
{
    const qsizetype n = t.size();
    auto brancos = [&](qsizetype q) {
        while (q < n && (t[q] == u' ' || t[q] == u'\t')) ++q;
        return q;
    };
    qsizetype q = brancos(p);
    qsizetype chave = 0;
    for (const char* nome : {"password", "pwd"}) {
        const QLatin1String k(nome);
        if (t.mid(q, k.size()).compare(k, Qt::CaseInsensitive) == 0) { chave = k.size(); break; }
    }
    if (chave == 0) return -1;
    q = brancos(q + chave);
    if (q >= n || t[q] != u'=') return -1;
    q = brancos(q + 1);
    if (q < n && t[q] == u'{') q = lerEntreChaves(t, q);
    const qsizetype fim = t.indexOf(u';', q);
    return fim < 0 ? n : fim;
}
} // namespace detalhe

// A value for an item of a connect string, carried the way ODBC carries it:
// in braces with every "}" doubled when it holds ";" or begins with "{",
// otherwise as it is. A password may thus hold ";".
inline QString valorDeConexao(const QString& valor)
{
    if (!valor.contains(u';') && !valor.startsWith(u'{')) return valor;
    QString v = valor;
    v.replace(QStringLiteral("}"), QStringLiteral("}}"));
    return u'{' + v + u'}';
}

// The value of the item `chave` (any letter case, blanks around the "="
// allowed) of a connect string such as ";pwd=segredo": a braced value is
// read back as valorDeConexao wrote it, any other runs to the next ";".
// Empty when the item is missing.
inline QString itemDeConexao(const QString& conexao, const QString& chave)
{
    const qsizetype n = conexao.size();
    for (qsizetype p = 0; p <= n;) {
        qsizetype fim = conexao.indexOf(u';', p);
        if (fim < 0) fim = n;
        const qsizetype igual = conexao.indexOf(u'=', p);
        if (igual < 0 || igual >= fim) {
            p = fim + 1;
            continue;
        }
        qsizetype q = igual + 1;
        while (q < n && (conexao[q] == u' ' || conexao[q] == u'\t')) ++q;
        QString valor;
        if (q < n && conexao[q] == u'{') {
            // A braced value may hold ";": the item ends after its "}".
            q = detalhe::lerEntreChaves(conexao, q, &valor);
            fim = conexao.indexOf(u';', q);
            if (fim < 0) fim = n;
        } else {
            valor = conexao.mid(igual + 1, fim - igual - 1);
        }
        if (conexao.mid(p, igual - p).trimmed().compare(chave, Qt::CaseInsensitive) == 0) return valor;
        p = fim + 1;
    }
    return {};
}

inline QString semSenhas(const QString& texto)
{
    QString t = texto;
    qsizetype p = 0;
    while (p < t.size()) {
        if (p == 0 || t[p - 1] == u';') {
            const qsizetype fim = detalhe::fimDaSenha(t, p);
            if (fim >= 0) {
                if (p == 0) {
                    t.remove(0, fim < t.size() ? fim + 1 : fim);
                } else {
                    t.remove(p - 1, fim - (p - 1));
                    --p;
                }
                continue;
            }
        }
        ++p;
    }
    return t;
}

} // namespace nerim
