/*
 * Builds a test window for the module's user controls. One group box holds the employee table
 * combo with a name filter, another holds the two unit check combos and their load options, and a
 * footer holds a Change control and a button that feeds it. The window is decorated before the
 * table combo reads its properties. Every selection callback, and every reload or filter, ends in
 * MostrarEscolhas, which rewrites the labels from the controls' current values. CriarBaseExemplo
 * makes a small database to run it against.
 */
#include "janela_galeria.h"

#include "data/camada_basedados.h"
#include "screens/objetos_inicializar.h"
#include "engine/engine.h"
#include "ui/grade.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace nerim::galeria {

namespace {

// Word-wrapped so long value readouts break across lines; the parent widget owns the label.
QLabel* rotulo(const QString& texto, QWidget* pai) {
    auto* l = new QLabel(texto, pai);
    l->setWordWrap(true);
    return l;
}

} // namespace

JanelaGaleria::JanelaGaleria(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("frmGaleria"));
    setWindowTitle(QStringLiteral("Galeria de controles - NerimPradex"));
    auto* raiz = new QVBoxLayout(this);

    // ---- table combo
    auto* caixa1 = new QGroupBox(QStringLiteral("Lista de tabela (AtualizaCombo)"), this);
    auto* g1 = new QGridLayout(caixa1);
    cboFuncionarios = new ui::AtualizaCombo(caixa1);
    cboFuncionarios->setObjectName(QStringLiteral("cboFuncionarios"));
    // The width is given in twips and converted for this widget's screen.
    cboFuncionarios->setFixedWidth(ui::TwipsParaPixels(4000, this));
    txtNome = new QLineEdit(caixa1);
    txtNome->setObjectName(QStringLiteral("txtNome"));
    txtNome->setPlaceholderText(QStringLiteral("Nome exato (vazio: todos)"));
    botFiltrar = new QPushButton(QStringLiteral("Filtrar"), caixa1);
    // Left blank here; MostrarEscolhas fills it in.
    lblFuncionario = rotulo({}, caixa1);
    // Each label names its control (a screen reader reads it as the control's name).
    const auto rotuloDe = [](const QString& texto, QWidget* controle, QWidget* pai) {
        QLabel* l = rotulo(texto, pai);
        l->setBuddy(controle);
        return l;
    };
    // The & marks the mnemonic, so Alt plus that letter moves focus to the buddy control.
    g1->addWidget(rotuloDe(QStringLiteral("&Funcionário:"), cboFuncionarios, caixa1), 0, 0);
    g1->addWidget(cboFuncionarios, 0, 1, 1, 2, Qt::AlignLeft);
    g1->addWidget(rotuloDe(QStringLiteral("Somente o &nome:"), txtNome, caixa1), 1, 0);
    g1->addWidget(txtNome, 1, 1);
    g1->addWidget(botFiltrar, 1, 2);
    g1->addWidget(lblFuncionario, 2, 0, 1, 3);
    raiz->addWidget(caixa1);

    // ---- unit combos. Each stands in a box tall enough for its list above the face.
    auto* caixa2 = new QGroupBox(QStringLiteral("Unidades de negócio (ComboCheckUN)"), this);
    auto* g2 = new QGridLayout(caixa2);
    cboTipo = new QComboBox(caixa2);
    // Each item's data holds the kind number, which CarregarUnidades reads through currentData();
    // only kind 2 is described as all units.
    for (int t = 2; t <= 5; ++t)
        cboTipo->addItem(t == 2 ? QStringLiteral("2 - todas as unidades")
                                : QString::number(t) + QStringLiteral(" - unidades permitidas ao funcionário"),
                         t);
    chkSemTodas = new QCheckBox(QStringLiteral("Sem \"Todas\""), caixa2);
    chkMinhaUN = new QCheckBox(QStringLiteral("Começar pela minha unidade"), caixa2);
    botCarregar = new QPushButton(QStringLiteral("Carregar"), caixa2);
    g2->addWidget(rotuloDe(QStringLiteral("&Tipo:"), cboTipo, caixa2), 0, 0);
    g2->addWidget(cboTipo, 0, 1);
    g2->addWidget(chkSemTodas, 1, 0);
    g2->addWidget(chkMinhaUN, 1, 1);
    g2->addWidget(botCarregar, 0, 2);

    cboUnidades = new ui::ComboCheckUN(caixa2);
    cboUnidades->setObjectName(QStringLiteral("cboUnidades"));
    // cboUnidades keeps its default properties, while cboUnidade turns off MultiplaSelecao to run
    // in single-choice mode.
    cboUnidades->LerPropriedades({});
    cboUnidade = new ui::ComboCheckUN(caixa2);
    cboUnidade->setObjectName(QStringLiteral("cboUnidade"));
    cboUnidade->LerPropriedades({{QStringLiteral("MultiplaSelecao"), false}});
    // Keeps the current height but widens each combo to at least 3600 twips; the fixed size stops
    // the layout from resizing it.
    for (auto* c : {cboUnidades, cboUnidade}) c->setFixedSize(c->size().expandedTo(QSize(ui::TwipsParaPixels(3600, this), 0)));
    lblUnidades = rotulo({}, caixa2);
    lblUnidade = rotulo({}, caixa2);
    g2->addWidget(rotuloDe(QStringLiteral("&Várias unidades:"), cboUnidades, caixa2), 2, 0, Qt::AlignBottom);
    g2->addWidget(cboUnidades, 2, 1, Qt::AlignBottom | Qt::AlignLeft);
    g2->addWidget(lblUnidades, 2, 2, Qt::AlignBottom);
    g2->addWidget(rotuloDe(QStringLiteral("&Uma unidade:"), cboUnidade, caixa2), 3, 0, Qt::AlignBottom);
    g2->addWidget(cboUnidade, 3, 1, Qt::AlignBottom | Qt::AlignLeft);
    g2->addWidget(lblUnidade, 3, 2, Qt::AlignBottom);
    // Only the readout column stretches, so the combos keep their fixed widths.
    g2->setColumnStretch(2, 1);
    raiz->addWidget(caixa2);

    auto* rodape = new QHBoxLayout;
    botLimparCores = new QPushButton(QStringLiteral("Limpar cores"), this);
    chgCores = new ui::Change(this);
    chgCores->setObjectName(QStringLiteral("chgCores"));
    rodape->addWidget(botLimparCores);
    rodape->addWidget(chgCores);
    rodape->addStretch(1);
    raiz->addLayout(rodape);

    // Decorated as the window loads, before the controls read their properties.
    decoracao_ = DecorarJanela(this);

    // The table combo reads its properties as the window loads.
    cboFuncionarios->LerPropriedades({
        {QStringLiteral("Tabela"), QStringLiteral("Tabela_Fun ORDER BY Nome")},
        {QStringLiteral("Campo1"), QStringLiteral("Nome")},
        {QStringLiteral("Campo2"), QStringLiteral("Codigo")},
        {QStringLiteral("Mensagem"), QStringLiteral("funcionários")},
        {QStringLiteral("PrimeiraLinha"), QStringLiteral("Todos")},
    });
    // The table combo reports through Click and the unit combos through Change; all three refresh
    // the labels.
    cboFuncionarios->Click = [this] { MostrarEscolhas(); };
    cboUnidades->Change = [this] { MostrarEscolhas(); };
    cboUnidade->Change = [this] { MostrarEscolhas(); };
    QObject::connect(botLimparCores, &QPushButton::clicked, this, [this] { chgCores->Caption(QStringLiteral("limpar")); });
    QObject::connect(botCarregar, &QPushButton::clicked, this, [this] { CarregarUnidades(); });
    QObject::connect(botFiltrar, &QPushButton::clicked, this, [this] {
        // The typed name reaches the query only through the data layer's quoting.
        const QString nome = txtNome->text();
        // An empty box restores the full list; otherwise the WHERE clause comes from CondicaoTexto
        // for the Nome field.
        cboFuncionarios->Tabela = nome.isEmpty() ? QStringLiteral("Tabela_Fun ORDER BY Nome")
                                                 : QStringLiteral("Tabela_Fun WHERE ") +
                                                       ui::AtualizaCombo::CondicaoTexto(QStringLiteral("Nome"), nome) +
                                                       QStringLiteral(" ORDER BY Nome");
        // The combo reloads its list from the new Tabela before the labels read it.
        cboFuncionarios->Atualizar();
        MostrarEscolhas();
    });
    // Runs after every callback is wired, so the window opens loaded and with its labels filled.
    CarregarUnidades();
    MostrarEscolhas();
}

void JanelaGaleria::CarregarUnidades() {
    // Reads the kind (2 to 5) from the item data, not from the row position or the visible text.
    const long tipo = cboTipo->currentData().toInt();
    cboUnidades->pCarregaCboUnidadeNegocio(tipo, chkSemTodas->isChecked(), chkMinhaUN->isChecked());
    cboUnidade->pCarregaCboUnidadeNegocio(tipo, chkSemTodas->isChecked(), chkMinhaUN->isChecked());
    MostrarEscolhas();
}

void JanelaGaleria::MostrarEscolhas() {
    // The two-argument arg fills %2 and %3 in a single pass after %1 has taken the code.
    lblFuncionario->setText(QStringLiteral("Codigo: %1   Value: %2   Text: \"%3\"")
                                .arg(cboFuncionarios->Codigo())
                                .arg(cboFuncionarios->Value(), cboFuncionarios->Text()));
    auto texto = [](ui::ComboCheckUN* c) {
        return QStringLiteral("UNsMarcadas: %1\nValue: %2   Marcadas: %3")
            .arg(c->UNsMarcadas())
            .arg(c->Value())
            .arg(c->QuantasMarcadas());
    };
    lblUnidades->setText(texto(cboUnidades));
    lblUnidade->setText(texto(cboUnidade));
}

// Defined here, where Objetos_Inicializar is a complete type, because the unique_ptr's deleter
// needs it.
JanelaGaleria::~JanelaGaleria() = default;

void CriarBaseExemplo(const QString& caminho, const QString& senha) {
    db::DBEngine motor;
    // Creates a new file at caminho protected by senha; main checks beforehand that no file exists
    // at that path.
    auto b = motor.createDatabase(caminho, senha);
    // Statements run in this order, so each table is created before rows go into it. The doubled
    // quote in D''AVILA stores a single apostrophe.
    const QStringList sql = {
        "CREATE TABLE TABELA_CONFIG (MINHA_UN INTEGER, Senha TEXT(20))",
        "INSERT INTO TABELA_CONFIG (MINHA_UN, Senha) VALUES (2, 'x')",
        "CREATE TABLE TABELA_HABILITA (CODIGO LONG, FUNCIONARIO LONG, HABILITADO YESNO)",
        "CREATE TABLE TABELA_UNIDADE_NEGOCIO (CODIGO LONG, DESCRICAO TEXT(50), Concentrador YESNO)",
        "INSERT INTO TABELA_UNIDADE_NEGOCIO VALUES (1, 'LOJA CENTRO', FALSE)",
        "INSERT INTO TABELA_UNIDADE_NEGOCIO VALUES (2, 'LOJA BAIRRO', FALSE)",
        "INSERT INTO TABELA_UNIDADE_NEGOCIO VALUES (3, 'DEPOSITO', TRUE)",
        "INSERT INTO TABELA_UNIDADE_NEGOCIO VALUES (4, 'LOJA SHOPPING', FALSE)",
        "CREATE TABLE Tabela_Fun (Codigo LONG, Nome TEXT(50), TemaNerim LONG)",
        "INSERT INTO Tabela_Fun VALUES (1, 'ANA SOUZA', 2899)",
        "INSERT INTO Tabela_Fun VALUES (2, 'BRUNO LIMA', 0)",
        "INSERT INTO Tabela_Fun VALUES (3, 'CARLA D''AVILA', 0)",
        // Employee 2, kind 3: units 1 and 3 allowed, 2 and 4 not.
        "INSERT INTO TABELA_HABILITA VALUES (7030001, 2, TRUE)",
        "INSERT INTO TABELA_HABILITA VALUES (7030002, 2, FALSE)",
        "INSERT INTO TABELA_HABILITA VALUES (7030003, 2, TRUE)",
        "INSERT INTO TABELA_HABILITA VALUES (7030004, 2, FALSE)",
    };
    // Runs every statement on the new base, then closes it so the file can be opened later by
    // path.
    for (const QString& s : sql) b->execute(s);
    b->close();
}

} // namespace nerim::galeria
