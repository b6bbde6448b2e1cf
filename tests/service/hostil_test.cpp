// A service that misbehaves (tests/hostil) against the real post and history:
// a cut, mis-encoded, oversized or redirected answer is a failed exchange,
// logged, with nothing stored or offered; an answer in another declared
// encoding is read in it.
#include "apoio.h"
#include "hostil.h"

#include "service/module_web.h"
#include "service/module_xml.h"
#include "startup/module.h"
#include "base/utilitarios.h"

namespace nerim::teste {
namespace {

class Hostil : public BaseServico {
protected:
    void SetUp() override {
        BaseServico::SetUp();
        Sessao.Cliente = "0001";
        Config_Servico.Usuario = "loja0001";
        Config_Servico.Senha = "segredo1";
        Sessao.Codigo = "7891000100011";
    }
    // Posts the session's barcode to a new service answering `caso`.
    QString postar(const QString& caso, QString& mensagem, const QString& extra = {}, qint64 tamanho = 0) {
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
        const QString pedido = Func_Monta_XML_Para_Post_Pradex(Config_Servico.Usuario, Config_Servico.Senha,
                                                               Sessao.Codigo, {});
        return Func_Post_WebService(Config_Servico.URL, Config_Servico.SOAPAction, pedido, mensagem);
    }
    std::unique_ptr<ServicoHostil> servico;
};

TEST_F(Hostil, RespostaQueNaoEhDocumentoInteiroELegivelNaoViraProposta) {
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
        // Past the cap nothing more is read, whether the length is announced or not.
        {"enorme", "RespostaMaximaKB=64\n", 200 * 1024, "a resposta passou do limite de 64 KB (Servico/RespostaMaximaKB)"},
        {"enorme-sem-tamanho", "RespostaMaximaKB=64\n", 200 * 1024,
         "a resposta passou do limite de 64 KB (Servico/RespostaMaximaKB)"},
    };
    int entradas = 0;
    for (const auto& c : casos) {
        SCOPED_TRACE(c.caso);
        QString mensagem = "guardada";
        EXPECT_EQ(postar(c.caso, mensagem, c.extra, c.tamanho), "");
        EXPECT_EQ(mensagem, "guardada");
        EXPECT_EQ(XML_Consulta, "");
        EXPECT_TRUE(linhas().empty());
        const QString log = logErros();
        EXPECT_EQ(log.count(":ModuleWeb.Func_Post_WebService)"), ++entradas) << log.toStdString();
        EXPECT_TRUE(log.contains(QString::fromUtf8(c.noLog))) << log.toStdString();
    }
    EXPECT_TRUE(msgs->mostradas.empty()) << textosMostrados().join("\n").toStdString();
}

TEST_F(Hostil, CodificacaoDeclaradaEhAUsada) {
    for (const char* caso : {"latin1", "latin1-declarada"}) {
        SCOPED_TRACE(caso);
        QString mensagem;
        const QString r = postar(caso, mensagem);
        EXPECT_EQ(Func_Buscar_Valor_Tag_XML("nome", r), QString::fromUtf8("AÇÚCAR CRISTAL 5KG"));
        EXPECT_TRUE(r.contains(QString::fromUtf8("Redução da base de cálculo"))) << r.toStdString();
        EXPECT_EQ(linhas().back().xml, "<Pradex>" + Func_Tira_Acentos(r, true) + "</Pradex>");
    }
    EXPECT_EQ(linhas().size(), 2u);
    EXPECT_TRUE(msgs->mostradas.empty()) << textosMostrados().join("\n").toStdString();
}

TEST_F(Hostil, RedirecionamentoEFaltaDeAutorizacaoFicamNoLogComOStatus) {
    QString mensagem;
    EXPECT_EQ(postar("redirecionamento", mensagem), "");
    EXPECT_EQ(servico->pedidos(), QStringList{"/webservices/wsProdutos.asmx"}) << "the redirect is not followed";
    EXPECT_TRUE(logErros().contains("O serviço respondeu com o status HTTP 302, um redirecionamento para https://127.0.0.1:" +
                                    QString::number(servico->porta) + "/seguido que não foi seguido, sem mensagem"))
        << logErros().toStdString();
    EXPECT_EQ(postar("nao-autorizado", mensagem), "");
    EXPECT_TRUE(logErros().contains("O serviço respondeu com o status HTTP 401, sem mensagem")) << logErros().toStdString();
    EXPECT_EQ(mensagem, "");
    EXPECT_TRUE(linhas().empty());
    EXPECT_TRUE(msgs->mostradas.empty()) << textosMostrados().join("\n").toStdString();
}

} // namespace
} // namespace nerim::teste
