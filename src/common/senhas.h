#pragma once
// Texts that may hold an ODBC connect string lose every password item before
// they are shown or logged: "PWD=" or "Password=", in any letter case, with
// blanks around the "=", and values in braces that may hold ";" ("{a;b}",
// "}}" inside them is one "}"). The item goes with the ";" before it (or the
// one after it, at the start of the text); nothing else changes.
#include <QHash>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <bitset>
#include <functional>
#include <vector>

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

// What stands in a text for a secret (as in the request's trace).
inline const QString kSegredoMascarado = QString(10, u'#');
// Shorter secrets (blanks aside) are left alone: three characters or fewer
// cannot be told from ordinary words and codes, and masking them would
// garble the answer's values.
inline constexpr qsizetype kMenorSegredoMascarado = 4;

// Masks configured secrets (passwords) in texts that come from outside:
// each one, in any letter case, also as XML or HTML writes it ("&amp;",
// "&lt;", ...), becomes kSegredoMascarado. A secret that begins (ends) with
// a letter or digit is masked only where no letter or digit stands right
// before (after) it, so a longer code or word that merely contains it stays
// whole. Secrets are found by their first four characters, then looked up
// whole by length, so thousands of accounts (even alike ones, "loja0001",
// "loja0002", ...) cost about as little per character as a few.
class MascaraDeSegredos {
public:
    MascaraDeSegredos() = default;
    explicit MascaraDeSegredos(const QStringList& segredos) {
        for (const QString& s : segredos) {
            if (s.trimmed().size() < kMenorSegredoMascarado) continue;
            QString xml = s;
            xml.replace(u'&', QStringLiteral("&amp;")).replace(u'<', QStringLiteral("&lt;")).replace(u'>', QStringLiteral("&gt;"));
            QString aspas = xml;
            aspas.replace(u'"', QStringLiteral("&quot;")).replace(u'\'', QStringLiteral("&apos;"));
            for (const QString& forma : {s, xml, aspas}) incluir(forma);
        }
    }

    bool vazia() const { return segredos_.isEmpty(); }

    // The whole text.
    QString aplicar(const QString& texto) const { return mascarar(texto, false); }
    // An XML or HTML document: only its text, never inside "<...>", so the
    // document keeps its structure whatever the secret (a tag's name).
    QString aplicarNoDocumento(const QString& texto) const { return mascarar(texto, true); }

private:
    static char16_t dobrar(QChar c) { return c.toCaseFolded().unicode(); }
    static quint64 chave(const QString& t, qsizetype p) {
        quint64 k = 0;
        for (qsizetype i = 0; i < 4; ++i) k = (k << 16) | dobrar(t[p + i]);
        return k;
    }
    void incluir(const QString& forma) {
        QString d = forma;
        for (QChar& c : d) c = QChar(dobrar(c));
        if (segredos_.contains(d)) return;
        // A form holding "<" or ">" is never in a document's text.
        segredos_.insert(d, d.contains(u'<') || d.contains(u'>'));
        primeiros_.set(d[0].unicode());
        // The longest first: a secret that holds another is masked whole.
        std::vector<qsizetype>& tamanhos = tamanhosPorInicio_[chave(d, 0)];
        if (std::find(tamanhos.begin(), tamanhos.end(), d.size()) == tamanhos.end()) {
            tamanhos.push_back(d.size());
            std::sort(tamanhos.begin(), tamanhos.end(), std::greater<>());
        }
    }
    static bool colado(QChar a, QChar b) { return a.isLetterOrNumber() && b.isLetterOrNumber(); }
    // The size of the secret that stands at p, or -1.
    qsizetype achar(const QString& texto, qsizetype p, bool documento, QString& trecho) const {
        const auto it = tamanhosPorInicio_.constFind(chave(texto, p));
        if (it == tamanhosPorInicio_.cend()) return -1;
        for (qsizetype tamanho : *it) {
            const qsizetype fim = p + tamanho;
            if (fim > texto.size()) continue;
            trecho.resize(tamanho);
            for (qsizetype i = 0; i < tamanho; ++i) trecho[i] = QChar(dobrar(texto[p + i]));
            const auto s = segredos_.constFind(trecho);
            if (s == segredos_.cend() || (documento && *s)) continue;
            if (p > 0 && colado(texto[p - 1], texto[p])) continue;
            if (fim < texto.size() && colado(texto[fim], texto[fim - 1])) continue;
            return tamanho;
        }
        return -1;
    }
    // Most characters begin no secret: they are passed over by one look at
    // a table, and the text is copied only around what is masked.
    QString mascarar(const QString& texto, bool documento) const {
        if (segredos_.isEmpty() || texto.size() < kMenorSegredoMascarado) return texto;
        QString saida, trecho;
        qsizetype copiado = 0;   // the text before this is in saida
        bool mudou = false, marcacao = false;
        const qsizetype ultimo = texto.size() - kMenorSegredoMascarado;
        for (qsizetype p = 0; p < texto.size();) {
            const QChar c = texto[p];
            if (documento && (marcacao ? c == u'>' : c == u'<')) marcacao = !marcacao;
            const qsizetype achado = marcacao || p > ultimo || !primeiros_.test(dobrar(c)) ? -1 : achar(texto, p, documento, trecho);
            if (achado < 0) {
                ++p;
                continue;
            }
            saida += QStringView(texto).mid(copiado, p - copiado);
            saida += kSegredoMascarado;
            p += achado;
            copiado = p;
            mudou = true;
        }
        if (!mudou) return texto;
        saida += QStringView(texto).mid(copiado);
        return saida;
    }

    QHash<QString, bool> segredos_;                            // case folded -> holds "<" or ">"
    QHash<quint64, std::vector<qsizetype>> tamanhosPorInicio_; // by the first four characters
    std::bitset<65536> primeiros_;                             // the first characters, case folded
};

} // namespace nerim
