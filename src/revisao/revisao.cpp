#include "revisao/revisao.h"

#include "revisao/analise.h"
#include "revisao/comparacoes.h"
#include "revisao/gravacao.h"
#include "revisao/hoje.h"
#include "revisao/inicio.h"
#include "revisao/pedidos.h"
#include "revisao/relatorio.h"
#include "revisao/resumo.h"
#include "revisao/selecao.h"

#include "base/instalacao.h"
#include "base/registro.h"
#include "base/sessao.h"
#include "base/utilitarios.h"
#include "base/vb.h"
#include "data/camada_basedados.h"
#include "platform/relogio.h"
#include "service/historico.h"
#include "service/produtos_resposta.h"
#include "service/reserva.h"

#include <QDateTime>
#include <QScopeGuard>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <QFileInfo>

namespace nerim::revisao {

namespace {

inline constexpr qsizetype kComparacoesPendentes = 256;

// A product without rows to compare; only the lists show a name.
ResultadoProduto falha(qsizetype ordem, const QString& codigo, Desfecho d, const QString& mensagem) {
    ResultadoProduto r;
    r.ordem = ordem;
    r.codigo = codigo;
    r.desfecho = d;
    r.mensagem = mensagem;
    if (d == Desfecho::NaoEncontrado || d == Desfecho::Falhou || d == Desfecho::SemProposta) r.nome = NomeDoProduto(codigo);
    return r;
}

// The last line on standard output, for scripts: "saídas:" and a field
// "nome=caminho" for each file written, after a tab each. Tabs, line breaks
// and backslashes in a path are written \t, \n, \r and \\: one line of fields.
QString linhaDasSaidas(const std::vector<std::pair<QString, QString>>& saidas) {
    QString linha = QStringLiteral("saídas:");
    for (const auto& [nome, caminho] : saidas) {
        if (caminho.isEmpty()) continue;
        QString c = QFileInfo(caminho).absoluteFilePath();
        c.replace(u'\\', QStringLiteral("\\\\"))
            .replace(u'\t', QStringLiteral("\\t"))
            .replace(u'\n', QStringLiteral("\\n"))
            .replace(u'\r', QStringLiteral("\\r"));
        linha += u'\t' + nome + u'=' + c;
    }
    return linha + u'\n';
}

// A run: the selection (selecao.h), today's answers (hoje.h), the requests
// (pedidos.h), the analysis (analise.h), the stored rows (gravacao.h), the
// report (relatorio.h, resumo.h).
class Revisao {
public:
    Revisao(const Opcoes& o, std::atomic<bool>& interromper, Painel& painel, MensagensNoTerminal& msgs)
        : o_(o), interromper_(interromper), painel_(painel), msgs_(msgs), lotes_(painel) {}

    int executar();

private:
    void consultar();
    void revisarHistorico();

    void encherFila(Percurso& percurso);
    // Today's claim of a product (service/reserva.h): asked here, asked by
    // another program (waits), or already answered (compared now).
    enum class Vez { Pedir, Esperar, Feito };
    Vez reservar(qsizetype ordem);
    // Whether the code may have a row of today that the start did not read:
    // another connection committed since (the file's version moved), or this
    // run stored one under it.
    bool talvezRespondidoHoje(const QString& codigo) const;
    void postar(qsizetype ordem);
    void verificarEsperando();
    int compararDeHoje(Percurso& percurso);
    void reaproveitar(qsizetype ordem);
    void tratarResposta(EmVoo& v, const RespostaHttp& http);
    void pararAgora(const QString& motivo);
    void pararNoBloqueio(qsizetype ordem, const QString& codigo);

    // The product's record read here; its rows are compared beside
    // (comparacoes.h) and reach the report through entregar().
    ResultadoProduto comparar(qsizetype ordem, const QString& codigo, const QString& xml, bool guardada);
    void concluido(ResultadoProduto r, bool aguardaGravacao = false);
    // To the report, in this order; a product being compared once its rows
    // are. `esperar`: every one given so far.
    void entregar(ResultadoProduto r);
    void escoar(bool esperar);
    // Counted, not listed: the run stopped before it.
    void naoRevisado(qsizetype ordem);
    void confirmarLote();
    // A code of the list that is no product of the database: nothing to ask
    // (no row either), nothing to compare.
    bool foraDaBase(qsizetype ordem);

    const Opcoes& o_;
    std::atomic<bool>& interromper_;
    Painel& painel_;
    MensagensNoTerminal& msgs_;
    std::unique_ptr<Relatorio> relatorio_;
    Comparacoes comparacoes_;
    std::deque<ResultadoProduto> aEntregar_;
    QStringList codigos_;
    QSet<QString> foraDaBase_;     // case-folded codes of the list that are no product
    QStringList naoCadastrados_;   // the first of them, for the last lines
    qsizetype feitos_ = 0;
    FalhasListadas falhas_;
    QString parada_;          // why the run stopped before the end
    bool parar_ = false;

    Lotes lotes_;
    FalhasSeguidas falhasSeguidas_;
    // Products another program is asking for: their rows are waited for.
    std::vector<qsizetype> esperando_;
    std::chrono::steady_clock::time_point ultimaVerificacao_{};
    std::optional<qint64> versaoDoInicio_;  // the file's, when today's codes were read
    // Trimmed, case-folded codes this run stored rows under, other than the
    // product's own (an answer's barcode may name another product).
    QSet<QString> guardadosAqui_;
    FalhasDeGravacao falhasDeGravacao_;
    Pedidos* pedidos_ = nullptr;            // while consultar() runs
    EscolhaPeloCodigo* escolha_ = nullptr;  // while consultar() runs
};

ResultadoProduto Revisao::comparar(qsizetype ordem, const QString& codigo, const QString& xml, bool guardada) {
    msgs_.limpar();
    // The window's own rows, rules and formatting included; they hold the
    // product's current values, read from the database.
    LinhasLidas lidas;
    if (!Func_Ler_Linhas(xml, codigo, lidas)) {
        ResultadoProduto r = falha(ordem, codigo, Desfecho::Falhou, QStringLiteral("A comparação falhou: ") + msgs_.ultima());
        r.guardada = guardada;
        return r;
    }
    ResultadoProduto r;
    r.ordem = ordem;
    r.codigo = codigo;
    r.guardada = guardada;
    r.desfecho = Desfecho::Igual;   // until its rows say
    r.comparacao = comparacoes_.enviar(ordem, codigo, std::move(lidas), guardada);
    // Formatting runs far faster than answers arrive; should it lag, the
    // results it holds stay few.
    if (comparacoes_.pendentes() > kComparacoesPendentes) escoar(true);
    return r;
}

void Revisao::entregar(ResultadoProduto r) {
    aEntregar_.push_back(std::move(r));
    escoar(false);
}

void Revisao::escoar(bool esperar) {
    while (!aEntregar_.empty()) {
        ResultadoProduto& r = aEntregar_.front();
        if (r.comparacao != 0) {
            std::optional<Comparacoes::Feita> f = comparacoes_.tomar(r.comparacao, esperar);
            if (!f) return;
            r.comparacao = 0;
            // A failure already (its batch was not stored): the rows are not wanted.
            if (r.desfecho != Desfecho::Falhou) {
                if (f->erro) {
                    msgs_.limpar();
                    ComRegraDeFalha(QStringLiteral("Module.Func_Get_Obj_Linha_Grid"),
                                    [&] { std::rethrow_exception(f->erro); });
                    ResultadoProduto falhou = falha(r.ordem, r.codigo, Desfecho::Falhou,
                                                    QStringLiteral("A comparação falhou: ") + msgs_.ultima());
                    falhou.guardada = r.guardada;
                    falhas_.anotar(falhou);
                    r = std::move(falhou);
                } else {
                    r = std::move(f->resultado);
                }
            }
        }
        relatorio_->acrescentar(r);
        aEntregar_.pop_front();
    }
}

void Revisao::naoRevisado(qsizetype ordem) {
    ResultadoProduto r;
    r.ordem = ordem;
    r.codigo = codigos_[ordem];
    r.desfecho = Desfecho::NaoConsultado;
    entregar(std::move(r));
}

bool Revisao::foraDaBase(qsizetype ordem) {
    const QString& codigo = codigos_[ordem];
    if (!foraDaBase_.contains(codigo.toCaseFolded())) return false;
    if (naoCadastrados_.size() < kFalhasListadas) naoCadastrados_ << codigo;
    concluido(falha(ordem, codigo, Desfecho::NaoCadastrado,
                    QStringLiteral("O código não está nos produtos da base (Tabela_Pro): não foi consultado.")));
    return true;
}

void Revisao::concluido(ResultadoProduto r, bool aguardaGravacao) {
    // Given up when the run stopped: counted apart, never as done.
    if (r.desfecho != Desfecho::NaoConsultado) ++feitos_;
    if (r.desfecho == Desfecho::Falhou) falhas_.anotar(r);
    if (aguardaGravacao && lotes_.aberto()) lotes_.guardar(std::move(r));
    else entregar(std::move(r));
}

void Revisao::confirmarLote() {
    Lotes::Confirmacao c = lotes_.confirmar();
    if (c.falhou)
        for (const ResultadoProduto& r : c.produtos) falhas_.anotar(r);
    if (c.falhou || !c.produtos.empty())
        if (const std::optional<QString> motivo = falhasDeGravacao_.registrar(c.falhou ? c.erro : 0, c.descricao))
            pararAgora(*motivo);
    for (ResultadoProduto& r : c.produtos) entregar(std::move(r));
}

// ---- Consulting ------------------------------------------------------------------

void Revisao::consultar() {
    QSet<QString> hoje;
    // Read first: a commit between the two moves it, and then every claim
    // looks for a row of today as before.
    versaoDoInicio_ = VersaoDaBase();
    if (!Func_Codigos_Consultados_Hoje(hoje)) {
        // Without it, products answered today would be asked again.
        parada_ = QStringLiteral("O histórico de hoje não pôde ser lido: ") + msgs_.ultima();
        return;
    }
    lotes_.usar(BaseDados().TipoBancoDados == 0);
    EscolhaPeloCodigo escolha;
    Pedidos pedidos(o_.paralelo > 0 ? o_.paralelo : instalacao().revisaoParalelo);
    escolha_ = &escolha;
    pedidos_ = &pedidos;
    Percurso percurso(codigos_, hoje, foraDaBase_);
    const qsizetype total = codigos_.size();
    for (qsizetype i = 0; !foraDaBase_.isEmpty() && i < total; ++i) foraDaBase(i);

    while (true) {
        if (interromper_ && !parar_)
            pararAgora(QStringLiteral("Revisão interrompida: as consultas em andamento foram concluídas e gravadas. Rode de "
                                      "novo para continuar."));
        encherFila(percurso);
        verificarEsperando();
        const int deHojeFeitos = compararDeHoje(percurso);

        const bool semNovos = !percurso.temNovo() && pedidos.semRepeticoes() && esperando_.empty();
        if (pedidos.vazia() && (parar_ || (semNovos && !percurso.temDeHoje()))) break;

        if (pedidos.vazia()) confirmarLote();  // only retries wait: store what is done meanwhile
        const auto prazo = deHojeFeitos > 0 ? 0ms : pedidos.prazo();  // more of today's to compare
        pedidos.receber(prazo, [this](EmVoo& v, const RespostaHttp& http) { tratarResposta(v, http); });
        if (lotes_.vencido()) confirmarLote();
        painel_.progresso(feitos_, total, relatorio_->contagem().falhas + lotes_.falhasPendentes(),
                          relatorio_->contagem().naoConsultados);
    }
    confirmarLote();
    // Claims of products asked and not stored (the run stopped).
    Sub_Liberar_Reservas();
    pedidos_ = nullptr;
    escolha_ = nullptr;
    std::vector<qsizetype> restantes = percurso.naoAlcancados();
    restantes.insert(restantes.end(), esperando_.begin(), esperando_.end());
    std::sort(restantes.begin(), restantes.end());
    for (qsizetype i : restantes) naoRevisado(i);
}

// Keeps the queue full: due retries first, then the next products.
void Revisao::encherFila(Percurso& percurso) {
    while (!parar_ && !pedidos_->cheia()) {
        if (std::optional<EmVoo> repeticao = pedidos_->repeticaoVencida()) {
            pedidos_->postar(std::move(*repeticao));
            continue;
        }
        if (!percurso.temNovo() || !pedidos_->aceitaNovos()) break;
        const qsizetype ordem = percurso.proximoNovo();
        switch (reservar(ordem)) {
        case Vez::Pedir: postar(ordem); break;
        case Vez::Esperar: esperando_.push_back(ordem); break;
        case Vez::Feito: break;
        }
    }
}

void Revisao::postar(qsizetype ordem) {
    EmVoo v;
    QString erro;
    if (!PrepararPedido(ordem, codigos_[ordem], v, erro)) {
        Sub_Liberar_Consulta(codigos_[ordem]);
        concluido(falha(ordem, v.codigo, Desfecho::Falhou, erro));
        return;
    }
    pedidos_->postar(std::move(v));
}

Revisao::Vez Revisao::reservar(qsizetype ordem) {
    const QString& codigo = codigos_[ordem];
    // Claims go with the batch: one commit for many.
    if (!lotes_.abrir()) {
        pararNoBloqueio(ordem, codigo);
        return Vez::Feito;
    }
    const Reserva r = Func_Reservar_Consulta(codigo);
    if (r == Reserva::Perdida) return Vez::Esperar;
    // Stored by another program since the run began (or by this run under
    // this code): that answer.
    if (talvezRespondidoHoje(codigo) && Func_Consultado_Hoje(codigo) == std::optional<bool>(true)) {
        Sub_Liberar_Consulta(codigo);
        reaproveitar(ordem);
        return Vez::Feito;
    }
    return Vez::Pedir;
}

bool Revisao::talvezRespondidoHoje(const QString& codigo) const {
    // The version moves with any commit of another connection; this
    // connection's own rows are the ones noted as stored.
    if (!versaoDoInicio_ || VersaoDaBase() != versaoDoInicio_) return true;
    return guardadosAqui_.contains(Trim(codigo).toCaseFolded());
}

// Twice a second: a product whose row the other program stored is compared
// with it; one whose claim went (given up, or its program gone) is asked here.
void Revisao::verificarEsperando() {
    if (esperando_.empty() || parar_) return;
    const auto agora = std::chrono::steady_clock::now();
    if (agora - ultimaVerificacao_ < 500ms) return;
    ultimaVerificacao_ = agora;
    std::vector<qsizetype> ainda;
    for (qsizetype ordem : esperando_) {
        const QString& codigo = codigos_[ordem];
        if (parar_ || pedidos_->cheia()) {
            ainda.push_back(ordem);
        } else if (Func_Consultado_Hoje(codigo) == std::optional<bool>(true)) {
            reaproveitar(ordem);
        } else if (Func_Reservada_Por_Outro(codigo)) {
            ainda.push_back(ordem);
        } else {
            switch (reservar(ordem)) {
            case Vez::Pedir: postar(ordem); break;
            case Vez::Esperar: ainda.push_back(ordem); break;
            case Vez::Feito: break;
            }
        }
    }
    esperando_ = std::move(ainda);
}

// Those answered earlier today are compared while the network works, a few
// at a time.
int Revisao::compararDeHoje(Percurso& percurso) {
    int feitos = 0;
    while (!parar_ && percurso.temDeHoje() && feitos < 32) {
        reaproveitar(percurso.proximoDeHoje());
        ++feitos;
    }
    return feitos;
}

// Answered earlier today: that answer, no request, no new row.
void Revisao::reaproveitar(qsizetype ordem) {
    const QString& codigo = codigos_[ordem];
    // Reads inside the batch too: one lock of the file for many.
    if (!lotes_.abrir()) {
        pararNoBloqueio(ordem, codigo);
        return;
    }
    const RespostaDeHoje h = LerRespostaDeHoje(codigo, msgs_);
    switch (h.tipo) {
    case RespostaDeHoje::Tipo::Bloqueio: pararNoBloqueio(ordem, codigo); break;
    case RespostaDeHoje::Tipo::NaoEncontrado: concluido(falha(ordem, codigo, Desfecho::NaoEncontrado, h.mensagem)); break;
    case RespostaDeHoje::Tipo::Comparar: concluido(comparar(ordem, codigo, h.xml, true)); break;
    case RespostaDeHoje::Tipo::Ilegivel:
        concluido(falha(ordem, codigo, Desfecho::Falhou, QStringLiteral("A resposta de hoje não pôde ser lida: ") + h.mensagem));
        break;
    }
}

void Revisao::tratarResposta(EmVoo& v, const RespostaHttp& http) {
    // the answer's products are read once however many steps ask
    const LeiturasDaTroca leituras;
    if (lotes_.bloqueado()) {
        // Nothing more can be stored: asked again on the next run.
        concluido(falha(v.ordem, v.codigo, Desfecho::NaoConsultado, {}));
        return;
    }
    if (pedidos_->repetirDepois(v, http, parar_)) return;
    if (const std::optional<QString> motivo = falhasSeguidas_.registrar(http)) pararAgora(*motivo);
    if (!lotes_.abrir()) {
        pararNoBloqueio(v.ordem, v.codigo);
        return;
    }
    const Gravacao g = GravarResposta(v.codigo, v.pedido, http, msgs_, *escolha_);
    if (g.bloqueado) {
        pararNoBloqueio(v.ordem, v.codigo);
        return;
    }
    // No row: another program may ask for it.
    if (!g.troca.guardou) {
        Sub_Liberar_Consulta(v.codigo);
    } else {
        // Under its own code no later product of the list can match it (the
        // list has no two codes alike without case): only another code is kept.
        const QString chave = Trim(g.troca.codigoGuardado).toCaseFolded();   // stored trimmed
        if (chave != v.codigo.toCaseFolded()) guardadosAqui_.insert(chave);
    }
    // Inside a batch a row written is not stored yet: its commit says so.
    if (g.troca.erroDaGravacao != 0 || !lotes_.aberto())
        if (const std::optional<QString> motivo =
                falhasDeGravacao_.registrar(g.troca.erroDaGravacao, g.troca.descricaoDaGravacao))
            pararAgora(*motivo);
    const Analise a = AnalisarTroca(g.troca);
    if (a.contaRecusada) {
        concluido(falha(v.ordem, v.codigo, Desfecho::NaoConsultado, {}));
        pararAgora(QStringLiteral("O serviço recusou a conta do cliente ") + o_.cliente + QStringLiteral(" (usuário ") +
                   Config_Servico.Usuario + QStringLiteral("): ") +
                   (g.troca.mensagem.isEmpty() ? QStringLiteral("HTTP %1").arg(http.status) : g.troca.mensagem) +
                   QStringLiteral(" Corrija a conta em ") + caminhoInstalacao() + u'.');
    } else if (a.comparar) {
        // As the window: read from the chosen product as the service wrote
        // it, not from the result whose "&lt;"/"&gt;" are already brackets.
        concluido(comparar(v.ordem, v.codigo, XML_Consulta, false), true);
    } else {
        concluido(falha(v.ordem, v.codigo, a.desfecho, a.mensagem), a.aguardaGravacao);
    }
}

// Stops asking; the transfers under way end and are stored.
void Revisao::pararAgora(const QString& motivo) {
    if (parar_) return;
    parar_ = true;
    parada_ = motivo;
    for (const EmVoo& v : pedidos_->desistir()) concluido(falha(v.ordem, v.codigo, Desfecho::NaoConsultado, {}));
}

void Revisao::pararNoBloqueio(qsizetype ordem, const QString& codigo) {
    lotes_.marcarBloqueio();
    concluido(falha(ordem, codigo, Desfecho::NaoConsultado, {}));
    pararAgora(MotivoDoBloqueio());
}

// ---- From the history only ----------------------------------------------------------

void Revisao::revisarHistorico() {
    QHash<QString, long> ultimas;
    if (BaseDados().Existe_Tabela(QStringLiteral("Tabela_Pradex_Hist")) && !Func_Ultimas_Propostas(ultimas)) {
        parada_ = QStringLiteral("O histórico não pôde ser lido: ") + msgs_.ultima();
        return;
    }
    const qsizetype total = codigos_.size();
    qsizetype i = 0;
    for (; i < total; ++i) {
        if (interromper_) {
            parada_ = QStringLiteral("Revisão interrompida.");
            break;
        }
        const QString& codigo = codigos_[i];
        const auto it = ultimas.constFind(codigo.toCaseFolded());
        if (foraDaBase(i)) {
            // listed apart, nothing to compare
        } else if (it == ultimas.constEnd()) {
            concluido(falha(i, codigo, Desfecho::SemProposta, QStringLiteral("Nenhuma consulta com proposta no histórico.")));
        } else {
            QString xml;
            bool aplicada = false;
            msgs_.limpar();
            if (!Func_Ler_Consulta(it.value(), xml, aplicada))
                concluido(falha(i, codigo, Desfecho::Falhou, QStringLiteral("A consulta guardada não pôde ser lida: ") + msgs_.ultima()));
            else if (aplicada) concluido(falha(i, codigo, Desfecho::Aplicada, {}));
            else concluido(comparar(i, codigo, xml, true));
        }
        painel_.progresso(feitos_, total, relatorio_->contagem().falhas, 0);
    }
    for (; i < total; ++i) naoRevisado(i);
}

// ---- The run ----------------------------------------------------------------------

int Revisao::executar() {
    // Another program's lock is waited for from the opening on, as long as
    // during the run, and a wait is said on the progress line.
    const int esperaDoMotor = MotorDAO().busyTimeout();
    MotorDAO().setBusyTimeout(static_cast<int>(kEsperaDoHistorico.count()));
    MotorDAO().setLockWaitCallback([this] { painel_.aguardandoBase(); });
    const auto restaurar = qScopeGuard([esperaDoMotor] {
        MotorDAO().setLockWaitCallback(nullptr);
        MotorDAO().setBusyTimeout(esperaDoMotor);
    });
    QString erro;
    int status = 1;
    if (!IniciarModulo(o_, msgs_, erro, status) || !LerSelecao(o_, msgs_, codigos_, foraDaBase_, erro)) {
        painel_.mensagem(QStringLiteral("nerim-revisao: ") + erro);
        return status;
    }
    const QDateTime quando = plataforma::agora();
    QString html = o_.relatorio;
    if (html.isEmpty())
        html = CaminhoInstalacao(Sessao.Pasta, QStringLiteral("Revisao")) + QStringLiteral("/Revisao_") +
               quando.toString(QStringLiteral("yyyy-MM-dd")) + (o_.historico ? QStringLiteral("_historico") : QString()) +
               QStringLiteral(".html");
    relatorio_ = std::make_unique<Relatorio>(html, o_.csv, o_.planilha);
    if (!relatorio_->abrir(erro)) {
        painel_.mensagem(QStringLiteral("nerim-revisao: o relatório não pode ser escrito: ") + erro);
        return 1;
    }
    relatorio_->definirTotal(codigos_.size());

    {
        EsperaDoBanco espera(static_cast<int>(kEsperaDoHistorico.count()));
        if (o_.historico) revisarHistorico();
        else consultar();
        escoar(true);
    }
    painel_.progresso(feitos_, codigos_.size(), relatorio_->contagem().falhas, relatorio_->contagem().naoConsultados, true);
    painel_.terminar();
    msgs_.repetidas();

    Cabecalho c;
    c.base = o_.base;
    c.quando = quando;
    c.historico = o_.historico;
    c.funcionario = o_.funcionario;
    c.cliente = o_.cliente;
    c.interrupcao = parada_;
    const bool escrito = relatorio_->concluir(c, erro);

    const Contagem& n = relatorio_->contagem();
    for (const QString& linha : falhas_.linhas(n.falhas)) painel_.mensagem(linha);
    for (const QString& linha : LinhasDosNaoCadastrados(naoCadastrados_, n.naoCadastrados)) painel_.mensagem(linha);
    if (!parada_.isEmpty()) painel_.mensagem(parada_);
    painel_.mensagem(TextoDoResumo(n, o_.historico));
    if (!escrito) {
        painel_.mensagem(QStringLiteral("nerim-revisao: o relatório não pôde ser escrito: ") + erro);
        return 1;
    }
    painel_.mensagem(QStringLiteral("Relatório: ") + QFileInfo(html).absoluteFilePath());
    if (!o_.csv.isEmpty()) painel_.mensagem(QStringLiteral("CSV: ") + QFileInfo(o_.csv).absoluteFilePath());
    if (!o_.planilha.isEmpty()) painel_.mensagem(QStringLiteral("Planilha: ") + QFileInfo(o_.planilha).absoluteFilePath());
    std::fputs(linhaDasSaidas({{QStringLiteral("relatorio"), html}, {QStringLiteral("csv"), o_.csv},
                               {QStringLiteral("planilha"), o_.planilha}})
                   .toUtf8()
                   .constData(),
               stdout);
    std::fflush(stdout);
    return n.falhas > 0 || n.naoConsultados > 0 || n.naoCadastrados > 0 || !parada_.isEmpty() ? 1 : 0;
}

} // namespace

int Revisar(const Opcoes& opcoes, std::atomic<bool>& interromper, Painel& painel) {
    auto mensagens = std::make_unique<MensagensNoTerminal>(painel);
    MensagensNoTerminal& msgs = *mensagens;
    auto antigas = plataforma::definirMensagens(std::move(mensagens));
    int status = 1;
    {
        Revisao r(opcoes, interromper, painel, msgs);
        status = r.executar();
    }
    LiberarBaseDados();
    plataforma::definirMensagens(std::move(antigas));
    return status;
}

} // namespace nerim::revisao
