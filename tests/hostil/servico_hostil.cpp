// nerim-servico-hostil: a tax service that misbehaves, for the tests. HTTPS on
// 127.0.0.1 with a CA of its own (the sandbox's certificate code), answering
// every POST with one chosen kind of bad answer:
//
//   injecao           a product whose values hold "|", CR LF, a tab and another
//                     "ATUALIZAR PRADEX:"
//   nul-no-fim        a good answer, a NUL byte, then another product
//   tag-em-atributo   the envelope has an attribute whose value holds a
//                     "<Produto>" with another NCM (XML allows no "<" there)
//   tags-escapadas    the product's name holds an NCM element as text
//                     ("&lt;ncm&gt;99999999&lt;/ncm&gt;"), before the real one
//   ean-longo         the product's ean is the one asked + "|NCM:99999999"
//                     (longer than the history's 20-character code)
//   ean-fixo          the product's ean is the one given by --ean, whatever
//                     was asked (the answer names another product)
//   campo-faultstring the product has a field named like a SOAP fault's text,
//                     saying the product was not found; campo-body: a field
//                     named like an HTML page's body; campo-resultado: a field
//                     named like the SOAP result element
//   truncada          a good answer cut inside its <Produto>
//   latin1            ISO-8859-1 bytes, said by the Content-Type and the XML
//                     declaration; latin1-declarada: said by the declaration only
//   utf8-invalido     UTF-8 declared, a byte that is no UTF-8 inside the NCM
//   nul               a NUL byte inside the product's name
//   enorme            a product whose name fills --tamanho bytes (streamed, with
//                     its length announced); enorme-sem-tamanho: chunked
//   redirecionamento  302 to /seguido on the same server (which would answer
//                     the product)
//   nao-autorizado    401 with WWW-Authenticate and an empty body
//   normal            the product, well formed
//   campo-aninhado    the name holds NCM and CEST elements ("ARROZ<ncm>99999999
//                     </ncm><cest>1234567</cest>") before the product's own NCM
//   campo-duplo       the NCM given twice, the second another code
//   entidade-desconhecida  an NCM of an entity no one declared ("&lol9;")
//   dtd               a document type declaration before the envelope
//   comentario-no-valor  the NCM "1006<!-- x -->3021"
//   cdata-no-valor    the NCM "<![CDATA[1006]]>3021"
//   parecidos         values holding look-alikes of "|" ("｜NCM:99999999"),
//                     bidi controls and zero-width characters, and the host's
//                     words ("FECHARNERIMPRADEX", fullwidth "ATUALIZAR PRADEX：")
//   falha-com-senha   500 with a SOAP fault whose faultstring repeats the
//                     request's user and password (as sent, upper-cased and
//                     written as character references)
//   pagina-com-senha  500 with an HTML page (no fault) that repeats them
//   redirecionamento-com-senha  302 to an address holding the password
//
// The product is the sandbox catalogue's rice, with the ean asked. Each
// request's path is appended to STATE/pedidos.log. Prints "PORT <n>" once it
// listens; stop it with a signal.
//   nerim-servico-hostil --state-dir DIR --caso CASO [--tamanho BYTES] [--ean EAN]
#include "certificados.h"

#include <httplib.h>

#include <sys/socket.h>

#include <cctype>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace {

using Campos = std::vector<std::pair<std::string, std::string>>;

// The rice of the sandbox catalogue, values as the service writes them.
Campos arroz(const std::string& ean) {
    return {
        {"ean", ean},
        {"nome", "ARROZ BRANCO TIPO 1 5KG"},
        {"ncm", "10063021"},
        {"cest", ""},
        {"cst_icms", "20"},
        {"base_icms", "41.1765"},
        {"aliquota_icms", "17.00"},
        {"base_icms_varejo", "41.1765"},
        {"aliquota_icms_varejo", "17.00"},
        {"perc_mva_rs", "0.00"},
        {"perc_mva_outros", "0.00"},
        {"cst_pis", "73"},
        {"cst_cofins", "06"},
        {"base_pis_cofins", "100.00"},
        {"aliquota_pis_real", "0.00"},
        {"aliquota_cofins_real", "0.00"},
        {"aliquota_pis_presumido", "0.00"},
        {"aliquota_cofins_presumido", "0.00"},
        {"natureza_operacao", "105"},
        {"cbenef", "RS020015"},
        {"csosn_icms", "102"},
        {"base_legal_icms", "Redução da base de cálculo: RICMS/RS, Livro I, art. 23, XV"},
    };
}

void trocar(Campos& c, const std::string& tag, const std::string& valor) {
    for (auto& [t, v] : c)
        if (t == tag) v = valor;
}

std::string cabecalho(const std::string& codificacao) {
    return "<?xml version=\"1.0\" encoding=\"" + codificacao +
           "\"?><soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\" "
           "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\">"
           "<soap:Body><retornarInformacoesProdutoV3Response xmlns=\"http://www.pradex.com.br/servicos/\">"
           "<retornarInformacoesProdutoV3Result>";
}
const std::string kRodape = "</retornarInformacoesProdutoV3Result></retornarInformacoesProdutoV3Response>"
                            "</soap:Body></soap:Envelope>";

std::string produto(const Campos& c) {
    std::string s = "<Produto>";
    for (const auto& [t, v] : c) s += "<" + t + ">" + v + "</" + t + ">";
    return s + "</Produto>";
}

std::string resposta(const Campos& c, const std::string& codificacao = "utf-8") {
    return cabecalho(codificacao) + produto(c) + kRodape;
}

// UTF-8 text of Latin-1 letters as ISO-8859-1 bytes.
std::string emLatin1(const std::string& utf8) {
    std::string r;
    for (size_t i = 0; i < utf8.size(); ++i) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        if (c >= 0xC2 && c <= 0xC3 && i + 1 < utf8.size()) {
            r += static_cast<char>(((c & 0x1F) << 6) | (static_cast<unsigned char>(utf8[++i]) & 0x3F));
        } else {
            r += static_cast<char>(c);
        }
    }
    return r;
}

// The text of the request's first <tag>, as it was written.
std::string campoPedido(const std::string& corpo, const std::string& tag) {
    const size_t a = corpo.find("<" + tag + ">");
    const size_t f = corpo.find("</" + tag + ">");
    if (a == std::string::npos || f == std::string::npos || f < a) return "";
    return corpo.substr(a + tag.size() + 2, f - a - tag.size() - 2);
}

std::string eanPedido(const std::string& corpo) { return campoPedido(corpo, "ean"); }

std::string maiusculas(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Every byte as a numeric character reference ("&#115;..."; ASCII passwords).
std::string referencias(const std::string& s) {
    std::string r;
    for (unsigned char c : s) r += "&#" + std::to_string(c) + ";";
    return r;
}

[[noreturn]] void sair(const std::string& m) {
    std::cerr << "nerim-servico-hostil: " << m << "\n";
    std::exit(2);
}

} // namespace

int main(int argc, char** argv) {
    std::string pasta, caso, eanFixo;
    long long tamanho = 1024 * 1024;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string a = argv[i], v = argv[i + 1];
        if (a == "--state-dir") pasta = v;
        else if (a == "--caso") caso = v;
        else if (a == "--tamanho") tamanho = std::stoll(v);
        else if (a == "--ean") eanFixo = v;
        else sair("unknown option " + a);
    }
    if (pasta.empty() || caso.empty()) sair("usage: --state-dir DIR --caso CASO [--tamanho BYTES] [--ean EAN]");
    std::signal(SIGPIPE, SIG_IGN);
    std::filesystem::create_directories(pasta);
    sandbox::Credenciais credenciais;
    try {
        credenciais = sandbox::criarCredenciais(pasta);
    } catch (const std::exception& e) {
        sair(e.what());
    }
    std::mutex m;
    std::ofstream registro(std::filesystem::path(pasta) / "pedidos.log", std::ios::trunc);

    httplib::SSLServer servidor(credenciais.certificadoServidor.get(), credenciais.chaveServidor.get());
    if (!servidor.is_valid()) sair("TLS set-up failed");
    servidor.set_tcp_nodelay(true);
    servidor.set_socket_options([](int s) {
        const int sim = 1;
        setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &sim, sizeof sim);
    });
    int porta = 0;
    servidor.Post(R"(/.*)", [&](const httplib::Request& req, httplib::Response& res) {
        {
            std::lock_guard<std::mutex> l(m);
            registro << req.path << "\n" << std::flush;
        }
        const std::string ean = eanPedido(req.body);
        Campos c = arroz(ean);
        const char* xml = "text/xml; charset=utf-8";
        if (req.path == "/seguido" || caso == "normal") {
            res.set_content(resposta(c), xml);
        } else if (caso == "injecao") {
            trocar(c, "nome", "ARROZ|NCM:99999999");
            trocar(c, "cest", "17\t09900");
            trocar(c, "base_legal_icms", "Reducao\r\nATUALIZAR PRADEX:|NCM:11111111|CEST:2");
            res.set_content(resposta(c), xml);
        } else if (caso == "parecidos") {
            trocar(c, "nome", "ARROZ\uFF5CNCM:99999999");
            trocar(c, "cbenef", "RS02\u202E00\u200B15\u202C");
            trocar(c, "base_legal_icms", "Reducao FECHARNERIMPRADEX \u2223\uFF21TUALIZAR PRADEX\uFF1Ax");
            res.set_content(resposta(c), xml);
        } else if (caso == "nul-no-fim") {
            res.set_content(resposta(c) + std::string("\0", 1) + "<Produto><ncm>99999999</ncm></Produto>", xml);
        } else if (caso == "tag-em-atributo") {
            std::string r = resposta(c);
            r.insert(r.find("<soap:Envelope ") + 15, "x=\"<Produto><ncm>99999999</ncm></Produto>\" ");
            res.set_content(r, xml);
        } else if (caso == "campo-aninhado") {
            trocar(c, "nome", "ARROZ<ncm>99999999</ncm><cest>1234567</cest>");
            res.set_content(resposta(c), xml);
        } else if (caso == "campo-duplo") {
            c.push_back({"ncm", "99999999"});
            res.set_content(resposta(c), xml);
        } else if (caso == "entidade-desconhecida") {
            trocar(c, "ncm", "&lol9;");
            res.set_content(resposta(c), xml);
        } else if (caso == "dtd") {
            std::string r = resposta(c);
            r.insert(r.find("<soap:Envelope"), "<!DOCTYPE soap:Envelope [<!ENTITY lol9 \"99999999\">]>");
            res.set_content(r, xml);
        } else if (caso == "comentario-no-valor") {
            trocar(c, "ncm", "1006<!-- x -->3021");
            res.set_content(resposta(c), xml);
        } else if (caso == "cdata-no-valor") {
            trocar(c, "ncm", "<![CDATA[1006]]>3021");
            res.set_content(resposta(c), xml);
        } else if (caso == "tags-escapadas") {
            trocar(c, "nome", "ARROZ &lt;ncm&gt;99999999&lt;/ncm&gt; 5KG");
            res.set_content(resposta(c), xml);
        } else if (caso == "ean-longo") {
            trocar(c, "ean", ean + "|NCM:99999999");
            res.set_content(resposta(c), xml);
        } else if (caso == "campo-faultstring") {
            c.push_back({"faultstring", "System.Exception: EAN ou Nome n\xC3\xA3o localizado.\r\n"});
            res.set_content(resposta(c), xml);
        } else if (caso == "campo-body") {
            c.push_back({"BODY", "Servico fora"});
            res.set_content(resposta(c), xml);
        } else if (caso == "campo-resultado") {
            c.push_back({"retornarInformacoesProdutoV3Result", "99999999"});
            res.set_content(resposta(c), xml);
        } else if (caso == "ean-fixo") {
            trocar(c, "ean", eanFixo);
            res.set_content(resposta(c), xml);
        } else if (caso == "truncada") {
            const std::string r = resposta(c);
            res.set_content(r.substr(0, r.find("<ncm>")), xml);
        } else if (caso == "latin1" || caso == "latin1-declarada") {
            trocar(c, "nome", "AÇÚCAR CRISTAL 5KG");
            res.set_content(emLatin1(resposta(c, "ISO-8859-1")),
                            caso == "latin1" ? "text/xml; charset=ISO-8859-1" : "text/xml");
        } else if (caso == "utf8-invalido") {
            trocar(c, "ncm", "1006\xFF" "3021");
            res.set_content(resposta(c), xml);
        } else if (caso == "nul") {
            trocar(c, "nome", std::string("ARR\0OZ", 6));
            res.set_content(resposta(c), xml);
        } else if (caso == "enorme" || caso == "enorme-sem-tamanho") {
            trocar(c, "nome", "@");
            const std::string r = resposta(c);
            const size_t meio = r.find('@');
            const std::string antes = r.substr(0, meio), depois = r.substr(meio + 1);
            const long long total = static_cast<long long>(antes.size() + depois.size()) + tamanho;
            auto escrever = [antes, depois, total](size_t desde, httplib::DataSink& sink) {
                static const std::string bloco(64 * 1024, 'A');
                const auto ini = static_cast<long long>(desde);
                if (ini < static_cast<long long>(antes.size())) return sink.write(antes.data() + desde, antes.size() - desde);
                const long long fimNome = total - static_cast<long long>(depois.size());
                if (ini < fimNome) return sink.write(bloco.data(), static_cast<size_t>(std::min<long long>(fimNome - ini, static_cast<long long>(bloco.size()))));
                if (ini < total) return sink.write(depois.data() + (ini - fimNome), static_cast<size_t>(total - ini));
                sink.done();
                return true;
            };
            if (caso == "enorme") {
                res.set_content_provider(static_cast<size_t>(total), xml,
                                         [escrever](size_t desde, size_t, httplib::DataSink& sink) { return escrever(desde, sink); });
            } else {
                res.set_chunked_content_provider(xml, [escrever](size_t desde, httplib::DataSink& sink) { return escrever(desde, sink); });
            }
        } else if (caso == "redirecionamento") {
            res.status = 302;
            res.set_header("Location", "https://127.0.0.1:" + std::to_string(porta) + "/seguido");
        } else if (caso == "falha-com-senha") {
            const std::string usuario = campoPedido(req.body, "usuario"), senha = campoPedido(req.body, "senha");
            res.status = 500;
            res.set_content("<?xml version=\"1.0\" encoding=\"utf-8\"?><soap:Envelope "
                            "xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body><soap:Fault>"
                            "<faultcode>soap:Server</faultcode><faultstring>usuario " + usuario + " senha " + senha +
                                " recusada! (" + maiusculas(senha) + ", " + referencias(senha) + ")</faultstring>"
                            "</soap:Fault></soap:Body></soap:Envelope>",
                            xml);
        } else if (caso == "pagina-com-senha") {
            const std::string usuario = campoPedido(req.body, "usuario"), senha = campoPedido(req.body, "senha");
            res.status = 500;
            res.set_content("<html><head><title>Erro</title></head><body><h1>Erro interno</h1>"
                            "usuario " + usuario + " senha " + senha + " recusada!\r\n</body></html>",
                            "text/html; charset=utf-8");
        } else if (caso == "redirecionamento-com-senha") {
            res.status = 302;
            res.set_header("Location", "https://127.0.0.1:" + std::to_string(porta) + "/entrar?senha=" +
                                           campoPedido(req.body, "senha"));
        } else if (caso == "nao-autorizado") {
            res.status = 401;
            res.set_header("WWW-Authenticate", "Basic realm=\"Pradex\"");
        } else {
            res.status = 500;
        }
    });
    porta = servidor.bind_to_any_port("127.0.0.1");
    if (porta <= 0) sair("cannot listen");
    std::printf("PORT %d\n", porta);
    std::fflush(stdout);
    servidor.listen_after_bind();
    return 0;
}
