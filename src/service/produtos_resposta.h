#pragma once
// The products of the service's answer read from its parsed document: each
// product's values are its own child elements' text content as XML defines
// it (references resolved, comments dropped, CDATA as its text), never text
// found by searching. The same reading serves a whole answer, one product's
// fragment and a stored consultation ("<Pradex><Produto>…</Produto></Pradex>").
#include <QList>
#include <QString>
#include <QStringList>

#include <utility>

namespace nerim {

struct ProdutoResposta {
    // "<Produto>…</Produto>" as the service wrote it: what is stored and
    // offered to the choice window.
    QString fragmento;
    // Field name (as written) and value, in the document's order.
    QList<std::pair<QString, QString>> campos;
    // A field's value by name in any letter case; empty when it is missing.
    QString valor(const QString& campo) const;
};

struct LeituraResposta {
    QList<ProdutoResposta> produtos;
    // Why the text is no answer that may be used (the document, or one of its
    // products); empty when it is one.
    QString problema;
    // A field of the first product; empty when there is none or no reading.
    QString valor(const QString& campo) const;
};

// Reads a whole answer, or a stored or chosen product: one complete,
// well-formed document (no NUL, one root, no document type declaration, no
// "<" inside an attribute's value) whose every <Produto> holds only fields of
// text, each once, with references XML knows. The fragments are cut from the
// text as the service wrote it and each must read as its product does in the
// document.
LeituraResposta Func_Ler_Resposta(const QString& texto);

// The fragments "<Produto>…</Produto>" of a text, in order, as written.
QStringList Func_Fragmentos_Produto(const QString& texto);

// A fragment or stored answer read as a document (no reading for a blank
// text). To read many fields of one text, read it once and ask the reading.
LeituraResposta Func_Ler_Produto(const QString& xml);

// While one lives on a thread, the texts Func_Ler_Produto reads there (and
// the functions below) are read once each; they are forgotten when it ends,
// so nothing of an answer outlives the work on it.
class LeiturasDaTroca {
public:
    LeiturasDaTroca();
    ~LeiturasDaTroca();
    LeiturasDaTroca(const LeiturasDaTroca&) = delete;
    LeiturasDaTroca& operator=(const LeiturasDaTroca&) = delete;
};
// An answer read elsewhere (Func_Ler_Resposta): while a LeiturasDaTroca
// lives on this thread, its products' fragments are not read again.
void Func_Lembrar_Leitura(const LeituraResposta& resposta);
// The value of a field of the first product of a fragment or stored answer;
// empty when the text has no product or cannot be read (see
// Func_Problema_Produto).
QString Func_Valor_Produto(const QString& campo, const QString& xml);
// Why Func_Valor_Produto cannot read that text; empty when it can.
QString Func_Problema_Produto(const QString& xml);

} // namespace nerim
