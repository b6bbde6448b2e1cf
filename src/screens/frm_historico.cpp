#include "screens/frm_historico.h"

#include "common/versao.h"
#include "data/camada_basedados.h"
#include "platform/encerramento.h"
#include "screens/frm_det_historico.h"
#include "screens/janela_base.h"
#include "base/registro.h"
#include "base/sessao.h"
#include "base/vb.h"

#include <QCloseEvent>
#include <QShortcut>
#include <QTimer>

namespace nerim {

namespace {
constexpr std::int16_t kTempo = 270;
}

frm_Historico::frm_Historico() {
    setObjectName(QStringLiteral("frm_Historico"));
    setWindowTitle(kTitulo);
    PrepararJanela(this, 8055, 6270, true);

    const CaixasDoProduto caixas = CriarCaixasDoProduto(this, QStringLiteral("lblNome"));
    lblCodigo = caixas.lblCodigo;
    txtCodigo = caixas.txtCodigo;
    lblNome = caixas.lblNome;
    txtNome = caixas.txtNome;
    Grid_Prod = new ui::Grade(this);
    Botao_Sair = new QPushButton(QStringLiteral("&Sair"), this);
    Botao_Sair->setAutoDefault(false);
    PosicionarTwips(Grid_Prod, 120, 900, 7695, 4320);
    PosicionarTwips(Botao_Sair, 6415, 5340, 1400, 420);
    MnuMenu = new QMenu(QStringLiteral("Menu"), this);
    mnuDetalheXML = MnuMenu->addAction(QStringLiteral("Detalhes do Histórico - XML"));

    Grid_Prod->setObjectName(QStringLiteral("Grid_Prod"));
    Botao_Sair->setObjectName(QStringLiteral("Botao_Sair"));
    Grid_Prod->setAccessibleName(QStringLiteral("Consultas do produto"));
    setTabOrder(Grid_Prod, Botao_Sair);

    Grid_Prod->InitColumnProps = [this] {
        ComRegraDeFalha(QStringLiteral("frm_Historico.Grid_Prod_InitColumnProps"), [&] {
            const int larguraOculta = Sessao.Debugar ? 1440 : 0;
            const std::pair<const char*, int> colunas[] = {
                {"Dia", 1844}, {"Funcionário", 4400}, {"Atualizado", 1230}, {"XML", larguraOculta}, {"Linha", larguraOculta}};
            Grid_Prod->DefinirColunas(5);
            for (int c = 0; c < 5; ++c) {
                Grid_Prod->ColunaCaption(c, QString::fromUtf8(colunas[c].first));
                Grid_Prod->ColunaLargura(c, colunas[c].second);
            }
        });
    };
    Grid_Prod->DblClick = [this] { AbrirDetalhes(QStringLiteral("frm_Historico.Grid_Prod_DblClick")); };
    Grid_Prod->KeyPress = [this](int& tecla) {
        if (tecla != 13) return;
        tecla = 0;
        AbrirDetalhes(QStringLiteral("frm_Historico.Grid_Prod_DblClick"));
    };
    Grid_Prod->MouseDown = [this](int botao, int, double x, double y) { menu(botao, x, y); };
    auto* teclaMenu = new QShortcut(QKeySequence(Qt::Key_Menu), Grid_Prod, nullptr, nullptr, Qt::WidgetShortcut);
    connect(teclaMenu, &QShortcut::activated, this, [this] {
        const QRect r = Grid_Prod->visualRect(Grid_Prod->currentIndex());
        menu(2, ui::PixelsParaTwips(r.center().x(), Grid_Prod), ui::PixelsParaTwips(r.bottom(), Grid_Prod, true));
    });
    connect(mnuDetalheXML, &QAction::triggered, this,
            [this] { AbrirDetalhes(QStringLiteral("frm_Historico.Grid_Prod_DblClick")); });
    connect(Botao_Sair, &QPushButton::clicked, this, [this] { close(); });
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, [this] { close(); });

    winId();
    Form_Load();
    CentralizarJanela(this);
}

void frm_Historico::Form_Load() {
    ComRegraDeFalha(QStringLiteral("frm_Historico.Form_Load"), [&] {
        objetos_ = DecorarJanela(this);
        setWindowTitle(TituloComVersao(kTitulo));
        DefinirTexto(txtCodigo, Sessao.Codigo);
        auto rs = BaseDados().CONSULTA_Carregar(QStringLiteral("Select * From Tabela_Pro WHERE CODIGO = ") +
                                                    dados::EntreAspas(txtCodigo->text()),
                                                false, true, kTempo);
        if (!rs) throw ErroVB(91);
        if (!rs->eof()) {
            const db::Value d = rs->value(QStringLiteral("Descricao"));
            DefinirTexto(txtNome, d.isNull() ? QString() : d.toText());
        }
        rs->close();
        primeiraAtivacao_ = true;
    });
}

void frm_Historico::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    activateWindow();
    if (!primeiraAtivacao_) return;
    primeiraAtivacao_ = false;
    QTimer::singleShot(0, this, [this] {
        Sub_Carregar_Historico_Produto();
        Grid_Prod->setFocus();
    });
}

void frm_Historico::Sub_Carregar_Historico_Produto() {
    ComRegraDeFalha(QStringLiteral("frm_Historico.Sub_Carregar_Historico_Produto"), [&] {
        Grid_Prod->RemoverTodos();
        const QString sql =
            QStringLiteral(" SELECT Tabela_Fun.Nome AS NomeFuncionario, Tabela_Pradex_Hist.Dia, "
                           "Tabela_Pradex_Hist.Atualizado, Tabela_Pradex_Hist.XML_Trib ") +
            QStringLiteral(" FROM Tabela_Pradex_Hist LEFT JOIN Tabela_Fun ON Tabela_Pradex_Hist.funcionario = "
                           "Tabela_Fun.Codigo") +
            QStringLiteral(" WHERE Tabela_Pradex_Hist.Codigo=") + dados::EntreAspas(Sessao.Codigo) +
            QStringLiteral(" ORder by Dia");
        auto rs = BaseDados().CONSULTA_Carregar(sql, false, true, kTempo);
        if (!rs) throw ErroVB(91);
        const auto texto = [](const db::Value& v) { return v.isNull() ? QString() : v.toText(); };
        for (; !rs->eof(); rs->moveNext()) {
            const db::Value dia = rs->value(QStringLiteral("Dia"));
            const db::Value atualizado = rs->value(QStringLiteral("Atualizado"));
            Grid_Prod->AdicionarItem(
                (dia.isNull() ? QString() : dia.toDateTime().toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"))) + u'\t' +
                texto(rs->value(QStringLiteral("NomeFuncionario"))) + u'\t' +
                (!atualizado.isNull() && atualizado.toBool() ? QStringLiteral("Sim") : QStringLiteral("Não")) + u'\t' +
                texto(rs->value(QStringLiteral("XML_Trib"))) + u'\t');
        }
        rs->close();
        if (Grid_Prod->Linhas() > 0) Grid_Prod->selectRow(0);
    });
}

void frm_Historico::AbrirDetalhes(const QString& rotulo) {
    ComRegraDeFalha(rotulo, [&] {
        const std::vector<int> selecionados = Grid_Prod->Selecionados();
        if (selecionados.empty()) return;
        XML_Consulta = Grid_Prod->Valor(3, selecionados.front());
        if (Trim(XML_Consulta).isEmpty()) return;
        frm_Det_Historico detalhe(this);
        detalhe.exec();
    });
}

void frm_Historico::menu(int botao, double x, double y) {
    ComRegraDeFalha(QStringLiteral("frm_Historico.Grid_Prod_MouseDown"), [&] {
        if (botao != 2 || Grid_Prod->Linhas() == 0) return;
        mnuDetalheXML->setEnabled(!Trim(Grid_Prod->Valor(3)).isEmpty());
        MnuMenu->popup(Grid_Prod->mapToGlobal(QPoint(ui::TwipsParaPixels(x, Grid_Prod), ui::TwipsParaPixels(y, Grid_Prod, true))));
    });
}

void frm_Historico::closeEvent(QCloseEvent* e) {
    objetos_.reset();
    e->accept();
    plataforma::Encerrar(0);
}

} // namespace nerim
