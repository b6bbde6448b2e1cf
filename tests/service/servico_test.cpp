// The post to the tax service against the sandbox over verified HTTPS on
// 127.0.0.1: what reached the server, what the routine returns in each case,
// what the history keeps and what the error log says.
#include "apoio.h"
#include "sandbox.h"

#include "service/module_web.h"
#include "service/module_xml.h"
#include "service/transporte_http.h"
#include "startup/module.h"
#include "base/utilitarios.h"

#include <QRegularExpression>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QThread>
#include <QTimer>
#include <QTest>
#include <QCursor>
#include <QGuiApplication>

namespace nerim::teste {
namespace {

// The service namespace; SOAPAction must be this text followed by the operation name.
const QString kNamespace = QStringLiteral("http://www.pradex.com.br/servicos/");

// Fixture with one sandbox per test: SetUp writes the settings with the sandbox's CA, sets client,
// user and password, runs Sub_Verificar_Config and finally points Config_Servico.URL at the
// sandbox.
class Servico : public BaseServico {
protected:
    void SetUp() override {
        BaseServico::SetUp();
        // Nothing below can work without the sandbox's port, so the case stops here.
        ASSERT_GT(sandbox.porta, 0) << "the sandbox did not start";
        configurar({{"CertificadoCA", sandbox.ca()}});
        Sessao.Cliente = "0001";
        Config_Servico.Usuario = "loja0001";
        Config_Servico.Senha = "segredo1";
        Sub_Verificar_Config();
        // The configuration check must not show any message.
        ASSERT_TRUE(msgs->mostradas.empty()) << textosMostrados().join("\n").toStdString();
        // Set last so that every post goes to the sandbox's full service path.
        Config_Servico.URL = sandbox.url();
    }
    // Writes the settings file with the sandbox's address and the given
    // service keys.
    void configurar(const std::vector<std::pair<QString, QString>>& chaves) {
        // The file is truncated, so only the keys passed survive: each call must repeat
        // CertificadoCA if it wants it.
        QFile f(pasta + "NerimPradex.ini");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QString t = "[Servico]\nEndereco=https://127.0.0.1:" + QString::number(sandbox.porta) + "\nNamespace=" +
                    kNamespace + "\n";
        for (const auto& [k, v] : chaves) t += k + "=" + v + "\n";
        f.write(t.toUtf8());
        f.close();
        // Reloads the installation so the new file takes effect for the next post.
        recarregarInstalacao();
    }
    QString postar(const QString& ean, const QString& nome, QString& mensagem) {
        // The request always uses the configured user and password; mensagem receives what the
        // routine reports.
        const QString pedido = Func_Monta_XML_Para_Post_Pradex(Config_Servico.Usuario, Config_Servico.Senha, ean, nome);
        return Func_Post_WebService(Config_Servico.URL, Config_Servico.SOAPAction, pedido, mensagem);
    }
    QString postar(const QString& ean, const QString& nome = {}) {
        QString m;
        return postar(ean, nome, m);
    }

    Sandbox sandbox;
};

TEST_F(Servico, PorCodigoOPedidoChegaComSoOsCabecalhosDoHttpEOsDois) {
    Sessao.Codigo = "7891000100011";
    QString mensagem = "antiga";
    // mensagem starts non-empty to show that a found product clears it.
    const QString r = postar(Sessao.Codigo, {}, mensagem);
    EXPECT_TRUE(r.startsWith("<Produto><ean>7891000100011</ean><nome>ARROZ BRANCO TIPO 1 5KG</nome>")) << r.toStdString();
    EXPECT_TRUE(r.endsWith("</Produto>"));
    EXPECT_EQ(mensagem, "");
    EXPECT_EQ(XML_Consulta, r);
    EXPECT_EQ(Config_Servico.SOAPAction, kNamespace + "retornarInformacoesProdutoV3");

    const auto pedidos = sandbox.pedidos();
    ASSERT_EQ(pedidos.size(), 1u);
    // The body the server must receive byte for byte; empty ncm and nome tags are sent too.
    const QString esperado =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?><soap:Envelope xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
        "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\">"
        "<soap:Body><retornarInformacoesProdutoV3 xmlns=\"http://www.pradex.com.br/servicos/\"><usuario>loja0001</usuario>"
        "<senha>segredo1</senha><ean>7891000100011</ean><ncm></ncm><nome></nome><uf>RS</uf><limite>100</limite>"
        "</retornarInformacoesProdutoV3></soap:Body></soap:Envelope>";
    EXPECT_EQ(QString::fromUtf8(pedidos[0].corpo), esperado);
    QStringList cab = pedidos[0].cabecalhos;
    // Sorted ignoring case because header order is not fixed; the list must match exactly, so no
    // header other than these four reaches the server.
    cab.sort(Qt::CaseInsensitive);
    EXPECT_EQ(cab, (QStringList{"Content-Length: " + QString::number(esperado.toUtf8().size()),
                                "Content-Type: text/xml; charset=utf-8",
                                "Host: 127.0.0.1:" + QString::number(sandbox.porta),
                                "SOAPAction: http://www.pradex.com.br/servicos/retornarInformacoesProdutoV3"}));

    const auto l = linhas();
    ASSERT_EQ(l.size(), 1u);
    EXPECT_EQ(l[0].codigo, "7891000100011");
    // The history keeps the answer without accents inside a root element, and an empty message
    // shows as "<null>".
    EXPECT_EQ(l[0].xml, "<Pradex>" + Func_Tira_Acentos(r, true) + "</Pradex>");
    EXPECT_EQ(l[0].msg, "<null>");
    EXPECT_TRUE(msgs->mostradas.empty()) << textosMostrados().join("\n").toStdString();

    // A body large enough for libcurl to ask for "Expect: 100-continue" still
    // goes with the same headers only.
    postar({}, QString(1100 * 1024, u'x'));
    const auto grandes = sandbox.pedidos();
    ASSERT_EQ(grandes.size(), 2u);
    EXPECT_GT(grandes[1].corpo.size(), 1100 * 1024);
    QStringList nomes;
    // Only names are compared, since the length differs from the first post's.
    for (const QString& c : grandes[1].cabecalhos) nomes << c.section(u':', 0, 0);
    nomes.sort(Qt::CaseInsensitive);
    EXPECT_EQ(nomes, (QStringList{"Content-Length", "Content-Type", "Host", "SOAPAction"}));
}

TEST_F(Servico, PorNomeVariosEscolhaOuCancelamento) {
    Sessao.Codigo = "";
    short escolha = 2;
    int opcoes = 0;
    // Stands in for the window: records how many products came back and sets the 1-based choice,
    // so 2 picks Produtos_Resposta[1].
    ganchoJanelaSelecaoProduto() = [&] {
        opcoes = static_cast<int>(Produtos_Resposta.size());
        Produto_Escolhido = escolha;
    };
    const QString r = postar({}, "arroz");
    EXPECT_EQ(opcoes, 3);
    ASSERT_EQ(Produtos_Resposta.size(), 3);
    EXPECT_EQ(r, Produtos_Resposta[1]);
    const QString ean = Func_Buscar_Valor_Tag_XML("ean", r);
    ASSERT_EQ(linhas().size(), 1u);
    // The stored row takes the chosen product's barcode, since the session's code is empty here.
    EXPECT_EQ(linhas()[0].codigo, ean) << "the chosen product's barcode, not the command line's";
    EXPECT_TRUE(sandbox.pedidos().back().corpo.contains("<ean></ean><ncm></ncm><nome>arroz</nome>"));

    // -1 is a cancel: empty result and message, XML_Consulta cleared, and no new row.
    escolha = -1;
    QString mensagem = "x";
    EXPECT_EQ(postar({}, "arroz", mensagem), "");
    EXPECT_EQ(mensagem, "");
    EXPECT_EQ(XML_Consulta, "");
    EXPECT_EQ(linhas().size(), 1u);
}

TEST_F(Servico, RespostaLongaComCemProdutos) {
    int opcoes = 0;
    ganchoJanelaSelecaoProduto() = [&] {
        opcoes = static_cast<int>(Produtos_Resposta.size());
        Produto_Escolhido = 100;
    };
    // This code returns 100 products, and the hook's choice of 100 picks the last one.
    const QString r = postar("0000000000100");
    EXPECT_EQ(opcoes, 100);
    EXPECT_TRUE(r.contains("PRODUTO SORTIDO 100")) << r.left(200).toStdString();
    EXPECT_EQ(linhas().size(), 1u);
}

// One reply without a product: what the post returns, what it leaves in the message and how many
// rows it stores.
struct CasoFalha {
    const char* nome;
    QString ean;
    QString nomeBusca;
    QString mensagemAntes;
    QString resultado;
    QString mensagemDepois;
    int linhas;               // rows stored
    bool xmlComPedido;        // XML_Consulta keeps request + answer
};

TEST_F(Servico, RespostasSemProdutoUmaTabelaDeCasos) {
    // A 500 without a body clears the message and stores nothing; a 503 page's body text becomes
    // the message; a 200 without a product keeps and stores the message passed in; failed
    // exchanges keep request plus answer in XML_Consulta, which then starts with the XML
    // declaration.
    const std::vector<CasoFalha> casos = {
        {"nao localizado", "7890000000000", "", "", "", kNaoLocalizado, 1, false},
        {"500 sem corpo", "0000000000500", "", "guardada", "", "", 0, true},
        // An HTML error page: its body text becomes the message, as any fault's.
        {"503 pagina html", "0000000000503", "", "", "",
         "<h2>Service Unavailable</h2><hr><p>HTTP Error 503. The service is unavailable.</p>", 0, true},
        {"200 sem produto guarda a mensagem recebida", "0000000000200", "", "guardada", "", "guardada", 1, false},
    };
    int gravadas = 0;
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        QString mensagem = c.mensagemAntes;
        EXPECT_EQ(postar(c.ean, c.nomeBusca, mensagem), c.resultado);
        EXPECT_EQ(mensagem, c.mensagemDepois);
        // Rows build up across cases, so the total is compared rather than each case's rows.
        gravadas += c.linhas;
        const auto l = linhas();
        ASSERT_EQ(static_cast<int>(l.size()), gravadas);
        if (c.linhas) {
            EXPECT_EQ(l.back().codigo, Sessao.Codigo);
            EXPECT_EQ(l.back().xml, "");
            // An empty message is stored as "<null>".
            EXPECT_EQ(l.back().msg, c.mensagemDepois.isEmpty() ? "<null>" : c.mensagemDepois);
        }
        EXPECT_EQ(XML_Consulta.startsWith("<?xml"), c.xmlComPedido) << XML_Consulta.left(80).toStdString();
    }
    QString xml, msg;
    // After the rows above, the history lookup for the session's code succeeds and reports
    // kNaoLocalizado.
    EXPECT_TRUE(Function_Consultar_EAN_Hist(xml, msg, Sessao.Codigo));
    EXPECT_EQ(msg, kNaoLocalizado);
    EXPECT_TRUE(msgs->mostradas.empty()) << textosMostrados().join("\n").toStdString();
}

TEST_F(Servico, ContaErradaDaAMensagemEMascaraASenhaGuardada) {
    // A password with &, < and > shows both the escaping on the way out and the masking in what is
    // kept.
    Config_Servico.Senha = "errada&<x>";
    QString mensagem;
    EXPECT_EQ(postar("7891000100011", {}, mensagem), "");
    EXPECT_EQ(mensagem, "Usuário ou senha inválidos.");
    EXPECT_TRUE(linhas().empty());
    // The request kept in XML_Consulta has the password replaced by '#' characters.
    EXPECT_TRUE(XML_Consulta.contains("##########"));
    EXPECT_FALSE(XML_Consulta.contains("errada"));
    // The password went to the server escaped, as written.
    EXPECT_TRUE(sandbox.pedidos().back().corpo.contains("<senha>errada&amp;&lt;x&gt;</senha>"));
}

TEST_F(Servico, TextosComEComercialEApostrofoSaoConsultados) {
    // The ampersand goes out escaped and comes back escaped in the product's XML.
    EXPECT_TRUE(postar({}, "morango & chocolate").contains("MORANGO &amp; CHOCOLATE"));
    EXPECT_TRUE(sandbox.pedidos().back().corpo.contains("<nome>morango &amp; chocolate</nome>"));

    // A code with an apostrophe and angle brackets: escaped in the request, stored unchanged in
    // the history, so the stored value's quoting must hold.
    Sessao.Codigo = "78'91<1>";
    QString mensagem;
    postar(Sessao.Codigo, {}, mensagem);
    EXPECT_EQ(mensagem, kNaoLocalizado);
    EXPECT_TRUE(sandbox.pedidos().back().corpo.contains("<ean>78'91&lt;1&gt;</ean>"));
    ASSERT_EQ(linhas().size(), 2u);
    EXPECT_EQ(linhas()[1].codigo, "78'91<1>");
    EXPECT_TRUE(msgs->mostradas.empty()) << textosMostrados().join("\n").toStdString();
}

TEST_F(Servico, ColchetesAngularesEscapadosVoltamNoResultadoEFicamEscapadosNaHistoria) {
    const QString r = postar("7891000900017");
    // The result turns escaped brackets back into '<' and '>'; the history keeps them escaped and
    // without accents, and XML_Consulta keeps the answer as received.
    EXPECT_TRUE(r.contains("<Apêndice II, Seção III, item XIX>")) << r.toStdString();
    EXPECT_FALSE(r.contains("&lt;"));
    ASSERT_EQ(linhas().size(), 1u);
    EXPECT_TRUE(linhas()[0].xml.contains("&lt;Apendice II, Secao III, item XIX&gt;")) << linhas()[0].xml.toStdString();
    EXPECT_TRUE(XML_Consulta.contains("&lt;Apêndice"));
}

TEST_F(Servico, DocumentoMalFormadoNaoEhEnviado) {
    QString mensagem = "m";
    // A document with mismatched tags: the routine returns "Error no XML : " with a number and a
    // reason, leaves the message and XML_Consulta alone, and sends nothing.
    const QString r = Func_Post_WebService(Config_Servico.URL, Config_Servico.SOAPAction,
                                           "<?xml version=\"1.0\"?><a><b>x</a>", mensagem);
    EXPECT_TRUE(r.contains(QRegularExpression("^Error no XML : \\d+ - .+"))) << r.toStdString();
    EXPECT_EQ(mensagem, "m");
    EXPECT_EQ(XML_Consulta, "");
    EXPECT_TRUE(sandbox.pedidos().empty());
}

TEST_F(Servico, TrocaQueFalhaNaoMostraNadaNemGravaMasFicaNoLog) {
    // Listens on a free port and closes it, leaving a port where the connection will be refused.
    QTcpServer fechado;
    ASSERT_TRUE(fechado.listen(QHostAddress::LocalHost));
    const quint16 portaFechada = fechado.serverPort();
    fechado.close();
    // Three exchanges that fail before any request is logged: a CA that did not sign the server's
    // certificate, a refused connection, and plain http.
    const std::vector<std::pair<const char*, std::function<void()>>> casos = {
        {"certificado de outra autoridade", [&] { configurar({{"CertificadoCA", sandbox.outraCa()}}); }},
        {"ninguem escutando", [&] {
             Config_Servico.URL = QStringLiteral("https://127.0.0.1:%1/webservices/wsProdutos.asmx").arg(portaFechada);
         }},
        {"http simples sem permissao", [&] {
             Config_Servico.URL = QString(sandbox.url()).replace("https://", "http://");
         }},
    };
    int entradas = 0;
    for (const auto& [nome, preparar] : casos) {
        SCOPED_TRACE(nome);
        // Each case starts from the working set-up, so only its own change makes it fail.
        configurar({{"CertificadoCA", sandbox.ca()}});
        Config_Servico.URL = sandbox.url();
        preparar();
        QString mensagem = "guardada";
        EXPECT_EQ(postar("7891000100011", {}, mensagem), "");
        EXPECT_EQ(mensagem, "guardada");
        EXPECT_EQ(XML_Consulta, "");
        const QString log = logErros();
        // One more log entry per case, and the log never carries the password.
        EXPECT_EQ(log.count(":ModuleWeb.Func_Post_WebService)"), ++entradas) << log.toStdString();
        EXPECT_FALSE(log.contains("segredo1"));
    }
    // None of the three reached the sandbox's request log, and nothing was stored or shown.
    EXPECT_TRUE(sandbox.pedidos().empty());
    EXPECT_TRUE(linhas().empty());
    EXPECT_TRUE(msgs->mostradas.empty()) << textosMostrados().join("\n").toStdString();
}

// A request started ahead is taken by the post of the same request: the
// service sees it once, and what the post does with the answer (history,
// message, the log of a failed exchange) is as when it posts itself. A
// different request drops it and posts its own.
TEST_F(Servico, OPedidoAntecipadoEhOMesmoQueAJanelaPosta) {
    QTcpServer fechado;
    ASSERT_TRUE(fechado.listen(QHostAddress::LocalHost));
    const QString semNinguem = QStringLiteral("https://127.0.0.1:%1/webservices/wsProdutos.asmx").arg(fechado.serverPort());
    fechado.close();
    struct Caso {
        const char* nome;
        QString urlAntecipado, eanAntecipado;
        const char* ean;
        // Counted across cases: 1 when the request ahead is taken, 3 after the dropped request
        // plus a new one, still 3 when nothing reaches the sandbox.
        size_t pedidos;      // that reached the service, in all
        bool produto;
        int falhasNoLog;
    } casos[] = {
        {"o mesmo pedido", sandbox.url(), "7891000100011", "7891000100011", 1, true, 0},
        {"outro codigo", sandbox.url(), "7891000100028", "7891000100011", 3, true, 0},
        {"servico fora do ar", semNinguem, "7891000100011", "7891000100011", 3, false, 1},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        // The request ahead and the post use the same URL; in "outro codigo" only the barcode
        // differs.
        Config_Servico.URL = c.urlAntecipado;
        Sub_Antecipar_Post_WebService(Config_Servico.URL, Config_Servico.SOAPAction,
                                      Func_Monta_XML_Para_Post_Pradex(Config_Servico.Usuario, Config_Servico.Senha,
                                                                      c.eanAntecipado, {}));
        QString mensagem;
        const QString r = postar(c.ean, {}, mensagem);
        EXPECT_EQ(r.contains("<ean>7891000100011</ean>"), c.produto) << r.toStdString();
        // A failed exchange taken from ahead is logged as a direct post's: one entry in all.
        EXPECT_EQ(logErros().count(":ModuleWeb.Func_Post_WebService)"), c.falhasNoLog);
        Config_Servico.URL = sandbox.url();
        // the one dropped has reached the service too; wait for it
        QElapsedTimer espera;
        espera.start();
        while (sandbox.pedidos().size() < c.pedidos && espera.elapsed() < 60000) QTest::qWait(20);
        EXPECT_EQ(sandbox.pedidos().size(), c.pedidos);
    }
    // Rows from the first two cases only; the failed exchange stores none.
    EXPECT_EQ(linhas().size(), 2u);
    EXPECT_TRUE(msgs->mostradas.empty()) << textosMostrados().join("\n").toStdString();
}

// The end of the process stops a request started ahead that still waits
// (here for a server that takes the connection and never answers) and joins
// its thread, instead of leaving it inside libcurl and TLS.
TEST_F(Servico, OPedidoAntecipadoParaNoFimDoProcesso) {
    // Accepts connections and never answers, so the TLS handshake waits.
    QTcpServer mudo;
    ASSERT_TRUE(mudo.listen(QHostAddress::LocalHost));
    PedidoHttp p;
    p.url = QStringLiteral("https://127.0.0.1:%1/webservices/wsProdutos.asmx").arg(mudo.serverPort());
    p.corpo = "<x/>";
    // Time-outs of 600 s, well past the 300 s bound checked below, so only EncerrarPostAntecipado
    // can end the transfer in time.
    p.tempoConexao = 600;
    p.tempoTotal = 600;
    p.respostaMaxima = 1 << 20;
    QElapsedTimer relogio;
    relogio.start();
    IniciarPostAntecipado(p);
    // The connection is made: the transfer is inside TLS, waiting.
    QElapsedTimer espera;
    espera.start();
    while (!mudo.hasPendingConnections() && espera.elapsed() < 60000) mudo.waitForNewConnection(100);
    ASSERT_TRUE(mudo.hasPendingConnections());
    EncerrarPostAntecipado();
    EXPECT_LT(relogio.elapsed(), 300000) << "it waited for the transfer's own time-out";
    // A second call with nothing running must return at once.
    EncerrarPostAntecipado();  // nothing left to stop
}

// Without a CA file the issuer is looked up by its hash in the system's
// folder of certificates; a given CA file is used as before — by one post and
// by the review's parallel posts alike.
TEST_F(Servico, SemArquivoDeCaOEmissorEhProcuradoNaPastaDoSistema) {
    // comCa gets the sandbox CA under the hashed names made by openssl rehash; vazia holds
    // nothing.
    QTemporaryDir comCa, vazia;
    ASSERT_TRUE(QFile::copy(sandbox.ca(), comCa.filePath("sandbox.pem")));
    QProcess rehash;
    // openssl rehash adds the hash-named links by which an issuer is found in a certificates
    // folder.
    rehash.start("openssl", {"rehash", comCa.path()});
    ASSERT_TRUE(rehash.waitForFinished(60000));
    ASSERT_EQ(rehash.exitCode(), 0) << rehash.readAllStandardError().toStdString();
    // A given CA file decides alone: with a foreign CA file the post fails even though the folder
    // holds the right issuer; without a file the folder decides.
    struct Caso {
        const char* nome;
        QString ca, pasta;
        bool concluida;
    } casos[] = {
        {"emissor na pasta", {}, comCa.path(), true},
        {"pasta sem o emissor", {}, vazia.path(), false},
        {"arquivo de CA dado", sandbox.ca(), vazia.path(), true},
        {"arquivo de outra CA", sandbox.outraCa(), comCa.path(), false},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        PedidoHttp p;
        p.url = sandbox.url();
        p.cabecalhos = {"Content-Type: text/xml; charset=utf-8"};
        p.corpo = "<x/>";
        p.certificadoCA = c.ca;
        p.pastaCertificados = c.pasta;
        const RespostaHttp r = PostarHttp(p);
        EXPECT_EQ(r.concluida, c.concluida) << r.erro.toStdString();
        // The review's many posts share the same set-up.
        PostagensParalelas varias(2);
        varias.postar(1, p);
        std::vector<PostagensParalelas::Concluida> feitas;
        while (feitas.empty()) feitas = varias.aguardar(std::chrono::milliseconds(60000));
        EXPECT_EQ(feitas[0].resposta.concluida, c.concluida) << feitas[0].resposta.erro.toStdString();
    }
}

TEST_F(Servico, ServidorQueNaoRespondeParaNoTempoEAJanelaContinuaViva) {
    configurar({{"CertificadoCA", sandbox.ca()}, {"TempoTotal", "2"}});
    // Timers go on during the post, and the cursor says the window is busy.
    int disparos = 0;
    bool ocupado = false;
    QTimer relogio;
    QObject::connect(&relogio, &QTimer::timeout, [&] {
        ++disparos;
        const QCursor* c = QGuiApplication::overrideCursor();
        ocupado = ocupado || (c && c->shape() == Qt::WaitCursor);
    });
    relogio.start(50);
    QString mensagem;
    QElapsedTimer duracao;
    duracao.start();
    // The sandbox never answers this code, so the post ends by time-out with an empty result.
    EXPECT_EQ(postar("0000000000999", {}, mensagem), "");
    relogio.stop();
    // The setting's 2 s, not the default 60 s (a wide margin for a busy machine).
    EXPECT_LT(duracao.elapsed(), 30000);
    EXPECT_GT(disparos, 0) << "events must keep running during the post";
    EXPECT_TRUE(ocupado) << "a wait cursor while the post runs";
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr) << "the cursor comes back after the post";
    EXPECT_TRUE(logErros().contains("timed out", Qt::CaseInsensitive)) << logErros().toStdString();
    EXPECT_TRUE(linhas().empty());
}

// Builds a ready request through Func_Preparar_Post_Pradex; a failure is recorded with its error
// and the request is returned anyway.
PedidoHttp pedidoPara(const QString& ean) {
    PedidoHttp p;
    QString erro;
    EXPECT_TRUE(Func_Preparar_Post_Pradex(Config_Servico.URL, Config_Servico.SOAPAction,
                                          Func_Monta_XML_Para_Post_Pradex(Config_Servico.Usuario, Config_Servico.Senha,
                                                                          ean, {}),
                                          p, erro))
        << erro.toStdString();
    return p;
}

TEST_F(Servico, MuitosPostsAoMesmoTempoSobPoucasConexoes) {
    // Twelve posts of the same request through a pool of three connections.
    PostagensParalelas rede(3);
    for (std::uint64_t i = 0; i < 12; ++i) rede.postar(i, pedidoPara("7891000100011"));
    std::map<std::uint64_t, RespostaHttp> prontas;
    QElapsedTimer prazo;
    prazo.start();
    while (prontas.size() < 12 && prazo.elapsed() < 120000)
        for (auto& c : rede.aguardar(std::chrono::milliseconds(500))) prontas[c.id] = c.resposta;
    ASSERT_EQ(prontas.size(), 12u);
    long conexoes = 0;
    for (const auto& [id, r] : prontas) {
        EXPECT_EQ(r.status, 200) << id;
        EXPECT_TRUE(QString::fromUtf8(r.corpo).contains("<ean>7891000100011</ean>"));
        conexoes += r.conexoesNovas;
    }
    // Never more than three at once, each connection kept for the next post.
    EXPECT_LE(conexoes, 3);
    EXPECT_EQ(rede.pendentes(), 0u);
    EXPECT_EQ(sandbox.pedidos().size(), 12u);

    // One at a time, the first held by the service: the others can be taken back.
    PostagensParalelas uma(1);
    // A pool of one: request 1 is never answered, so 2 and 3 wait behind it.
    uma.postar(1, pedidoPara("0000000000999"));
    uma.postar(2, pedidoPara("7891000100011"));
    uma.postar(3, pedidoPara("7891000100011"));
    while (sandbox.pedidos().size() < 13 && prazo.elapsed() < 120000) QThread::msleep(10);
    // Withdrawn ids come back in order; the started post stays pending.
    EXPECT_EQ(uma.desistirDasNaoIniciadas(), (std::vector<std::uint64_t>{2, 3}));
    EXPECT_EQ(uma.pendentes(), 1u);
}

TEST_F(Servico, FalhasQueOutraTentativaPodeVencer) {
    QTcpServer fechado;
    ASSERT_TRUE(fechado.listen(QHostAddress::LocalHost));
    const quint16 portaFechada = fechado.serverPort();
    fechado.close();
    PedidoHttp recusado = pedidoPara("7891000100011");
    recusado.url = QStringLiteral("https://127.0.0.1:%1/webservices/wsProdutos.asmx").arg(portaFechada);
    PedidoHttp outraAutoridade = pedidoPara("7891000100011");
    outraAutoridade.certificadoCA = sandbox.outraCa();
    // FalhaPassageira is true only for the refused connection; a certificate mismatch, a 500 and a
    // success give false.
    const std::vector<std::tuple<const char*, PedidoHttp, bool>> casos = {
        {"conexao recusada", recusado, true},
        {"certificado que nao confere", outraAutoridade, false},
        {"resposta 500 do servico", pedidoPara("0000000000500"), false},
        {"resposta 200", pedidoPara("7891000100011"), false},
    };
    for (const auto& [nome, pedido, passageira] : casos) EXPECT_EQ(FalhaPassageira(PostarHttp(pedido)), passageira) << nome;
}

} // namespace
} // namespace nerim::teste
