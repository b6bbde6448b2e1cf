#pragma once
// Texts that may hold an ODBC connect string lose every password item before
// they are shown or logged: "PWD=" or "Password=", in any letter case, with
// blanks around the "=", and values in braces that may hold ";" ("{a;b}",
// "}}" inside them is one "}"). The item goes with the ";" before it (or the
// one after it, at the start of the text); nothing else changes.
#include <QString>

namespace nerim {

namespace detalhe {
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
    if (q < n && t[q] == u'{') {
        for (++q;; ++q) {
            if (q >= n) return n;
            if (t[q] != u'}') continue;
            if (q + 1 < n && t[q + 1] == u'}') { ++q; continue; }
            ++q;
            break;
        }
    }
    const qsizetype fim = t.indexOf(u';', q);
    return fim < 0 ? n : fim;
}
} // namespace detalhe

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
