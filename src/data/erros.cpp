// How the data layer records, words and judges database failures.
#include "data/camada_basedados.h"

#include "platform/encerramento.h"
#include "platform/mensagens.h"
#include "base/registro.h"
#include "base/vb.h"

#include <new>

namespace nerim {

using namespace plataforma;

namespace {

// Error numbers that Erro_Tratar answers with the busy-database Retry/Cancel box, in every mode
// and even when no error display was asked for.
bool numeroOcupado(long n) {
    switch (n) {
    case 3008: case 3046: case 3072: case 3158: case 3186: case 3187: case 3188: case 3189:
    case 3197: case 3218: case 3260: case 3261: case 3263:
        return true;
    default:
        return false;
    }
}

} // namespace

void Camada_BaseDados::Erro_Limpar() {
    ErroNumero = 0;
    ErroDescricao.clear();
}

// Records the exception being handled in ErroNumero and ErroDescricao, so it must be called inside
// a catch block. With no current exception, it records 0 and an empty text. Clauses are tried in
// order: engine errors, numbered errors, out-of-memory as 7, and any other std::exception as 51.
void Camada_BaseDados::Erro_Carregar() {
    long numero = 0;
    QString descricao;
    const std::vector<db::ErrorEntry>* lista = nullptr;
    if (auto atual = std::current_exception()) {
        try {
            std::rethrow_exception(atual);
        } catch (const db::EngineError& e) {
            numero = e.numero();
            descricao = e.descricao();
            lista = &e.errors();
            // The generic ODBC failure says nothing: the server's own first
            // error is the useful one.
            if (numero == 3146 && TipoBancoDados != 0) {
                // An exception that carries no server error list falls back to the engine's list.
                const auto& l = lista->empty() ? MotorDAO().errors() : *lista;
                if (!l.empty()) {
                    numero = l.front().number;
                    descricao = l.front().description;
                }
            }
        } catch (const ErroNumerado& e) {
            numero = e.numero();
            descricao = e.descricao();
        } catch (const std::bad_alloc&) {
            numero = 7;
            descricao = DescricaoErro(7);
        } catch (const std::exception& e) {
            numero = 51;
            descricao = QStringLiteral("Erro interno: ") + QString::fromLocal8Bit(e.what());
        }
    }
    ErroNumero = std::int32_t(numero);
    ErroDescricao = descricao;
    // A failed statement's pending pairs are dropped so they cannot reach the next record.
    EDITAR_Limpar();
}

// Builds the message into ErroDescricao and decides what the caller does next. It returns the busy
// box's answer, vbRetry for duplicate links and for 1205 in mode 1, and otherwise vbCancel. Other
// modes get 0 with no box. In mode 1, a lost connection ends the program.
std::int16_t Camada_BaseDados::Erro_Tratar(bool vMostrarErro, const QString& vRotinaErro, const QString& vDetalhe,
                                           bool vAtualizacao, bool vLinkDuplicado, bool vMsgMovimentacao,
                                           const QString& sSql) {
    (void)sSql; // kept for the record only; never shown
    const bool conexaoPerdida = ErroNumero == 3151 || ErroNumero == 10054;
    QString msg = QStringLiteral("Ocorreu o erro ") + QString::number(ErroNumero) +
                  (vAtualizacao ? QStringLiteral(" na ATUALIZAÇÃO da") : QStringLiteral(" na")) +
                  QStringLiteral(" base de dados ") +
                  (TipoBancoDados == 0   ? QStringLiteral("(Access).")
                   : TipoBancoDados == 1 ? QStringLiteral("(SQL Server).")
                                         : QString()) +
                  " " + ErroDescricao;
    if (!Trim(vDetalhe).isEmpty()) msg += "\n\n" + vDetalhe;
    // When the connection is lost, the redo-the-operation line is replaced by a blank line and, in
    // mode 1, the connection notice.
    if (!conexaoPerdida && vMsgMovimentacao) {
        msg += QStringLiteral("\n\nA movimentação não foi efetuada. Você deve refazer a operação.");
    } else {
        msg += "\n";
        if (TipoBancoDados == 1 && conexaoPerdida) msg += QStringLiteral("Não foi possível se conectar ao SQL Server.");
    }
    if (!Trim(vRotinaErro).isEmpty()) msg += "\n(" + vRotinaErro + ")";
    // Connect strings can reach a description; their passwords never show.
    msg = RemoverSenhas(msg);
    ErroDescricao = msg;

    if (numeroOcupado(ErroNumero)) {
        return std::int16_t(MsgBox(QStringLiteral("A movimentação não pode ser efetuada pois a base de dados está ocupada!") +
                                       "\n\n" + msg,
                                   vbRetryCancel | vbExclamation));
    }
    if (TipoBancoDados == 0) {
        // The duplicate-link retry returns without showing anything.
        if (vLinkDuplicado && ErroNumero == 3022) return vbRetry;
        if (vMostrarErro) MsgBox(msg, vbCritical);
        return vbCancel;
    }
    if (TipoBancoDados == 1) {
        if (vLinkDuplicado && (ErroNumero == 3022 || ErroNumero == 2601)) return vbRetry;
        if (ErroNumero == 1205) return vbRetry;
        if (conexaoPerdida) {
            msg += QStringLiteral("\n\nO programa será encerrado!");
            ErroDescricao = msg;
            MsgBox(msg, vbCritical, QStringLiteral("A T E N Ç Ã O"));
            Encerrar(0);
        }
        if (vMostrarErro) MsgBox(msg, vbCritical);
        return vbCancel;
    }
    return 0;
}

// Joins the engine's error list as "(number-description)" pieces behind a newline, so the result
// can be appended to a message. It is empty unless the shared instance exists and is in mode 1.
QString Camada_BaseDados::Func_Get_Error_DAO() {
    // Always the shared instance's mode, whichever instance is asked.
    if (!BaseDadosCriada() || BaseDados().TipoBancoDados != 1) return {};
    QString r;
    try {
        for (const auto& e : MotorDAO().errors())
            r += "(" + QString::number(e.number) + "-" + e.description + ")";
    } catch (const ErroNumerado& e) {
        MsgBox(QStringLiteral("Ocorreu o erro ") + QString::number(e.numero()) + " - " + e.descricao() + "\n" +
               QStringLiteral("Camada_BaseDados.Func_Get_Error_DAO"));
        return r;
    }
    if (!Trim(r).isEmpty()) r = "\n" + r;
    return RemoverSenhas(r);
}

} // namespace nerim
