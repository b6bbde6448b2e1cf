/*
 * Builds the list of product codes the review will consult. The codes come either from every
 * CODIGO of Tabela_Pro, read in pages, or from a UTF-8 list in a file or on standard input.
 * LerSelecao runs the steps in order: read, drop blank and repeated codes without letter case,
 * record list codes absent from Tabela_Pro, and then, with a start date, drop the codes the
 * history shows as consulted since. Failures come back as false with a Portuguese reason in
 * `erro`; only LerCodigosDosProdutos throws, and lerTabelaPro turns that into a message.
 */
#include "revisao/selecao.h"

#include "base/vb.h"
#include "data/camada_basedados.h"
#include "service/historico.h"

#include <QFile>
#include <QStringDecoder>

#include <algorithm>

namespace nerim::revisao {

namespace {

// Turns an exception from the paged read into false and a reason, so LerSelecao reports it like
// any other failure.
bool lerTabelaPro(QStringList& lidos, QString& erro) {
    try {
        LerCodigosDosProdutos(lidos);
    } catch (const std::exception& e) {
        erro = QStringLiteral("Os produtos (Tabela_Pro) não puderam ser lidos: ") + TextoErro(e);
        return false;
    }
    return true;
}

// A path of "-" reads standard input. The comma expression sets the file name before opening, so
// one condition serves both cases.
bool lerLista(const QString& caminho, QStringList& lidos, QString& erro) {
    QFile f;
    const bool entrada = caminho == QStringLiteral("-");
    const bool aberto = entrada ? f.open(stdin, QIODevice::ReadOnly) : (f.setFileName(caminho), f.open(QIODevice::ReadOnly));
    const QString nome = entrada ? QStringLiteral("a entrada padrão") : caminho;
    if (!aberto) {
        erro = QStringLiteral("A lista de códigos ") + nome + QStringLiteral(" não pôde ser lida: ") + f.errorString();
        return false;
    }
    if (!CodigosDaLista(f.readAll(), lidos)) {
        erro = QStringLiteral("A lista de códigos ") + nome + QStringLiteral(" não está em UTF-8.");
        return false;
    }
    return true;
}

} // namespace

void LerCodigosDosProdutos(QStringList& lidos, int pagina) {
    // A whole catalogue's codes in one recordset would all be held at once
    // (some 15 MB for 100 000): page by page instead, each after the last
    // code of the one before, in the database's order (without letter case,
    // so a code's other spellings come with it or are dropped here, as
    // SemRepetidos drops them).
    pagina = std::max(pagina, 1);
    bool primeira = true;
    while (true) {
        // After the first page, lidos.last() is the final code of the full page just appended, so
        // each page starts where the last one ended.
        const QString sql = QStringLiteral("Select Top ") + QString::number(pagina) +
                            QStringLiteral(" CODIGO From Tabela_Pro Where CODIGO Is Not Null") +
                            (primeira ? QString() : QStringLiteral(" And CODIGO > ") + dados::EntreAspas(lidos.last())) +
                            QStringLiteral(" Order By CODIGO");
        auto rs = BaseDados().CONSULTA_Carregar(sql, false, true, 270);
        // A missing recordset is raised as an error, just like a failed query.
        if (!rs) throw ErroVB(91);
        int n = 0;
        for (; !rs->eof(); rs->moveNext(), ++n) lidos << rs->value(QStringLiteral("CODIGO")).toText();
        rs->close();
        // A short page is the last one. When exactly pagina codes remain, one more query returns
        // none: 10 000 codes in pages of 5000 are read as 5000, 5000 and then 0. The clamp to 1
        // above keeps a page size of 0 from looping forever, because 0 rows is never fewer than 0.
        if (n < pagina) return;
        primeira = false;
    }
}

bool CodigosDaLista(QByteArray bytes, QStringList& codigos) {
    // The three-byte mark the header allows is removed first, so it is not glued to the first
    // code.
    if (bytes.startsWith("\xEF\xBB\xBF")) bytes.remove(0, 3);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString texto = utf8.decode(bytes);
    // The stateless decoder reports invalid bytes through hasError. One bad byte anywhere rejects
    // the whole list before anything is appended to codigos.
    if (utf8.hasError()) return false;
    for (QString linha : texto.split(u'\n')) {
        // trimmed also removes the \r of Windows line ends. The # test comes after it, so an
        // indented comment is skipped too, and no code can start with #.
        linha = linha.trimmed();
        if (!linha.isEmpty() && !linha.startsWith(u'#')) codigos << linha;
    }
    return true;
}

QStringList SemRepetidos(const QStringList& codigos) {
    QStringList unicos;
    QSet<QString> vistos;
    for (const QString& c : codigos) {
        // Blank codes are dropped, but kept codes are not trimmed. Example: "ab1", " ", "AB1",
        // "cd" gives "ab1", "cd".
        if (Trim(c).isEmpty()) continue;
        const QString chave = c.toCaseFolded();
        if (vistos.contains(chave)) continue;
        vistos.insert(chave);
        unicos << c;
    }
    return unicos;
}

QStringList SemOsRecentes(const QStringList& codigos, const QSet<QString>& recentes) {
    QStringList restantes;
    for (const QString& c : codigos)
        if (!recentes.contains(c.toCaseFolded())) restantes << c;
    return restantes;
}

bool LerSelecao(const Opcoes& o, MensagensNoTerminal& msgs, QStringList& codigos, QSet<QString>& foraDaBase, QString& erro) {
    QStringList lidos;
    // An empty o.codigos means the whole table; otherwise it is the path of the list.
    if (!(o.codigos.isEmpty() ? lerTabelaPro(lidos, erro) : lerLista(o.codigos, lidos, erro))) return false;
    codigos = SemRepetidos(lidos);
    foraDaBase.clear();
    if (!o.codigos.isEmpty()) {
        // A product the host does not hold has no values to compare, and its
        // proposal could never be applied.
        QStringList produtos;
        // Tabela_Pro is read in full a second time only to test membership. List codes it lacks
        // stay in codigos and are only recorded, folded, in foraDaBase.
        if (!lerTabelaPro(produtos, erro)) return false;
        QSet<QString> cadastrados;
        cadastrados.reserve(produtos.size());
        for (const QString& c : produtos) cadastrados.insert(c.toCaseFolded());
        for (const QString& c : codigos)
            if (!cadastrados.contains(c.toCaseFolded())) foraDaBase.insert(c.toCaseFolded());
    }
    // The date filter runs after foraDaBase is filled, so foraDaBase may keep codes that have
    // since left codigos.
    if (o.desde) {
        QSet<QString> recentes;
        if (!Func_Codigos_Consultados_Desde(*o.desde, recentes)) {
            // The history reader reports through the message sink, so its last message becomes the
            // reason.
            erro = QStringLiteral("O histórico não pôde ser lido: ") + msgs.ultima();
            return false;
        }
        codigos = SemOsRecentes(codigos, recentes);
    }
    return true;
}

QString NomeDoProduto(const QString& codigo) {
    QString nome;
    try {
        auto rs = BaseDados().CONSULTA_Carregar(QStringLiteral("Select Descricao From Tabela_Pro WHERE CODIGO = ") +
                                                    dados::EntreAspas(codigo),
                                                false, true, 270);
        // When no row comes back or Descricao is null, the name stays empty. The recordset is
        // closed either way.
        if (rs && !rs->eof()) {
            const db::Value v = rs->value(QStringLiteral("Descricao"));
            if (!v.isNull()) nome = v.toText();
        }
        if (rs) rs->close();
    } catch (const std::exception&) {
        // Only the name is missing from the list.
    }
    return nome;
}

} // namespace nerim::revisao
