/*
 * Lists every stored consultation of the session's product, ordered by day, and opens the chosen
 * one in the detail dialog. Form_Load takes the code from Sessao.Codigo and the name from
 * Tabela_Pro, and the first show loads the rows after a zero-delay timer. The grid gets only the
 * day, employee and updated flag. contadores_ and xmlLido_ run parallel to the grid's bookmarks,
 * and xmlDaLinha reads a row's XML by its Contador the first time it is needed, keeping it in the
 * grid's column 3. Double click, Enter and the menu item all go through AbrirDetalhes, while right
 * click and the menu keys go through menu. Closing the window ends the process.
 */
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

#include <algorithm>

namespace nerim {

namespace {
constexpr std::int16_t kTempo = 270;

// "dd/mm/yyyy hh:mm:ss" without a format to parse or a time zone to look up
// at every one of thousands of rows.
QString diaHora(const db::Value& dia) {
    int ano, mes, d, hora, minuto, segundo;
    dia.toCivil(&ano, &mes, &d, &hora, &minuto, &segundo);
    // Exactly the 19 characters of "dd/mm/yyyy hh:mm:ss", and every position is written below, so
    // nothing stays uninitialised.
    char16_t b[19];
    const auto dois = [&b](int pos, int v) {
        // Each field is written as two digits: v / 10 % 10 and v % 10, so 7 becomes "07" and a
        // value above 99 keeps only its last two digits.
        b[pos] = static_cast<char16_t>(u'0' + v / 10 % 10);
        b[pos + 1] = static_cast<char16_t>(u'0' + v % 10);
    };
    dois(0, d);
    b[2] = u'/';
    dois(3, mes);
    b[5] = u'/';
    // The year is written as two pairs, ano / 100 then ano % 100, which together give its four
    // digits.
    dois(6, ano / 100);
    dois(8, ano % 100);
    b[10] = u' ';
    dois(11, hora);
    b[13] = u':';
    dois(14, minuto);
    b[16] = u':';
    dois(17, segundo);
    // char16_t and QChar have the same size and layout here, so the buffer is read as 19 QChar.
    return QString(reinterpret_cast<const QChar*>(b), 19);
}
} // namespace

frm_Historico::frm_Historico() {
    setObjectName(QStringLiteral("frm_Historico"));
    setWindowTitle(kTitulo);
    PrepararJanela(this, 8055, 6270, true);

    const CaixasDoProduto caixas = CriarCaixasDoProduto(this, QStringLiteral("lblNome"));
    lblCodigo = caixas.lblCodigo;
    txtCodigo = caixas.txtCodigo;
    lblNome = caixas.lblNome;
    txtNome = caixas.txtNome;
    const GradeComSair grade = CriarGradeComSair(this, QStringLiteral("Detalhes do Histórico - XML"));
    Grid_Prod = grade.Grid_Prod;
    Botao_Sair = grade.Botao_Sair;
    MnuMenu = grade.MnuMenu;
    mnuDetalheXML = grade.item;
    Grid_Prod->setAccessibleName(QStringLiteral("Consultas do produto"));

    Grid_Prod->InitColumnProps = [this] {
        ComRegraDeFalha(QStringLiteral("frm_Historico.Grid_Prod_InitColumnProps"), [&] {
            // XML and Linha are zero width, and so hidden, unless the session is tracing.
            const int larguraOculta = Sessao.Debugar ? 1440 : 0;
            const std::pair<const char*, int> colunas[] = {
                {"Dia", 1844}, {"Funcionário", 4400}, {"Atualizado", 1230}, {"XML", larguraOculta}, {"Linha", larguraOculta}};
            Grid_Prod->DefinirColunas(5);
            for (int c = 0; c < 5; ++c) {
                Grid_Prod->ColunaCaption(c, QString::fromUtf8(colunas[c].first));
                Grid_Prod->ColunaLargura(c, colunas[c].second);
            }
            // Called after the twips widths are set, because it compares against them and
            // overrides them in pixels.
            ajustarColunas();
        });
    };
    Grid_Prod->DblClick = [this] { AbrirDetalhes(QStringLiteral("frm_Historico.Grid_Prod_DblClick")); };
    Grid_Prod->KeyPress = [this](int& tecla) {
        if (tecla != 13) return;
        // Setting tecla to 0 consumes Enter, so the grid does not act on it as well.
        tecla = 0;
        AbrirDetalhes(QStringLiteral("frm_Historico.Grid_Prod_DblClick"));
    };
    Grid_Prod->MouseDown = [this](int botao, int, double x, double y) { menu(botao, x, y); };
    // Button 2 with x of -1 stands for a right click made from the keyboard, so menu opens at the
    // current cell.
    TeclasDoMenu(*Grid_Prod, Qt::WidgetShortcut, [this] { menu(2, -1, -1); });
    connect(mnuDetalheXML, &QAction::triggered, this,
            [this] { AbrirDetalhes(QStringLiteral("frm_Historico.Grid_Prod_DblClick")); });
    connect(Botao_Sair, &QPushButton::clicked, this, [this] { close(); });
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, [this] { close(); });
    EnterPressionaBotoes(this);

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
        // A null recordset is raised as error 91; a product missing from Tabela_Pro just leaves
        // the name empty.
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
    // Only the first show loads the rows; later shows only activate the window.
    if (!primeiraAtivacao_) return;
    primeiraAtivacao_ = false;
    // Deferred so the window appears before the query over possibly thousands of rows runs.
    QTimer::singleShot(0, this, [this] {
        Sub_Carregar_Historico_Produto();
        Grid_Prod->setFocus();
    });
}

void frm_Historico::Sub_Carregar_Historico_Produto() {
    ComRegraDeFalha(QStringLiteral("frm_Historico.Sub_Carregar_Historico_Produto"), [&] {
        // All three are cleared together so the vectors stay index-aligned with the grid's
        // bookmarks.
        Grid_Prod->RemoverTodos();
        contadores_.clear();
        xmlLido_.clear();
        // The table is the module's own, made by the first consultation: a
        // database that never had one shows an empty list, not a failure.
        if (!BaseDados().Existe_Tabela(QStringLiteral("Tabela_Pradex_Hist"))) return;
        // Each row's XML stays in the table until the row is opened: with
        // thousands of consultations it would fill the memory for nothing.
        const QString sql =
            QStringLiteral(" SELECT Tabela_Fun.Nome AS NomeFuncionario, Tabela_Pradex_Hist.Dia, "
                           "Tabela_Pradex_Hist.Atualizado, Tabela_Pradex_Hist.Contador ") +
            QStringLiteral(" FROM Tabela_Pradex_Hist LEFT JOIN Tabela_Fun ON Tabela_Pradex_Hist.funcionario = "
                           "Tabela_Fun.Codigo") +
            QStringLiteral(" WHERE Tabela_Pradex_Hist.Codigo=") + dados::EntreAspas(Sessao.Codigo) +
            QStringLiteral(" ORder by Dia");
        auto rs = BaseDados().CONSULTA_Carregar(sql, false, true, kTempo);
        if (!rs) throw ErroVB(91);
        const auto texto = [](const db::Value& v) { return v.isNull() ? QString() : v.toText(); };
        // The fields are looked up once by name and then read on each row as the cursor moves.
        const db::Fields campos = rs->fields();
        const db::Field fNome = campos.item(QStringLiteral("NomeFuncionario"));
        const db::Field fDia = campos.item(QStringLiteral("Dia"));
        const db::Field fAtualizado = campos.item(QStringLiteral("Atualizado"));
        const db::Field fContador = campos.item(QStringLiteral("Contador"));
        {
            // Carga covers only the adding loop; its block ends before the recordset is closed and
            // the rows are sized.
            ui::Grade::Carga carga(*Grid_Prod);
            for (; !rs->eof(); rs->moveNext()) {
                const db::Value dia = fDia.value();
                const db::Value atualizado = fAtualizado.value();
                const db::Value contador = fContador.value();
                // A null Contador is stored as -1; xmlDaLinha then finds no row for it, the XML is
                // empty, and nothing opens.
                contadores_.push_back(contador.isNull() ? -1 : static_cast<long>(contador.toInt64()));
                xmlLido_.push_back(false);
                // One tab-separated line per row fills Dia, Funcionário and Atualizado; the XML
                // and Linha columns stay empty until read.
                Grid_Prod->AdicionarItem((dia.isNull() ? QString() : diaHora(dia)) + u'\t' +
                                         texto(fNome.value()) + u'\t' +
                                         (!atualizado.isNull() && atualizado.toBool() ? QStringLiteral("Sim")
                                                                                      : QStringLiteral("Não")));
            }
        }
        rs->close();
        // A name too long for its column wraps onto more lines.
        Grid_Prod->AjustarAlturaDasLinhas({1});
        // The first row is selected so Enter and the menu keys act on a row straight away.
        if (Grid_Prod->Linhas() > 0) Grid_Prod->selectRow(0);
    });
}

void frm_Historico::AbrirDetalhes(const QString& rotulo) {
    ComRegraDeFalha(rotulo, [&] {
        const std::vector<int> selecionados = Grid_Prod->Selecionados();
        if (selecionados.empty()) return;
        // Only the first selected row is used; a row with no stored XML opens nothing.
        XML_Consulta = xmlDaLinha(selecionados.front());
        if (Trim(XML_Consulta).isEmpty()) return;
        // The detail dialog reads XML_Consulta, set just above, and runs modally over this window.
        frm_Det_Historico detalhe(this);
        detalhe.exec();
    });
}

QString frm_Historico::xmlDaLinha(int bookmark) {
    // A bookmark outside the vectors has no Contador, so only what the grid already holds is
    // returned.
    if (bookmark < 0 || static_cast<size_t>(bookmark) >= contadores_.size()) return Grid_Prod->Valor(3, bookmark);
    if (!xmlLido_[static_cast<size_t>(bookmark)]) {
        auto rs = BaseDados().CONSULTA_Carregar(QStringLiteral("SELECT XML_Trib FROM Tabela_Pradex_Hist WHERE Contador = ") +
                                                    QString::number(contadores_[static_cast<size_t>(bookmark)]),
                                                false, true, kTempo);
        if (!rs) throw ErroVB(91);
        QString xml;
        if (!rs->eof()) {
            const db::Value v = rs->value(QStringLiteral("XML_Trib"));
            if (!v.isNull()) xml = v.toText();
        }
        rs->close();
        // An empty XML is cached too, so a row with none is not queried again.
        Grid_Prod->DefinirValor(3, bookmark, xml);
        xmlLido_[static_cast<size_t>(bookmark)] = true;
    }
    return Grid_Prod->Valor(3, bookmark);
}

// The widths in twips were made for a narrower face than the desktop's: the
// day takes what its date and time need (the time tells two consultations
// of a day apart), "Atualizado" its caption, and the employee's name gives
// up the difference.
void frm_Historico::ajustarColunas() {
    ui::Grade& g = *Grid_Prod;
    const QFontMetricsF fm(g.font());
    // The widest digit in the grid's font replaces every 0, so the template measures the widest
    // date the column can show.
    QChar largo = u'0';
    for (char16_t c = u'0'; c <= u'9'; ++c)
        if (fm.horizontalAdvance(QChar(c)) > fm.horizontalAdvance(largo)) largo = QChar(c);
    QString modelo = QStringLiteral("00/00/0000 00:00:00");
    modelo.replace(u'0', largo);
    // At 15 twips per pixel, 1844 twips give 123 pixels; if the date needs 140, the day column
    // takes 140 and the employee column gives up 17.
    const int dia = std::max({ui::TwipsParaPixels(1844, &g), g.LarguraDoTexto(modelo), g.LarguraDoCabecalho(0)});
    const int atualizado = std::max({ui::TwipsParaPixels(1230, &g), g.LarguraDoTexto(QStringLiteral("Sim")),
                                     g.LarguraDoTexto(QStringLiteral("Não")), g.LarguraDoCabecalho(2)});
    int funcionario = ui::TwipsParaPixels(4400, &g) - (dia - ui::TwipsParaPixels(1844, &g)) -
                      (atualizado - ui::TwipsParaPixels(1230, &g));
    // Without the trace's extra columns every column shows without scrolling.
    if (g.ColunaNaVista(3) < 0) funcionario = std::min(funcionario, g.LarguraUtil() - dia - atualizado);
    // The employee column is never made narrower than its own header.
    funcionario = std::max(funcionario, g.LarguraDoCabecalho(1));
    // A column that keeps its original width keeps it in twips too.
    const int colunas[] = {dia, funcionario, atualizado};
    // Only widths that changed are set in pixels; the others keep the width they were given in
    // twips.
    for (int c = 0; c < 3; ++c)
        if (colunas[c] != g.columnWidth(g.ColunaNaVista(c))) g.ColunaLarguraPixels(c, colunas[c]);
}

void frm_Historico::menu(int botao, double x, double y) {
    ComRegraDeFalha(QStringLiteral("frm_Historico.Grid_Prod_MouseDown"), [&] {
        // Anything but the right button, or an empty grid, opens no menu.
        if (botao != 2 || Grid_Prod->Linhas() == 0) return;
        // The item is enabled only for a row with stored XML; this may read the row's XML from the
        // database.
        mnuDetalheXML->setEnabled(!Trim(xmlDaLinha(Grid_Prod->LinhaAtual())).isEmpty());
        const QPoint p(ui::TwipsParaPixels(x, Grid_Prod), ui::TwipsParaPixels(y, Grid_Prod, true));
        // A negative x means the keyboard opened the menu, so no point is passed and it opens at
        // the current cell.
        AbrirMenuDaGrade(*Grid_Prod, *MnuMenu, x < 0 ? nullptr : &p);
    });
}

void frm_Historico::closeEvent(QCloseEvent* e) {
    // The decorations go before the event is accepted; the history window's close then ends the
    // whole process with code 0.
    objetos_.reset();
    e->accept();
    plataforma::Encerrar(0);
}

} // namespace nerim
