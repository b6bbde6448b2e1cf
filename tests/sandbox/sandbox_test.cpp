// The sandbox service as its users meet it: the real program on 127.0.0.1,
// spoken to over HTTPS with libcurl, the certificate verified against the CA
// file it writes.
#include "catalogo_gerado.h"

#include <curl/curl.h>
#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// The operation's element must carry this namespace, and the expected SOAPAction header is this
// namespace followed by the operation name.
const std::string kNamespace = "http://www.pradex.com.br/servicos/";
const std::string kAcao = kNamespace + "retornarInformacoesProdutoV3";
const auto kPrazo = 60s; // only reached when something is broken

// Reads the file byte for byte. A file that does not exist yet gives an empty string, which the
// request-log polling below relies on.
std::string lerArquivo(const fs::path &p) {
    std::ifstream f(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// One run of nerim-sandbox-service in its own temporary folder.
class Servidor {
public:
    // Makes a temporary folder, starts the program with --state-dir inside it, sends its standard
    // output to a pipe and its errors to stderr.log, then blocks until the port is known. The
    // test's own arguments come after the three fixed ones.
    explicit Servidor(std::vector<std::string> argumentos = {}) {
        // mkdtemp rewrites the XXXXXX in place, so the template must be a writable array.
        char modelo[] = "/tmp/nerim-sandbox-test-XXXXXX";
        if (!mkdtemp(modelo)) throw std::runtime_error("mkdtemp");
        pasta = modelo;
        estado = pasta / "state";
        argumentos.insert(argumentos.begin(), {NERIM_SANDBOX_BIN, "--state-dir", estado.string()});

        int tubo[2];
        // Because of O_CLOEXEC, neither pipe end reaches the program through exec. dup2 clears
        // that flag on the new descriptor, so only the write end placed as standard output stays
        // open.
        if (pipe2(tubo, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
        const std::string errLog = (pasta / "stderr.log").string();
        pid = fork();
        if (pid == 0) {
            dup2(tubo[1], STDOUT_FILENO);
            const int e = open(errLog.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (e >= 0) dup2(e, STDERR_FILENO);
            std::vector<char *> argv;
            // In C++17 data() on a non-const string gives the mutable char pointer that execv's
            // argv needs.
            for (auto &a : argumentos) argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            // _exit leaves without running the test process's exit handlers in the child. The
            // parent then reads end of output and porta stays 0.
            _exit(127);
        }
        // The parent must drop its copy of the write end; otherwise read would never see end of
        // output when the program exits, and lerPorta would wait the whole kPrazo.
        close(tubo[1]);
        saida_ = tubo[0];
        lerPorta();
    }

    // Stops a program still running with SIGTERM, then deletes the folder with its state and its
    // error log.
    ~Servidor() {
        if (pid > 0) parar(SIGTERM);
        if (saida_ >= 0) close(saida_);
        std::error_code ec;
        fs::remove_all(pasta, ec);
    }

    // Sends the signal and waits for the exit; the status as waitpid gives it.
    int parar(int sinal) {
        kill(pid, sinal);
        return esperarFim();
    }

    // Polls waitpid every 10 ms. Past kPrazo it kills and reaps the program and records a failure.
    // Setting pid to -1 keeps the destructor from signalling a process already reaped.
    int esperarFim() {
        const auto limite = std::chrono::steady_clock::now() + kPrazo;
        int status = 0;
        while (waitpid(pid, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > limite) {
                kill(pid, SIGKILL);
                waitpid(pid, &status, 0);
                ADD_FAILURE() << "the sandbox did not stop";
                break;
            }
            std::this_thread::sleep_for(10ms);
        }
        pid = -1;
        return status;
    }

    std::string erros() const { return lerArquivo(pasta / "stderr.log"); }
    // The default path is the service's; tests pass another path to show any path answers.
    std::string url(const std::string &caminho = "/webservices/wsProdutos.asmx") const {
        return "https://127.0.0.1:" + std::to_string(porta) + caminho;
    }

    fs::path pasta;
    fs::path estado;
    pid_t pid = -1;
    int porta = 0; // 0 when the program ended without listening

private:
    // Reads standard output until the "PORT <n>" line or the end of the output.
    void lerPorta() {
        std::string lido;
        const auto limite = std::chrono::steady_clock::now() + kPrazo;
        // poll waits up to 100 ms at a time, so the deadline is checked often even when nothing is
        // written.
        while (std::chrono::steady_clock::now() < limite) {
            pollfd p{saida_, POLLIN, 0};
            if (poll(&p, 1, 100) <= 0) continue;
            char buf[256];
            const ssize_t n = read(saida_, buf, sizeof buf);
            // A read of 0 bytes means the program closed its output, for example after refusing
            // its arguments; porta then stays 0.
            if (n <= 0) return;
            lido.append(buf, static_cast<size_t>(n));
            // Only the first line is looked at. "PORT 43121\n" gives substr(5, fim - 5) = "43121";
            // any other first line leaves porta at 0.
            const size_t fim = lido.find('\n');
            if (fim != std::string::npos) {
                if (lido.rfind("PORT ", 0) == 0) porta = std::stoi(lido.substr(5, fim - 5));
                return;
            }
        }
    }

    // The pipe's read end, owned by this object and closed by the destructor.
    int saida_ = -1;
};

// Only &, < and > are replaced, which is enough for text between tags.
std::string escapar(const std::string &s) {
    std::string r;
    for (char c : s) {
        if (c == '&') r += "&amp;";
        else if (c == '<') r += "&lt;";
        else if (c == '>') r += "&gt;";
        else r += c;
    }
    return r;
}

// Builds a SOAP 1.1 request. ean, nome, usuario and senha are escaped, but limite goes in raw so
// tests can send "cem" or an empty limit. ncm is always empty and uf is always RS.
std::string pedido(const std::string &ean, const std::string &nome, const std::string &limite = "100",
                   const std::string &usuario = "loja0001", const std::string &senha = "segredo1",
                   const std::string &ns = kNamespace) {
    return R"(<?xml version="1.0" encoding="utf-8"?><soap:Envelope xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance" xmlns:xsd="http://www.w3.org/2001/XMLSchema" xmlns:soap="http://schemas.xmlsoap.org/soap/envelope/"><soap:Body><retornarInformacoesProdutoV3 xmlns=")" +
           ns + R"(">)" + "<usuario>" + escapar(usuario) + "</usuario><senha>" + escapar(senha) + "</senha><ean>" +
           escapar(ean) + "</ean><ncm></ncm><nome>" + escapar(nome) + "</nome><uf>RS</uf><limite>" + limite +
           "</limite></retornarInformacoesProdutoV3></soap:Body></soap:Envelope>";
}

// An empty soapAction optional sends no SOAPAction header at all. Empty ca, resolver or url
// strings make postar use its defaults.
struct Envio {
    std::optional<std::string> soapAction = kAcao;
    std::string contentType = "text/xml; charset=utf-8";
    std::string ca;              // default: the server's ca.pem
    std::string resolver;        // CURLOPT_RESOLVE entry
    std::string url;             // default: the service path on 127.0.0.1
};

struct Resultado {
    CURLcode codigo = CURLE_OK;
    long status = 0;
    std::string corpo;
    std::string tipo;
};

// This is the libcurl write callback. Returning t * n tells libcurl every byte was taken; any
// other count would abort the transfer.
size_t juntar(char *p, size_t t, size_t n, void *destino) {
    static_cast<std::string *>(destino)->append(p, t * n);
    return t * n;
}

// Uses a fresh easy handle per request. When no answer arrives, status stays 0 and codigo holds
// the libcurl error.
Resultado postar(const Servidor &s, const std::string &corpo, const Envio &envio = {}) {
    Resultado r;
    CURL *c = curl_easy_init();
    curl_slist *cab = nullptr;
    cab = curl_slist_append(cab, ("Content-Type: " + envio.contentType).c_str());
    if (envio.soapAction) cab = curl_slist_append(cab, ("SOAPAction: " + *envio.soapAction).c_str());
    cab = curl_slist_append(cab, "Expect:");
    cab = curl_slist_append(cab, "Accept:");
    curl_slist *resolver = envio.resolver.empty() ? nullptr : curl_slist_append(nullptr, envio.resolver.c_str());
    const std::string ca = envio.ca.empty() ? (s.estado / "ca.pem").string() : envio.ca;
    const std::string url = envio.url.empty() ? s.url() : envio.url;
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_CAINFO, ca.c_str());
    // Without a CA directory, only the given CA file can verify the server.
    curl_easy_setopt(c, CURLOPT_CAPATH, nullptr);
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, cab);
    if (resolver) curl_easy_setopt(c, CURLOPT_RESOLVE, resolver);
    // CURLOPT_POSTFIELDS does not copy the body, so corpo must live until curl_easy_perform
    // returns. The explicit size lets the body hold any bytes.
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, corpo.data());
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(corpo.size()));
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, juntar);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &r.corpo);
    curl_easy_setopt(c, CURLOPT_TIMEOUT, 120L); // only reached when something is broken
    r.codigo = curl_easy_perform(c);
    // The response code is 0 when no HTTP answer was received.
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &r.status);
    char *tipo = nullptr;
    // The type string belongs to the handle, so it is copied before curl_easy_cleanup.
    if (curl_easy_getinfo(c, CURLINFO_CONTENT_TYPE, &tipo) == CURLE_OK && tipo) r.tipo = tipo;
    curl_slist_free_all(cab);
    curl_slist_free_all(resolver);
    curl_easy_cleanup(c);
    return r;
}

// Every value of `tag` in the raw answer, in order, entities left as sent.
std::vector<std::string> valores(const std::string &xml, const std::string &tag) {
    std::vector<std::string> r;
    const std::string a = "<" + tag + ">", f = "</" + tag + ">";
    for (size_t p = xml.find(a); p != std::string::npos; p = xml.find(a, p + 1)) {
        const size_t fim = xml.find(f, p);
        if (fim == std::string::npos) break;
        r.push_back(xml.substr(p + a.size(), fim - p - a.size()));
    }
    return r;
}

std::string decodificado(const std::string &xml, const char *tag) {
    pugi::xml_document d;
    // Turning off parse_eol keeps the "\r\n" inside the fault text as sent; kPilha expects them. A
    // tag that is not present gives "".
    EXPECT_TRUE(d.load_buffer(xml.data(), xml.size(), pugi::parse_default & ~pugi::parse_eol)) << xml;
    return d.select_node((std::string("//") + tag).c_str()).node().text().get();
}

// The stack text that the expected faults carry after their message.
const std::string kPilha = "\r\n   at Pradex.Servico.wsProdutos.retornarInformacoesProdutoV3(String usuario, String "
                           "senha, String ean, String ncm, String nome, String uf, Int32 limite)\r\n"
                           "   --- End of inner exception stack trace ---";

class SandboxTest : public ::testing::Test {
protected:
    // One program serves every SandboxTest test, so curl is initialised before any handle exists
    // and the port is checked once.
    static void SetUpTestSuite() {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        servidor = new Servidor();
        ASSERT_GT(servidor->porta, 0) << servidor->erros();
    }
    static void TearDownTestSuite() {
        // SIGTERM must end the program with exit status 0, after all the suite's requests.
        const int status = servidor->parar(SIGTERM);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << servidor->erros();
        delete servidor;
        servidor = nullptr;
        curl_global_cleanup();
    }
    static Servidor *servidor;
};
Servidor *SandboxTest::servidor = nullptr;

TEST_F(SandboxTest, FoundByBarcode) {
    const Resultado r = postar(*servidor, pedido("7891000100011", ""));
    ASSERT_EQ(r.codigo, CURLE_OK) << curl_easy_strerror(r.codigo);
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.tipo, "text/xml; charset=utf-8");
    EXPECT_EQ(valores(r.corpo, "ean"), std::vector<std::string>{"7891000100011"});
    EXPECT_EQ(valores(r.corpo, "ncm"), std::vector<std::string>{"10063021"});
    EXPECT_EQ(valores(r.corpo, "cst_icms"), std::vector<std::string>{"20"});
    // The products sit as elements inside the operation's result element.
    const std::string resultado = valores(r.corpo, "retornarInformacoesProdutoV3Result").at(0);
    EXPECT_EQ(resultado.rfind("<Produto><ean>7891000100011</ean><nome>ARROZ BRANCO TIPO 1 5KG</nome>", 0), 0u)
        << resultado;
    // "</Produto>" is exactly 10 characters, so the result must end with the last product's
    // closing tag.
    EXPECT_EQ(resultado.substr(resultado.size() - 10), "</Produto>");
    EXPECT_EQ(decodificado(r.corpo, "faultstring"), "");
}

TEST_F(SandboxTest, NameSearches) {
    struct Caso {
        std::string nome, limite;
        std::vector<std::string> eans;
    };
    // Name searches match case and accents loosely and ignore spaces around the name. A limit of 0
    // lists every match. The "&" is escaped by pedido on the way.
    const Caso casos[] = {
        {"arroz", "100", {"7891000100011", "7891000100028", "7891000100035"}},
        {"arroz", "2", {"7891000100011", "7891000100028"}},
        {"arroz", "0", {"7891000100011", "7891000100028", "7891000100035"}}, // no limit
        {"LEITE", "100", {"7891000400012", "7891000400029", "7891000400036", "7891000700020"}},
        {"Integral", "100", {"7891000100035", "7891000400012", "7891000400036"}},
        {"acucar", "100", {"7891000300015"}},  // without its accents
        {"FEIJÃO", "100", {"7891000200018"}},  // with them
        {"  biscoito  ", "100", {"7891000600023", "7891000700013"}},
        {"morango & chocolate", "100", {"7891000600023"}},
    };
    for (const Caso &c : casos) {
        const Resultado r = postar(*servidor, pedido("", c.nome, c.limite));
        EXPECT_EQ(r.status, 200) << c.nome;
        EXPECT_EQ(valores(r.corpo, "ean"), c.eans) << c.nome << " limite " << c.limite;
        // As many Produto elements as eans means each product carries exactly one ean.
        EXPECT_EQ(valores(r.corpo, "Produto").size(), c.eans.size()) << c.nome;
    }
}

TEST_F(SandboxTest, AmpersandAndAngleBracketsComeEscaped) {
    const Resultado e = postar(*servidor, pedido("7891000600023", ""));
    ASSERT_EQ(e.status, 200);
    // The same name, raw and decoded: "&amp;" on the wire and "&" once parsed.
    EXPECT_EQ(valores(e.corpo, "nome"), std::vector<std::string>{"BISCOITO RECHEADO MORANGO &amp; CHOCOLATE 130G"});
    EXPECT_EQ(decodificado(e.corpo, "nome"), "BISCOITO RECHEADO MORANGO & CHOCOLATE 130G");

    const Resultado a = postar(*servidor, pedido("7891000900017", ""));
    ASSERT_EQ(a.status, 200);
    EXPECT_EQ(valores(a.corpo, "base_legal_icms"),
              std::vector<std::string>{
                  "ICMS-ST: RICMS/RS, Livro III, art. 95 &lt;Apêndice II, Seção III, item XIX&gt; e Lei 10.147/2000"});
}

TEST_F(SandboxTest, NotFoundIsTheServiceFault) {
    const std::pair<std::string, std::string> buscas[] = {
        {"7890000000000", ""}, {"", "produto que nao existe"}, {"", ""}, {"7891000100011'", ""}};
    for (const auto &[ean, nome] : buscas) {
        const Resultado r = postar(*servidor, pedido(ean, nome));
        EXPECT_EQ(r.status, 500) << ean << nome;
        EXPECT_EQ(r.tipo, "text/xml; charset=utf-8");
        EXPECT_EQ(valores(r.corpo, "faultcode"), std::vector<std::string>{"soap:Server"});
        // As sent (">" escaped like .NET writes it) and as an XML reader sees it.
        EXPECT_EQ(valores(r.corpo, "faultstring"),
                  std::vector<std::string>{"System.Web.Services.Protocols.SoapException: Server was unable to "
                                           "process request. ---&gt; System.Exception: EAN ou Nome não localizado." +
                                           kPilha});
        EXPECT_EQ(decodificado(r.corpo, "faultstring"),
                  "System.Web.Services.Protocols.SoapException: Server was unable to process request. ---> "
                  "System.Exception: EAN ou Nome não localizado." +
                      kPilha);
    }
}

TEST_F(SandboxTest, WrongAccountIsRefused) {
    const std::pair<std::string, std::string> contas[] = {
        {"loja0001", "errada"}, {"loja0002", "segredo1"}, {"", ""}, {"LOJA0001", "segredo1"}};
    for (const auto &[usuario, senha] : contas) {
        const Resultado r = postar(*servidor, pedido("7891000100011", "", "100", usuario, senha));
        EXPECT_EQ(r.status, 500) << usuario;
        const std::string f = decodificado(r.corpo, "faultstring");
        // The message is followed by the start of the stack, "\r\n   at ".
        EXPECT_NE(f.find("---> System.Exception: Usuário ou senha inválidos.\r\n   at "), std::string::npos) << f;
        EXPECT_TRUE(valores(r.corpo, "Produto").empty());
    }
}

TEST_F(SandboxTest, IllFormedBodiesGet400WithAnEmptyBody) {
    // None of these is well-formed XML. They cover a raw "&", the undefined entity "&nbsp;", an
    // unclosed tag, an element or text after the root, and a request cut at 200 bytes.
    const std::string casos[] = {
        "",
        "nada de XML",
        "<soap:Envelope><soap:Body></soap:Envelope>",
        pedido("", "A & B").replace(pedido("", "A & B").find("A &amp; B"), 9, "A & B"),
        pedido("", "x").replace(pedido("", "x").find("<nome>x"), 7, "<nome>&nbsp;"),
        pedido("", "x").replace(pedido("", "x").find("<nome>x"), 7, "<nome><x"),
        pedido("7891000100011", "") + "<outro/>",
        pedido("7891000100011", "") + "texto depois",
        pedido("7891000100011", "").substr(0, 200),
    };
    for (const std::string &corpo : casos) {
        const Resultado r = postar(*servidor, corpo);
        EXPECT_EQ(r.codigo, CURLE_OK);
        EXPECT_EQ(r.status, 400) << corpo;
        EXPECT_EQ(r.corpo, "") << corpo;
    }
    // Character references are well-formed.
    EXPECT_EQ(postar(*servidor, pedido("", "x").replace(pedido("", "x").find("<nome>x"), 7, "<nome>&#65;rroz")).status,
              200);
}

// Each of these barcodes triggers a fixed behaviour: a 500 with no body, a 200 with an empty
// result, an HTML 503 page, and as many products as the limit asks for.
TEST_F(SandboxTest, SpecialBarcodes) {
    const Resultado vazio500 = postar(*servidor, pedido("0000000000500", ""));
    EXPECT_EQ(vazio500.status, 500);
    EXPECT_EQ(vazio500.corpo, "");

    const Resultado nenhum = postar(*servidor, pedido("0000000000200", ""));
    EXPECT_EQ(nenhum.status, 200);
    EXPECT_NE(nenhum.corpo.find("<retornarInformacoesProdutoV3Result />"), std::string::npos) << nenhum.corpo;
    EXPECT_EQ(nenhum.corpo.find("<Produto>"), std::string::npos);

    const Resultado html = postar(*servidor, pedido("0000000000503", ""));
    EXPECT_EQ(html.status, 503);
    EXPECT_EQ(html.tipo.rfind("text/html", 0), 0u);
    EXPECT_NE(html.corpo.find("<BODY><h2>Service Unavailable</h2>\r\n"), std::string::npos);

    // An empty limit behaves like 100.
    const std::pair<std::string, int> limites[] = {{"100", 100}, {"7", 7}, {"", 100}};
    for (const auto &[limite, quantos] : limites) {
        const Resultado muitos = postar(*servidor, pedido("0000000000100", "", limite));
        EXPECT_EQ(muitos.status, 200);
        const auto eans = valores(muitos.corpo, "ean");
        ASSERT_EQ(eans.size(), static_cast<size_t>(quantos)) << limite;
        EXPECT_EQ(eans.front(), "2000000000015");
        // The last name carries its number padded to three digits, so a limit of 7 ends with
        // "007".
        EXPECT_EQ(valores(muitos.corpo, "nome").back(), "PRODUTO SORTIDO " + std::string(quantos == 7 ? "007" : "100"));
        pugi::xml_document d;
        // The whole answer must still parse as XML when many products are listed.
        EXPECT_TRUE(d.load_buffer(muitos.corpo.data(), muitos.corpo.size()));
    }
}

TEST_F(SandboxTest, ActionNamespaceAndContentTypeAreChecked) {
    Envio aspas;
    // The action may also arrive wrapped in double quotes.
    aspas.soapAction = "\"" + kAcao + "\"";
    EXPECT_EQ(postar(*servidor, pedido("7891000100011", ""), aspas).status, 200);

    Envio outraAcao;
    outraAcao.soapAction = kNamespace + "outraOperacao";
    Resultado r = postar(*servidor, pedido("7891000100011", ""), outraAcao);
    EXPECT_EQ(r.status, 500);
    EXPECT_EQ(decodificado(r.corpo, "faultstring"),
              "System.Web.Services.Protocols.SoapException: Server did not recognize the value of HTTP Header "
              "SOAPAction: " +
                  kNamespace + "outraOperacao.");

    Envio semAcao;
    // Sending no SOAPAction header at all is blamed on the client: soap:Client instead of
    // soap:Server.
    semAcao.soapAction.reset();
    r = postar(*servidor, pedido("7891000100011", ""), semAcao);
    EXPECT_EQ(r.status, 500);
    EXPECT_EQ(valores(r.corpo, "faultcode"), std::vector<std::string>{"soap:Client"});

    // The right element in another namespace is rejected with a "was not expected" fault.
    r = postar(*servidor, pedido("7891000100011", "", "100", "loja0001", "segredo1", "http://tempuri.org/"));
    EXPECT_EQ(r.status, 500);
    EXPECT_NE(decodificado(r.corpo, "faultstring").find("<retornarInformacoesProdutoV3 xmlns='http://tempuri.org/'> "
                                                        "was not expected."),
              std::string::npos);

    // A limite that is not a number gives a FormatException fault.
    r = postar(*servidor, pedido("7891000100011", "", "cem"));
    EXPECT_EQ(r.status, 500);
    EXPECT_NE(decodificado(r.corpo, "faultstring").find("System.FormatException"), std::string::npos);

    Envio formulario;
    formulario.contentType = "application/x-www-form-urlencoded";
    // A form content type gets 415 with an empty body.
    r = postar(*servidor, pedido("7891000100011", ""), formulario);
    EXPECT_EQ(r.status, 415);
    EXPECT_EQ(r.corpo, "");

    // Any path answers.
    Envio outroCaminho;
    outroCaminho.url = servidor->url("/outro/Servico.asmx");
    EXPECT_EQ(postar(*servidor, pedido("7891000100011", ""), outroCaminho).status, 200);
}

struct Registro {
    // The request line, such as "POST /path HTTP/1.1".
    std::string linhaPedido;
    // Kept in order, split at the first ": ".
    std::vector<std::pair<std::string, std::string>> cabecalhos;
    std::string corpo;
};

// requests.log: "----- request <n>: <len> body bytes", request line, headers,
// empty line, exactly <len> body bytes, line feed.
std::vector<Registro> lerRegistro(const fs::path &arquivo) {
    const std::string t = lerArquivo(arquivo);
    std::vector<Registro> r;
    size_t p = 0;
    auto linha = [&] {
        const size_t f = t.find('\n', p);
        if (f == std::string::npos) throw std::runtime_error("unterminated line in requests.log");
        std::string l = t.substr(p, f - p);
        p = f + 1;
        return l;
    };
    while (p < t.size()) {
        const std::string separador = linha();
        unsigned long n = 0, bytes = 0;
        // sscanf must fill both numbers, and n must be one past the records already read.
        if (std::sscanf(separador.c_str(), "----- request %lu: %lu body bytes", &n, &bytes) != 2 || n != r.size() + 1)
            throw std::runtime_error("bad separator in requests.log: " + separador);
        Registro reg;
        reg.linhaPedido = linha();
        for (std::string l = linha(); !l.empty(); l = linha()) {
            const size_t dp = l.find(": ");
            reg.cabecalhos.emplace_back(l.substr(0, dp), l.substr(dp + 2));
        }
        reg.corpo = t.substr(p, bytes);
        p += bytes;
        // Exactly one line feed must follow the body before the next separator.
        if (t.compare(p, 1, "\n") != 0) throw std::runtime_error("body not followed by a line feed");
        ++p;
        r.push_back(std::move(reg));
    }
    return r;
}

TEST_F(SandboxTest, RequestLogHoldsHeadersAndTheBodyByteForByte) {
    // The body mixes CRLF, a trailing "\n", "&", "<" and accents to check that logging is
    // byte-exact. pedido escapes the name, so the XML is valid, and no product matches, hence 500.
    const std::string corpo = pedido("", "linha1\r\nlinha2 & <registro> çã") + "\n";
    ASSERT_EQ(postar(*servidor, corpo).status, 500);
    const std::vector<Registro> registros = lerRegistro(servidor->estado / "requests.log");
    const Registro *achado = nullptr;
    // The shared server logs every test's requests, so the record is found by its exact body.
    for (const Registro &r : registros)
        if (r.corpo == corpo) achado = &r;
    ASSERT_NE(achado, nullptr) << "request not in the log";
    EXPECT_EQ(achado->linhaPedido, "POST /webservices/wsProdutos.asmx HTTP/1.1");
    std::map<std::string, std::string> cab(achado->cabecalhos.begin(), achado->cabecalhos.end());
    EXPECT_EQ(cab["Content-Type"], "text/xml; charset=utf-8");
    EXPECT_EQ(cab["SOAPAction"], kAcao);
    EXPECT_EQ(cab["Content-Length"], std::to_string(corpo.size()));
    // Host carries the port because the URL has one.
    EXPECT_EQ(cab["Host"], "127.0.0.1:" + std::to_string(servidor->porta));
    // Only what the client sent: no address entries of the HTTP library, and
    // the headers the client removed stay absent.
    for (const char *ausente : {"REMOTE_ADDR", "REMOTE_PORT", "LOCAL_ADDR", "LOCAL_PORT", "Accept", "Expect"})
        EXPECT_EQ(cab.count(ausente), 0u) << ausente;
}

TEST_F(SandboxTest, FilesWithSecretsAreTheOwnersOnly) {
    // No group or others permission bit may be set.
    const auto outros = fs::perms::group_all | fs::perms::others_all;
    for (const char *arquivo : {"requests.log", "server-key.pem"})
        EXPECT_EQ(fs::status(servidor->estado / arquivo).permissions() & outros, fs::perms::none) << arquivo;
}

TEST_F(SandboxTest, TlsIsVerifiedAgainstTheWrittenCa) {
    Envio outraCa;
    // The state folder's other-ca.pem must not verify this server's certificate.
    outraCa.ca = (servidor->estado / "other-ca.pem").string();
    EXPECT_EQ(postar(*servidor, pedido("7891000100011", ""), outraCa).codigo, CURLE_PEER_FAILED_VERIFICATION);

    Envio outroNome;
    // A name the certificate is not made for must fail verification even though it reaches the
    // same address.
    outroNome.resolver = "servico.exemplo:" + std::to_string(servidor->porta) + ":127.0.0.1";
    outroNome.url = "https://servico.exemplo:" + std::to_string(servidor->porta) + "/webservices/wsProdutos.asmx";
    EXPECT_EQ(postar(*servidor, pedido("7891000100011", ""), outroNome).codigo, CURLE_PEER_FAILED_VERIFICATION);

    Envio localhost;
    localhost.resolver = "localhost:" + std::to_string(servidor->porta) + ":127.0.0.1";
    localhost.url = "https://localhost:" + std::to_string(servidor->porta) + "/webservices/wsProdutos.asmx";
    const Resultado r = postar(*servidor, pedido("7891000100011", ""), localhost);
    EXPECT_EQ(r.codigo, CURLE_OK) << curl_easy_strerror(r.codigo);
    EXPECT_EQ(r.status, 200);
}

// Accounts given with --account replace the default one. Only the first ':' splits the value, so
// "caixa:se:nha&1" is user "caixa" with password "se:nha&1".
TEST(SandboxLifecycle, OwnAccountAndARequestHeldUntilTheStop) {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    Servidor s({"--account", "caixa:se:nha&1", "--account", "outra:conta"});
    ASSERT_GT(s.porta, 0) << s.erros();
    EXPECT_EQ(postar(s, pedido("7891000100011", "", "100", "caixa", "se:nha&1")).status, 200);
    EXPECT_EQ(postar(s, pedido("7891000100011", "", "100", "outra", "conta")).status, 200);
    EXPECT_EQ(postar(s, pedido("7891000100011", "")).status, 500); // the default account is not added

    std::atomic<bool> respondido{false};
    Resultado pendente;
    std::thread cliente([&] {
        // The server holds the answer to this barcode, so the client thread stays blocked until
        // the stop.
        pendente = postar(s, pedido("0000000000999", "", "100", "caixa", "se:nha&1"));
        respondido = true;
    });
    // Wait for the request to reach the server, then for its answer not to come.
    const auto limite = std::chrono::steady_clock::now() + kPrazo;
    // Waits, up to kPrazo, for the barcode to appear in the log; before the first request the log
    // may not exist and reads as empty.
    while (lerArquivo(s.estado / "requests.log").find("0000000000999") == std::string::npos &&
           std::chrono::steady_clock::now() < limite)
        std::this_thread::sleep_for(10ms);
    EXPECT_FALSE(respondido);

    // Stopping with a request still open must still exit with status 0, and the client must not
    // get a 200.
    const int status = s.parar(SIGTERM);
    cliente.join();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << s.erros();
    EXPECT_NE(pendente.status, 200);
    curl_global_cleanup();
}

// The generated catalogue is the one nerim-base-demo --gerado makes the
// host's side of: same index and seed, same product.
TEST(SandboxGenerated, AnswersTheGeneratedProductsAndNotTheUnknownOnes) {
    // Both sides build the same 60 products from seed 3, so gerar(i, 3) tells the test whether the
    // service knows product i and what it answers.
    curl_global_init(CURL_GLOBAL_DEFAULT);
    Servidor s({"--generate", "60", "--seed", "3"});
    ASSERT_GT(s.porta, 0) << s.erros();
    int conhecidos = 0, desconhecidos = 0;
    for (std::uint64_t i = 1; i <= 60; ++i) {
        const catalogo_gerado::ProdutoGerado g = catalogo_gerado::gerar(i, 3);
        const Resultado r = postar(s, pedido(catalogo_gerado::codigoDe(i), ""));
        ASSERT_EQ(r.codigo, CURLE_OK);
        if (g.desconhecido) {
            ++desconhecidos;
            EXPECT_EQ(r.status, 500);
            EXPECT_NE(decodificado(r.corpo, "faultstring").find("EAN ou Nome não localizado."), std::string::npos);
            continue;
        }
        ++conhecidos;
        EXPECT_EQ(r.status, 200);
        // g.servico pairs each tag with its plain value; the value is escaped because valores
        // keeps entities as sent.
        for (const auto &[tag, valor] : g.servico) EXPECT_EQ(valores(r.corpo, tag), std::vector<std::string>{escapar(valor)}) << tag;
    }
    EXPECT_GT(conhecidos, 0);
    EXPECT_GT(desconhecidos, 0) << "a few products are unknown to the service";
    // The shipped catalogue is still there.
    EXPECT_EQ(postar(s, pedido("7891000100011", "")).status, 200);
    curl_global_cleanup();
}

TEST(SandboxGenerated, InjectedFaultsInTurnThenTheAnswer) {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    // With --fail-first 3 the first three requests fail in turn: a 503 page, a connection cut
    // after the headers, and a 500 with no body. The fourth gets the answer.
    Servidor s({"--fail-first", "3"});
    ASSERT_GT(s.porta, 0) << s.erros();
    const Resultado pagina = postar(s, pedido("7891000100011", ""));
    EXPECT_EQ(pagina.status, 503);
    EXPECT_NE(pagina.corpo.find("HTTP Error 503. The service is unavailable."), std::string::npos);
    const Resultado queda = postar(s, pedido("7891000100011", ""));
    EXPECT_EQ(queda.codigo, CURLE_PARTIAL_FILE) << "headers came, the body never did";
    const Resultado vazio = postar(s, pedido("7891000100011", ""));
    EXPECT_EQ(vazio.status, 500);
    EXPECT_EQ(vazio.corpo, "");
    EXPECT_EQ(postar(s, pedido("7891000100011", "")).status, 200);
    // Each barcode counts its own.
    EXPECT_EQ(postar(s, pedido("7891000100028", "")).status, 503);

    // A share of all requests, the same ones for the same seed.
    const auto falhas = [](const std::string &semente) {
        // Each call starts its own server and makes 24 requests. The same seed must repeat the
        // pattern, and the pattern must contain both outcomes.
        Servidor t({"--fail-rate", "0.5", "--seed", semente});
        std::string sequencia;
        for (int i = 0; i < 24; ++i) {
            const Resultado r = postar(t, pedido("7891000100011", ""));
            // "." marks a complete 200; "x" marks anything else, transport errors included.
            sequencia += r.codigo == CURLE_OK && r.status == 200 ? '.' : 'x';
        }
        return sequencia;
    };
    const std::string a = falhas("5");
    EXPECT_EQ(a, falhas("5"));
    EXPECT_NE(a.find('x'), std::string::npos);
    EXPECT_NE(a.find('.'), std::string::npos);
    curl_global_cleanup();
}

TEST(SandboxLifecycle, StopsOnInterrupt) {
    Servidor s;
    ASSERT_GT(s.porta, 0) << s.erros();
    // SIGINT must also end the program with exit status 0.
    const int status = s.parar(SIGINT);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << s.erros();
}

TEST(SandboxLifecycle, AFixedPortInUseIsRefused) {
    Servidor primeiro;
    ASSERT_GT(primeiro.porta, 0) << primeiro.erros();
    // The second program asks for the first one's port, so it must exit with status 2 and never
    // print a port line.
    Servidor segundo({"--port", std::to_string(primeiro.porta)});
    EXPECT_EQ(segundo.porta, 0);
    const int status = segundo.esperarFim();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << status;
    EXPECT_NE(segundo.erros().find("cannot listen on 127.0.0.1:" + std::to_string(primeiro.porta)),
              std::string::npos)
        << segundo.erros();
}

TEST(SandboxLifecycle, RefusesABadStart) {
    // The file name carries the process id so that separate test runs do not collide.
    const fs::path ruim = fs::temp_directory_path() / ("nerim-sandbox-ruim-" + std::to_string(getpid()) + ".xml");
    {
        // The temporary stream is closed at the end of the statement, so the mismatched catalogue
        // is fully written before any server reads it.
        std::ofstream(ruim) << "<catalogo><Produto><ean>1</ean></catalogo>";
    }
    const std::pair<std::vector<std::string>, std::string> casos[] = {
        {{"--bind", "0.0.0.0"}, "serves 127.0.0.1 only"},
        {{"--catalogue", "/nao/existe.xml"}, "catalogue /nao/existe.xml"},
        {{"--catalogue", ruim.string()}, "catalogue " + ruim.string()},
        {{"--port", "porta"}, "--port wants a whole number"},
        {{"--account", "semsenha"}, "--account wants USER:PASSWORD"},
        {{"--verbose"}, "unknown option"},
        {{"--fail-rate", "1.5"}, "--fail-rate wants a number from 0 to 1"},
        {{"--generate", "-1"}, "--generate wants a whole number"},
    };
    // Each bad start must exit with status 2, print no port and explain itself on standard error.
    for (const auto &[argumentos, mensagem] : casos) {
        Servidor s(argumentos);
        EXPECT_EQ(s.porta, 0);
        const int status = s.esperarFim();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << status;
        EXPECT_NE(s.erros().find(mensagem), std::string::npos) << s.erros();
    }
    fs::remove(ruim);
}

} // namespace
