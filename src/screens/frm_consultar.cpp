#include "screens/frm_consultar.h"

#include "ui/barras_comando.h"

#include "common/versao.h"
#include "config/configbase.h"
#include "data/camada_basedados.h"
#include "platform/area_transferencia.h"
#include "platform/encerramento.h"
#include "platform/mensagens.h"
#include "screens/comparacao.h"
#include "screens/frm_selecionar_produto.h"
#include "screens/janela_base.h"
#include "comparacao/linhas.h"
#include "service/historico.h"
#include "service/module_web.h"
#include "service/module_xml.h"
#include "service/produtos_resposta.h"
#include "service/reserva.h"
#include "service/selecao_produto.h"
#include "base/instalacao.h"
#include "base/registro.h"
#include "base/sessao.h"
#include "base/utilitarios.h"
#include "base/vb.h"

#include <QCloseEvent>
#include <QCursor>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScopeGuard>
#include <QShortcut>
#include <cstdio>

namespace nerim {

using namespace plataforma;

namespace {
constexpr std::int16_t kTempo = 270;
constexpr int kEsperaCurtaMs = 100;
constexpr int kEsperaLongaMs = 60000;
void rastro(const char* t) { sub_Grava_Debug(QString::fromUtf8(t)); }

// The writes a consultation keeps back until its grid is painted: the
// history row and a first loading's configuration rows. False when the row
// could not be written (reported); a row that meets another program's lock
// waits with the other held writes, as it would have.
bool gravarPendentes() {
    configBASE::GravarPendentes();
    return Sub_Gravar_Historico_Adiado();
}
// For the start-up benchmark, which runs without a trace: a line in the file
// NERIM_MARCAS_DE_INICIO names when the grid is painted and when the writes
// held back for it are done. Nothing is read or written without it.
void marcarInicio(const QByteArray& marca) {
    static const QByteArray arquivo = qgetenv("NERIM_MARCAS_DE_INICIO");
    if (arquivo.isEmpty()) return;
    if (FILE* f = std::fopen(arquivo.constData(), "a")) {
        std::fprintf(f, "%s\n", marca.constData());
        std::fclose(f);
    }
}
} // namespace

frm_Consultar::frm_Consultar() {
    setObjectName(QStringLiteral("frm_Consultar"));
    setWindowTitle(kTitulo);
    PrepararJanela(this, 8055, 6720, true);

    const CaixasDoProduto caixas = CriarCaixasDoProduto(this, QStringLiteral("lblDescricao"));
    lblCodigo = caixas.lblCodigo;
    txtCodigo = caixas.txtCodigo;
    lblDescricao = caixas.lblNome;
    txtNome = caixas.txtNome;

    GroupBoxBuscar = new QGroupBox(this);
    GroupBoxBuscar->setAutoFillBackground(true);
    // Inside the themed frame: its background would paint over the frame's edges.
    const int moldura = ui::LarguraDaMoldura(this);
    GroupBoxBuscar->setGeometry(moldura, moldura, width() - 2 * moldura, ui::TwipsParaPixels(870, this, true) - moldura);
    Label = new QLabel(QStringLiteral("Pesquisar por nome"), GroupBoxBuscar);
    txtBusca = new QLineEdit(GroupBoxBuscar);
    txtBusca->setMaxLength(50);
    Botao_Consultar = new QPushButton(QStringLiteral("&Consultar"), GroupBoxBuscar);
    Botao_Consultar->setEnabled(false);
    PosicionarTwips(Label, 120, 120, 3000, 240);
    PosicionarTwips(txtBusca, 120, 380, 5900, 330);
    PosicionarTwips(Botao_Consultar, 6150, 350, 1660, 390);
    Label->setBuddy(txtBusca);
    GroupBoxBuscar->hide();

    lblProposta = new QLabel(QStringLiteral("Proposta para:"), this);
    txtProposta = CriarCaixaSomenteLeitura(this);
    txtProposta->setAccessibleName(QStringLiteral("Proposta para"));
    lblProposta->setBuddy(txtProposta);
    PosicionarTwips(lblProposta, 120, 805, 1500, 240);
    PosicionarTwips(txtProposta, 1680, 760, 6135, 330);
    lblProposta->hide();
    txtProposta->hide();

    Grid_Prod = new ui::Grade(this);
    PosicionarTwips(Grid_Prod, 120, 1140, 7695, 4200);
    // Beside the buttons, just under the grid.
    lblForaDaVista = new QLabel(this);
    PosicionarTwips(lblForaDaVista, 120, 5360, 4600, 260);
    lblConsultasDia = new QLabel(QStringLiteral("N° Consultas Dia: 0"), this);
    QFont negrito = lblConsultasDia->font();
    negrito.setBold(true);
    lblConsultasDia->setFont(negrito);
    lblForaDaVista->setFont(negrito);
    PosicionarTwips(lblConsultasDia, 120, 5640, 3600, 300);
    Botao_Atualizar = new QPushButton(QStringLiteral("&Atualizar"), this);
    Botao_Atualizar->setEnabled(false);
    Botao_Sair = new QPushButton(QStringLiteral("&Sair"), this);
    PosicionarTwips(Botao_Atualizar, 4860, 5580, 1400, 420);
    PosicionarTwips(Botao_Sair, 6415, 5580, 1400, 420);
    for (QPushButton* b : {Botao_Consultar, Botao_Atualizar, Botao_Sair}) b->setAutoDefault(false);

    Timer1 = new QTimer(this);
    Timer1->setInterval(1000);
    MnuMenu = new QMenu(QStringLiteral("Menu"), this);
    mnuSalvarXML = MnuMenu->addAction(QStringLiteral("Salvar Arquivo XML"));

    // Names for the code and for screen readers.
    const std::pair<QWidget*, const char*> nomes[] = {
        {GroupBoxBuscar, "GroupBoxBuscar"}, {Label, "Label"}, {txtBusca, "txtBusca"},
        {lblProposta, "lblProposta"}, {txtProposta, "txtProposta"},
        {Botao_Consultar, "Botao_Consultar"}, {Grid_Prod, "Grid_Prod"}, {lblForaDaVista, "lblForaDaVista"},
        {lblConsultasDia, "lblConsultasDia"}, {Botao_Atualizar, "Botao_Atualizar"}, {Botao_Sair, "Botao_Sair"},
    };
    for (const auto& [w, n] : nomes) w->setObjectName(QString::fromLatin1(n));
    GroupBoxBuscar->setAccessibleName(QStringLiteral("Pesquisar por nome"));
    txtBusca->setAccessibleName(QStringLiteral("Pesquisar por nome"));
    setTabOrder(txtBusca, Botao_Consultar);
    setTabOrder(Botao_Consultar, txtProposta);
    setTabOrder(txtProposta, Grid_Prod);
    setTabOrder(Grid_Prod, Botao_Atualizar);
    setTabOrder(Botao_Atualizar, Botao_Sair);

    LigarGradeComparacao(*Grid_Prod, *MnuMenu, QStringLiteral("frm_Consultar"), diferencas_);
    LigarAvisoForaDaVista(*Grid_Prod, *lblForaDaVista);
    connect(txtBusca, &QLineEdit::textChanged, this,
            [this](const QString& t) { Botao_Consultar->setEnabled(t.size() > 4); });
    txtBusca->installEventFilter(this);
    connect(Botao_Consultar, &QPushButton::clicked, this, [this] { Botao_Consultar_Click(); });
    connect(Botao_Atualizar, &QPushButton::clicked, this, [this] { Botao_Atualizar_Click(); });
    connect(Botao_Sair, &QPushButton::clicked, this, [this] { close(); });
    connect(mnuSalvarXML, &QAction::triggered, this, [this] { mnuSalvarXML_Click(); });
    connect(Timer1, &QTimer::timeout, this, [this] { Timer1_Timer(); });
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, [this] { close(); });
    EnterPressionaBotoes(this);

    winId(); // findable by its title while loaded
    Form_Load();
    CentralizarJanela(this);
}

void frm_Consultar::seCancelado() {
    if (Sessao.Cancelado) Encerrar(0);
}

void frm_Consultar::modoNome(bool sim) {
    GroupBoxBuscar->setVisible(sim);
    lblCodigo->setVisible(!sim);
    txtCodigo->setVisible(!sim);
    lblDescricao->setVisible(!sim);
    txtNome->setVisible(!sim);
    // The search box lies over the proposal's row.
    if (sim) {
        lblProposta->hide();
        txtProposta->hide();
    }
}

void frm_Consultar::produtoDaProposta(QString& codigo, QString& nome) {
    codigo = Func_Valor_Produto(QStringLiteral("ean"), XML_Consulta);
    if (Trim(codigo).isEmpty()) codigo = txtCodigo->text();
    nome = Func_Valor_Produto(QStringLiteral("nome"), XML_Consulta);
}

void frm_Consultar::mostrarProposta() {
    QString codigo, nome;
    produtoDaProposta(codigo, nome);
    DefinirTexto(txtProposta, Func_Valor_Para_Host(codigo) + QStringLiteral(" – ") + Func_Valor_Para_Host(nome));
    lblProposta->show();
    txtProposta->show();
}

void frm_Consultar::Form_Load() {
    ComRegraDeFalha(QStringLiteral("frm_Consultar.Form_Load"), [&] {
        rastro("Form_Load 'D01'");
        objetos_ = DecorarJanela(this);
        rastro("Form_Load 'D02'");
        setWindowTitle(TituloComVersao(kTitulo));
        Timer1->start();
        lblConsultasDia->show();
        Botao_Atualizar->show();
        DefinirTexto(txtCodigo, Sessao.Codigo);
        rastro("Form_Load 'D03'");
        if (!Trim(txtCodigo->text()).isEmpty()) {
            rastro("Form_Load 'D04'");
            auto rs = BaseDados().CONSULTA_Carregar(QStringLiteral("Select * From Tabela_Pro WHERE CODIGO = ") +
                                                        dados::EntreAspas(txtCodigo->text()),
                                                    false, true, kTempo);
            rastro("Form_Load 'D05'");
            if (!rs) throw ErroVB(91);
            if (!rs->eof()) {
                const db::Value d = rs->value(QStringLiteral("Descricao"));
                DefinirTexto(txtNome, d.isNull() ? QString() : d.toText());
            }
            rastro("Form_Load 'D06'");
            rs->close();
        }
        Botao_Atualizar->setEnabled(false);
        vida_.ao(VidaDaConsulta::Evento::Carregou);
        rastro("Form_Load 'D07' FIM");
    });
}

void frm_Consultar::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    activateWindow();
    // The first activation runs once the window is on the screen.
    if (vida_.estado() == VidaDaConsulta::Estado::Carregada) QTimer::singleShot(0, this, [this] { Form_Activate(); });
}

void frm_Consultar::changeEvent(QEvent* e) {
    QWidget::changeEvent(e);
    // Every later activation traces too; the first runs from showEvent, and
    // the return from a box it opened is part of it.
    if (e->type() == QEvent::ActivationChange && isActiveWindow() &&
        vida_.estado() != VidaDaConsulta::Estado::Carregada && !ativando_)
        Form_Activate();
}

void frm_Consultar::Form_Activate() {
    ativando_ = true;
    ComRegraDeFalha(QStringLiteral("frm_Consultar.Form_Activate"), [&] {
        rastro("Form_Activate 'E01'");
        if (vida_.ao(VidaDaConsulta::Evento::Ativada) == VidaDaConsulta::Efeito::Consultar) {
            rastro("Form_Activate 'E02'");
            if (Trim(Sessao.Codigo).isEmpty() && !GroupBoxBuscar->isVisible()) {
                rastro("Form_Activate 'E03'");
                modoNome(true);
                DefinirTexto(txtBusca, txtNome->text());
                pDarFoco(txtBusca);
            } else {
                rastro("Form_Activate 'E04'");
                Botao_Consultar_Click();
                rastro("Form_Activate 'E05'");
            }
        }
        rastro("Form_Activate 'E06' FIM");
    });
    ativando_ = false;
}

bool frm_Consultar::eventFilter(QObject* alvo, QEvent* e) {
    if (alvo == txtBusca && e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        if (k->text() == QStringLiteral("&")) return true;
        if ((k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) && Botao_Consultar->isEnabled()) {
            pDarFoco(Botao_Consultar);
            Botao_Consultar_Click();
            return true;
        }
    }
    return QWidget::eventFilter(alvo, e);
}

void frm_Consultar::Botao_Consultar_Click() {
    // The new history row, and the configuration rows a first loading
    // makes, are written once the grid is painted (nobody waits for them);
    // the day's count includes the row meanwhile.
    configBASE::Adiamento adiarConfiguracao;
    AdiamentoDoHistorico adiarHistorico;
    ComRegraDeFalha(QStringLiteral("frm_Consultar.Botao_Consultar_Click"), [&] {
        rastro("Botao_Consultar_Click 'F01'");
        vida_.ao(VidaDaConsulta::Evento::NovaConsulta);
        QString xmlGuardado, mensagem, resposta, ean, nome;
        long linhaGuardada = 0;
        bool postar = true;
        const bool porNome = GroupBoxBuscar->isVisible();
        if (!porNome) {
            rastro("Botao_Consultar_Click 'F02'");
            if (Function_Consultar_EAN_Hist(xmlGuardado, mensagem, txtCodigo->text(), &linhaGuardada)) {
                rastro("Botao_Consultar_Click 'F03'");
                const int r = MsgBox(QStringLiteral("O Produto ") + Sessao.Codigo +
                                         QStringLiteral(" já foi consultado no dia de hoje.") + u'\n' + u'\n' +
                                         QStringLiteral("Você deseja executar novamente uma nova consulta na base de "
                                                        "dados do Pradex ?"),
                                     vbYesNoCancel | vbQuestion | vbDefaultButton3);
                seCancelado();
                if (r == vbCancel) {
                    rastro("Botao_Consultar_Click 'F04'");
                    close();
                    return;
                }
                if (r == vbNo) {
                    rastro("Botao_Consultar_Click 'F06'");
                    resposta = xmlGuardado;
                    postar = false;
                    Historico_Usar_Linha(linhaGuardada);
                } else {
                    rastro("Botao_Consultar_Click 'F07'");
                }
            } else if (consultaDeOutroPrograma(xmlGuardado, mensagem, linhaGuardada)) {
                // Another program asked for it meanwhile: its answer, not a second one.
                sub_Grava_Debug(QStringLiteral("Botao_Consultar_Click 'F06' consulta de outro programa: ") +
                                QString::number(linhaGuardada));
                resposta = xmlGuardado;
                postar = false;
                Historico_Usar_Linha(linhaGuardada);
            }
        }
        rastro("Botao_Consultar_Click 'F08'");
        if (postar) {
            if (porNome) nome = txtBusca->text();
            else ean = txtCodigo->text();
            rastro("Botao_Consultar_Click 'F09'");
            const QString pedido = Func_Monta_XML_Para_Post_Pradex(Config_Servico.Usuario, Config_Servico.Senha, ean, nome);
            sub_Grava_Debug(QStringLiteral("Botao_Consultar_Click 'F10' sXML_Post: ") + func_Tira_Senha(pedido));
            rastro("Botao_Consultar_Click 'F011'");
            auto aposPost = VidaDaConsulta::Efeito::Nenhum;
            {
                vida_.ao(VidaDaConsulta::Evento::InicioDoPost);
                const auto fim = qScopeGuard([&] { aposPost = vida_.ao(VidaDaConsulta::Evento::FimDoPost); });
                // The choice window opens inside the post: its life is the window's too.
                auto& gancho = ganchoJanelaSelecaoProduto();
                const std::function<void()> escolher = gancho;
                if (escolher)
                    gancho = [this, escolher] {
                        vida_.ao(VidaDaConsulta::Evento::InicioDaEscolha);
                        const auto fimDaEscolha = qScopeGuard([this] { vida_.ao(VidaDaConsulta::Evento::FimDaEscolha); });
                        escolher();
                    };
                const auto devolver = qScopeGuard([&gancho, escolher] { gancho = escolher; });
                resposta = Func_Post_WebService(Config_Servico.URL, Config_Servico.SOAPAction, pedido, mensagem);
            }
            // A close request held during the exchange: the answer is stored now.
            if (aposPost == VidaDaConsulta::Efeito::AtenderPedido) atenderPedidoDeFechar();
            sub_Grava_Debug(QStringLiteral("Botao_Consultar_Click 'F012' sXML_Response: ") + resposta);
        }
        rastro("Botao_Consultar_Click 'F013'");
        Sub_Atualiza_Num_Consultas();
        // Another program holds the file: the row is tried now, where it
        // always was, so that it is held, waited for and said as before.
        if (vida_.travado() && !gravarPendentes()) Sub_Atualiza_Num_Consultas();
        if (Trim(XML_Consulta).isEmpty()) XML_Consulta = xmlGuardado;
        Botao_Atualizar->setEnabled(false);

        if (!Trim(mensagem).isEmpty()) {
            // A message may end the module: the writes first.
            if (!gravarPendentes()) Sub_Atualiza_Num_Consultas();
            rastro("Botao_Consultar_Click 'F014'");
            MsgBox(mensagem, vbInformation);
            seCancelado();
            avisarHistoricoBloqueado();
            if (nome.isEmpty() && !porNome) {
                const int r = MsgBox(QStringLiteral("Você deseja fazer a consulta pelo Nome do Produto?"), vbYesNo);
                seCancelado();
                if (r == vbYes) {
                    rastro("Botao_Consultar_Click 'F015'");
                    modoNome(true);
                    DefinirTexto(txtBusca, QString(txtNome->text()).remove(u'&'));
                    pDarFoco(txtBusca);
                } else {
                    rastro("Botao_Consultar_Click 'F016'");
                    close();
                    return;
                }
            }
        } else if (!Trim(resposta).isEmpty()) {
            rastro("Botao_Consultar_Click 'F017'");
            std::unique_ptr<ClassLinhas> linhas;
            {
                // Another program holding the history may hold the product's
                // values too: they are waited for (the engine's busy wait), not
                // failed on, so the answer is shown.
                const bool bloqueado = Historico_Bloqueado_Na_Consulta();
                EsperaDoBanco espera(bloqueado ? kEsperaLongaMs : -1);
                if (bloqueado) QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
                // A fresh answer is read from the chosen product as the
                // service wrote it (XML_Consulta): in the post's result "&lt;"
                // and "&gt;" are already brackets, and a value holding
                // "&lt;ncm&gt;" would stand for another row there.
                linhas = Func_Get_Obj_Linha_Grid(postar ? XML_Consulta : resposta, txtCodigo->text());
                if (bloqueado) QGuiApplication::restoreOverrideCursor();
            }
            diferencas_ = false;
            rastro("Botao_Consultar_Click 'F018'");
            // A failure there was reported already.
            if (!linhas) {
                rastro("Botao_Consultar_Click 'F019' FIM");
                return;
            }
            PreencherComparacao(*Grid_Prod, *linhas);
            if (Trim(txtCodigo->text()).isEmpty()) DefinirTexto(txtCodigo, linhas->Item(2).Pradex);
            if (Trim(txtNome->text()).isEmpty()) DefinirTexto(txtNome, linhas->Item(1).Pradex);
            modoNome(false);
            mostrarProposta();
            Botao_Atualizar->setEnabled(diferencas_);
            pDarFoco(diferencas_ ? static_cast<QWidget*>(Botao_Atualizar) : Grid_Prod);
            avisarHistoricoBloqueado();
        }
        // A search by name that leaves the window in name mode gives the
        // typing back to the search box (the box of a message had taken it).
        if (porNome && GroupBoxBuscar->isVisible()) pDarFoco(txtBusca);
        rastro("Botao_Consultar_Click 'F019' FIM");
    });
    // The grid is painted now, whether or not a trace is kept (its writer
    // used to be what let it paint), or the consultation ended otherwise:
    // what was kept back is written after that.
    if (isVisible()) repaint();
    marcarInicio("grade pintada: " + QByteArray::number(Grid_Prod->Linhas()) + " linhas");
    if (!gravarPendentes()) Sub_Atualiza_Num_Consultas();
    // The day's claim goes with its stored row; an exchange that stored
    // nothing gives it up here (a row held by a lock keeps it).
    if (!Historico_Pendente()) Sub_Liberar_Consulta(txtCodigo->text());
    marcarInicio("pendentes gravados");
    avisarHistoricoBloqueado();
}

bool frm_Consultar::consultaDeOutroPrograma(QString& xml, QString& mensagem, long& linha) {
    const QString codigo = txtCodigo->text();
    QElapsedTimer prazo;
    prazo.start();
    // The other program's own exchange is bounded by the same time-out.
    const qint64 limite = (instalacao().servicoTempoTotal + 15) * 1000;
    bool esperando = false;
    const auto fim = qScopeGuard([&] {
        if (esperando) QGuiApplication::restoreOverrideCursor();
    });
    const auto esperar = [] {
        QEventLoop laco;
        QTimer::singleShot(250, &laco, &QEventLoop::quit);
        laco.exec(QEventLoop::ExcludeUserInputEvents);
    };
    for (;;) {
        switch (Func_Reservar_Consulta(codigo)) {
        case Reserva::Ganha:
            // Stored meanwhile by the program that held it: that answer.
            if (!Function_Consultar_EAN_Hist(xml, mensagem, codigo, &linha)) return false;
            Sub_Liberar_Consulta(codigo);
            return true;
        case Reserva::Indisponivel: return false;
        case Reserva::Perdida: break;
        }
        if (!esperando) {
            esperando = true;
            rastro("Botao_Consultar_Click 'F02' aguardando a consulta de outro programa");
            QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
        }
        do {
            if (Function_Consultar_EAN_Hist(xml, mensagem, codigo, &linha)) return true;
            if (prazo.elapsed() > limite) {
                GravarErroSemAviso(QStringLiteral("Outro programa reservou a consulta de ") + codigo +
                                       QStringLiteral(" e não a gravou em ") + QString::number(limite / 1000) +
                                       QStringLiteral(" segundos: o serviço é consultado por este"),
                                   QStringLiteral("frm_Consultar.Botao_Consultar_Click"));
                return false;
            }
            esperar();
        } while (Func_Reservada_Por_Outro(codigo));
        if (Function_Consultar_EAN_Hist(xml, mensagem, codigo, &linha)) return true;
    }
}

void frm_Consultar::Sub_Atualiza_Num_Consultas() {
    ComRegraDeFalha(QStringLiteral("frm_Consultar.Sub_Atualiza_Num_Consultas"), [&] {
        // While another program locks the history the count is not known: the label keeps the last one.
        const long n = Func_Get_Contador_Dia();
        vida_.ao(n < 0 ? VidaDaConsulta::Evento::TravaEncontrada : VidaDaConsulta::Evento::TravaLiberada);
        if (n >= 0) lblConsultasDia->setText(QStringLiteral("N° Consultas Dia: ") + QString::number(n));
    });
}

void frm_Consultar::avisarHistoricoBloqueado() {
    // Said once for a consultation whose row met the lock; the timer stores it when the lock goes.
    if (!Historico_Bloqueado_Na_Consulta()) return;
    if (vida_.ao(VidaDaConsulta::Evento::RegistroRetido) != VidaDaConsulta::Efeito::AvisarTrava) return;
    MsgBox(kHistoricoBloqueado, vbInformation);
    seCancelado();
}

void frm_Consultar::aguardarHistorico() {
    gravarPendentes();
    if (!Historico_Pendente()) return;
    vida_.ao(VidaDaConsulta::Evento::InicioDaEspera);
    // The host's close request ends the wait: the host waits for the end.
    Sub_Aguardar_Historico_Pendente([this] {
        if (UCase(areaTransferencia().texto()) != QStringLiteral("FECHARNERIMPRADEX") ||
            vida_.ao(VidaDaConsulta::Evento::PedidoDeFechar) != VidaDaConsulta::Efeito::EncerrarEspera)
            return false;
        rastro("aguardarHistorico pedido de fechar: a espera termina");
        areaTransferencia().limpar();
        return true;
    });
    vida_.ao(VidaDaConsulta::Evento::FimDaEspera);
}

QString frm_Consultar::func_Tira_Senha(const QString& xml) {
    QString resultado;
    ComRegraDeFalha(QStringLiteral("frm_Consultar.func_Tira_Senha"), [&] { resultado = Func_Mascarar_Senha(xml); });
    return resultado;
}

QString frm_Consultar::Func_Get_Inf_Produto_Pradex() {
    QString texto;
    ComRegraDeFalha(QStringLiteral("frm_Consultar.Func_Get_Inf_Produto_Pradex"), [&] {
        for (int n = 0; n < Grid_Prod->Linhas(); ++n) {
            const int bm = Grid_Prod->BookmarkDaLinha(n);
            const QString campo = Grid_Prod->Valor(0, bm);
            const QString atual = Grid_Prod->Valor(1, bm);
            const QString proposto = Grid_Prod->Valor(2, bm);
            // No value may add an item or a line to the host's text.
            if (campo != QStringLiteral("CEST")) {
                texto += u'|' + campo + u':' + Func_Valor_Para_Host(proposto);
                continue;
            }
            QString valor = proposto;
            if (Trim(proposto).isEmpty() && !Trim(atual).isEmpty()) {
                const int r = MsgBox(QStringLiteral("O CEST no Pradex esta em Branco.") + u'\n' +
                                         QStringLiteral("Você deseja manter o CEST do Nerim?"),
                                     vbQuestion | vbYesNo, QStringLiteral("Atenção"));
                if (r == vbYes) valor = atual;
            }
            texto += QStringLiteral("|CEST:") + Func_Valor_Para_Host(valor);
        }
        QString codigo, nome;
        produtoDaProposta(codigo, nome);
        texto += QStringLiteral("|Codigo:") + Func_Valor_Para_Host(codigo);
        texto += QStringLiteral("|Nome:") + Func_Valor_Para_Host(nome);
    });
    return texto;
}

void frm_Consultar::Botao_Atualizar_Click() {
    ComRegraDeFalha(QStringLiteral("frm_Consultar.Botao_Atualizar_Click"), [&] {
        const QString texto = Sessao.Msg_Atualizar + Func_Get_Inf_Produto_Pradex();
        // The host's text first, the mark after: a module stopped in between
        // leaves the host its text and the row unmarked, never a row marked
        // "applied" that the host never got.
        QString causa;
        if (!areaTransferencia().entregarTexto(texto, &causa)) {
            const QString aviso = QStringLiteral("O texto para o sistema principal não pôde ser entregue: ") + causa +
                                  QStringLiteral(". A consulta não foi marcada como aplicada.");
            GravarErroSemAviso(aviso, QStringLiteral("frm_Consultar.Botao_Atualizar_Click"));
            MsgBox(aviso, vbCritical);
            seCancelado();
            return;
        }
        vida_.ao(VidaDaConsulta::Evento::Aplicou);
        sub_Grava_Debug(QStringLiteral("Botao_Consultar_Click 'G02' Clipboard.SetText: ") + texto);
        try {
            Sub_Marcar_Historico_Atualizado();
        } catch (const ErroNumerado&) {
            // Not marked: the host must not get the text either; the user may try again.
            areaTransferencia().limpar();
            vida_.ao(VidaDaConsulta::Evento::AplicacaoDesfeita);
            throw;
        }
        rastro("Botao_Consultar_Click 'G01'");
        aguardarHistorico();
        Encerrar(0);
    });
}

void frm_Consultar::mnuSalvarXML_Click() {
    ComRegraDeFalha(QStringLiteral("frm_Consultar.mnuSalvarXML_Click"), [&] { SalvarXmlConsulta(txtCodigo->text()); });
}

void frm_Consultar::Timer1_Timer() {
    if (vida_.ao(VidaDaConsulta::Evento::Tique) != VidaDaConsulta::Efeito::TentarRetidos) return;
    ComRegraDeFalha(QStringLiteral("frm_Consultar.Timer1_Timer"), [&] {
        // History writes held back by another program's lock, tried briefly
        // each second so the window stays usable.
        if (Historico_Pendente() && Sub_Gravar_Historico_Pendente(kEsperaCurtaMs)) Sub_Atualiza_Num_Consultas();
        if (UCase(areaTransferencia().texto()) != QStringLiteral("FECHARNERIMPRADEX")) return;
        // While the service is asked the request waits for the answer; an
        // open choice window is closed for it, as nobody may be there.
        switch (vida_.ao(VidaDaConsulta::Evento::PedidoDeFechar)) {
        case VidaDaConsulta::Efeito::AtenderPedido: atenderPedidoDeFechar(); break;
        case VidaDaConsulta::Efeito::FecharEscolha:
            rastro("Timer1_Timer pedido de fechar: a escolha do produto é fechada");
            FecharJanelaSelecaoProduto();
            break;
        default: break;
        }
    });
}

void frm_Consultar::atenderPedidoDeFechar() {
    ComRegraDeFalha(QStringLiteral("frm_Consultar.Timer1_Timer"), [&] {
        // Written before the box, which the host may answer by ending the module.
        gravarPendentes();
        MsgBox(QStringLiteral("Programa cancelado pelo usuário."), vbInformation);
        areaTransferencia().limpar();
        Sessao.Cancelado = true;
        aguardarHistorico();
        Encerrar(0);
    });
}

void frm_Consultar::closeEvent(QCloseEvent* e) {
    ComRegraDeFalha(QStringLiteral("frm_Consultar.Form_Unload"), [&] {
        gravarPendentes();
        objetos_.reset();
        if (vida_.ao(VidaDaConsulta::Evento::Fechar) == VidaDaConsulta::Efeito::ResponderFechar)
            areaTransferencia().definirTexto(Sessao.Msg_Fechar);
    });
    e->accept();
    aguardarHistorico();
    Encerrar(0);
}

} // namespace nerim
