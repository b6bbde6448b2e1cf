#include "revisao/inicio.h"

#include "revisao/gravacao.h"
#include "revisao/textos.h"

#include "base/instalacao.h"
#include "base/registro.h"
#include "base/sessao.h"
#include "base/utilitarios.h"
#include "base/vb.h"
#include "common/senhas.h"
#include "config/configbase.h"
#include "data/camada_basedados.h"
#include "permissoes/permissoes.h"
#include "platform/encerramento.h"
#include "service/historico.h"

#include <QFileInfo>

#include <unistd.h>

#include <cstdio>

namespace nerim::revisao {

bool IniciarModulo(const Opcoes& o, MensagensNoTerminal& msgs, QString& erro, int& status) {
    status = 1;
    const Instalacao& cfg = instalacao();
    if (!cfg.problema.isEmpty()) {
        erro = cfg.problema;
        return false;
    }
    Sessao = {};
    // The host always gives a whole path; a person may not.
    Sessao.Caminho_Base = QFileInfo(o.base).absoluteFilePath();
    // The logs and the default report go beside the database, also when it
    // is named relative to the working folder or has another name than the
    // host's (whose rule would make a folder of the file's own name).
    Sessao.Pasta = QFileInfo(Sessao.Caminho_Base).absolutePath() + u'/';
    Sessao.Funcionario = QString::number(o.funcionario);
    Sessao.Numero_Funcionario = o.funcionario;
    Sessao.Cliente = o.cliente;
    Sessao.Conexao = Trim(o.conexao).isEmpty() ? QStringLiteral(";pwd=") + valorDeConexao(cfg.senhaBancoPadrao) : u';' + o.conexao;
    Sessao.Msg_Fechar = QStringLiteral("FECHAR PRADEX:");
    Sessao.Msg_Atualizar = QStringLiteral("ATUALIZAR PRADEX:");
    Sessao.Debugar = fExisteArquivo(CaminhoInstalacao(Sessao.Pasta, QStringLiteral("Dlls/Debugar.dll")));

    if (!o.historico) {
        const auto conta = cfg.conta(o.cliente);
        if (!conta) {
            erro = QStringLiteral("O cliente ") + o.cliente + QStringLiteral(" não tem conta do serviço em ") +
                   caminhoInstalacao() + u'.';
            status = 2;
            return false;
        }
        if (cfg.servicoEndereco.isEmpty()) {
            erro = QStringLiteral("O endereço do serviço (Servico/Endereco) não está no arquivo de configurações ") +
                   caminhoInstalacao() + QStringLiteral(". A revisão não pode ser feita.");
            return false;
        }
        Config_Servico.Usuario = conta->usuario;
        Config_Servico.Senha = conta->senha;
        Config_Servico.URL = cfg.servicoEndereco + QStringLiteral("/webservices/wsProdutos.asmx");
        Config_Servico.SOAPAction = cfg.servicoNamespace + QStringLiteral("retornarInformacoesProdutoV3");
    }

    // Some routines of the data layer end the program on their own (after
    // their message); for the review that is a failed run, not a finished one.
    BaseDados();
    plataforma::aoEncerrar([] {
        std::fputs("nerim-revisao: a revisão parou antes do fim.\n", stderr);
        std::fflush(stderr);
        ::_exit(1);
    });
    try {
        BaseDados().BASE_Definir(Sessao.Caminho_Base, Sessao.Conexao, true, true, false, false, false, false);
    } catch (const std::exception& e) {
        const auto* n = dynamic_cast<const ErroNumerado*>(&e);
        if (n && ErroDeTrava(n->numero())) {
            GravarErroSemAviso(RemoverSenhas(MensagemDeErro(n->numero(), n->descricao())), QStringLiteral("Revisao"));
            erro = QStringLiteral("A base ") + o.base + QStringLiteral(" está travada por outro programa há mais de %1 "
                                                                      "segundos: a revisão não começou. Rode de novo quando "
                                                                      "ela for liberada.")
                                                       .arg(kEsperaDoHistorico.count() / 1000);
        } else {
            erro = QStringLiteral("A base ") + o.base + QStringLiteral(" não pôde ser aberta: ") + RemoverSenhas(TextoErro(e));
        }
        return false;
    }
    if (!BaseDados().BancoDados()) {
        erro = QStringLiteral("A base ") + o.base + QStringLiteral(" não pôde ser aberta.");
        return false;
    }
    // Read before any batch: both may write their defaults.
    const bool lido = ComRegraDeFalha(QStringLiteral("Revisao.Preparar"), [&] {
        Sessao.Usa_Aliquota_Real = Func_Verifica_Habilitacao(9141, 0, false, true);
        ConfigBase();
    });
    if (!lido) {
        erro = QStringLiteral("A configuração da base não pôde ser lida: ") + msgs.ultima();
        return false;
    }
    if (!o.historico) Sub_Verifica_Tabela_Pradex();
    return true;
}

} // namespace nerim::revisao
