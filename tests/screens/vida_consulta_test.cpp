// The consultation window's life: what each event does in each state.
#include "screens/vida_consulta.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace nerim::teste {
namespace {

using E = VidaDaConsulta::Estado;
using Ev = VidaDaConsulta::Evento;
using F = VidaDaConsulta::Efeito;

// How the window reaches each state.
struct Caminho {
    const char* nome;
    std::vector<Ev> eventos;
    E estado;
};

const Caminho kCriada{"criada", {}, E::Criada};
const Caminho kCarregada{"carregada", {Ev::Carregou}, E::Carregada};
const Caminho kPronta{"pronta", {Ev::Carregou, Ev::Ativada}, E::Pronta};
const Caminho kPostando{"postando", {Ev::Carregou, Ev::Ativada, Ev::InicioDoPost}, E::Postando};
const Caminho kEscolhendo{"escolhendo", {Ev::Carregou, Ev::Ativada, Ev::InicioDoPost, Ev::InicioDaEscolha},
                          E::Escolhendo};
const Caminho kRetidoNaEscolha{"pedido retido na escolha",
                               {Ev::Carregou, Ev::Ativada, Ev::InicioDoPost, Ev::InicioDaEscolha, Ev::PedidoDeFechar},
                               E::PedidoRetido};
const Caminho kRetido{"pedido retido", {Ev::Carregou, Ev::Ativada, Ev::InicioDoPost, Ev::PedidoDeFechar},
                      E::PedidoRetido};
const Caminho kAtendendo{"atendendo pedido", {Ev::Carregou, Ev::Ativada, Ev::PedidoDeFechar}, E::AtendendoPedido};
const Caminho kAplicada{"aplicada", {Ev::Carregou, Ev::Ativada, Ev::Aplicou}, E::Aplicada};
const Caminho kEsperaAplicada{"aguardando após aplicar",
                              {Ev::Carregou, Ev::Ativada, Ev::Aplicou, Ev::InicioDaEspera}, E::AguardandoHistorico};
const Caminho kEsperaFechada{"aguardando após fechar", {Ev::Carregou, Ev::Ativada, Ev::InicioDaEspera},
                             E::AguardandoHistorico};

VidaDaConsulta em(const Caminho& c) {
    VidaDaConsulta v;
    for (Ev e : c.eventos) v.ao(e);
    return v;
}

struct Caso {
    const Caminho* de;
    Ev evento;
    F efeito;
    E para;
};

TEST(VidaDaConsulta, CadaEventoEmCadaEstado) {
    const Caso casos[] = {
        // The host's close request: served at once, held during the post
        // (the choice window closed for it), not heard again while it is
        // served; while the end waits for the history it ends the wait.
        {&kCriada, Ev::PedidoDeFechar, F::AtenderPedido, E::AtendendoPedido},
        {&kCarregada, Ev::PedidoDeFechar, F::AtenderPedido, E::AtendendoPedido},
        {&kPronta, Ev::PedidoDeFechar, F::AtenderPedido, E::AtendendoPedido},
        {&kPostando, Ev::PedidoDeFechar, F::Reter, E::PedidoRetido},
        {&kRetido, Ev::PedidoDeFechar, F::Nenhum, E::PedidoRetido},
        {&kAtendendo, Ev::PedidoDeFechar, F::Nenhum, E::AtendendoPedido},
        {&kAplicada, Ev::PedidoDeFechar, F::AtenderPedido, E::AtendendoPedido},
        {&kEsperaFechada, Ev::PedidoDeFechar, F::EncerrarEspera, E::AguardandoHistorico},
        {&kEsperaAplicada, Ev::PedidoDeFechar, F::EncerrarEspera, E::AguardandoHistorico},
        {&kEscolhendo, Ev::PedidoDeFechar, F::FecharEscolha, E::PedidoRetido},
        {&kRetidoNaEscolha, Ev::PedidoDeFechar, F::Nenhum, E::PedidoRetido},
        // The choice window opens and closes inside the post; the held
        // request outlives its closing and is served at the post's end.
        {&kPostando, Ev::InicioDaEscolha, F::Nenhum, E::Escolhendo},
        {&kPronta, Ev::InicioDaEscolha, F::Nenhum, E::Pronta},
        {&kEscolhendo, Ev::FimDaEscolha, F::Nenhum, E::Postando},
        {&kRetidoNaEscolha, Ev::FimDaEscolha, F::Nenhum, E::PedidoRetido},
        {&kRetidoNaEscolha, Ev::FimDoPost, F::AtenderPedido, E::AtendendoPedido},
        {&kEscolhendo, Ev::FimDoPost, F::Nenhum, E::Pronta},
        {&kEscolhendo, Ev::Tique, F::TentarRetidos, E::Escolhendo},
        {&kEscolhendo, Ev::Fechar, F::ResponderFechar, E::Escolhendo},
        // The end of the post serves a held request.
        {&kPostando, Ev::FimDoPost, F::Nenhum, E::Pronta},
        {&kRetido, Ev::FimDoPost, F::AtenderPedido, E::AtendendoPedido},
        // The timer's second tries held writes unless the end is under way.
        {&kCriada, Ev::Tique, F::TentarRetidos, E::Criada},
        {&kPronta, Ev::Tique, F::TentarRetidos, E::Pronta},
        {&kPostando, Ev::Tique, F::TentarRetidos, E::Postando},
        {&kAplicada, Ev::Tique, F::TentarRetidos, E::Aplicada},
        {&kRetido, Ev::Tique, F::Nenhum, E::PedidoRetido},
        {&kAtendendo, Ev::Tique, F::Nenhum, E::AtendendoPedido},
        {&kEsperaAplicada, Ev::Tique, F::Nenhum, E::AguardandoHistorico},
        // Sair, Escape, the close box: the host reads "FECHAR PRADEX:" unless
        // this run applied, also while the end waits for the history.
        {&kCriada, Ev::Fechar, F::ResponderFechar, E::Criada},
        {&kPronta, Ev::Fechar, F::ResponderFechar, E::Pronta},
        {&kPostando, Ev::Fechar, F::ResponderFechar, E::Postando},
        {&kAtendendo, Ev::Fechar, F::ResponderFechar, E::AtendendoPedido},
        {&kAplicada, Ev::Fechar, F::ManterAplicacao, E::Aplicada},
        {&kEsperaAplicada, Ev::Fechar, F::ManterAplicacao, E::AguardandoHistorico},
        {&kEsperaFechada, Ev::Fechar, F::ResponderFechar, E::AguardandoHistorico},
        // Apply, and its undoing when the row cannot be marked.
        {&kPronta, Ev::Aplicou, F::Nenhum, E::Aplicada},
        {&kAplicada, Ev::AplicacaoDesfeita, F::Nenhum, E::Pronta},
        {&kAtendendo, Ev::Aplicou, F::Nenhum, E::AtendendoPedido},
        // The first activation consults once.
        {&kCarregada, Ev::Ativada, F::Consultar, E::Pronta},
        {&kCriada, Ev::Ativada, F::Nenhum, E::Criada},
        {&kPronta, Ev::Ativada, F::Nenhum, E::Pronta},
        // The wait for the history returns to where it started.
        {&kEsperaAplicada, Ev::FimDaEspera, F::Nenhum, E::Aplicada},
        {&kEsperaFechada, Ev::FimDaEspera, F::Nenhum, E::Pronta},
        {&kEsperaFechada, Ev::InicioDaEspera, F::Nenhum, E::AguardandoHistorico},
        // A lock changes no state.
        {&kPronta, Ev::TravaEncontrada, F::Nenhum, E::Pronta},
        {&kPostando, Ev::TravaLiberada, F::Nenhum, E::Postando},
    };
    for (const Caso& c : casos) {
        VidaDaConsulta v = em(*c.de);
        ASSERT_EQ(v.estado(), c.de->estado) << c.de->nome;
        EXPECT_EQ(v.ao(c.evento), c.efeito) << c.de->nome << ", evento " << static_cast<int>(c.evento);
        EXPECT_EQ(v.estado(), c.para) << c.de->nome << ", evento " << static_cast<int>(c.evento);
    }
}

TEST(VidaDaConsulta, TravaEAvisoUmaVezPorConsulta) {
    VidaDaConsulta v = em(kPronta);
    EXPECT_FALSE(v.travado());
    v.ao(Ev::TravaEncontrada);
    EXPECT_TRUE(v.travado());
    EXPECT_EQ(v.ao(Ev::RegistroRetido), F::AvisarTrava);
    EXPECT_EQ(v.ao(Ev::RegistroRetido), F::Nenhum);
    v.ao(Ev::TravaLiberada);
    EXPECT_FALSE(v.travado());
    // A new consultation whose row meets the lock again is told again.
    v.ao(Ev::NovaConsulta);
    EXPECT_EQ(v.ao(Ev::RegistroRetido), F::AvisarTrava);
}

} // namespace
} // namespace nerim::teste
