// The table combo on a real host file: the query it builds, the first line,
// the chosen code, the refresh, the messages and the layout.
#include "apoio.h"

#include "ui/atualiza_combo.h"
#include "ui/grade.h"

#include <QKeyEvent>
#include <QRegularExpression>

namespace nerim::teste {
namespace {

using ui::AtualizaCombo;

class TabelaCombo : public BaseControles {
protected:
    void SetUp() override {
        BaseControles::SetUp();
        funcionarios();
        combo = new AtualizaCombo(&janela);
    }
    QVariantMap bagFuncionarios(QVariantMap extra = {}) {
        QVariantMap b{{"Tabela", "Tabela_Fun ORDER BY Nome"},
                      {"Campo1", "Nome"},
                      {"Campo2", "Codigo"},
                      {"Mensagem", "funcionários"}};
        for (auto it = extra.begin(); it != extra.end(); ++it) b[it.key()] = it.value();
        return b;
    }
    QStringList textos() const {
        QStringList l;
        for (int i = 0; i < combo->ListCount(); ++i) l << combo->cboAtualiza()->Texto(i);
        return l;
    }
    QStringList codigos() const {
        QStringList l;
        for (int i = 0; i < combo->ListCount(); ++i) l << combo->cboAtualiza()->Codigo(i);
        return l;
    }
    AtualizaCombo* combo = nullptr;
};

// Two checks in one test. The built SQL joins Campo1 and Campo2 after SELECT and puts Tabela, with
// its ORDER BY, after FROM. The rows follow the query's name order rather than the insertion order
// of 3, 1, 2.
TEST_F(TabelaCombo, CarregaNaOrdemDaConsultaComPrimeiraLinha) {
    combo->LerPropriedades(bagFuncionarios({{"PrimeiraLinha", "Todos"}}));
    EXPECT_TRUE(combo->Carregado());
    EXPECT_EQ(combo->UltimoSQL(), "SELECT Nome, Codigo FROM Tabela_Fun ORDER BY Nome");
    // The first line is prefixed with a space and wrapped in parentheses. It is listed before
    // every table row.
    EXPECT_EQ(textos(), QStringList({" (Todos)", "ANA SOUZA", "BRUNO LIMA", "CARLA D'AVILA"}));
    EXPECT_EQ(codigos(), QStringList({"-1", "1", "2", "3"}));
    // The first line is chosen and reads like no choice at all.
    EXPECT_EQ(combo->ListIndex(), 0);
    // The first line's code is "-1", so Codigo() reads -1 both with row 0 chosen and with no row
    // chosen.
    EXPECT_EQ(combo->Codigo(), -1);
    EXPECT_EQ(combo->Value(), "-1");
    combo->ListIndex(-1);
    EXPECT_EQ(combo->Codigo(), -1);
    EXPECT_EQ(combo->Value(), "-1");
    EXPECT_TRUE(msgs->mostradas.empty());
}

// Each row describes one way of building the first line. The fields are: the text given, whether
// the parentheses are dropped, whether numbers are formatted, whether the list loads at start, and
// the text expected in row 0.
struct CasoPrimeiraLinha {
    const char* nome;
    const char* primeira;
    bool semParenteses;
    bool formatar;
    bool carregarAoIniciar;
    const char* esperado;
};

// When the list loads, "5" is formatted with a comma as the decimal separator, giving " (5,00)".
// When it does not load, the first line is still added but keeps the raw "5". Row 0 always carries
// code "-1" and is chosen. The count is 4 (first line plus three names) or 1.
TEST_F(TabelaCombo, TextoDaPrimeiraLinha) {
    const CasoPrimeiraLinha casos[] = {
        {"entre parenteses", "Todos", false, false, true, " (Todos)"},
        {"sem parenteses", "Todos", true, false, true, "Todos"},
        {"numero formatado", "5", false, true, true, " (5,00)"},
        {"texto nao numerico fica", "Todos", false, true, true, " (Todos)"},
        {"sem carregar: nunca formatado", "5", false, true, false, " (5)"},
        {"sem carregar, sem parenteses", "Nenhum", true, false, false, "Nenhum"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        // Each case builds its own control so that the properties of one case cannot carry into
        // the next. The control is deleted at the end of the iteration.
        auto* a = new AtualizaCombo(&janela);
        a->LerPropriedades(bagFuncionarios({{"PrimeiraLinha", c.primeira},
                                            {"PrimeiraLinhaRecebidaSemParenteses", c.semParenteses},
                                            {"FormatarStandart", c.formatar},
                                            {"CarregarAoInciar", c.carregarAoIniciar}}));
        EXPECT_EQ(a->cboAtualiza()->Texto(0), c.esperado);
        EXPECT_EQ(a->cboAtualiza()->Codigo(0), "-1");
        EXPECT_EQ(a->ListIndex(), 0);
        EXPECT_EQ(a->ListCount(), c.carregarAoIniciar ? 4 : 1);
        EXPECT_EQ(a->Carregado(), c.carregarAoIniciar);
        delete a;
    }
}

// After the data layer is released, loading the combo must open it again from the session's path.
// It must show no message while doing so.
TEST_F(TabelaCombo, AbreACamadaDeDadosQuandoNinguemAbriu) {
    LiberarBaseDados();
    combo->LerPropriedades(bagFuncionarios());
    EXPECT_TRUE(combo->Carregado());
    EXPECT_EQ(combo->ListCount(), 3);
    ASSERT_NE(BaseDados().BancoDados(), nullptr);
    EXPECT_TRUE(msgs->mostradas.empty());
}

// pCarregarCombo fills a list other than the control's own. The lower-case "nome" on TABELA_FOR is
// still recognised and rewritten into the alias form in the caller's string. The old "velha" row
// is gone, leaving only the first line plus the one supplier.
TEST_F(TabelaCombo, EnchendoOutraLista) {
    sql("CREATE TABLE TABELA_FOR (Codigo LONG, Nome TEXT(50), Fantasia TEXT(50))");
    sql("INSERT INTO TABELA_FOR VALUES (7, 'ZETA LTDA', 'ALFA')");
    ui::ComboColunas outra;
    outra.AddItem("velha\t1");
    QString campo1 = "nome";
    combo->pCarregarCombo(outra, "TABELA_FOR", campo1, "Codigo", "fornecedores", "Nenhum", false, true);
    EXPECT_EQ(campo1, "Nome as ForNome");   // changed in place
    ASSERT_EQ(outra.count(), 2);
    EXPECT_EQ(outra.Texto(0), "Nenhum");
    EXPECT_EQ(outra.Codigo(1), "7");
    EXPECT_EQ(outra.currentIndex(), 0);
    EXPECT_EQ(combo->ListCount(), 0);   // the control's own list is untouched
}

// An empty Tabela makes loading do nothing. The existing row stays, no first line is added and
// UltimoSQL stays empty.
TEST_F(TabelaCombo, SemTabelaNadaMuda) {
    combo->cboAtualiza()->AddItem("antes\t9");
    combo->LerPropriedades(bagFuncionarios({{"Tabela", ""}, {"PrimeiraLinha", "Todos"}}));
    EXPECT_EQ(textos(), QStringList({"antes"}));
    EXPECT_EQ(combo->UltimoSQL(), "");
}

// With no Campo2 the SELECT has one column and every row's code is empty. A chosen name row then
// reads as code -1, the same as no choice.
TEST_F(TabelaCombo, SemColunaDeCodigo) {
    combo->LerPropriedades(bagFuncionarios({{"Campo2", ""}, {"PrimeiraLinha", "Todos"}}));
    EXPECT_EQ(combo->UltimoSQL(), "SELECT Nome FROM Tabela_Fun ORDER BY Nome");
    EXPECT_EQ(textos(), QStringList({" (Todos)", "ANA SOUZA", "BRUNO LIMA", "CARLA D'AVILA"}));
    EXPECT_EQ(codigos(), QStringList({"", "", "", ""}));
    combo->ListIndex(2);
    EXPECT_EQ(combo->Codigo(), -1);   // a row without a code
    EXPECT_EQ(combo->Text(), "BRUNO LIMA");
}

TEST_F(TabelaCombo, CodigoEscolhidoPorCodigoTextoValorEUsuario) {
    mostrar();
    int cliques = 0, avisos = 0;
    combo->Click = [&] { ++cliques; };
    combo->Observar([&] { ++avisos; });
    combo->LerPropriedades(bagFuncionarios({{"PrimeiraLinha", "Todos"}}));

    combo->Codigo(2);
    EXPECT_EQ(combo->Text(), "BRUNO LIMA");
    EXPECT_EQ(combo->Value(), "2");
    EXPECT_EQ(cliques, 0);
    combo->Text("CARLA D'AVILA");
    EXPECT_EQ(combo->Codigo(), 3);
    combo->Value("1");
    EXPECT_EQ(combo->Text(), "ANA SOUZA");
    EXPECT_EQ(cliques, 1);
    EXPECT_EQ(avisos, 1);
    // A code or a text that is not listed leaves no row chosen.
    combo->Codigo(99);
    EXPECT_EQ(combo->ListIndex(), -1);
    combo->Text("NINGUEM");
    EXPECT_EQ(combo->ListIndex(), -1);

    // The user picks a row with the keyboard: Click, and the decoration hears it.
    combo->ListIndex(0);
    // Loading and setting a code by program leave DataChanged false. The key press below sets it.
    EXPECT_FALSE(combo->DataChanged());   // loads and code are no change of the data
    combo->cboAtualiza()->setFocus();
    QTest::keyClick(combo->cboAtualiza(), Qt::Key_Down);
    EXPECT_EQ(combo->Codigo(), 1);
    EXPECT_EQ(cliques, 2);
    EXPECT_EQ(avisos, 2);
    EXPECT_TRUE(combo->DataChanged());
}

// A code that is not a number: Value returns the text "RS", Codigo falls back to -1, and
// Value("RS") still finds the row.
TEST_F(TabelaCombo, CodigoQueNaoENumero) {
    sql("CREATE TABLE TABELA_UF (Sigla TEXT(2), Nome TEXT(30))");
    sql("INSERT INTO TABELA_UF VALUES ('RS', 'Rio Grande do Sul')");
    combo->LerPropriedades({{"Tabela", "TABELA_UF"}, {"Campo1", "Nome"}, {"Campo2", "Sigla"}});
    combo->ListIndex(0);
    EXPECT_EQ(combo->Value(), "RS");
    EXPECT_EQ(combo->Codigo(), -1);
    combo->Value("RS");
    EXPECT_EQ(combo->ListIndex(), 0);
}

// On TABELA_FOR, Campo1 "Nome" is rewritten as "Nome as ForNome". With MostrarFantasia set, the
// column becomes an IIF that shows Fantasia unless it is empty or null. The names are then BETA
// and GAMA (their own names) and ALFA for code 1. ALFA stays last because the ORDER BY is still on
// Nome.
TEST_F(TabelaCombo, RegraDoNomeFantasia) {
    sql("CREATE TABLE TABELA_FOR (Codigo LONG, Nome TEXT(50), Fantasia TEXT(50))");
    sql("INSERT INTO TABELA_FOR VALUES (1, 'ZETA COMERCIO LTDA', 'ALFA')");
    sql("INSERT INTO TABELA_FOR VALUES (2, 'BETA DISTRIBUIDORA SA', '')");
    sql("INSERT INTO TABELA_FOR VALUES (3, 'GAMA IND', NULL)");
    const QVariantMap bag{{"Tabela", "TABELA_FOR ORDER BY Nome"}, {"Campo1", "Nome"}, {"Campo2", "Codigo"}};

    ConfigBase().MostrarFantasia = false;
    combo->LerPropriedades(bag);
    EXPECT_EQ(combo->UltimoSQL(), "SELECT Nome as ForNome, Codigo FROM TABELA_FOR ORDER BY Nome");
    EXPECT_EQ(combo->Campo1, "Nome as ForNome");
    EXPECT_EQ(textos(), QStringList({"BETA DISTRIBUIDORA SA", "GAMA IND", "ZETA COMERCIO LTDA"}));
    // Campo1 already holds "Nome as ForNome" here. The check shows it is recognised again and not
    // aliased twice.
    combo->pCarregar();   // recognised again
    EXPECT_EQ(combo->UltimoSQL(), "SELECT Nome as ForNome, Codigo FROM TABELA_FOR ORDER BY Nome");

    ConfigBase().MostrarFantasia = true;
    combo->pCarregar();
    EXPECT_TRUE(combo->UltimoSQL().contains("IIF(Fantasia='' OR  ISNULL(Fantasia) ,Nome,Fantasia)  as ForNome"))
        << combo->UltimoSQL().toStdString();
    EXPECT_EQ(textos(), QStringList({"BETA DISTRIBUIDORA SA", "GAMA IND", "ALFA"}));
    EXPECT_EQ(codigos(), QStringList({"2", "3", "1"}));

    // Other tables and other fields are left alone.
    combo->Tabela = "Tabela_Fun";
    combo->Campo1 = "Nome";
    combo->pCarregar();
    EXPECT_EQ(combo->UltimoSQL(), "SELECT Nome, Codigo FROM Tabela_Fun");
}

// With FormatarStandart, numeric texts get two decimals with a comma, so "3,5" gives "3,50".
// Surrounding spaces are dropped, so "  7  " gives "7,00". "ABC" is kept as it is, and NULL
// becomes an empty row.
TEST_F(TabelaCombo, NumerosFormatadosTextosNao) {
    sql("CREATE TABLE TABELA_ALIQ (Valor TEXT(10), Codigo LONG)");
    for (const char* v : {"ABC", "12", "3,5", "  7  "})
        sql(QString("INSERT INTO TABELA_ALIQ VALUES ('%1', 1)").arg(v));
    sql("INSERT INTO TABELA_ALIQ VALUES (NULL, 2)");
    combo->LerPropriedades({{"Tabela", "TABELA_ALIQ"}, {"Campo1", "Valor"}, {"Campo2", "Codigo"},
                            {"FormatarStandart", true}});
    EXPECT_EQ(textos(), QStringList({"ABC", "12,00", "3,50", "7,00", ""}));
}

// Atualizar reloads and chooses the previous code again, including the first line's -1. It keeps
// the focus on the combo. A code no longer present leaves index -1. With ZerarAoAtualizar the
// choice is cleared and DataChanged turns true.
TEST_F(TabelaCombo, AtualizarGuardaOCodigoOuZera) {
    mostrar();
    combo->LerPropriedades(bagFuncionarios({{"PrimeiraLinha", "Todos"}}));
    combo->Codigo(2);
    sql("INSERT INTO Tabela_Fun VALUES (4, 'ABEL NUNES', 0)");
    combo->Atualizar();
    EXPECT_EQ(combo->ListCount(), 5);
    EXPECT_EQ(combo->Codigo(), 2);
    EXPECT_EQ(combo->Text(), "BRUNO LIMA");
    EXPECT_TRUE(combo->cboAtualiza()->hasFocus());

    // The first line's code comes back as well.
    combo->ListIndex(0);
    combo->Atualizar();
    EXPECT_EQ(combo->ListIndex(), 0);

    // A code that went away leaves no row chosen.
    combo->Codigo(2);
    sql("DELETE FROM Tabela_Fun WHERE Codigo = 2");
    combo->Atualizar();
    EXPECT_EQ(combo->ListIndex(), -1);

    // ZerarAoAtualizar makes Atualizar clear the choice even though code 3 is still listed.
    combo->ZerarAoAtualizar = true;
    combo->Codigo(3);
    combo->DataChanged(false);
    combo->Atualizar();
    EXPECT_EQ(combo->ListIndex(), -1);
    EXPECT_TRUE(combo->DataChanged());
}

// The tooltip reads "Remover CFOP" until the mouse is over the button. It then becomes "Atualizar
// " plus Mensagem. Space, Return and a left click each reload, and each reload picks up the row
// inserted just before it.
TEST_F(TabelaCombo, BotaoDeAtualizarPorTeclaEPorClique) {
    mostrar();
    combo->LerPropriedades(bagFuncionarios());
    auto* bot = combo->botAtualiza();
    EXPECT_EQ(bot->toolTip(), "Remover CFOP");
    EXPECT_EQ(bot->cursor().shape(), Qt::PointingHandCursor);
    QTest::mouseMove(bot);
    // QTRY_COMPARE waits because the tooltip change happens on the hover event, not at once.
    QTRY_COMPARE(bot->toolTip(), QString("Atualizar funcionários"));

    sql("INSERT INTO Tabela_Fun VALUES (4, 'ABEL NUNES', 0)");
    bot->setFocus();
    QTest::keyClick(bot, Qt::Key_Space);
    EXPECT_EQ(combo->ListCount(), 4);
    sql("INSERT INTO Tabela_Fun VALUES (5, 'ZECA', 0)");
    bot->setFocus();
    QTest::keyClick(bot, Qt::Key_Return);
    EXPECT_EQ(combo->ListCount(), 5);
    sql("INSERT INTO Tabela_Fun VALUES (6, 'ZULMIRA', 0)");
    QTest::mouseClick(bot, Qt::LeftButton);
    EXPECT_EQ(combo->ListCount(), 6);
}

// With the session pointing at a missing file, loading fails with no rows. Focusing the combo
// again does not load while the file is still missing. Once the path is restored, the next gain of
// focus loads the three names without showing a message.
TEST_F(TabelaCombo, SemArquivoNaoCarregaETentaDeNovoNoFoco) {
    auto* outro = new QLineEdit(&janela);
    const QString real = Sessao.Caminho_Base;
    Sessao.Caminho_Base = pasta + "NAOEXISTE.MDB";
    combo->LerPropriedades(bagFuncionarios());
    EXPECT_FALSE(combo->Carregado());
    EXPECT_EQ(combo->ListCount(), 0);
    mostrar();
    combo->cboAtualiza()->setFocus();
    outro->setFocus();
    combo->cboAtualiza()->setFocus();
    EXPECT_FALSE(combo->Carregado());
    Sessao.Caminho_Base = real;
    outro->setFocus();
    combo->cboAtualiza()->setFocus();
    // Polled with QTRY_VERIFY, since the load after focus may not finish within the setFocus call.
    QTRY_VERIFY(combo->Carregado());
    EXPECT_EQ(combo->ListCount(), 3);
    EXPECT_TRUE(msgs->mostradas.empty());
}

// With both automatic loads off, focus alone does not load. Opening the popup does.
TEST_F(TabelaCombo, CarregaAoAbrirALista) {
    combo->LerPropriedades(bagFuncionarios({{"CarregarAoInciar", false}, {"CarregarNoGotFocus", false}}));
    mostrar();
    combo->cboAtualiza()->setFocus();
    EXPECT_FALSE(combo->Carregado());
    combo->cboAtualiza()->showPopup();
    EXPECT_TRUE(combo->Carregado());
    EXPECT_EQ(combo->ListCount(), 3);
    combo->cboAtualiza()->hidePopup();
}

// A query on a missing table shows one message carrying an error number and Mensagem. The control
// still counts as loaded and leaves no override cursor behind.
TEST_F(TabelaCombo, ErroNaConsultaDeixaOQueCarregou) {
    combo->LerPropriedades(bagFuncionarios({{"Tabela", "TABELA_QUE_NAO_HA"}, {"PrimeiraLinha", "Todos"}}));
    ASSERT_EQ(msgs->mostradas.size(), 1u);
    EXPECT_TRUE(QRegularExpression("^Ocorreu o erro \\d+ e a lista de funcionários não foi carregada completamente\\.$")
                    .match(msgs->mostradas[0].texto)
                    .hasMatch())
        << msgs->mostradas[0].texto.toStdString();
    // Only the bits 0x70 of the style are compared. Button flags shown alongside therefore do not
    // affect the vbCritical check.
    EXPECT_EQ(msgs->mostradas[0].estilo & 0x70, plataforma::vbCritical);
    EXPECT_TRUE(combo->Carregado());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// CondicaoTexto doubles single quotes. A name with an apostrophe matches exactly, and the text "x'
// OR 'a'='a" stays a literal that matches no row, with no error message.
TEST_F(TabelaCombo, NomeDigitadoPassaPelasAspas) {
    auto carregarCom = [&](const QString& nome) {
        combo->Tabela = "Tabela_Fun WHERE " + AtualizaCombo::CondicaoTexto("Nome", nome) + " ORDER BY Nome";
        combo->pCarregar();
        return textos();
    };
    combo->LerPropriedades(bagFuncionarios());
    EXPECT_EQ(AtualizaCombo::CondicaoTexto("Nome", "D'AVILA"), "Nome = 'D''AVILA'");
    EXPECT_EQ(carregarCom("CARLA D'AVILA"), QStringList({"CARLA D'AVILA"}));
    EXPECT_EQ(carregarCom("x' OR 'a'='a"), QStringList());
    EXPECT_TRUE(msgs->mostradas.empty());
}

// KeyDown gets the key by reference, so the window's handler can clear it. Zeroing F4, code 115,
// keeps the list closed.
TEST_F(TabelaCombo, TeclasPassamAJanela) {
    mostrar();
    combo->LerPropriedades(bagFuncionarios());
    std::vector<std::pair<int, int>> baixo, cima;
    combo->KeyDown = [&](int& k, int s) {
        baixo.emplace_back(k, s);
        if (k == 115) k = 0;   // the window takes F4
    };
    combo->KeyUp = [&](int& k, int s) { cima.emplace_back(k, s); };
    combo->cboAtualiza()->setFocus();
    combo->ListIndex(0);
    QTest::keyClick(combo->cboAtualiza(), Qt::Key_Down, Qt::ShiftModifier);
    QTest::keyClick(combo->cboAtualiza(), Qt::Key_F4);
    // Shift itself comes first, as on the host.
    EXPECT_EQ(baixo, (std::vector<std::pair<int, int>>{{16, 1}, {40, 1}, {115, 0}}));
    EXPECT_FALSE(combo->cboAtualiza()->view()->isVisible());   // F4 did not open the list
    EXPECT_FALSE(cima.empty());
}

// Only CarregarAoInciar is given here, so the saved bag shows every default. The BackColor default
// is 0xFFFFFF. A second control then reads a bag with every key changed and must write the same
// values back. Enabled false also disables the refresh button.
TEST_F(TabelaCombo, SacolaDePropriedades) {
    combo->LerPropriedades({{"CarregarAoInciar", false}});
    const QVariantMap padrao = combo->GravarPropriedades();
    const QVariantMap esperado{
        {"Tabela", ""}, {"Campo1", ""}, {"Campo2", ""}, {"Mensagem", ""}, {"PrimeiraLinha", ""},
        {"BotaoEsquerda", false}, {"CarregarAoInciar", false}, {"CarregarNoGotFocus", true},
        {"MostrarBotao", true}, {"ZerarAoAtualizar", false}, {"FormatarStandart", false},
        {"PrimeiraLinhaRecebidaSemParenteses", false}, {"DataField", ""}, {"Enabled", true},
        {"BackColor", qlonglong(0xFFFFFF)}, {"FontName", "MS Sans Serif"}, {"FontSize", 8},
    };
    ASSERT_EQ(padrao.keys(), esperado.keys());
    for (const QString& k : esperado.keys()) EXPECT_EQ(padrao[k].toString(), esperado[k].toString()) << k.toStdString();

    const QVariantMap outra{
        {"Tabela", "Tabela_Fun"}, {"Campo1", "Nome"}, {"Campo2", "Codigo"}, {"Mensagem", "m"},
        {"PrimeiraLinha", "P"}, {"BotaoEsquerda", true}, {"CarregarAoInciar", true}, {"CarregarNoGotFocus", false},
        {"MostrarBotao", false}, {"ZerarAoAtualizar", true}, {"FormatarStandart", true},
        {"PrimeiraLinhaRecebidaSemParenteses", true}, {"DataField", "Func"}, {"Enabled", false},
        {"BackColor", qlonglong(0xC0FFFF)}, {"FontName", "DejaVu Sans"}, {"FontSize", 10},
    };
    auto* b = new AtualizaCombo(&janela);
    b->LerPropriedades(outra);
    const QVariantMap lida = b->GravarPropriedades();
    for (const QString& k : outra.keys()) EXPECT_EQ(lida[k].toString(), outra[k].toString()) << k.toStdString();
    EXPECT_FALSE(b->botAtualiza()->isEnabled());
}

// A colour set on the control's background role must reach the inner combo's Base and Button
// roles. BackColor reports it in BGR order, so RGB (FF, FF, C0) reads as 0xC0FFFF.
TEST_F(TabelaCombo, CorDadaDeForaEPropriedadesPorNome) {
    combo->LerPropriedades(bagFuncionarios());
    const QColor amarelo(0xFF, 0xFF, 0xC0);
    // What a window that only knows QWidget does: its background role.
    QPalette p = combo->palette();
    p.setColor(combo->backgroundRole(), amarelo);
    combo->setPalette(p);
    EXPECT_EQ(combo->cboAtualiza()->palette().color(QPalette::Base), amarelo);
    EXPECT_EQ(combo->cboAtualiza()->palette().color(QPalette::Button), amarelo);   // the closed combo's face
    EXPECT_EQ(combo->BackColor(), 0xC0FFFFul);

    combo->setProperty("BackColorImage", QColor(Qt::red));
    // Pure red reads as 0x0000FF, which is the same BGR packing as BackColor.
    EXPECT_EQ(combo->BackColorImage(), 0x0000FFul);
    combo->setProperty("BackColor", 0xFFFFFF);
    EXPECT_EQ(combo->cboAtualiza()->palette().color(QPalette::Button), QColor(Qt::white));
    combo->setProperty("Mensagem", "clientes");
    EXPECT_EQ(combo->Mensagem, "clientes");
    combo->setProperty("Enabled", false);
    EXPECT_FALSE(combo->botAtualiza()->isEnabled());
    // DefinirPropriedade returns false for Codigo. Codigo is not among the named design-time
    // properties set this way.
    EXPECT_FALSE(combo->DefinirPropriedade("Codigo", 2));   // run-time properties have their own calls
}

// The button background depends on Sessao.TemaAtual when the control is built. It is 0xFFFFFF for
// theme 2899 and 0x8000000F for 2902.
TEST_F(TabelaCombo, FundoDoBotaoSegueOTema) {
    for (long tema : {2899L, 2902L}) {
        Sessao.TemaAtual = tema;
        auto* a = new AtualizaCombo(&janela);
        a->LerPropriedades({{"CarregarAoInciar", false}});
        EXPECT_EQ(a->BackColorImage(), tema == 2899 ? 0xFFFFFFul : 0x8000000Ful);
        delete a;
    }
}

// Sizes are in twips. botaoX -1 means the button is hidden.
struct CasoLayout {
    bool mostrarBotao;
    bool esquerda;
    double largura;          // twips asked
    double larguraFinal;     // twips
    double comboX, comboL;   // twips
    double botaoX;           // -1 hidden
};

// The button is 300 twips wide with a 30-twip gap. For example, asking for 600 with the button on
// the right gives a width of 1000. The combo then takes 1000-300-30 = 670 at x 0, and the button
// sits at 1000-300 = 700. On the left, the button is at 0 and the combo at 330.
TEST_F(TabelaCombo, Layout) {
    const CasoLayout casos[] = {
        {true, false, 2460, 2460, 0, 2130, 2160},
        {true, true, 2460, 2460, 330, 2130, 0},
        {false, false, 2460, 2460, 0, 2460, -1},
        {true, false, 600, 1000, 0, 670, 700},
        {false, true, 600, 1000, 0, 1000, -1},
    };
    auto* depois = new QLineEdit(&janela);
    mostrar();
    auto px = [&](double t) { return ui::TwipsParaPixels(t, combo); };
    // Walks the focus chain to the next widget that takes Tab focus and is visible, skipping
    // hidden ones such as the button when it is off.
    auto proximo = [](QWidget* w) {
        do w = w->nextInFocusChain();
        while (!(w->focusPolicy() & Qt::TabFocus) || !w->isVisible());
        return w;
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(testing::Message() << c.mostrarBotao << c.esquerda << ' ' << c.largura);
        combo->MostrarBotao = c.mostrarBotao;
        combo->BotaoEsquerda = c.esquerda;
        // A height of 200 is asked for, but the control keeps its fixed 315-twip height.
        combo->resize(px(c.largura), 200);
        EXPECT_EQ(combo->height(), ui::TwipsParaPixels(315, combo, true));
        EXPECT_EQ(combo->width(), px(c.larguraFinal));
        EXPECT_EQ(combo->cboAtualiza()->x(), c.comboX == 0 ? 0 : px(300) + px(30));
        EXPECT_EQ(combo->cboAtualiza()->width(), c.mostrarBotao ? px(c.larguraFinal) - px(300) - px(30) : px(c.larguraFinal));
        EXPECT_EQ(combo->botAtualiza()->isVisible(), c.botaoX >= 0);
        if (c.botaoX >= 0) {
            EXPECT_EQ(combo->botAtualiza()->x(), c.esquerda ? 0 : px(c.larguraFinal) - px(300));
            EXPECT_EQ(combo->botAtualiza()->width(), px(300));
            // Tab order: the first of the two in the row gets the focus first.
            QWidget* primeiro = c.esquerda ? static_cast<QWidget*>(combo->botAtualiza()) : combo->cboAtualiza();
            QWidget* segundo = c.esquerda ? static_cast<QWidget*>(combo->cboAtualiza()) : combo->botAtualiza();
            EXPECT_EQ(proximo(depois), primeiro);
            EXPECT_EQ(proximo(primeiro), segundo);
        }
    }
}

} // namespace
} // namespace nerim::teste
