/*
 * Starts the module from its command line. Main checks the line and the settings, waits until no
 * other window of the module is open, reads the ';'-separated fields into Sessao, takes the
 * client's service account, opens the host database and runs the requested operation. The
 * consultation path checks the service settings, which builds Config_Servico's URL and SOAPAction,
 * then starts its post ahead and shows the window. The fields must be read before anything uses
 * Sessao, and the service settings must be set before the post ahead. The process ends unless a
 * consultation or history window is left visible.
 */
#include "startup/module.h"

#include "common/senhas.h"
#include "data/camada_basedados.h"
#include "platform/area_transferencia.h"
#include "platform/encerramento.h"
#include "platform/mensagens.h"
#include "screens/frm_consultar.h"
#include "screens/frm_historico.h"
#include "screens/frm_objetos.h"
#include "screens/frm_selecionar_produto.h"
#include "service/historico.h"
#include "service/module_web.h"
#include "service/reserva.h"
#include "base/instalacao.h"
#include "permissoes/permissoes.h"
#include "base/registro.h"
#include "startup/rotinas_danfe.h"
#include "base/sessao.h"
#include "base/utilitarios.h"
#include "base/vb.h"
#include "ui/temas.h"

#include <QApplication>

#include <algorithm>

namespace nerim {

using namespace plataforma;

// Rejoins the arguments with spaces, so a field split across arguments comes back whole: {"a;b",
// "c;d"} gives "a;b c;d", whose fields are a, "b c" and d.
QString LinhaDeComando(const QStringList& argumentos) { return argumentos.join(u' '); }

const QStringList& TitulosDoModulo() {
    // The titles looked for when checking whether a window of the module is already open.
    static const QStringList t{
        QStringLiteral("Consultar da Tributação do Produto"), QStringLiteral("Histórico da Tributação do Produto"),
        QStringLiteral("Objetos do Pradex"),                  QStringLiteral("Seleciona Produto"),
        QStringLiteral("Detalhes do Histórico"),
    };
    return t;
}

namespace {

// The consultation window's first activation posts the command line's
// barcode unless it was consulted today. Everything that request needs is
// known here, so it starts now and runs while the window is built and
// painted; the window's post takes its answer. Only a code that the window's
// box keeps as it is (printable text) goes ahead, so that the two requests
// are the same. Work nobody sees: any failure here only means no head start.
void AnteciparConsulta() {
    try {
        const QString codigo = Sessao.Codigo;
        // A blank code, or one with any non-printable character, gets no head start.
        if (Trim(codigo).isEmpty() ||
            std::any_of(codigo.begin(), codigo.end(), [](QChar c) { return !c.isPrint(); }))
            return;
        // Only a definite false goes on: already consulted (true) and unknown (no value) both stop
        // here.
        if (Func_Consultado_Hoje(codigo) != std::optional<bool>(false)) return;
        // Another program asking for it now: its row will be shown.
        if (Func_Reservar_Consulta(codigo) == Reserva::Perdida) return;
        // Checked again once the reservation is held, since the row may have been written in
        // between; the reservation just taken is then given back.
        if (Func_Consultado_Hoje(codigo) != std::optional<bool>(false)) {
            Sub_Liberar_Consulta(codigo);
            return;
        }
        Sub_Antecipar_Post_WebService(
            Config_Servico.URL, Config_Servico.SOAPAction,
            Func_Monta_XML_Para_Post_Pradex(Config_Servico.Usuario, Config_Servico.Senha, codigo, QString()));
    } catch (const std::exception&) {
    }
}

void verificarProgramaJaAberto() {
    static const QString pergunta =
        QStringLiteral("Existe uma operação de NerimPradex ainda em aberto.\nVocê deve fechar a última operação da "
                       "NerimPradex para continuar a nova solicitação. Após fechá-la, clique em OK para prosseguir.");
    // Loops until none of the titles is found. OK checks again, while Cancel copies
    // Sessao.Msg_Fechar to the clipboard and ends the process, which is why Main sets that message
    // before calling this.
    for (;;) {
        bool aberto = false;
        for (const QString& titulo : TitulosDoModulo())
            if (fProgramaJaAberto(titulo, true, 0)) {
                aberto = true;
                break;
            }
        if (!aberto) return;
        // The second button, Cancel, is the default.
        if (MsgBox(pergunta, vbOKCancel | vbQuestion | vbDefaultButton2) == vbCancel) {
            areaTransferencia().definirTexto(Sessao.Msg_Fechar);
            Encerrar(0);
        }
    }
}

const QString& campo(const QStringList& campos, qsizetype i) {
    // A line with too few fields throws ErroVB(9) instead of reading past the list.
    if (i >= campos.size()) throw ErroVB(9);
    return campos[i];
}

} // namespace

// Expects base;employee;client;code;operation, plus an optional sixth connection field. For
// example, "base.db;12;C1;789;CONSULTA-PRADEX" fills the first five fields and leaves the
// connection to the default password.
void LerCamposDaLinha(const QString& linha) {
    const QStringList campos = linha.split(u';');
    // split always yields at least one element, so the first field is read without campo's check.
    Sessao.Caminho_Base = campos[0];
    Sessao.Pasta = DerivarPasta(Sessao.Caminho_Base);
    Sessao.Funcionario = campo(campos, 1);
    Sessao.Cliente = campo(campos, 2);
    Sessao.Codigo = campo(campos, 3);
    Sessao.Operacao = campo(campos, 4);
    Sessao.Conexao = ConexaoDosCampos(campos, instalacao().senhaBancoPadrao);
}

QString ConexaoDosCampos(const QStringList& campos, const QString& senhaPadrao) {
    // A non-blank sixth field is used as given after a leading ';', so "pwd=x" gives ";pwd=x".
    // Otherwise the settings' default password goes through valorDeConexao.
    if (campos.size() > 5 && !Trim(campos[5]).isEmpty()) return u';' + campos[5];
    return QStringLiteral(";pwd=") + valorDeConexao(senhaPadrao);
}

void Main(const QString& linhaDeComando) {
    ComRegraDeFalha(QStringLiteral("Module.main"), [&] {
        sub_Grava_Debug(QStringLiteral("Main 'A01'"));
        Sessao.Cancelado = false;
        Sessao.Msg_Fechar = QStringLiteral("FECHAR PRADEX:");
        Sessao.Msg_Atualizar = QStringLiteral("ATUALIZAR PRADEX:");
        // A blank line cannot supply the fields, so the module stops before any lookup.
        if (Trim(linhaDeComando).isEmpty()) {
            sub_Grava_Debug(QStringLiteral("Main 'A13'"));
            MsgBox(QStringLiteral("Não é possível executar o Nerim Pradex. Informações inválidas."), vbCritical);
            sub_Grava_Debug(QStringLiteral("Main 'A14'"));
            Encerrar(0);
        }

        // A settings file that cannot be trusted is said at once, not found
        // out later as a silent end or a password sent wrong.
        if (!instalacao().problema.isEmpty()) {
            MsgBox(instalacao().problema, vbCritical);
            Encerrar(0);
        }

        verificarProgramaJaAberto();
        LerCamposDaLinha(linhaDeComando);
        sub_Grava_Debug(QStringLiteral("Main 'A02'"));

        // When there is no account for the client, user and password stay empty, and
        // Sub_Consultar_Pradex then ends the module.
        const auto conta = instalacao().conta(Sessao.Cliente);
        Config_Servico.Usuario = conta ? conta->usuario : QString();
        Config_Servico.Senha = conta ? conta->senha : QString();

        // Debugar is set only when that file exists under Sessao.Pasta, which is derived from the
        // base path.
        Sessao.Debugar = fExisteArquivo(CaminhoInstalacao(Sessao.Pasta, QStringLiteral("Dlls/Debugar.dll")));
        sub_Grava_Debug(QStringLiteral("Main 'A04'"));

        // The data layer reports its own failures and ends the module.
        BaseDados().BASE_Definir(Sessao.Caminho_Base, Sessao.Conexao, false, true, false, false, false, false);
        sub_Grava_Debug(QStringLiteral("Main 'A05'"));

        Sessao.Usa_Aliquota_Real = Func_Verifica_Habilitacao(9141, 0, false, true);

        Sessao.Numero_Funcionario = CLng(Sessao.Funcionario);

        InstalarJanelaSelecaoProduto();
        frmObjetos& objetos = frmObjetos_Carregar();
        temas::Sub_Aplicar_Tema(*objetos.CommandBars);
        sub_Grava_Debug(QStringLiteral("Main 'A06'"));

        // Compared upper-cased, so consulta-pradex also matches; any other operation does nothing
        // and falls through to the final check.
        const QString operacao = UCase(Sessao.Operacao);
        if (operacao == QStringLiteral("CONSULTA-PRADEX")) {
            sub_Grava_Debug(QStringLiteral("Main 'A07'"));
            Sub_Consultar_Pradex();
            sub_Grava_Debug(QStringLiteral("Main 'A08'"));
        } else if (operacao == QStringLiteral("CONFIGURAR-PRADEX")) {
            sub_Grava_Debug(QStringLiteral("Main 'A09'"));
            MsgBox(QStringLiteral("Função desabilitada."), vbInformation);
            sub_Grava_Debug(QStringLiteral("Main 'A10'"));
        } else if (operacao == QStringLiteral("HISTORICO-PRADEX")) {
            sub_Grava_Debug(QStringLiteral("Main 'A11'"));
            (new frm_Historico)->show();
            sub_Grava_Debug(QStringLiteral("Main 'A12'"));
        }
        sub_Grava_Debug(QStringLiteral("Main 'A15' FIM"));
    });
    // Without an open window nothing keeps the module alive.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && (dynamic_cast<frm_Consultar*>(w) || dynamic_cast<frm_Historico*>(w))) return;
    // Reached when no consultation or history window is visible, for example after
    // CONFIGURAR-PRADEX or an unknown operation.
    Encerrar(0);
}

void Sub_Consultar_Pradex() {
    ComRegraDeFalha(QStringLiteral("Module.Sub_Consultar_Pradex"), [&] {
        sub_Grava_Debug(QStringLiteral("Sub_Consultar_Pradex 'B01'"));
        Sub_Verificar_Config();
        sub_Grava_Debug(QStringLiteral("Sub_Consultar_Pradex 'B02'"));
        // The two values are joined before trimming, so the module ends only when both are blank
        // or whitespace.
        if (Trim(Config_Servico.Usuario + Config_Servico.Senha).isEmpty()) Encerrar(0);
        sub_Grava_Debug(QStringLiteral("Sub_Consultar_Pradex 'B03'"));
        // Placed after Sub_Verificar_Config because it posts to the URL and SOAPAction that call
        // sets.
        AnteciparConsulta();
        (new frm_Consultar)->show();
        sub_Grava_Debug(QStringLiteral("Sub_Consultar_Pradex 'B04' FIM"));
    });
}

void Sub_Verificar_Config() {
    ComRegraDeFalha(QStringLiteral("Module.Sub_Verificar_Config"), [&] {
        sub_Grava_Debug(QStringLiteral("Sub_Verificar_Config 'C01'"));
        Sub_Verifica_Tabela_Pradex();
        sub_Grava_Debug(QStringLiteral("Sub_Verificar_Config 'C02'"));
        // Without an address no URL can be built, so the module names the file it read and ends.
        if (instalacao().servicoEndereco.isEmpty()) {
            MsgBox(QStringLiteral("O endereço do serviço (Servico/Endereco) não está no arquivo de configurações ") +
                       caminhoInstalacao() + QStringLiteral(". A consulta não pode ser feita."),
                   vbCritical);
            Encerrar(0);
        }
        Config_Servico.URL = instalacao().servicoEndereco + QStringLiteral("/webservices/wsProdutos.asmx");
        sub_Grava_Debug(QStringLiteral("Sub_Verificar_Config 'C03'"));
        // Namespace and operation name are joined with nothing between them: "ns/" gives
        // "ns/retornarInformacoesProdutoV3".
        Config_Servico.SOAPAction = instalacao().servicoNamespace + QStringLiteral("retornarInformacoesProdutoV3");
        sub_Grava_Debug(QStringLiteral("Sub_Verificar_Config 'C04' Fim"));
    });
}

} // namespace nerim
