// The history row of a consultation: the INSERT the data layer writes from
// the service's values (the barcode, the product's XML, the fault message)
// runs on a real host file, and the row holds exactly what was meant to be
// stored (each value without its outer blanks, as the data layer writes
// texts), or the statement is refused for a barcode longer than its column
// (3163). No value may break the statement or be stored changed.
//
// Input: a flags byte, a choice byte, then the answer text (any bytes):
//   flags bit 0: the service's "not found" fault: nothing to choose, the
//                barcode asked (the text) is stored with the message.
//   choice: which product the user picks when there are several (255: none).
#include "base_host.h"

#include "service/module_xml.h"
#include "service/produtos_resposta.h"
#include "service/selecao_produto.h"
#include "base/utilitarios.h"
#include "base/vb.h"

using namespace nerim;

namespace {

struct Linha {
    long contador = 0;
    db::Value codigo, xml, msg;
};

std::vector<Linha> linhas()
{
    std::vector<Linha> r;
    auto rs = BaseDados().BancoDados()->openRecordset(QStringLiteral("SELECT * FROM Tabela_Pradex_Hist"), db::dbOpenSnapshot);
    for (; !rs->eof(); rs->moveNext())
        r.push_back({long(rs->value(QStringLiteral("Contador")).toInt64()), rs->value(QStringLiteral("Codigo")),
                     rs->value(QStringLiteral("XML_Trib")), rs->value(QStringLiteral("MSG"))});
    rs->close();
    return r;
}

QString mostrar(const db::Value& v) { return v.isNull() ? QStringLiteral("<Null>") : v.toText(); }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static fuzz::BaseHost base;
    static std::uint8_t escolha = 0;
    static const bool ligado = [] {
        ganchoJanelaSelecaoProduto() = [] {
            Produto_Escolhido = escolha == 255 ? -1 : short(1 + escolha % Produtos_Resposta.size());
        };
        return true;
    }();
    (void)ligado;
    if (size < 2) return 0;
    base.reiniciar();
    escolha = data[1];
    const bool naoLocalizado = data[0] & 1;
    const QString texto = fuzz::text(data + 2, size - 2);

    Sessao.Codigo = naoLocalizado ? texto : fuzz::kProdutoHost;
    Sessao.Numero_Funcionario = 12;
    XML_Consulta.clear();
    Historico_Nova_Consulta();
    QString resposta = naoLocalizado ? QString() : texto;
    QString mensagem = naoLocalizado ? kNaoLocalizado : QString();
    Sub_Incluir_Historico_Pradex(resposta, mensagem);

    // What the row is meant to hold: the chosen product's barcode (else the
    // one asked), its element as it is (every element in it a field), the
    // message.
    const QString fragmento = XML_Consulta;
    QString codigo = Sessao.Codigo, xml, msg;
    bool daResposta = false;
    if (!naoLocalizado) {
        // Read from the fragment's document, as the history reads it.
        const QString ean = Func_Valor_Produto(QStringLiteral("ean"), fragmento);
        if (!Trim(ean).isEmpty()) {
            codigo = ean;
            daResposta = true;
        }
    }
    if (!Trim(fragmento).isEmpty())
        xml = QStringLiteral("<Pradex>") + Func_Tira_Acentos(fragmento, true) + QStringLiteral("</Pradex>");
    else msg = naoLocalizado ? kNaoLocalizado : QString();
    const bool cancelou = !naoLocalizado && Produtos_Resposta.size() >= 2 && escolha == 255;

    const std::vector<Linha> l = linhas();
    const QStringList caixas = base.servico.msgs->textos;
    const QString detalhe = QStringLiteral("codigo ") + codigo + QStringLiteral("\nmensagem ") + msg +
                            QStringLiteral("\ncaixas ") + caixas.join(u'\n') + QStringLiteral("\nxml ") + xml;
    if (cancelou) {
        fuzz::check(l.empty() && caixas.isEmpty(), "a cancelled choice stores nothing", detalhe);
        return 0;
    }
    QString codigoGravado = Trim(codigo);
    // The answer's barcode is stored cut to the column, never a pair split.
    if (daResposta && codigoGravado.size() > 20)
        codigoGravado = codigoGravado.left(codigoGravado[19].isHighSurrogate() ? 19 : 20);
    // The column holds 20 characters; one holding a NUL, 20 bytes (docs/engine.md).
    if (codigoGravado.toUcs4().size() > 20 || (codigoGravado.contains(QChar(0)) && codigoGravado.toUtf8().size() > 20)) {
        // refused, said, nothing marked later
        fuzz::check(l.empty() && Historico_Linha_Da_Consulta() == 0, "a barcode past its column stores no row", detalhe);
        fuzz::check(caixas.size() == 1 && caixas[0].startsWith(QStringLiteral("Ocorreu o erro 3163")),
                    "a barcode past its column is refused with 3163", detalhe);
        return 0;
    }
    // Nothing in the element is searched for as text: no error to say.
    fuzz::check(caixas.isEmpty(), "the row is stored without an error", detalhe);
    fuzz::check(l.size() == 1, "one row is stored", detalhe);
    const Linha& r = l[0];
    fuzz::check(r.contador == Historico_Linha_Da_Consulta() && r.contador > 0, "the consultation knows its row", detalhe);
    fuzz::check(!r.codigo.isNull() && r.codigo.toText() == codigoGravado, "the barcode is stored as sent",
                detalhe + QStringLiteral("\n=> ") + mostrar(r.codigo));
    fuzz::check(!r.xml.isNull() && r.xml.toText() == Trim(xml), "the XML is the product's element",
                detalhe + QStringLiteral("\n=> ") + mostrar(r.xml));
    fuzz::check(Trim(msg).isEmpty() ? r.msg.isNull() : (!r.msg.isNull() && r.msg.toText() == Trim(msg)),
                "the message is stored as found", detalhe + QStringLiteral("\n=> ") + mostrar(r.msg));
    return 0;
}
