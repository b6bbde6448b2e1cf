// The report files on their own: CSV fields as a spreadsheet must read them,
// the page escaped and in the selection's order whatever order products
// finish in, nothing outside the file.
#include "revisao/relatorio.h"
#include "revisao/planilha.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cmath>
#include <map>

#include <gtest/gtest.h>

namespace nerim::revisao {
namespace {

TEST(Relatorio, CamposDoCsv) {
    const std::vector<std::pair<QString, QString>> casos = {
        {"18,00", "18,00"},
        {"", ""},
        {"ARROZ; FEIJÃO", "\"ARROZ; FEIJÃO\""},
        {"polegada \"", "\"polegada \"\"\""},
        {"duas\nlinhas", "\"duas\nlinhas\""},
        {"-1,50", "-1,50"},                       // a number stays a number
        {"=HYPERLINK(\"x\")", "\"'=HYPERLINK(\"\"x\"\")\""},  // never a formula
        {"+55 51", "'+55 51"},
        {"@SOMA", "'@SOMA"},
        {"- isento", "'- isento"},
    };
    for (const auto& [valor, esperado] : casos) EXPECT_EQ(CampoCsv(valor), esperado) << valor.toStdString();
}

// In the spreadsheet a rate, base or margin is a number with the window's
// decimals; a code keeps its zeros as text, whatever it looks like.
TEST(Planilha, NumerosSoNasLinhasDeValores) {
    struct Caso {
        const char* campo;
        const char* valor;
        std::optional<Numero> esperado;
    };
    const Caso casos[] = {
        {"ICM - Alíquota no estado", "17,00", Numero{17, 2}},
        {"ICM - Base de Cálculo no estado", "41,1765", Numero{41.1765, 4}},
        {"ICM - M.V.A. Outros", " 1.234,50 ", Numero{1234.5, 2}},
        {"PIS/COFINS - Saida - Base", "-0,65", Numero{-0.65, 2}},
        {"COFINS - Entrada - Alíquota ", "7", Numero{7, 0}},
        {"ICM - Alíquota no estado", "", std::nullopt},
        {"ICM - Alíquota no estado", "isento", std::nullopt},
        {"NCM", "07133300", std::nullopt},
        {"CEST", "0302100", std::nullopt},
        {"ICM - Situação Tributária no estado", "00", std::nullopt},
        {"PIS/COFINS - Saida - Situação Tributária", "06", std::nullopt},
        {"Código da Natureza da Receita", "1,05", std::nullopt},
        {"Base legal de ICMS (Dados Adicionais)", "1,50", std::nullopt},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(std::string(c.campo) + " = " + c.valor);
        const std::optional<Numero> n = NumeroDaLinha(QString::fromUtf8(c.campo), QString::fromUtf8(c.valor));
        ASSERT_EQ(n.has_value(), c.esperado.has_value());
        if (!n) continue;
        EXPECT_DOUBLE_EQ(n->valor, c.esperado->valor);
        EXPECT_EQ(n->casas, c.esperado->casas);
    }
}

ResultadoProduto diferente(qsizetype ordem, const QString& codigo, const QString& nome, const QString& proposta) {
    ResultadoProduto r;
    r.ordem = ordem;
    r.codigo = codigo;
    r.nome = nome;
    r.desfecho = Desfecho::Diferente;
    r.linhas = {{"NCM", "10063021", "10063021", false}, {"CEST", "", proposta, true}};
    return r;
}

ResultadoProduto lista(qsizetype ordem, const QString& codigo, Desfecho d, const QString& mensagem) {
    ResultadoProduto r;
    r.ordem = ordem;
    r.codigo = codigo;
    r.desfecho = d;
    r.mensagem = mensagem;
    return r;
}

// A long list (the service failed for a while, the run stopped half-way)
// stops at kLinhasPorLista rows and says where the rest is; its count is in
// Brazilian form; a short one is whole and says nothing.
TEST(Relatorio, ListasLongasParamNoLimiteEDizemOndeEstaOResto) {
    const struct {
        const char* nome;
        bool planilha;
        const char* resto;
    } casos[] = {
        {"sem planilha", false, "a lista inteira sai na planilha (--planilha ARQ.xlsx)."},
        {"com planilha", true, "a lista inteira está na planilha, na folha “Não comparados”."},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nome);
        QTemporaryDir dir;
        const QString html = dir.filePath("rel.html");
        Relatorio rel(html, {}, caso.planilha ? dir.filePath("rel.xlsx") : QString());
        QString erro;
        ASSERT_TRUE(rel.abrir(erro)) << erro.toStdString();
        const qsizetype falhas = kLinhasPorLista + 5, parados = 1500;
        qsizetype ordem = 0;
        for (qsizetype i = 0; i < falhas; ++i)
            rel.acrescentar(lista(ordem++, QStringLiteral("F%1").arg(i, 5, 10, QChar(u'0')), Desfecho::Falhou, "Falha."));
        rel.acrescentar(lista(ordem++, "N1", Desfecho::NaoEncontrado, "EAN ou Nome não localizado."));
        for (qsizetype i = 0; i < parados; ++i)
            rel.acrescentar(lista(ordem++, QStringLiteral("P%1").arg(i, 5, 10, QChar(u'0')), Desfecho::NaoConsultado, {}));
        rel.definirTotal(ordem);
        Cabecalho c;
        c.base = "/dados/NERIM.MDB";
        c.quando = QDateTime(QDate(2026, 12, 13), QTime(10, 0));
        ASSERT_TRUE(rel.concluir(c, erro)) << erro.toStdString();
        QFile f(html);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QString t = QString::fromUtf8(f.readAll());
        EXPECT_TRUE(t.contains("<h2>Falhas (1.005)</h2>"));
        EXPECT_EQ(t.count("\"codigo\">F0"), kLinhasPorLista);
        EXPECT_TRUE(t.contains("\"codigo\">F00999<")) << "the first rows, in order";
        EXPECT_FALSE(t.contains("\"codigo\">F01000<"));
        EXPECT_TRUE(t.contains(QStringLiteral("<p class=\"corte\">Mostrados os primeiros 1.000 de 1.005. ") + caso.resto));
        EXPECT_EQ(t.count("\"codigo\">P0"), kLinhasPorLista);
        EXPECT_TRUE(t.contains(QStringLiteral("Mostrados os primeiros 1.000 de 1.500. Rode a revisão de novo para revisá-los; ") +
                               caso.resto));
        EXPECT_TRUE(t.contains("\"codigo\">N1<")) << "a short list is whole";
        EXPECT_EQ(t.count("<p class=\"corte\">Mostrados"), 2);
    }
}

TEST(Relatorio, OrdemDaSelecaoTextoEscapadoESemNadaDeFora) {
    QTemporaryDir dir;
    const QString html = dir.filePath("sub/rel.html"), csv = dir.filePath("rel.csv");
    Relatorio rel(html, csv);
    QString erro;
    ASSERT_TRUE(rel.abrir(erro)) << erro.toStdString();
    rel.definirTotal(6);
    // Answers come back in any order.
    rel.acrescentar(lista(5, "0000000000500", Desfecho::Falhou, "Falha na comunicação com o serviço: <recusada>"));
    rel.acrescentar(diferente(3, "333", "C & <script>alert(1)</script>", "0300700"));
    rel.acrescentar(lista(4, "444", Desfecho::NaoEncontrado, "EAN ou Nome não localizado."));
    rel.acrescentar(diferente(1, "111", "A; \"aspas\"", "1705600"));
    rel.acrescentar(lista(2, "222", Desfecho::Igual, {}));
    rel.acrescentar(lista(0, "000", Desfecho::NaoConsultado, {}));
    Cabecalho c;
    c.base = "/dados/NERIM.MDB";
    c.quando = QDateTime(QDate(2026, 12, 13), QTime(10, 0));
    c.cliente = "0001";
    c.interrupcao = "Revisão interrompida.";
    ASSERT_TRUE(rel.concluir(c, erro)) << erro.toStdString();

    EXPECT_EQ(rel.contagem().diferentes, 2);
    EXPECT_EQ(rel.contagem().iguais, 1);
    EXPECT_EQ(rel.contagem().falhas, 1);
    EXPECT_EQ(rel.contagem().naoEncontrados, 1);
    EXPECT_EQ(rel.contagem().naoConsultados, 1);

    QFile f(html);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString t = QString::fromUtf8(f.readAll());
    // Both the page's data and its table without JavaScript, in order.
    EXPECT_LT(t.indexOf("[\"111\","), t.indexOf("[\"333\","));
    EXPECT_LT(t.indexOf("<th>111<td>"), t.indexOf("<th>333<td>"));
    EXPECT_TRUE(t.contains("C &amp; &lt;script&gt;alert(1)&lt;/script&gt;"));
    EXPECT_FALSE(t.contains("<script>alert"));
    EXPECT_TRUE(t.contains("A; &quot;aspas&quot;"));
    EXPECT_TRUE(t.contains("<td>CEST<td><td>0300700</tr>\n"));
    EXPECT_TRUE(t.contains("\\u003cscript\\u003ealert(1)\\u003c/script\\u003e"));
    EXPECT_TRUE(t.contains("&lt;recusada&gt;"));
    EXPECT_TRUE(t.contains("<tr><th>Não revisados (a revisão parou)</th><td><a href=\"#lista-nao-revisados\">1</a></td></tr>"));
    EXPECT_TRUE(t.contains("id=\"lista-nao-revisados\""));
    EXPECT_TRUE(t.contains("<p class=\"aviso\">Revisão interrompida.</p>"));
    // Self-contained: no address, nothing loaded, a policy that forbids it.
    EXPECT_FALSE(t.contains(QRegularExpression("(src|action)\\s*=|href\\s*=\\s*[\"']?[^#\"' ]|url\\(|@import|https?:",
                                               QRegularExpression::CaseInsensitiveOption)));
    EXPECT_TRUE(t.contains("default-src 'none'"));

    QFile c2(csv);
    ASSERT_TRUE(c2.open(QIODevice::ReadOnly));
    EXPECT_EQ(c2.readAll(), QStringLiteral("\uFEFFCódigo;Nome;Campo;Nerim;Pradex\r\n"
                                           "111;\"A; \"\"aspas\"\"\";CEST;;1705600\r\n"
                                           "333;C & <script>alert(1)</script>;CEST;;0300700\r\n")
                               .toUtf8());
    // The scratch file is gone; only the report's files are left.
    EXPECT_EQ(QDir(dir.filePath("sub")).entryList(QDir::Files | QDir::Hidden), QStringList{"rel.html"});
}

// The page's own script in a real browser (Debian's chromium, headless):
// a search and an order carried by the link are applied on load.
// Relative luminance and contrast ratio (WCAG), as a reader's eye would
// weigh the colours.
double contraste(const QColor& a, const QColor& b) {
    const auto lum = [](const QColor& c) {
        const auto canal = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * canal(c.redF()) + 0.7152 * canal(c.greenF()) + 0.0722 * canal(c.blueF());
    };
    const double la = lum(a), lb = lum(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// A differing row, painted by a real browser with the report's own style
// sheet, is red and reads 4.5:1 on its background: the most common colour
// of the picture against the colour standing out most from it.
TEST(Relatorio, LinhaDiferenteLegivelNumNavegadorDeVerdade) {
    const QString chromium = QStandardPaths::findExecutable("chromium");
    if (chromium.isEmpty()) GTEST_SKIP() << "chromium is not installed (apt-get install chromium)";
    QTemporaryDir dir;
    const QString html = dir.filePath("rel.html");
    Relatorio rel(html, {});
    QString erro;
    ASSERT_TRUE(rel.abrir(erro));
    ResultadoProduto r;
    r.codigo = "111";
    r.nome = "PRODUTO";
    r.desfecho = Desfecho::Diferente;
    r.linhas = {{"NCM", "10063021", "22021000", true}};
    rel.acrescentar(r);
    rel.definirTotal(1);
    ASSERT_TRUE(rel.concluir(Cabecalho{}, erro)) << erro.toStdString();
    QFile f(html);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QRegularExpressionMatch estilo =
        QRegularExpression("<style>.*</style>", QRegularExpression::DotMatchesEverythingOption).match(QString::fromUtf8(f.readAll()));
    ASSERT_TRUE(estilo.hasMatch());
    // The row alone on the page, in the report's style.
    const QString linha = dir.filePath("linha.html");
    QFile l(linha);
    ASSERT_TRUE(l.open(QIODevice::WriteOnly));
    l.write(("<!DOCTYPE html><html><head><meta charset=\"utf-8\">" + estilo.captured(0) +
             "</head><body><table class=\"comparacao\"><tr class=\"dif\"><td>NCM NCM NCM</td>"
             "<td>10063021</td><td>22021000</td></tr></table></body></html>").toUtf8());
    l.close();
    const QString foto = dir.filePath("linha.png");
    QProcess p;
    p.start(chromium, {"--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
                       "--disable-background-networking", "--disable-component-update", "--disable-sync",
                       "--hide-scrollbars", "--force-device-scale-factor=1", "--window-size=600,120",
                       "--user-data-dir=" + dir.filePath("perfil"), "--screenshot=" + foto, "file://" + linha});
    ASSERT_TRUE(p.waitForFinished(180000));
    const QImage img(foto);
    ASSERT_FALSE(img.isNull()) << QString::fromUtf8(p.readAllStandardError()).toStdString();
    std::map<QRgb, int> contagem;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) ++contagem[img.pixel(x, y) | 0xFF000000u];
    QColor fundo, texto;
    int mais = 0;
    for (const auto& [cor, n] : contagem)
        if (n > mais) mais = n, fundo = QColor(cor);
    double maior = 1;
    for (const auto& [cor, n] : contagem)
        if (const QColor c(cor); c.hsvSaturation() > 200 && contraste(c, fundo) > maior) maior = contraste(c, fundo), texto = c;
    ASSERT_TRUE(texto.isValid()) << "no red text painted";
    EXPECT_GE(maior, 4.5) << texto.name().toStdString() << " on " << fundo.name().toStdString();
    const int matiz = texto.hsvHue();
    EXPECT_TRUE(matiz <= 10 || matiz >= 350) << "not red: " << texto.name().toStdString();
}

TEST(Relatorio, BuscaEOrdemNumNavegadorDeVerdade) {
    const QString chromium = QStandardPaths::findExecutable("chromium");
    if (chromium.isEmpty()) GTEST_SKIP() << "chromium is not installed (apt-get install chromium)";
    QTemporaryDir dir;
    const QString html = dir.filePath("rel.html");
    Relatorio rel(html, {});
    QString erro;
    ASSERT_TRUE(rel.abrir(erro));
    const auto produto = [](qsizetype ordem, const QString& codigo, std::vector<LinhaComparada> linhas) {
        ResultadoProduto r;
        r.ordem = ordem;
        r.codigo = codigo;
        r.nome = "PRODUTO " + codigo;
        r.desfecho = Desfecho::Diferente;
        r.linhas = std::move(linhas);
        return r;
    };
    rel.acrescentar(produto(0, "111", {{"NCM", "1", "2", true}, {"CEST", "", "", false}}));
    rel.acrescentar(produto(1, "222", {{"NCM", "1", "2", true}, {"CEST", "3", "4", true}}));
    rel.acrescentar(produto(2, "333", {{"NCM", "1", "1", false}, {"CEST", "", "5", true}}));
    rel.definirTotal(3);
    ASSERT_TRUE(rel.concluir(Cabecalho{}, erro)) << erro.toStdString();

    QProcess p;
    p.start(chromium, {"--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
                       "--disable-background-networking", "--disable-component-update", "--disable-sync",
                       "--user-data-dir=" + dir.filePath("perfil"), "--dump-dom",
                       "file://" + html + "#busca=ncm&ordem=difs"});
    ASSERT_TRUE(p.waitForFinished(180000));
    const QString dom = QString::fromUtf8(p.readAllStandardOutput());
    ASSERT_TRUE(dom.contains("id=\"produtos\"")) << QString::fromUtf8(p.readAllStandardError()).toStdString();
    // "ncm" finds the two products whose NCM differs, most differences first.
    EXPECT_TRUE(dom.contains(QRegularExpression("<span id=\"contagem\" aria-live=\"polite\"[^>]*>2 de 3 produtos</span>")))
        << dom.toStdString();
    // Only the products found are drawn.
    const QRegularExpression secao("<section class=\"produto\" data-codigo=\"(\\d+)\"");
    QStringList ordem;
    for (auto it = secao.globalMatch(dom); it.hasNext();) ordem << it.next().captured(1);
    EXPECT_EQ(ordem, (QStringList{"222", "111"}));
}

// A page of three fields, one of them a prefix of a product's name
// ("CEST", "CESTA DE NATAL"), every kind of list, and `extras` more
// differing products of 18 rows each (one differing) for the printed size.
QString paginaDeProva(const QTemporaryDir& dir, int extras = 0) {
    const QString html = dir.filePath("rel.html");
    Relatorio rel(html, {});
    QString erro;
    EXPECT_TRUE(rel.abrir(erro)) << erro.toStdString();
    const auto produto = [](qsizetype ordem, const QString& codigo, const QString& nome, std::vector<LinhaComparada> linhas) {
        ResultadoProduto r;
        r.ordem = ordem;
        r.codigo = codigo;
        r.nome = nome;
        r.desfecho = Desfecho::Diferente;
        r.linhas = std::move(linhas);
        return r;
    };
    rel.acrescentar(produto(0, "101", "CESTA DE NATAL", {{"NCM", "1", "2", true}, {"CEST", "7", "7", false}, {"CST", "00", "00", false}}));
    rel.acrescentar(produto(1, "102", "ARROZ", {{"NCM", "1", "1", false}, {"CEST", "7", "8", true}, {"CST", "00", "10", true}}));
    rel.acrescentar(produto(2, "103", "FEIJAO", {{"NCM", "1", "1", false}, {"CEST", "", "9", true}, {"CST", "00", "00", false}}));
    rel.acrescentar(produto(3, "104", "CESTO DE PALHA", {{"NCM", "1", "1", false}, {"CEST", "7", "7", false}, {"CST", "00", "60", true}}));
    rel.acrescentar(lista(4, "105", Desfecho::Igual, {}));
    rel.acrescentar(lista(5, "106", Desfecho::NaoEncontrado, "EAN ou Nome não localizado."));
    rel.acrescentar(lista(6, "107", Desfecho::Falhou, "Falha na comunicação com o serviço."));
    rel.acrescentar(lista(7, "108", Desfecho::NaoCadastrado, "Não está na base."));
    rel.acrescentar(lista(8, "109", Desfecho::NaoConsultado, {}));
    for (int i = 0; i < extras; ++i) {
        std::vector<LinhaComparada> linhas;
        for (int k = 0; k < 18; ++k)
            linhas.push_back({QStringLiteral("Campo %1").arg(k), k == 5 ? "5,00" : "IGUAL-EM-TUDO", k == 5 ? "6,00" : "IGUAL-EM-TUDO", k == 5});
        rel.acrescentar(produto(9 + i, QString::number(9000 + i), QStringLiteral("EXTRA %1").arg(i), std::move(linhas)));
    }
    rel.definirTotal(9 + extras);
    Cabecalho c;
    c.base = "/dados/NERIM.MDB";
    c.quando = QDateTime(QDate(2026, 12, 13), QTime(10, 0));
    EXPECT_TRUE(rel.concluir(c, erro)) << erro.toStdString();
    return html;
}

// The page in headless chromium driven by tests/revisao/navegador.py; its
// JSON answer, empty when chromium is missing.
QJsonObject abrirNoNavegador(const QString& url, const QStringList& opcoes) {
    QProcess p;
    p.start("/usr/bin/python3", QStringList{NERIM_NAVEGADOR, url} + opcoes);
    EXPECT_TRUE(p.waitForFinished(300000));
    const QByteArray saida = p.readAllStandardOutput();
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return QJsonDocument::fromJson(saida).object();
}

#define PRECISA_DO_NAVEGADOR()                                                                     \
    if (QStandardPaths::findExecutable("chromium").isEmpty())                                      \
    GTEST_SKIP() << "chromium is not installed (apt-get install chromium)"

// What the page shows after a change (%1; when %2, awaited past the change
// of address it makes): drawn products, the count, the address, the controls.
const char* const kEstadoDaPagina = R"(new Promise(function (ok) {
  var pronto = function () { setTimeout(function () {
    var v = function (id) { return document.getElementById(id).value; };
    ok({codigos: Array.prototype.map.call(document.querySelectorAll('#produtos section'), function (s) { return s.dataset.codigo; }),
        contagem: document.getElementById('contagem').textContent, endereco: decodeURIComponent(location.hash),
        busca: v('busca'), campo: v('campo'), ordem: v('ordem')});
  }, 0); };
  if (%2) window.addEventListener('hashchange', pronto, {once: true});
  (function () { %1 })();
  if (!%2) pronto();
}))";

// A field is exact; the address keeps the view, and a change of it (a link,
// the back button, an edited address) changes the view.
TEST(Relatorio, FiltroPorCampoExatoEEnderecoQueSegueAVista) {
    PRECISA_DO_NAVEGADOR();
    QTemporaryDir dir;
    const QString html = paginaDeProva(dir);
    struct Passo {
        const char* acao;  // JavaScript run in the page
        bool endereco;     // it changes the address (a hashchange follows)
        QStringList codigos;
        const char* depois;
    };
    const Passo passos[] = {
        {"", false, {"101", "102", "103", "104"}, ""},
        // Exact: neither the name "CESTA DE NATAL" nor the field "CST".
        {"location.hash = '#campo=CEST'", true, {"102", "103"}, "#campo=CEST"},
        {"location.hash = '#campo=CST&ordem=difs'", true, {"102", "104"}, "#campo=CST&ordem=difs"},
        // The search still looks in names; the address follows the controls.
        {"var b = document.getElementById('busca'); b.value = 'de'; b.dispatchEvent(new Event('input'))", false, {"104"},
         "#campo=CST&busca=de&ordem=difs"},
        {"var c = document.getElementById('campo'); c.value = ''; c.dispatchEvent(new Event('change'))", false,
         {"101", "104"}, "#busca=de&ordem=difs"},
        {"var o = document.getElementById('ordem'); o.value = 'codigo'; o.dispatchEvent(new Event('change'))", false,
         {"101", "104"}, "#busca=de&ordem=codigo"},
        {"history.back()", true, {"102", "103"}, "#campo=CEST"},
        // A link of the summary to a list leaves the view as it is.
        {"document.querySelector('a[href=\"#lista-falhas\"]').click()", true, {"102", "103"}, "#lista-falhas"},
        // A bar of the chart is a link to its field.
        {"document.querySelector('.barras a.rotulo[href=\"#campo=NCM\"]').click()", true, {"101"}, "#campo=NCM"},
    };
    QStringList avaliar;
    for (const Passo& p : passos)
        avaliar << "--avaliar"
                << QString::fromUtf8(kEstadoDaPagina).arg(QString::fromUtf8(p.acao), p.endereco ? "true" : "false");
    const QJsonObject r = abrirNoNavegador("file://" + html, avaliar);
    const QJsonArray estados = r["avaliacoes"].toArray();
    ASSERT_EQ(estados.size(), static_cast<qsizetype>(std::size(passos))) << QJsonDocument(r).toJson().toStdString();
    for (qsizetype i = 0; i < estados.size(); ++i) {
        const Passo& p = passos[i];
        const QJsonObject e = estados[i].toObject();
        SCOPED_TRACE(std::string(p.acao) + " → " + QJsonDocument(e).toJson(QJsonDocument::Compact).toStdString());
        QStringList codigos;
        for (const QJsonValue v : e["codigos"].toArray()) codigos << v.toString();
        EXPECT_EQ(codigos, p.codigos);
        EXPECT_EQ(e["endereco"].toString(), QString::fromUtf8(p.depois));
        EXPECT_EQ(e["contagem"].toString(), QStringLiteral("%1 de 4 produtos").arg(p.codigos.size()));
    }
}

// Without JavaScript: the summary, the chart and every differing row are
// there; no control is shown and no label pretends to be a link.
TEST(Relatorio, SemJavaScriptTudoPresenteENenhumControleFingido) {
    PRECISA_DO_NAVEGADOR();
    QTemporaryDir dir;
    const QString html = paginaDeProva(dir);
    const QString semJs = abrirNoNavegador("file://" + html, {"--sem-js", "--dom"})["dom"].toString();
    const QString comJs = abrirNoNavegador("file://" + html, {"--dom"})["dom"].toString();
    ASSERT_FALSE(semJs.isEmpty());
    ASSERT_FALSE(comJs.isEmpty());
    EXPECT_TRUE(semJs.startsWith("<!DOCTYPE html><html lang=\"pt-BR\"><head>")) << "no class of a page with JavaScript";
    EXPECT_TRUE(semJs.contains(QRegularExpression("<div class=\"ferramentas\" hidden=\"\">")));
    EXPECT_FALSE(semJs.contains("<a class=\"rotulo\""));
    EXPECT_TRUE(semJs.contains("<span class=\"rotulo\">CEST</span>"));
    EXPECT_TRUE(semJs.contains("<th>Produtos revisados</th><td>9</td>"));
    // The differing rows as markup the browser read (end tags filled in).
    for (const char* linha : {"<th>101</th><td>CESTA DE NATAL</td><td>NCM</td><td>1</td><td>2</td>",
                              "<th rowspan=\"2\">102</th><td rowspan=\"2\">ARROZ</td><td>CEST</td><td>7</td><td>8</td>",
                              "<td>CST</td><td>00</td><td>10</td>", "<th>103</th><td>FEIJAO</td><td>CEST</td><td></td><td>9</td>",
                              "<th>104</th><td>CESTO DE PALHA</td><td>CST</td><td>00</td><td>60</td>"})
        EXPECT_TRUE(semJs.contains(QString::fromUtf8(linha))) << linha;
    // With it, that table is never built: the products come from the data.
    EXPECT_FALSE(comJs.contains("<th>101</th><td>CESTA DE NATAL</td>"));
    EXPECT_TRUE(comJs.contains("<a class=\"rotulo\" href=\"#campo=CEST\">CEST</a>"));
    EXPECT_TRUE(comJs.contains("<div class=\"ferramentas\">"));
}

// Printed, with or without JavaScript: the summary, the chart, then the
// differing rows only (no equal row), under a header on every page; a few
// pages for a few hundred products.
TEST(Relatorio, ImpressaoCompactaComCabecalhoNasPaginas) {
    PRECISA_DO_NAVEGADOR();
    if (QStandardPaths::findExecutable("pdftotext").isEmpty() || QStandardPaths::findExecutable("pdfinfo").isEmpty())
        GTEST_SKIP() << "poppler-utils is not installed (apt-get install poppler-utils)";
    QTemporaryDir dir;
    const QString html = paginaDeProva(dir, 300);
    for (const bool js : {true, false}) {
        SCOPED_TRACE(js ? "with JavaScript" : "without JavaScript");
        const QString pdf = dir.filePath(js ? "com.pdf" : "sem.pdf");
        abrirNoNavegador("file://" + html, QStringList{"--pdf", pdf} + (js ? QStringList{} : QStringList{"--sem-js"}));
        QProcess info, texto;
        info.start("pdfinfo", {pdf});
        texto.start("pdftotext", {"-layout", pdf, "-"});
        ASSERT_TRUE(info.waitForFinished(60000) && texto.waitForFinished(60000));
        const QString i = QString::fromUtf8(info.readAllStandardOutput()), t = QString::fromUtf8(texto.readAllStandardOutput());
        const int paginas = QRegularExpression("Pages:\\s+(\\d+)").match(i).captured(1).toInt();
        EXPECT_GE(paginas, 3) << i.toStdString();
        EXPECT_LE(paginas, 14) << i.toStdString();
        EXPECT_EQ(t.count("Revisão da tributação — NERIM.MDB — 13/12/2026"), paginas);
        EXPECT_TRUE(t.contains(QStringLiteral("página %1 de %1").arg(paginas)));
        EXPECT_TRUE(t.contains("Produtos revisados"));
        EXPECT_TRUE(t.contains("EXTRA 299"));
        EXPECT_EQ(t.count("Campo 5"), 300 + 1) << "each product's row and the chart's bar";
        EXPECT_FALSE(t.contains("IGUAL-EM-TUDO"));
        EXPECT_FALSE(t.contains("Procurar")) << "no control printed";
    }
}

// A view of more products than a browser will print: the first 5,000 of it
// and a line saying how to print the rest (chromium gave up on 34,539).
TEST(Relatorio, ImpressaoDeMuitosProdutosCortadaComAviso) {
    PRECISA_DO_NAVEGADOR();
    if (QStandardPaths::findExecutable("pdftotext").isEmpty())
        GTEST_SKIP() << "poppler-utils is not installed (apt-get install poppler-utils)";
    QTemporaryDir dir;
    const QString html = paginaDeProva(dir, 5000);
    const QString pdf = dir.filePath("muitos.pdf");
    abrirNoNavegador("file://" + html, QStringList{"--pdf", pdf, "--limite", "600"});
    QProcess texto;
    texto.start("pdftotext", {"-layout", pdf, "-"});
    ASSERT_TRUE(texto.waitForFinished(120000));
    const QString t = QString::fromUtf8(texto.readAllStandardOutput());
    EXPECT_TRUE(t.simplified().contains(QStringLiteral("Impressos os primeiros 5.000 de 5.004 produtos"))) << t.left(2000).toStdString();
    EXPECT_TRUE(t.contains("EXTRA 4995")) << "the 5,000th product of the view";
    EXPECT_FALSE(t.contains("EXTRA 4996"));
    EXPECT_TRUE(t.contains("CESTA DE NATAL"));
}

} // namespace
} // namespace nerim::revisao
