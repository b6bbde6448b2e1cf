/*
 * Answers a SOAP 1.1 product lookup: atender takes one request and returns a Resposta with status,
 * content type and body. It checks content type, XML, envelope namespace, SOAPAction, operation
 * element, limit and account in that order, then special barcodes, then searches. Catalogo keeps
 * products in load order with a barcode-to-position index. carregar and gerar both feed adicionar,
 * which refuses duplicate barcodes and stores a folded name for search. Answers and faults are
 * built as text between a fixed envelope header and footer, with values passed through escapar.
 */
#include "servico.h"

#include "catalogo_gerado.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <charconv>
#include <cstring>
#include <set>
#include <stdexcept>

namespace sandbox {
namespace {

constexpr const char *kEnvelopeSoap11 = "http://schemas.xmlsoap.org/soap/envelope/";

// Built on first use and then shared by every answer and fault; only the soap prefix is used by
// the bodies here.
const std::string &cabecalho() {
    static const std::string c = std::string(R"(<?xml version="1.0" encoding="utf-8"?>)") +
                                 R"(<soap:Envelope xmlns:soap=")" + kEnvelopeSoap11 +
                                 R"(" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance")"
                                 R"( xmlns:xsd="http://www.w3.org/2001/XMLSchema"><soap:Body>)";
    return c;
}
constexpr const char *kRodape = "</soap:Body></soap:Envelope>";
constexpr const char *kTipoXml = "text/xml; charset=utf-8";

// Text content escaped as .NET's XML writer does it: &, < and > (line breaks stay).
std::string escapar(const std::string &s) {
    // For example, "A&B <1>" becomes "A&amp;B &lt;1&gt;". Quote characters are left as they are.
    std::string r;
    r.reserve(s.size() + 16);
    for (char c : s) {
        switch (c) {
        case '&': r += "&amp;"; break;
        case '<': r += "&lt;"; break;
        case '>': r += "&gt;"; break;
        default: r += c;
        }
    }
    return r;
}

// Trims whatever isspace reports, with each byte cast to unsigned char. An all-space string gives
// an empty result, because b is then not before e.
std::string aparar(const std::string &s) {
    const auto vazio = [](unsigned char c) { return std::isspace(c) != 0; };
    auto b = std::find_if_not(s.begin(), s.end(), vazio);
    auto e = std::find_if_not(s.rbegin(), s.rend(), vazio).base();
    return b < e ? std::string(b, e) : std::string();
}

// Every SOAP fault goes out with status 500 and a text/xml body holding the faultcode, the escaped
// faultstring and an empty detail.
Resposta falha(const char *codigo, const std::string &texto) {
    Resposta r;
    r.status = 500;
    r.tipo = kTipoXml;
    r.corpo = cabecalho() + "<soap:Fault><faultcode>" + codigo + "</faultcode><faultstring>" + escapar(texto) +
              "</faultstring><detail /></soap:Fault>" + kRodape;
    return r;
}

// Appended after any frames given in pilhaAntes, so the fault text always ends with this method's
// frame.
const std::string kAssinatura =
    "   at Pradex.Servico.wsProdutos.retornarInformacoesProdutoV3(String usuario, String senha, String ean, "
    "String ncm, String nome, String uf, Int32 limite)";

// The fault of an exception thrown by the web method itself.
Resposta excecaoDoMetodo(const std::string &mensagem, const std::string &pilhaAntes = {}) {
    return falha("soap:Server", "System.Web.Services.Protocols.SoapException: Server was unable to process request. "
                                "---> System.Exception: " +
                                    mensagem + "\r\n" + pilhaAntes + kAssinatura +
                                    "\r\n   --- End of inner exception stack trace ---");
}

// Only a status: no content type and an empty body, which main sends without content.
Resposta semCorpo(int status) {
    Resposta r;
    r.status = status;
    return r;
}

// What pugixml lets through but an XML 1.0 parser refuses: a stray "&" or an
// entity other than the five predefined ones (the request has no DTD).
bool referenciasValidas(const std::string &xml) {
    // Scans the raw text and skips CDATA sections and comments whole, so an '&' inside them is not
    // checked; an unterminated one fails. "&amp;", "&#38;" and "&#x26;" pass, while "&nbsp;" and
    // "& x" fail.
    size_t i = 0;
    while (i < xml.size()) {
        if (xml.compare(i, 9, "<![CDATA[") == 0) {
            const size_t f = xml.find("]]>", i + 9);
            if (f == std::string::npos) return false;
            i = f + 3;
        } else if (xml.compare(i, 4, "<!--") == 0) {
            const size_t f = xml.find("-->", i + 4);
            if (f == std::string::npos) return false;
            i = f + 3;
        } else if (xml[i] == '&') {
            const size_t f = xml.find(';', i + 1);
            if (f == std::string::npos) return false;
            const std::string nome = xml.substr(i + 1, f - i - 1);
            static const std::set<std::string> predefinidas{"amp", "lt", "gt", "quot", "apos"};
            bool ok = predefinidas.count(nome) > 0;
            // Only a lowercase 'x' starts a hex reference, so "&#X26;" is tested as decimal and
            // fails on 'X'.
            if (!ok && nome.size() > 1 && nome[0] == '#') {
                const bool hex = nome[1] == 'x';
                const std::string digitos = nome.substr(hex ? 2 : 1);
                ok = !digitos.empty() && std::all_of(digitos.begin(), digitos.end(), [hex](unsigned char c) {
                    return hex ? std::isxdigit(c) != 0 : std::isdigit(c) != 0;
                });
            }
            if (!ok) return false;
            i = f + 1;
        } else {
            ++i;
        }
    }
    return true;
}

// Accepted only with exactly one root element, no top-level text or CDATA, and valid references.
// Whitespace-only text between top-level nodes is not kept under pugixml's default options, so it
// does not count.
bool lerDocumento(const std::string &corpo, pugi::xml_document &doc) {
    // No end-of-line normalisation: values reach the search as sent. As a
    // fragment, text outside the root element stays in the tree to be refused.
    const unsigned opcoes = (pugi::parse_default | pugi::parse_fragment) & ~pugi::parse_eol;
    if (!doc.load_buffer(corpo.data(), corpo.size(), opcoes, pugi::encoding_auto)) return false;
    int raizes = 0;
    for (pugi::xml_node n : doc.children()) {
        if (n.type() == pugi::node_element) ++raizes;
        if (n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata) return false;
    }
    return raizes == 1 && referenciasValidas(corpo);
}

// Drops any prefix: "soap:Body" gives "Body", and "Body" stays as it is.
std::string nomeLocal(const char *nome) {
    const char *p = std::strrchr(nome, ':');
    return p ? std::string(p + 1) : std::string(nome);
}

// The namespace URI of an element, from the xmlns declarations in scope.
std::string namespaceDe(pugi::xml_node e) {
    // Looks for xmlns:prefix, or plain xmlns on an unprefixed name, on the element and then on
    // each ancestor element. The nearest declaration wins, and none found gives an empty string.
    const std::string nome = e.name();
    const size_t p = nome.find(':');
    const std::string atributo = p == std::string::npos ? "xmlns" : "xmlns:" + nome.substr(0, p);
    for (pugi::xml_node n = e; n && n.type() == pugi::node_element; n = n.parent()) {
        if (pugi::xml_attribute a = n.attribute(atributo.c_str())) return a.value();
    }
    return {};
}

// Skips text, comments and other non-elements. A null result means no element child, and pugixml
// calls on a null node return further null nodes or empty values.
pugi::xml_node primeiroElemento(pugi::xml_node pai) {
    for (pugi::xml_node n : pai.children())
        if (n.type() == pugi::node_element) return n;
    return {};
}

// Matches by local name only, whatever the prefix or namespace, and the first match wins.
pugi::xml_node filho(pugi::xml_node pai, const char *local) {
    for (pugi::xml_node n : pai.children())
        if (n.type() == pugi::node_element && nomeLocal(n.name()) == local) return n;
    return {};
}

// A missing child reads as an empty string, so an absent parameter behaves like an empty one.
std::string valor(pugi::xml_node pai, const char *local) {
    return filho(pai, local).text().get();
}

// Writes the fields in catalogue order under their stored tags. Only the ean and nome texts are
// replaced, which is what lets muitosProdutos renumber them.
std::string produtoXml(const Produto &p, const std::string &ean, const std::string &nome) {
    std::string r = "<Produto>";
    for (const auto &[tag, v] : p.campos) {
        const std::string &texto = tag == "ean" ? ean : tag == "nome" ? nome : v;
        r += "<" + tag + ">" + escapar(texto) + "</" + tag + ">";
    }
    r += "</Produto>";
    return r;
}

// An empty product list is sent as a self-closed result element. The namespace is escaped because
// it lands inside a double-quoted attribute.
Resposta resultado(const Configuracao &config, const std::string &produtos) {
    Resposta r;
    r.status = 200;
    r.tipo = kTipoXml;
    r.corpo = cabecalho() + "<retornarInformacoesProdutoV3Response xmlns=\"" + escapar(config.namespaceServico) +
              "\">" +
              (produtos.empty() ? std::string("<retornarInformacoesProdutoV3Result />")
                                : "<retornarInformacoesProdutoV3Result>" + produtos +
                                      "</retornarInformacoesProdutoV3Result>") +
              "</retornarInformacoesProdutoV3Response>" + kRodape;
    return r;
}

// Appends the EAN-13 check digit, weighting odd positions 3 and even ones 1. For "200000000001"
// the sum is 2 + 3 = 5, so the digit is (10 - 5) % 10 = 5.
std::string digitoEan13(const std::string &doze) {
    int soma = 0;
    for (size_t i = 0; i < doze.size(); ++i) soma += (doze[i] - '0') * (i % 2 ? 3 : 1);
    return doze + static_cast<char>('0' + (10 - soma % 10) % 10);
}

// A long answer: `quantos` products made from the catalogue's, with in-store
// barcodes (prefix 2) and numbered names.
std::string muitosProdutos(const Catalogo &catalogo, int quantos) {
    // Product i borrows the fields of catalogue product (i-1) modulo the catalogue size, so
    // products repeat in a cycle. i=1 gives barcode 2000000000015. atender passes at most 1000, so
    // i always fits four digits, and an empty catalogue gives an empty string.
    std::string r;
    const auto &ps = catalogo.produtos();
    for (int i = 1; i <= quantos && !ps.empty(); ++i) {
        char doze[24], nome[48];
        std::snprintf(doze, sizeof doze, "20000000%04d", i);
        std::snprintf(nome, sizeof nome, "PRODUTO SORTIDO %03d", i);
        r += produtoXml(ps[static_cast<size_t>(i - 1) % ps.size()], digitoEan13(doze), nome);
    }
    return r;
}

const std::string kHtml503 =
    "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01//EN\"\"http://www.w3.org/TR/html4/strict.dtd\">\r\n"
    "<HTML><HEAD><TITLE>Service Unavailable</TITLE>\r\n"
    "<META HTTP-EQUIV=\"Content-Type\" Content=\"text/html; charset=us-ascii\"></HEAD>\r\n"
    "<BODY><h2>Service Unavailable</h2>\r\n"
    "<hr><p>HTTP Error 503. The service is unavailable.</p>\r\n"
    "</BODY></HTML>\r\n";

// Only s is lowered, so prefixo must be lower case. "Text/XML; charset=utf-8" passes for
// "text/xml", while "application/soap+xml" fails.
bool comecaSemCaixa(const std::string &s, const char *prefixo) {
    const size_t n = std::strlen(prefixo);
    if (s.size() < n) return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(s[i])) != prefixo[i]) return false;
    return true;
}

} // namespace

// Folds names for a case- and accent-insensitive search. ASCII bytes are lowercased. A two-byte
// sequence starting 0xC3 is looked up by the low six bits of its second byte, and a zero entry
// keeps both bytes. Every other byte is copied unchanged, so query and catalogue fold alike.
std::string dobrar(const std::string &texto) {
    // U+00C0..U+00FF, lower case without accent; '\0' keeps the letter as it is.
    static const char base[65] = "aaaaaa\0ceeeeiiiidnooooo\0ouuuuy\0\0aaaaaa\0ceeeeiiiidnooooo\0ouuuuy\0y";
    std::string r;
    r.reserve(texto.size());
    for (size_t i = 0; i < texto.size(); ++i) {
        const auto c = static_cast<unsigned char>(texto[i]);
        if (c < 0x80) {
            r += static_cast<char>(std::tolower(c));
        } else if (c == 0xC3 && i + 1 < texto.size() && (static_cast<unsigned char>(texto[i + 1]) & 0xC0) == 0x80) {
            const auto segundo = static_cast<unsigned char>(texto[i + 1]);
            const char b = base[segundo & 0x3F];
            if (b) {
                r += b;
            } else {
                r += texto[i];
                r += texto[i + 1];
            }
            ++i;
        } else {
            r += texto[i];
        }
    }
    return r;
}

// Reads <catalogo>/<Produto>. Every element child is kept in campos, in document order, for the
// answer. ean and ncm are trimmed copies used for lookup; nome is kept untrimmed but must have
// non-space text. n numbers products from 1 for messages.
Catalogo Catalogo::carregar(const std::filesystem::path &arquivo) {
    pugi::xml_document doc;
    const pugi::xml_parse_result lido = doc.load_file(arquivo.c_str());
    if (!lido)
        throw std::runtime_error("catalogue " + arquivo.string() + ": " + lido.description() + " at byte " +
                                 std::to_string(lido.offset));
    pugi::xml_node raiz = doc.child("catalogo");
    if (!raiz) throw std::runtime_error("catalogue " + arquivo.string() + ": no <catalogo> element");
    Catalogo c;
    int n = 0;
    for (pugi::xml_node e : raiz.children("Produto")) {
        ++n;
        Produto p;
        for (pugi::xml_node campo : e.children()) {
            if (campo.type() != pugi::node_element) continue;
            p.campos.emplace_back(campo.name(), campo.text().get());
        }
        p.ean = aparar(e.child("ean").text().get());
        p.nome = e.child("nome").text().get();
        p.ncm = aparar(e.child("ncm").text().get());
        if (p.ean.empty() || aparar(p.nome).empty())
            throw std::runtime_error("catalogue " + arquivo.string() + ": product " + std::to_string(n) +
                                     " has no ean or no nome");
        c.adicionar(std::move(p), "catalogue " + arquivo.string());
    }
    // Refused when empty, so the file always contributes at least one product.
    if (c.produtos_.empty()) throw std::runtime_error("catalogue " + arquivo.string() + ": no <Produto> element");
    return c;
}

// The index stores the position the product is about to take, so push_back must follow a
// successful emplace. On a duplicate nothing is added, and the first product keeps the barcode.
void Catalogo::adicionar(Produto p, const std::string &origem) {
    p.nomeDobrado = dobrar(p.nome);
    if (!indiceEan_.emplace(p.ean, produtos_.size()).second)
        throw std::runtime_error(origem + ": barcode " + p.ean + " appears twice");
    produtos_.push_back(std::move(p));
}

// Entries flagged desconhecido are skipped, so fewer than quantos may be added. ean, nome and ncm
// are copied untrimmed from the generated fields.
void Catalogo::gerar(std::uint64_t quantos, std::uint64_t semente) {
    // indiceEan_ stores positions, not pointers, so the reallocation that reserve makes is
    // harmless to it.
    produtos_.reserve(produtos_.size() + quantos);
    for (std::uint64_t i = 1; i <= quantos; ++i) {
        catalogo_gerado::ProdutoGerado g = catalogo_gerado::gerar(i, semente);
        if (g.desconhecido) continue;
        Produto p;
        p.campos = std::move(g.servico);
        for (const auto &[tag, v] : p.campos) {
            if (tag == "ean") p.ean = v;
            else if (tag == "nome") p.nome = v;
            else if (tag == "ncm") p.ncm = v;
        }
        adicionar(std::move(p), "generated catalogue");
    }
}

// Exact match, so callers trim first. The pointer into produtos_ stays valid while the catalogue
// is unchanged, and an unknown barcode gives null.
const Produto *Catalogo::porEan(const std::string &ean) const {
    const auto it = indiceEan_.find(ean);
    return it == indiceEan_.end() ? nullptr : &produtos_[it->second];
}

Resposta paginaIndisponivel() {
    Resposta r;
    r.status = 503;
    r.tipo = "text/html; charset=us-ascii";
    r.corpo = kHtml503;
    return r;
}

// The first failing check decides the answer. A wrong content type gets 415 even with a broken
// body, and a broken body gets 400 whatever the account. Special barcodes are reached only after
// authentication.
Resposta atender(const Catalogo &catalogo, const Configuracao &config, const Pedido &pedido) {
    // A client that forgets the content type (libcurl's default is a form) is
    // refused the way IIS refuses it, before the body is read.
    if (!comecaSemCaixa(pedido.contentType, "text/xml")) return semCorpo(415);

    pugi::xml_document doc;
    if (!lerDocumento(pedido.corpo, doc)) return semCorpo(400);

    pugi::xml_node envelope = doc.document_element();
    if (nomeLocal(envelope.name()) != "Envelope" || namespaceDe(envelope) != kEnvelopeSoap11)
        return falha("soap:VersionMismatch",
                     "System.Web.Services.Protocols.SoapException: Possible SOAP version mismatch: Envelope "
                     "namespace " +
                         namespaceDe(envelope) + " was unexpected. Expecting " + kEnvelopeSoap11 + ".");

    // A missing header and a header naming another action give different faults; an empty header
    // gets the second one.
    if (!pedido.soapAction)
        return falha("soap:Client", "System.Web.Services.Protocols.SoapException: Unable to handle request without "
                                    "a valid action parameter. Please supply a valid soap action.");
    std::string acao = *pedido.soapAction;
    // One pair of surrounding quotes is removed before comparing, so the action is accepted with
    // or without quotes. The fault quotes the header as sent.
    if (acao.size() >= 2 && acao.front() == '"' && acao.back() == '"') acao = acao.substr(1, acao.size() - 2);
    if (acao != config.namespaceServico + kOperacao)
        return falha("soap:Client",
                     "System.Web.Services.Protocols.SoapException: Server did not recognize the value of HTTP "
                     "Header SOAPAction: " +
                         *pedido.soapAction + ".");

    // A missing Body gives a null node, so no operation is found and the "Root element is missing"
    // text is used.
    pugi::xml_node operacao = primeiroElemento(filho(envelope, "Body"));
    if (!operacao || nomeLocal(operacao.name()) != kOperacao || namespaceDe(operacao) != config.namespaceServico) {
        const std::string visto = operacao ? "<" + nomeLocal(operacao.name()) + " xmlns='" + namespaceDe(operacao) +
                                                 "'> was not expected."
                                           : "Root element is missing.";
        return falha("soap:Client", "System.Web.Services.Protocols.SoapException: Server was unable to read "
                                    "request. ---> System.InvalidOperationException: There is an error in XML "
                                    "document. ---> System.InvalidOperationException: " +
                                        visto);
    }

    // usuario and senha are compared untrimmed, so spaces around them fail the account check. The
    // search fields are trimmed.
    const std::string usuario = valor(operacao, "usuario");
    const std::string senha = valor(operacao, "senha");
    const std::string ean = aparar(valor(operacao, "ean"));
    const std::string ncm = aparar(valor(operacao, "ncm"));
    const std::string nome = aparar(valor(operacao, "nome"));
    const std::string textoLimite = aparar(valor(operacao, "limite"));

    // from_chars accepts a leading '-', so "-5" parses and means no limit. "5x", or a value beyond
    // int, gets the format fault.
    int limite = 0; // absent or not above zero: no limit
    if (!textoLimite.empty()) {
        const char *fim = textoLimite.data() + textoLimite.size();
        const auto [p, erro] = std::from_chars(textoLimite.data(), fim, limite);
        if (erro != std::errc() || p != fim)
            return falha("soap:Client", "System.Web.Services.Protocols.SoapException: Server was unable to read "
                                        "request. ---> System.InvalidOperationException: There is an error in XML "
                                        "document. ---> System.FormatException: Input string was not in a correct "
                                        "format.");
    }

    const bool contaValida = std::any_of(config.contas.begin(), config.contas.end(),
                                         [&](const Conta &c) { return c.usuario == usuario && c.senha == senha; });
    if (!contaValida)
        return excecaoDoMetodo("Usuário ou senha inválidos.",
                               "   at Pradex.Servico.wsProdutos.ValidarAcesso(String usuario, String senha)\r\n");

    if (ean == kEanRespostaVazia) return resultado(config, {});
    if (ean == kEanErro500Vazio) return semCorpo(500);
    if (ean == kEanPaginaHtml) return paginaIndisponivel();
    // The count is limite capped at 1000, or 100 when no positive limit is given.
    if (ean == kEanMuitos) return resultado(config, muitosProdutos(catalogo, limite > 0 ? std::min(limite, 1000) : 100));
    if (ean == kEanSemResposta) {
        Resposta r;
        // main reads semResposta and holds the request until shutdown instead of answering it.
        r.semResposta = true;
        return r;
    }

    std::string produtos;
    int achados = 0;
    // With a barcode, the name is ignored, and a given ncm must equal the product's exactly.
    if (!ean.empty()) {
        // A barcode is unique in the catalogue: no walk over a large one.
        const Produto *p = catalogo.porEan(ean);
        if (!p || (!ncm.empty() && p->ncm != ncm)) return excecaoDoMetodo("EAN ou Nome não localizado.");
        return resultado(config, produtoXml(*p, p->ean, p->nome));
    }
    // Both sides are folded and matched as a substring. An empty nome matches nothing, so a
    // request with neither ean nor nome ends in the not-found fault. Results keep catalogue order
    // and stop at a positive limite.
    const std::string procurado = dobrar(nome);
    for (const Produto &p : catalogo.produtos()) {
        if (limite > 0 && achados >= limite) break;
        const bool confere = !nome.empty() && p.nomeDobrado.find(procurado) != std::string::npos;
        if (!confere || (!ncm.empty() && p.ncm != ncm)) continue;
        produtos += produtoXml(p, p.ean, p.nome);
        ++achados;
    }
    if (achados == 0) return excecaoDoMetodo("EAN ou Nome não localizado.");
    return resultado(config, produtos);
}

} // namespace sandbox
