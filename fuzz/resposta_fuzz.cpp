// From the service's answer to the comparison rows, as a consultation goes:
// the answer's bytes read in their encoding and checked as a document, the
// history row, the choice among products, the rows built against a real
// host file and shown in the comparison grid.
//
// Properties: only a whole, clean document with status 200 becomes a
// proposal; the grid keeps three columns and no cell holds "|", a tab or a
// control character; and for a plain answer (products as elements of plain
// values, no comment, CDATA or tag with blanks or attributes inside them)
// the products found are the document's "Produto" elements and each row
// read as written (name, barcode, NCM, CEST, the situations, the benefit,
// CSOSN, the revenue nature) holds the value the document gives the chosen
// product, as an XML reader decodes it: no value can stand for another.
//
// Input: a flags byte, a choice byte, the Content-Type, a line feed, the
// answer's bytes.
//   flags bit 0: status 500 instead of 200; bit 1: the company takes the
//   real profit rates; bit 2: Simples Nacional (21 rows); bit 3: the
//   product is not in the host's table (its defaults are compared).
//   choice: the product picked when there are several (255: none).
#include "base_host.h"

#include "config/configbase.h"
#include "screens/comparacao.h"
#include "comparacao/linhas.h"
#include "service/leitura_resposta.h"
#include "service/module_web.h"
#include "service/module_xml.h"
#include "service/transporte_http.h"
#include "service/selecao_produto.h"
#include "ui/grade.h"
#include "base/utilitarios.h"
#include "base/vb.h"

#include <QApplication>

#include <pugixml.hpp>

#include <cstring>
#include <optional>

using namespace nerim;

namespace {

bool caractereXml(uint cp)
{
    return cp == 0x9 || cp == 0xA || cp == 0xD || (cp >= 0x20 && cp <= 0xD7FF) || (cp >= 0xE000 && cp <= 0xFFFD) ||
           (cp >= 0x10000 && cp <= 0x10FFFF);
}

// Tags written as "<name>" or "</name>" and references a reader and the
// module both take (the five entities, a short reference to a character),
// from the first "<Produto>" to the last "</Produto>".
bool trechoSimples(const QString& t)
{
    const qsizetype ini = t.indexOf(QStringLiteral("<Produto>")), fim = t.lastIndexOf(QStringLiteral("</Produto>"));
    if (ini < 0) return true;
    if (fim < ini) return false;
    const QString s = t.mid(ini, fim - ini + 10);
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (s[i] == u'<') {
            qsizetype j = i + 1;
            if (j < s.size() && s[j] == u'/') ++j;
            const qsizetype nome = j;
            while (j < s.size() && !s[j].isSpace() && s[j] != u'/' && s[j] != u'>' && s[j] != u'<' && s[j] != u'!' &&
                   s[j] != u'?')
                ++j;
            if (j == nome || j >= s.size() || s[j] != u'>') return false;
        } else if (s[i] == u'&') {
            const qsizetype p = s.indexOf(u';', i);
            if (p < 0 || p - i > 10) return false;
            const QStringView r = QStringView(s).mid(i + 1, p - i - 1);
            if (r == u"amp" || r == u"lt" || r == u"gt" || r == u"quot" || r == u"apos") continue;
            if (!r.startsWith(u'#') || r.size() < 2) return false;
            const bool hexa = r[1] == u'x';
            const QStringView d = r.mid(hexa ? 2 : 1);
            for (QChar c : d)
                if (!(c.isDigit() && c.unicode() < 0x80) && !(hexa && QStringLiteral("abcdefABCDEF").contains(c))) return false;
            bool ok = false;
            if (d.isEmpty() || !caractereXml(d.toUInt(&ok, hexa ? 16 : 10)) || !ok) return false;
        }
    }
    return true;
}

// The product elements when the answer is plain, else nothing.
std::optional<std::vector<pugi::xml_node>> produtosSimples(const pugi::xml_document& doc, const QString& texto)
{
    if (texto.contains(QLatin1String("<!")) || texto.lastIndexOf(QLatin1String("<?")) > 1 || !trechoSimples(texto))
        return std::nullopt;
    std::vector<pugi::xml_node> produtos;
    bool simples = true;
    struct Busca : pugi::xml_tree_walker {
        std::vector<pugi::xml_node>* produtos;
        bool* simples;
        bool for_each(pugi::xml_node& n) override
        {
            if (n.type() != pugi::node_element || QString::fromUtf8(n.name()).compare(u"produto", Qt::CaseInsensitive) != 0)
                return true;
            if (std::strcmp(n.name(), "Produto") != 0 || n.first_attribute()) *simples = false;
            for (pugi::xml_node p = n.parent(); p; p = p.parent())
                if (QString::fromUtf8(p.name()).compare(u"produto", Qt::CaseInsensitive) == 0) *simples = false;
            for (pugi::xml_node f : n.children()) {
                if (f.type() != pugi::node_element) continue;
                if (f.first_attribute()) *simples = false;
                for (pugi::xml_node g : f.children())
                    if (g.type() != pugi::node_pcdata) *simples = false;
            }
            produtos->push_back(n);
            return true;
        }
    } busca;
    busca.produtos = &produtos;
    busca.simples = &simples;
    const_cast<pugi::xml_document&>(doc).traverse(busca);
    if (!simples) return std::nullopt;
    return produtos;
}

// A value of the product as a reader gets it: the first child of that name
// in any letter case, empty when there is none.
QString valor(pugi::xml_node produto, const char* tag)
{
    for (pugi::xml_node f : produto.children())
        if (f.type() == pugi::node_element && QString::fromUtf8(f.name()).compare(QLatin1String(tag), Qt::CaseInsensitive) == 0)
            return QString::fromUtf8(f.text().get());
    return {};
}

bool limpo(const QString& s)
{
    // No "|", no look-alike a code page could make one of, nothing invisible
    // that reorders or hides text, no word of the host's protocol.
    static const char16_t parecidos[] = {0xFF5C, 0x2223, 0x00A6, 0x01C0, 0x2502, 0x05C0, 0x23D0, 0xFFE8,
                                         0x202A, 0x202B, 0x202C, 0x202D, 0x202E, 0x2066, 0x2067, 0x2068,
                                         0x2069, 0x200B, 0x200C, 0x200D, 0x200E, 0x200F, 0xFEFF, 0x061C, 0x2060};
    for (QChar c : s) {
        if (c == u'|' || c.category() == QChar::Other_Control || c.unicode() == 0x2028 || c.unicode() == 0x2029) return false;
        for (char16_t p : parecidos)
            if (c.unicode() == p) return false;
    }
    return !s.contains(QLatin1String("PRADEX:"), Qt::CaseInsensitive) &&
           !s.contains(QLatin1String("FECHARNERIMPRADEX"), Qt::CaseInsensitive);
}

} // namespace

// fontconfig keeps (and never frees) its configuration once the grid's font
// is first looked up: a library's own, not a leak of ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static int argc = 1;
    static char nome[] = "fuzz_resposta";
    static char* argv[] = {nome, nullptr};
    static QApplication app(argc, argv);
    static fuzz::BaseHost base;
    static ui::Grade grade;
    static std::uint8_t escolha = 0;
    static const bool preparado = [] {
        ColunasComparacao(grade);
        ganchoJanelaSelecaoProduto() = [] {
            Produto_Escolhido = escolha == 255 ? -1 : short(1 + escolha % Produtos_Resposta.size());
        };
        return true;
    }();
    (void)preparado;
    if (size < 2) return 0;
    base.reiniciar();
    escolha = data[1];
    const bool simplesNacional = data[0] & 4;
    const QString codigo = data[0] & 8 ? QString() : fuzz::kProdutoHost;
    Sessao.Codigo = codigo;
    Sessao.Numero_Funcionario = 12;
    Sessao.Usa_Aliquota_Real = data[0] & 2;
    ConfigBase().SimplesNacional = simplesNacional;

    RespostaHttp http;
    http.concluida = true;
    http.status = data[0] & 1 ? 500 : 200;
    const QByteArray resto(reinterpret_cast<const char*>(data + 2), qsizetype(size - 2));
    const qsizetype nl = resto.indexOf('\n');
    http.tipoConteudo = nl < 0 ? QString() : QString::fromUtf8(resto.left(nl));
    http.corpo = nl < 0 ? resto : resto.mid(nl + 1);

    // The post, past the transfer.
    const QString pedido = Func_Monta_XML_Para_Post_Pradex(QStringLiteral("loja"), QStringLiteral("segredo"), codigo, {});
    QString mensagem;
    const QString resposta = Func_Tratar_Resposta_WebService(pedido, http, mensagem);
    const TextoResposta lida = Func_Decodificar_Resposta(http.corpo, http.tipoConteudo);
    const QString detalhe = QStringLiteral("status ") + QString::number(http.status) + QStringLiteral(", ") +
                            http.tipoConteudo + u'\n' + lida.texto + QStringLiteral("\n=> ") + resposta +
                            QStringLiteral("\ncaixas: ") + base.servico.msgs->textos.join(u'\n');
    if (!resposta.isEmpty())
        fuzz::check(http.status == 200 && lida.problema.isEmpty() && Func_Problema_Documento(lida.texto).isEmpty(),
                    "only a whole, clean document with status 200 becomes a proposal", detalhe);
    // The window shows a message or the comparison, read from the chosen
    // product as the service wrote it (frm_Consultar).
    if (!Trim(mensagem).isEmpty() || Trim(resposta).isEmpty()) return 0;
    std::unique_ptr<ClassLinhas> linhas = Func_Get_Obj_Linha_Grid(XML_Consulta, codigo);
    fuzz::check(linhas != nullptr, "the rows are built", detalhe);
    const long total = linhas->Count();
    fuzz::check(total == (simplesNacional ? 21 : 20), "a row for every field", detalhe);
    PreencherComparacao(grade, *linhas);
    fuzz::check(grade.Colunas() == 3 && grade.Linhas() == total - 2, "three columns, a row for every field", detalhe);
    for (int n = 0; n < grade.Linhas(); ++n)
        for (int c = 0; c < 3; ++c)
            fuzz::check(limpo(grade.Valor(c, grade.BookmarkDaLinha(n))), "no cell holds '|', a look-alike, an invisible character or a host word",
                        detalhe);

    // The rows against the document as a reader reads it.
    pugi::xml_document doc;
    const QByteArray utf8 = lida.texto.toUtf8();
    if (!doc.load_buffer(utf8.constData(), std::size_t(utf8.size()),
                         pugi::parse_default | pugi::parse_ws_pcdata | pugi::parse_declaration,
                         pugi::encoding_utf8))
        fuzz::fail("the document checked reads again", detalhe);
    const auto produtos = produtosSimples(doc, lida.texto);
    if (!produtos) return 0;
    fuzz::check(std::size_t(Produtos_Resposta.size()) == produtos->size(), "the products are the document's",
                detalhe + QStringLiteral("\nprodutos ") + QString::number(produtos->size()));
    const pugi::xml_node p = (*produtos)[Produtos_Resposta.size() < 2 ? 0 : std::size_t(Produto_Escolhido - 1)];
    QString cest = valor(p, "cest");
    if (!Trim(cest).isEmpty()) cest = (QStringLiteral("0000000") + cest).right(7);
    const std::pair<int, QString> esperados[] = {
        {1, valor(p, "NOME")},      {2, valor(p, "EAN")},         {3, valor(p, "ncm")},
        {4, cest},                  {5, valor(p, "cst_icms")},    {10, valor(p, "cst_pis")},
        {14, valor(p, "cst_cofins")}, {19, valor(p, "natureza_operacao").replace(u'.', u',')},
        {20, valor(p, "cbenef")},   {21, valor(p, "csosn_icms")},
    };
    for (const auto& [n, esperado] : esperados) {
        if (n > total) continue;
        const ClassLinha& l = linhas->Item(short(n));
        fuzz::check(l.Pradex == esperado, "each row holds the chosen product's value",
                    detalhe + QStringLiteral("\nlinha ") + l.Campo + QStringLiteral(": ") + l.Pradex +
                        QStringLiteral("\nesperado: ") + esperado);
    }
    return 0;
}
