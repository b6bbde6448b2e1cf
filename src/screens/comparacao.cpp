#include "screens/comparacao.h"

#include "common/versao.h"
#include "platform/mensagens.h"
#include "screens/janela_base.h"
#include "screens/objetos_inicializar.h"
#include "platform/encerramento.h"
#include "base/registro.h"
#include "base/sessao.h"
#include "base/utilitarios.h"
#include "base/vb.h"

#include <QFileInfo>
#include <QDialog>
#include <QEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QHeaderView>
#include <QScrollBar>
#include <QShortcut>
#include <QTimer>

#include <algorithm>

namespace nerim {

using namespace plataforma;

namespace {
const QString kEstiloDiferente = QStringLiteral("Reg_Diferente");
// Which rows differ as read, by bookmark: the cells hold the values as shown.
const char* const kDiferentes = "nerim_diferentes";
void ajustarColunasDaComparacao(ui::Grade& grade);
}

void ColunasComparacao(ui::Grade& grade) {
    grade.DefinirColunas(3);
    grade.ColunaCaption(0, QStringLiteral("Tributos"));
    grade.ColunaLargura(0, 3400);
    grade.ColunaCaption(1, QStringLiteral("Nerim"));
    grade.ColunaLargura(1, 2000);
    grade.ColunaAlinhamento(1, 1);
    grade.ColunaCaption(2, QStringLiteral("Pradex"));
    grade.ColunaLargura(2, 2000);
    grade.ColunaAlinhamento(2, 1);
    // A screen reader hears what the red, bold and italic say.
    grade.AdicionarEstilo(kEstiloDiferente,
                          ui::EstiloGrade{ui::CorVB(255), true, true, QStringLiteral("Valor diferente do Nerim")});
    // Empty (a search by name not made yet), the header reaches the right edge too.
    AjustarComparacaoAoTexto(grade);
}

bool MarcarSeDiferente(ui::Grade& grade, int bookmark) {
    const QList<bool> lidas = grade.property(kDiferentes).value<QList<bool>>();
    const bool diferente = bookmark >= 0 && bookmark < lidas.size() ? lidas[bookmark]
                                                                     : grade.Valor(2, bookmark) != grade.Valor(1, bookmark);
    if (!diferente) return false;
    for (int col = 0; col < grade.Colunas(); ++col) grade.EstiloCelula(col, bookmark, kEstiloDiferente);
    return true;
}

void PreencherComparacao(ui::Grade& grade, ClassLinhas& linhas) {
    grade.RemoverTodos();
    QList<bool> diferentes;
    for (long i = kPrimeiraLinhaDaGrade; i <= linhas.Count(); ++i)
        diferentes << LinhaDiferente(linhas.Item(static_cast<short>(i)));
    grade.setProperty(kDiferentes, QVariant::fromValue(diferentes));
    for (long i = kPrimeiraLinhaDaGrade; i <= linhas.Count(); ++i) {
        const ClassLinha l = LinhaComoNaGrade(linhas.Item(static_cast<short>(i)));
        grade.AdicionarItem(l.Campo + u'\t' + l.Nerim + u'\t' + l.Pradex);
    }
    AjustarComparacaoAoTexto(grade);
}

void AjustarComparacaoAoTexto(ui::Grade& grade) {
    // Wrapped rows may grow past the view (a scroll bar then takes room) or a
    // wider view may unwrap them: once more with the room they leave.
    const bool barra = grade.PrecisaDeBarraVertical();
    ajustarColunasDaComparacao(grade);
    if (grade.PrecisaDeBarraVertical() != barra) ajustarColunasDaComparacao(grade);
    grade.AjustarAlturaAsLinhasInteiras();
}

namespace {
void ajustarColunasDaComparacao(ui::Grade& grade) {
    // The labels take the room their text needs in bold italic (any row may
    // differ), up to three fifths of the grid; the two values share the rest
    // and a long one (the legal basis) wraps onto more lines.
    const int util = grade.LarguraDasLinhasAtuais();
    int rotulos = std::max(ui::TwipsParaPixels(3400, &grade), grade.LarguraDoCabecalho(0));
    for (int n = 0; n < grade.Linhas(); ++n)
        rotulos = std::max(rotulos, grade.LarguraDoTexto(grade.Valor(0, grade.BookmarkDaLinha(n)), true, true));
    rotulos = std::min(rotulos, util * 3 / 5);
    const int valores = std::max(util - rotulos, 2);
    grade.ColunaLarguraPixels(0, rotulos);
    grade.ColunaLarguraPixels(1, valores / 2);
    grade.ColunaLarguraPixels(2, valores - valores / 2);
    grade.AjustarAlturaDasLinhas();
}
} // namespace

QString TextoForaDaVista(int acima, int abaixo) {
    const auto linhas = [](int n) {
        return QString::number(n) + (n == 1 ? QStringLiteral(" linha diferente") : QStringLiteral(" linhas diferentes"));
    };
    if (acima > 0 && abaixo > 0)
        return QStringLiteral("↑ ") + linhas(acima) + QStringLiteral(" acima, ↓ ") + QString::number(abaixo) +
               QStringLiteral(" abaixo");
    if (acima > 0) return QStringLiteral("↑ ") + linhas(acima) + QStringLiteral(" acima");
    if (abaixo > 0) return QStringLiteral("↓ ") + linhas(abaixo) + QStringLiteral(" abaixo");
    return {};
}

void LigarAvisoForaDaVista(ui::Grade& grade, QLabel& aviso) {
    aviso.hide();
    const auto atualizar = [&grade, &aviso] {
        int acima = 0, abaixo = 0;
        const int altura = grade.viewport()->height();
        for (int n = 0; n < grade.Linhas(); ++n) {
            if (grade.EstiloDaCelula(0, grade.BookmarkDaLinha(n)) != kEstiloDiferente) continue;
            const QRect r = grade.visualRect(grade.model()->index(n, 0));
            // A row cut by an edge is not read either.
            if (r.top() < 0) ++acima;
            else if (r.bottom() >= altura) ++abaixo;
        }
        const QString texto = TextoForaDaVista(acima, abaixo);
        aviso.setText(texto);
        aviso.setVisible(!texto.isEmpty());
    };
    // After the view has laid the rows out (and the rows were styled).
    const auto depois = [&grade, atualizar] { QTimer::singleShot(0, &grade, atualizar); };
    QObject::connect(grade.verticalScrollBar(), &QScrollBar::valueChanged, &aviso, atualizar);
    QObject::connect(grade.verticalScrollBar(), &QScrollBar::rangeChanged, &aviso, depois);
    QObject::connect(grade.verticalHeader(), &QHeaderView::sectionResized, &aviso, depois);
    QObject::connect(grade.model(), &QAbstractItemModel::rowsInserted, &aviso, depois);
    QObject::connect(grade.model(), &QAbstractItemModel::rowsRemoved, &aviso, depois);
    QObject::connect(grade.model(), &QAbstractItemModel::modelReset, &aviso, depois);
    QObject::connect(grade.model(), &QAbstractItemModel::dataChanged, &aviso, depois);
    struct AoRedimensionar : QObject {
        std::function<void()> f;
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::Resize) f();
            return false;
        }
    };
    auto* filtro = new AoRedimensionar;
    filtro->setParent(&aviso);
    filtro->f = depois;
    grade.viewport()->installEventFilter(filtro);
}

void MostrarLinhaInteira(ui::Grade& grade) {
    const int bm = grade.LinhaAtual();
    if (bm < 0) return;
    QDialog janela(grade.window());
    janela.setObjectName(QStringLiteral("frm_Linha_Inteira"));
    PrepararJanela(&janela, 6600, 4800, false);
    janela.setWindowTitle(TituloComVersao(QStringLiteral("Linha Inteira")));
    auto* texto = new QPlainTextEdit(&janela);
    texto->setObjectName(QStringLiteral("txtLinha"));
    texto->setReadOnly(true);
    texto->setAccessibleName(QStringLiteral("Linha inteira"));
    QStringList partes;
    for (int c = 0; c < grade.Colunas(); ++c)
        if (grade.ColunaNaVista(c) >= 0) partes << grade.ColunaCaption(c) + QStringLiteral(": ") + grade.Valor(c, bm);
    texto->setPlainText(partes.join(QStringLiteral("\n\n")));
    auto* fechar = new QPushButton(QStringLiteral("&Fechar"), &janela);
    fechar->setObjectName(QStringLiteral("Botao_Fechar"));
    fechar->setAutoDefault(false);
    PosicionarTwips(texto, 120, 120, 6240, 3720);
    PosicionarTwips(fechar, 4960, 3900, 1400, 420);
    QObject::connect(fechar, &QPushButton::clicked, &janela, &QDialog::reject);
    EnterPressionaBotoes(&janela);
    // The employee's theme, as every window of the module takes it.
    const auto objetos = DecorarJanela(&janela);
    CentralizarJanela(&janela);
    texto->setFocus();
    janela.exec();
}

void MostrarMenuDaGrade(ui::Grade& grade, QMenu& menu, int botao, double xTwips, double yTwips) {
    if (botao != 2 || grade.Linhas() == 0) return;
    const QPoint p(ui::TwipsParaPixels(xTwips, &grade), ui::TwipsParaPixels(yTwips, &grade, true));
    AbrirMenuDaGrade(grade, menu, &p);
}

void LigarGradeComparacao(ui::Grade& grade, QMenu& menu, const QString& janela, bool& diferencas) {
    grade.setAccessibleName(QStringLiteral("Tributos: valores do Nerim e do Pradex"));
    grade.InitColumnProps = [&grade, janela] {
        ComRegraDeFalha(janela + QStringLiteral(".Grid_Prod_InitColumnProps"), [&] { ColunasComparacao(grade); });
    };
    grade.RowLoaded = [&grade, &diferencas, janela](int bookmark) {
        ComRegraDeFalha(janela + QStringLiteral(".Grid_Prod_RowLoaded"), [&] {
            if (MarcarSeDiferente(grade, bookmark)) diferencas = true;
        });
    };
    grade.MouseDown = [&grade, &menu](int botao, int, double x, double y) { MostrarMenuDaGrade(grade, menu, botao, x, y); };
    QAction* inteira = menu.addAction(QStringLiteral("Ver a linha inteira"));
    inteira->setShortcut(QKeySequence(Qt::Key_F2));
    inteira->setShortcutContext(Qt::WidgetShortcut);   // shown in the menu; the grid's own F2 acts
    QObject::connect(inteira, &QAction::triggered, &grade, [&grade] { MostrarLinhaInteira(grade); });
    auto* teclaF2 = new QShortcut(QKeySequence(Qt::Key_F2), &grade, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
    QObject::connect(teclaF2, &QShortcut::activated, &grade, [&grade] { MostrarLinhaInteira(grade); });
    // The menu key opens it from anywhere in the window (the grid is its only menu).
    TeclasDoMenu(grade, Qt::WindowShortcut, [&grade, &menu] {
        if (grade.Linhas() > 0) AbrirMenuDaGrade(grade, menu, nullptr);
    });
}

void SalvarXmlConsulta(const QString& codigo) {
    // The code comes from the service's answer in the detail window: it must
    // stay a file name inside the folder.
    if (codigo.contains(u'/') || codigo.contains(u'\\') || codigo == QStringLiteral("..") ||
        codigo == QStringLiteral(".")) {
        MsgBox(QStringLiteral("O arquivo XML não foi salvo: o código \"") + codigo +
                   QStringLiteral("\" não pode ser usado como nome de arquivo."),
               vbExclamation);
        if (Sessao.Cancelado) Encerrar(0);
        return;
    }
    const QString pasta = CaminhoInstalacao(Sessao.Pasta, QStringLiteral("XML/Pradex"));
    if (!fExisteDiretorio(pasta)) {
        // A new installation may not have the XML folder itself yet.
        const QString xml = CaminhoInstalacao(Sessao.Pasta, QStringLiteral("XML"));
        if (!fExisteDiretorio(xml)) pCriarDiretorio(xml);
        pCriarDiretorio(pasta);
    }
    const QString caminho = pasta + u'/' + codigo + QStringLiteral(".XML");
    if (!Trim(XML_Consulta).isEmpty()) sub_Grava_File(caminho, XML_Consulta);
    if (fExisteArquivo(caminho)) {
        MsgBox(QStringLiteral("O arquivo foi salvo com sucesso na pasta : ") + u'\n' + caminho, vbInformation);
        if (Sessao.Cancelado) Encerrar(0);
    }
}

} // namespace nerim
