#pragma once
// The consultation window's life in one place: which state it is in, and
// what each event (the timer's second, the host's close request, Apply,
// Sair or the close box, a lock on the history) does there. The window
// carries out the effects; this class decides them and has no widgets.

namespace nerim {

class VidaDaConsulta {
public:
    enum class Estado {
        Criada,            // built; its loading has not ended well
        Carregada,         // loaded; the first activation consults
        Pronta,            // the comparison (or the name search) is shown
        Postando,          // the service is asked
        Escolhendo,        // inside the post, the product choice window is open
        PedidoRetido,      // asked, and the host's close request waits for the answer
        AtendendoPedido,   // the close request is served: the module ends
        Aplicada,          // the proposal was handed to the host: the module ends
        AguardandoHistorico, // held history writes are waited for before the end
    };

    enum class Evento {
        Carregou,           // Form_Load ended without a failure
        Ativada,            // the window's first activation
        Tique,              // Timer1's second
        PedidoDeFechar,     // the host put its close request on the clipboard
        InicioDoPost,
        FimDoPost,
        Aplicou,            // the proposal is on the clipboard
        AplicacaoDesfeita,  // the row could not be marked: the text was taken back
        Fechar,             // Sair, Escape, the close box or a Cancel that closes
        InicioDaEscolha,    // the product choice window opened (inside the post)
        FimDaEscolha,       // it closed
        InicioDaEspera,
        FimDaEspera,
        NovaConsulta,
        TravaEncontrada,    // the day's count met another program's lock
        TravaLiberada,      // the day's count was read again
        RegistroRetido,     // this consultation's row waits for that lock
    };

    enum class Efeito {
        Nenhum,
        Consultar,           // the first consultation (or the name search)
        TentarRetidos,       // store held history writes, briefly
        Reter,               // the close request waits for the answer
        FecharEscolha,       // the choice window is closed as its Sair would; the request then waits as Reter
        EncerrarEspera,      // the wait for the history gives up now (the held rows logged)
        AtenderPedido,       // store, tell, clear the clipboard, end
        ResponderFechar,     // "FECHAR PRADEX:" for the host, then end
        ManterAplicacao,     // this run's apply text stays for the host, then end
        AvisarTrava,         // the user is told once that the row waits
    };

    // Moves to the next state and says what the window must do.
    Efeito ao(Evento evento);

    Estado estado() const { return estado_; }
    // The day's count last met another program's lock: a consultation's row
    // is then tried at once, so the lock is held and told where it always was.
    bool travado() const { return travado_; }

private:
    Estado estado_ = Estado::Criada;
    Estado antesDaEspera_ = Estado::Pronta;
    bool travado_ = false;
    bool avisado_ = false;
};

} // namespace nerim
