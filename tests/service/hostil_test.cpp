// A service that misbehaves (tests/hostil) against the real post and history:
// a cut, mis-encoded, oversized or redirected answer is a failed exchange,
// logged, with nothing stored or offered; an answer in another declared
// encoding is read in it. Both ways an answer comes in are checked: the
// window's single post and the catalogue review's many posts at once.
#include "apoio.h"
#include "hostil.h"

#include "service/historico.h"
#include "service/module_web.h"
#include "service/module_xml.h"
#include "service/produtos_resposta.h"
#include "service/transporte_http.h"
#include "startup/module.h"
#include "base/utilitarios.h"

#include <QElapsedTimer>

#include <optional>

namespace nerim::teste {
namespace {

// The parameter: true for the review's way (PostagensParalelas with the
// answer checked on its thread, then Func_Tratar_Resposta_WebService), false for the window's Func_Post_WebService.
class Hostil : public BaseServico, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        BaseServico::SetUp();
        Sessao.Cliente = "0001";
        Config_Servico.Usuario = "loja0001";
        Config_Servico.Senha = "segredo1";
        Sessao.Codigo = "7891000100011";
    }
    // A new service answering `caso`, named in the settings.
    void servir(const QString& caso, const QString& extra = {}, qint64 tamanho = 0) {
        servico = std::make_unique<ServicoHostil>(caso, tamanho);
        EXPECT_GT(servico->porta, 0) << "the service did not start";
        QFile f(pasta + "NerimPradex.ini");
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(("[Servico]\nEndereco=https://127.0.0.1:" + QString::number(servico->porta) +
                 "\nNamespace=http://www.pradex.com.br/servicos/\nCertificadoCA=" + servico->ca() + "\n" + extra)
                    .toUtf8());
        f.close();
        recarregarInstalacao();
        Sub_Verificar_Config();
        Config_Servico.URL = servico->url();
    }
    // The request posted the review's way: its answer, read on the
    // transfers' thread; none when none came.
    std::optional<RespostaHttp> postarAoLado(const QString& pedido) {
        PedidoHttp http;
        QString erro;
        EXPECT_TRUE(Func_Preparar_Post_Pradex(Config_Servico.URL, Config_Servico.SOAPAction, pedido, http, erro))
            << erro.toStdString();
        PostagensParalelas rede(2, Func_Analisar_Ao_Lado);
        rede.postar(1, http);
        std::vector<PostagensParalelas::Concluida> prontas;
        QElapsedTimer prazo;
        prazo.start();
        while (prontas.empty() && prazo.elapsed() < 120000) prontas = rede.aguardar(std::chrono::milliseconds(500));
        EXPECT_EQ(prontas.size(), 1u);
        if (prontas.empty()) return std::nullopt;
        EXPECT_EQ(static_cast<bool>(prontas[0].resposta.previa), prontas[0].resposta.concluida);
        return prontas[0].resposta;
    }
    // Posts the session's barcode to a new service answering `caso`.
    QString postar(const QString& caso, QString& mensagem, const QString& extra = {}, qint64 tamanho = 0) {
        servir(caso, extra, tamanho);
        const QString pedido = Func_Monta_XML_Para_Post_Pradex(Config_Servico.Usuario, Config_Servico.Senha,
                                                               Sessao.Codigo, {});
        falha.clear();
        if (!GetParam()) return Func_Post_WebService(Config_Servico.URL, Config_Servico.SOAPAction, pedido, mensagem);
        const std::optional<RespostaHttp> resposta = postarAoLado(pedido);
        if (!resposta) return {};
        EXPECT_FALSE(FalhaPassageira(*resposta)) << "a bad answer is not asked again";
        return Func_Tratar_Resposta_WebService(pedido, *resposta, mensagem, &falha);
    }
    // The review's way: the failure as handed back (and logged).
    void falhaDita(const char* trecho) {
        if (GetParam()) {
            EXPECT_TRUE(falha.contains(QString::fromUtf8(trecho))) << falha.toStdString();
        }
    }
    std::unique_ptr<ServicoHostil> servico;
    QString falha;
};

INSTANTIATE_TEST_SUITE_P(Caminhos, Hostil, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Paralelo" : "Janela"; });

TEST_P(Hostil, RespostaQueNaoEhDocumentoInteiroELegivelNaoViraProposta) {
    const struct {
        const char* caso;
        const char* extra;
        qint64 tamanho;
        const char* noLog;
    } casos[] = {
        {"truncada", "", 0, "não é um documento XML completo e legível: "},
        {"utf8-invalido", "", 0, "a resposta não é texto válido na codificação utf-8"},
        {"nul", "", 0, "não é um documento XML completo e legível: "},
        {"nul-no-fim", "", 0, "legível: a resposta tem um caractere NUL"},
        {"tag-em-atributo", "", 0, "legível: um atributo tem \"<\" no valor"},
        // A value is its element's text: an element inside it, a field given
        // twice, an entity nobody declared or a DTD make no proposal.
        {"campo-aninhado", "", 0, "legível: o campo <nome> do produto 1 tem um elemento dentro (<ncm>)"},
        {"campo-duplo", "", 0, "legível: o campo <ncm> do produto 1 aparece mais de uma vez"},
        {"entidade-desconhecida", "", 0, "legível: o campo <ncm> do produto 1 tem uma referência que o XML não define"},
        {"dtd", "", 0, "legível: a resposta traz uma declaração de tipo de documento"},
        // Past the cap nothing more is read, whether the length is announced or not.
        {"enorme", "RespostaMaximaKB=64\n", 200 * 1024, "a resposta passou do limite de 64 KB (Servico/RespostaMaximaKB)"},
        {"enorme-sem-tamanho", "RespostaMaximaKB=64\n", 200 * 1024,
         "a resposta passou do limite de 64 KB (Servico/RespostaMaximaKB)"},
    };
    int entradas = 0;
    for (const auto& c : casos) {
        SCOPED_TRACE(c.caso);
        QString mensagem = "guardada";
        Historico_Usar_Linha(7);  // an earlier consultation's row
        EXPECT_EQ(postar(c.caso, mensagem, c.extra, c.tamanho), "");
        EXPECT_EQ(Historico_Linha_Da_Consulta(), 0) << "a failed exchange leaves no row to mark";
        EXPECT_EQ(mensagem, "guardada");
        EXPECT_EQ(XML_Consulta, "");
        EXPECT_TRUE(linhas().empty());
        const QString log = logErros();
        EXPECT_EQ(log.count(":ModuleWeb.Func_Post_WebService)"), ++entradas) << log.toStdString();
        EXPECT_TRUE(log.contains(QString::fromUtf8(c.noLog))) << log.toStdString();
        falhaDita(c.noLog);
    }
    EXPECT_TRUE(msgs->mostradas.empty()) << textosMostrados().join("\n").toStdString();
}

TEST_P(Hostil, ComentarioECdataNoValorSaoLidosComoOXmlDefine) {
    for (const char* caso : {"comentario-no-valor", "cdata-no-valor"}) {
        SCOPED_TRACE(caso);
        QString mensagem;
        const QString r = postar(caso, mensagem);
        EXPECT_EQ(mensagem, "");
        EXPECT_EQ(Func_Valor_Produto("ncm", XML_Consulta), "10063021");
        // Stored as the service wrote it, and read back the same.
        ASSERT_FALSE(linhas().empty());
        const QString guardado = linhas().back().xml;
        EXPECT_TRUE(guardado.contains(caso == std::string("cdata-no-valor") ? "<![CDATA[1006]]>3021"
                                                                            : "1006<!-- x -->3021"))
            << guardado.toStdString();
        EXPECT_EQ(Func_Valor_Produto("NCM", guardado), "10063021");
    }
    EXPECT_TRUE(msgs->mostradas.empty()) << textosMostrados().join("\n").toStdString();
}

// A product's field is a field whatever its name: one named like a fault's
// text, a page's body or the result element neither turns the product into a
// failure message nor cuts what is stored.
TEST_P(Hostil, CampoComNomeDeFalhaAindaEhDoProduto) {
    for (const char* caso : {"campo-faultstring", "campo-body", "campo-resultado"}) {
        SCOPED_TRACE(caso);
        QString mensagem = "antes";
        const QString r = postar(caso, mensagem);
        EXPECT_EQ(mensagem, "");
        EXPECT_EQ(Func_Valor_Produto("ncm", r), "10063021");
        ASSERT_FALSE(linhas().empty());
        const LinhaHist l = linhas().back();
        EXPECT_EQ(l.xml, "<Pradex>" + Func_Tira_Acentos(XML_Consulta, true) + "</Pradex>");
        EXPECT_TRUE(l.msg.isEmpty() || l.msg == "<null>") << l.msg.toStdString();
        EXPECT_EQ(Func_Valor_Produto("ncm", l.xml), "10063021");
    }
    EXPECT_EQ(linhas().size(), 3u);
    EXPECT_TRUE(msgs->mostradas.empty()) << textosMostrados().join("\n").toStdString();
}

TEST_P(Hostil, CodificacaoDeclaradaEhAUsada) {
    for (const char* caso : {"latin1", "latin1-declarada"}) {
        SCOPED_TRACE(caso);
        QString mensagem;
        const QString r = postar(caso, mensagem);
        EXPECT_EQ(Func_Buscar_Valor_Tag_XML("nome", r), QString::fromUtf8("AÇÚCAR CRISTAL 5KG"));
        EXPECT_TRUE(r.contains(QString::fromUtf8("Redução da base de cálculo"))) << r.toStdString();
        EXPECT_EQ(linhas().back().xml, "<Pradex>" + Func_Tira_Acentos(r, true) + "</Pradex>");
        EXPECT_EQ(Historico_Linha_Da_Consulta(), linhas().back().contador) << "the row Apply marks";
    }
    EXPECT_EQ(linhas().size(), 2u);
    EXPECT_TRUE(msgs->mostradas.empty()) << textosMostrados().join("\n").toStdString();
}

TEST_P(Hostil, RedirecionamentoEFaltaDeAutorizacaoFicamNoLogComOStatus) {
    QString mensagem;
    EXPECT_EQ(postar("redirecionamento", mensagem), "");
    EXPECT_EQ(servico->pedidos(), QStringList{"/webservices/wsProdutos.asmx"}) << "the redirect is not followed";
    EXPECT_TRUE(logErros().contains("O serviço respondeu com o status HTTP 302, um redirecionamento para https://127.0.0.1:" +
                                    QString::number(servico->porta) + "/seguido que não foi seguido, sem mensagem"))
        << logErros().toStdString();
    falhaDita("status HTTP 302, um redirecionamento para");
    EXPECT_EQ(postar("nao-autorizado", mensagem), "");
    EXPECT_TRUE(logErros().contains("O serviço respondeu com o status HTTP 401, sem mensagem")) << logErros().toStdString();
    falhaDita("O serviço respondeu com o status HTTP 401, sem mensagem");
    EXPECT_EQ(mensagem, "");
    EXPECT_TRUE(linhas().empty());
    EXPECT_TRUE(msgs->mostradas.empty()) << textosMostrados().join("\n").toStdString();
}

// A fault, an error page or a redirect that repeats the password (as sent,
// upper-cased, as character references): neither the message the window
// shows, the failure the review reports, the error log nor the history
// holds it.
TEST_P(Hostil, SenhaRepetidaPeloServicoNaoChegaANadaQueSeMostraOuGuarda) {
    const struct {
        const char* caso;
        const char* mensagem; // what the window is told
    } casos[] = {
        {"falha-com-senha", "usuario loja0001 senha ########## recusada! (##########, ##########)"},
        {"pagina-com-senha", "<h1>Erro interno</h1>usuario loja0001 senha ########## recusada!"},
        {"redirecionamento-com-senha", ""},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.caso);
        QString mensagem;
        EXPECT_EQ(postar(c.caso, mensagem), "");
        EXPECT_EQ(mensagem, QString::fromUtf8(c.mensagem));
        const QString log = logErros();
        EXPECT_TRUE(log.contains("##########")) << log.toStdString();
        QStringList guardados{mensagem, falha, log, XML_Consulta};
        for (const LinhaHist& l : linhas()) guardados << l.xml << l.msg;
        for (const QString& t : guardados) EXPECT_FALSE(t.contains("segredo1", Qt::CaseInsensitive)) << t.toStdString();
    }
    EXPECT_TRUE(logErros().contains("usuario loja0001 senha ########## recusada!")) << logErros().toStdString();
    EXPECT_TRUE(logErros().contains("/entrar?senha=##########")) << logErros().toStdString();
    EXPECT_TRUE(msgs->mostradas.empty()) << textosMostrados().join("\n").toStdString();
}

// The review's answers are masked on the transfers' thread with the
// secrets of the moment of the post. Secrets changed before the answer is
// handled: it is handled as the window would then, today's secrets masked.
TEST_F(Hostil, SegredosMudadosDepoisDoPostSaoOsDeHojeNaResposta) {
    servir("falha-com-senha");
    // The new password is in the user's name, so the service repeats it.
    const QString pedido =
        Func_Monta_XML_Para_Post_Pradex("loja-segredo2", Config_Servico.Senha, Sessao.Codigo, {});
    const std::optional<RespostaHttp> resposta = postarAoLado(pedido);
    ASSERT_TRUE(resposta && resposta->previa);
    Config_Servico.Senha = "segredo2";
    QString mensagem;
    EXPECT_EQ(Func_Tratar_Resposta_WebService(pedido, *resposta, mensagem, &falha), "");
    EXPECT_TRUE(mensagem.contains("##########")) << mensagem.toStdString();
    // (the stored request keeps its user's name: only the answer is looked at)
    QStringList guardados{mensagem, falha, logErros(), XML_Consulta.section(QStringLiteral("\r\n"), 1)};
    for (const QString& t : guardados) EXPECT_FALSE(t.contains("segredo2", Qt::CaseInsensitive)) << t.toStdString();
}

} // namespace
} // namespace nerim::teste
