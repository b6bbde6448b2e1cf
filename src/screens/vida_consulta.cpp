#include "screens/vida_consulta.h"

namespace nerim {

using E = VidaDaConsulta::Estado;
using Ev = VidaDaConsulta::Evento;
using F = VidaDaConsulta::Efeito;

VidaDaConsulta::Efeito VidaDaConsulta::ao(Evento evento) {
    switch (evento) {
    case Ev::Carregou:
        if (estado_ == E::Criada) estado_ = E::Carregada;
        return F::Nenhum;

    case Ev::Ativada:
        if (estado_ != E::Carregada) return F::Nenhum;
        estado_ = E::Pronta;
        return F::Consultar;

    case Ev::Tique:
        // While a close request is served, or the end waits for the history,
        // nothing else is tried and the clipboard is not read again.
        switch (estado_) {
        case E::Criada:
        case E::Carregada:
        case E::Pronta:
        case E::Postando:
        case E::Escolhendo:
        case E::Aplicada: return F::TentarRetidos;
        default: return F::Nenhum;
        }

    case Ev::PedidoDeFechar:
        switch (estado_) {
        case E::Postando:
            // The answer is stored first.
            estado_ = E::PedidoRetido;
            return F::Reter;
        case E::Escolhendo:
            // Nobody may be at the choice window: it is closed without a
            // choice, and the end of the post serves the request.
            estado_ = E::PedidoRetido;
            return F::FecharEscolha;
        case E::AguardandoHistorico:
            // The host waits for the end: the held rows are given up (logged).
            return F::EncerrarEspera;
        case E::Criada:
        case E::Carregada:
        case E::Pronta:
        case E::Aplicada: estado_ = E::AtendendoPedido; return F::AtenderPedido;
        default: return F::Nenhum;
        }

    case Ev::InicioDoPost:
        if (estado_ == E::Criada || estado_ == E::Carregada || estado_ == E::Pronta) estado_ = E::Postando;
        return F::Nenhum;

    case Ev::FimDoPost:
        if (estado_ == E::PedidoRetido) {
            estado_ = E::AtendendoPedido;
            return F::AtenderPedido;
        }
        if (estado_ == E::Postando || estado_ == E::Escolhendo) estado_ = E::Pronta;
        return F::Nenhum;

    case Ev::InicioDaEscolha:
        if (estado_ == E::Postando) estado_ = E::Escolhendo;
        return F::Nenhum;

    case Ev::FimDaEscolha:
        if (estado_ == E::Escolhendo) estado_ = E::Postando;
        return F::Nenhum;

    case Ev::Aplicou:
        // Apply is enabled only on a shown comparison.
        if (estado_ == E::Criada || estado_ == E::Carregada || estado_ == E::Pronta) estado_ = E::Aplicada;
        return F::Nenhum;

    case Ev::AplicacaoDesfeita:
        if (estado_ == E::Aplicada) estado_ = E::Pronta;
        return F::Nenhum;

    case Ev::Fechar: {
        // Decided by this run's own Apply: an "ATUALIZAR PRADEX:" still on
        // the clipboard may be an earlier run's answer.
        const E efetivo = estado_ == E::AguardandoHistorico ? antesDaEspera_ : estado_;
        return efetivo == E::Aplicada ? F::ManterAplicacao : F::ResponderFechar;
    }

    case Ev::InicioDaEspera:
        if (estado_ == E::AguardandoHistorico) return F::Nenhum;
        antesDaEspera_ = estado_;
        estado_ = E::AguardandoHistorico;
        return F::Nenhum;

    case Ev::FimDaEspera:
        if (estado_ == E::AguardandoHistorico) estado_ = antesDaEspera_;
        return F::Nenhum;

    case Ev::NovaConsulta: avisado_ = false; return F::Nenhum;

    case Ev::TravaEncontrada: travado_ = true; return F::Nenhum;

    case Ev::TravaLiberada: travado_ = false; return F::Nenhum;

    case Ev::RegistroRetido:
        if (avisado_) return F::Nenhum;
        avisado_ = true;
        return F::AvisarTrava;
    }
    return F::Nenhum;
}

} // namespace nerim
