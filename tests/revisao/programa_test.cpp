// nerim-revisao as a shop runs it: the real program without a display, the
// real sandbox over verified HTTPS on 127.0.0.1, host databases made by the
// real nerim-base-demo. The comparison is checked against the consultation
// window's own post and rows, made here in-process on a copy of the database.
#include "apoio.h"
#include "../tsql/standin.h"

#include "permissoes/permissoes.h"
#include "revisao/gravacao.h"
#include "comparacao/linhas.h"
#include "service/historico.h"
#include "service/module_web.h"

#include <QDate>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QThread>

#include <sqlite3.h>

#include <csignal>
#include <cstring>

#include <sys/mount.h>
#include <sys/stat.h>

#include <sys/stat.h>

namespace nerim::teste {
namespace {

const QString kCliente = QStringLiteral("0001");

// "tls: N handshakes, M resumed", written by the sandbox when it stops.
std::pair<int, int> estatisticaTls(const QString& erros) {
    const QRegularExpression re(QStringLiteral("tls: (\\d+) handshakes, (\\d+) resumed"));
    const auto m = re.match(erros);
    return {m.captured(1).toInt(), m.captured(2).toInt()};
}

// Waits (the machine may be slow) until the condition holds.
template <class F>
bool aguardar(F&& condicao) {
    for (int i = 0; i < 30000; ++i) {
        if (condicao()) return true;
        QThread::msleep(10);
    }
    return false;
}

// What the consultation window shows for each product: its post and its
// rows (rows 3 onward that differ), on the database `base`.
std::vector<LinhaCsv> comparacaoDaJanela(const QStringList& codigos) {
    std::vector<LinhaCsv> linhas;
    Sessao.Funcionario = "12";
    Sessao.Numero_Funcionario = 12;
    Sessao.Usa_Aliquota_Real = Func_Verifica_Habilitacao(9141, 0, false, true);
    const auto conta = instalacao().conta(kCliente);
    Config_Servico.Usuario = conta->usuario;
    Config_Servico.Senha = conta->senha;
    Config_Servico.URL = instalacao().servicoEndereco + "/webservices/wsProdutos.asmx";
    Config_Servico.SOAPAction = instalacao().servicoNamespace + "retornarInformacoesProdutoV3";
    Sub_Verifica_Tabela_Pradex();
    for (const QString& codigo : codigos) {
        Sessao.Codigo = codigo;
        QString mensagem;
        const QString resposta = Func_Post_WebService(
            Config_Servico.URL, Config_Servico.SOAPAction,
            Func_Monta_XML_Para_Post_Pradex(Config_Servico.Usuario, Config_Servico.Senha, codigo, {}), mensagem);
        if (!mensagem.isEmpty() || resposta.isEmpty()) continue;
        const auto rows = Func_Get_Obj_Linha_Grid(XML_Consulta, codigo);
        EXPECT_NE(rows, nullptr);
        if (!rows) continue;
        for (long i = kPrimeiraLinhaDaGrade; i <= rows->Count(); ++i) {
            const ClassLinha l = LinhaComoNaGrade(rows->Item(static_cast<short>(i)));
            if (LinhaDiferente(l)) linhas.push_back({codigo, rows->Item(1).Nerim, l.Campo, l.Nerim, l.Pradex});
        }
    }
    return linhas;
}

TEST_F(ProgramaRevisao, CatalogoConferidoComAJanelaERodadaSeguinteNaoPedeNada) {
    const int n = 40;
    const QString base = criarBaseGerada(n);
    ASSERT_TRUE(QDir().mkpath(pasta + "copia"));
    ASSERT_TRUE(QFile::copy(base, pasta + "copia/NERIM.MDB"));
    Sandbox servico({"--generate", QString::number(n), "--seed", "7"}, true);
    ASSERT_GT(servico.porta, 0);
    escreverIni(servico);
    const QStringList args = {base, "--cliente", kCliente, "--funcionario", "12", "--paralelo", "3",
                              "--relatorio", pasta + "rel.html", "--csv", pasta + "rel.csv"};

    const Execucao r = revisar(args);
    ASSERT_EQ(r.status, 0) << r.erros.toStdString();
    const auto pedidos = pedidosPorCodigo(servico);
    EXPECT_EQ(pedidos.size(), static_cast<size_t>(n));
    for (const auto& [codigo, vezes] : pedidos) EXPECT_EQ(vezes, 1) << codigo.toStdString();

    // One history row per product: its answer, or the service's not-found.
    const auto h = historico(base);
    ASSERT_EQ(h.size(), static_cast<size_t>(n));
    int naoEncontrados = 0;
    for (int i = 1; i <= n; ++i) {
        const auto g = catalogo_gerado::gerar(static_cast<std::uint64_t>(i), 7);
        const QString codigo = QString::fromStdString(catalogo_gerado::codigoDe(static_cast<std::uint64_t>(i)));
        ASSERT_EQ(h.at(codigo).size(), 1u) << codigo.toStdString();
        if (g.desconhecido) {
            ++naoEncontrados;
            EXPECT_EQ(h.at(codigo)[0].second, kNaoLocalizado);
        } else {
            EXPECT_TRUE(h.at(codigo)[0].first.startsWith("<Pradex><Produto><ean>" + codigo));
        }
    }

    // The CSV, row by row, is what the window shows for each product.
    QString cabecalho;
    const std::vector<LinhaCsv> csv = lerCsv(pasta + "rel.csv", &cabecalho);
    EXPECT_EQ(cabecalho, "Código;Nome;Campo;Nerim;Pradex");
    EXPECT_FALSE(csv.empty());
    {
        Sandbox janela({"--generate", QString::number(n), "--seed", "7"});
        escreverIni(janela);
        abrir(pasta + "copia/NERIM.MDB");
        EXPECT_EQ(csv, comparacaoDaJanela(codigosGerados(n)));
        LiberarBaseDados();
        escreverIni(servico);
    }
    // ... and differs exactly where the generated database was made to.
    std::map<QString, size_t> porCodigo;
    for (const LinhaCsv& l : csv) ++porCodigo[l[0]];
    const size_t diferentes = porCodigo.size();
    for (int i = 1; i <= n; ++i) {
        const auto g = catalogo_gerado::gerar(static_cast<std::uint64_t>(i), 7);
        const QString codigo = QString::fromStdString(catalogo_gerado::codigoDe(static_cast<std::uint64_t>(i)));
        EXPECT_EQ(porCodigo[codigo], g.desconhecido ? 0 : g.alterados.size()) << codigo.toStdString();
    }

    const QString html = ler(pasta + "rel.html");
    EXPECT_TRUE(html.contains(QStringLiteral("<tr><th>Produtos revisados</th><td>%1</td></tr>").arg(n)));
    EXPECT_TRUE(html.contains(QStringLiteral("<tr><th>Com diferenças</th><td>%1</td></tr>").arg(diferentes)));
    EXPECT_EQ(contagemDoResumo(html, QStringLiteral("Não encontrados no serviço")), naoEncontrados);
    EXPECT_TRUE(r.erros.contains(QStringLiteral("%1 produtos: ").arg(n))) << r.erros.toStdString();
    // Not a terminal: plain lines for a log, the last one complete.
    EXPECT_TRUE(r.erros.contains(QStringLiteral("Revisão: %1/%1 (100%)").arg(n))) << r.erros.toStdString();
    EXPECT_FALSE(r.erros.contains(u'\r') || r.erros.contains(u'\x1b')) << r.erros.toStdString();

    // Run again the same day: today's answers, no request, no new row, the
    // same report.
    QFile::rename(pasta + "rel.csv", pasta + "rel1.csv");
    const Execucao r2 = revisar(args);
    EXPECT_EQ(r2.status, 0) << r2.erros.toStdString();
    EXPECT_EQ(servico.pedidos().size(), static_cast<size_t>(n));
    EXPECT_EQ(ler(pasta + "rel.csv"), ler(pasta + "rel1.csv"));
    for (const auto& [codigo, linhas] : historico(base)) EXPECT_EQ(linhas.size(), 1u) << codigo.toStdString();

    // Those consulted since today: none left to ask.
    const Execucao r3 = revisar({base, "--cliente", kCliente, "--desde", QDate::currentDate().toString("dd/MM/yyyy"),
                                 "--relatorio", pasta + "desde.html"});
    EXPECT_EQ(r3.status, 0) << r3.erros.toStdString();
    EXPECT_TRUE(r3.erros.contains("0 produtos: ")) << r3.erros.toStdString();

    // No more connections than requests at once: they were kept and reused.
    servico.parar();
    EXPECT_LE(estatisticaTls(servico.erros()).first, 3) << servico.erros().toStdString();
}

// A spreadsheet's cell: its type ("s" text, "n" number), its value as
// written and its number format.
struct Celula {
    QString tipo, valor, formato;
};
struct Folha {
    QString nome, congelada, filtro;
    std::vector<std::vector<Celula>> linhas;  // the header first
};

// The workbook as a spreadsheet program reads it (openpyxl).
std::vector<Folha> lerPlanilha(const QString& caminho) {
    static const char* const kLeitor = R"(
import json, sys, openpyxl
livro = openpyxl.load_workbook(sys.argv[1])
folhas = []
for f in livro.worksheets:
    linhas = [[{'tipo': c.data_type if c.value is not None else '', 'valor': '' if c.value is None else str(c.value),
                'formato': c.number_format} for c in linha] for linha in f.iter_rows()]
    folhas.append({'nome': f.title, 'congelada': f.freeze_panes or '', 'filtro': f.auto_filter.ref or '', 'linhas': linhas})
json.dump(folhas, sys.stdout)
)";
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromUtf8(kLeitor), caminho});
    EXPECT_TRUE(p.waitForFinished(300000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    std::vector<Folha> folhas;
    for (const QJsonValue f : QJsonDocument::fromJson(p.readAllStandardOutput()).array()) {
        Folha folha{f["nome"].toString(), f["congelada"].toString(), f["filtro"].toString(), {}};
        for (const QJsonValue l : f["linhas"].toArray()) {
            std::vector<Celula> linha;
            for (const QJsonValue c : l.toArray())
                linha.push_back({c["tipo"].toString(), c["valor"].toString(), c["formato"].toString()});
            folha.linhas.push_back(std::move(linha));
        }
        folhas.push_back(std::move(folha));
    }
    return folhas;
}

// The spreadsheet holds what the CSV holds, codes as text with their zeros
// and rates as numbers; each sheet has its header frozen and filters on. The
// last line on standard output names the files written.
TEST_F(ProgramaRevisao, PlanilhaComCodigosComoTextoENumerosComoNumeros) {
    const int n = 40;
    const QString base = criarBaseGerada(n);
    Sandbox servico({"--generate", QString::number(n), "--seed", "7"});
    ASSERT_GT(servico.porta, 0);
    escreverIni(servico);
    const QString saidas = pasta + "saidas/";
    // The catalogue and a product of the database the service does not know.
    const QString desconhecido = QStringLiteral("7891234567895");
    cadastrar(base, desconhecido);
    const Execucao r = revisar({base, "--cliente", kCliente, "--codigos", "-", "--relatorio", saidas + "rel.html", "--csv",
                                saidas + "rel.csv", "--planilha", saidas + "rel.xlsx"},
                               (codigosGerados(n).join('\n') + '\n' + desconhecido + '\n').toUtf8());
    ASSERT_EQ(r.status, 0) << r.erros.toStdString();
    EXPECT_EQ(r.saida, "saídas:\trelatorio=" + saidas + "rel.html\tcsv=" + saidas + "rel.csv\tplanilha=" + saidas +
                           "rel.xlsx\n");
    // Written in place: no scratch file left beside them.
    EXPECT_EQ(QDir(saidas).entryList(QDir::Files | QDir::Hidden, QDir::Name),
              QStringList({"rel.csv", "rel.html", "rel.xlsx"}));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(saidas + "rel.xlsx").constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);

    const std::vector<LinhaCsv> csv = lerCsv(saidas + "rel.csv");
    const std::vector<Folha> folhas = lerPlanilha(saidas + "rel.xlsx");
    ASSERT_EQ(folhas.size(), 3u);
    const QString ultimaColuna[] = {"E", "E", "D"};
    for (size_t i = 0; i < folhas.size(); ++i) {
        const Folha& f = folhas[i];
        EXPECT_EQ(f.congelada, "A2") << f.nome.toStdString();
        EXPECT_EQ(f.filtro, QStringLiteral("A1:%1%2").arg(ultimaColuna[i]).arg(f.linhas.size())) << f.nome.toStdString();
    }

    // "Diferenças": the CSV's lines, each value as text or as the number the
    // CSV shows, with as many decimals.
    const Folha& diferencas = folhas[0];
    EXPECT_EQ(diferencas.nome, "Diferenças");
    ASSERT_EQ(diferencas.linhas.size(), csv.size() + 1);
    EXPECT_EQ(diferencas.linhas[0][2].valor, "Campo");
    int zerosAEsquerda = 0, numeros = 0;
    std::map<QString, int> porCodigo;
    for (size_t i = 0; i < csv.size(); ++i) {
        const std::vector<Celula>& l = diferencas.linhas[i + 1];
        const LinhaCsv& c = csv[i];
        SCOPED_TRACE(QStringList(c.begin(), c.end()).join(u';').toStdString());
        ASSERT_EQ(l.size(), 5u);
        EXPECT_EQ(l[0].tipo, "s");
        EXPECT_EQ(l[0].valor, c[0]);
        EXPECT_EQ(l[1].valor, c[1]);
        EXPECT_EQ(l[2].valor, c[2].trimmed());
        ++porCodigo[c[0]];
        const bool codigo = c[2].contains("Situação") || c[2] == "NCM" || c[2] == "CEST" || c[2].startsWith("Código");
        for (int k : {3, 4}) {
            const Celula& v = l[static_cast<size_t>(k)];
            if (v.tipo == "n") {
                ++numeros;
                EXPECT_FALSE(codigo);
                const qsizetype casas = v.formato.size() - 2;
                ASSERT_TRUE(v.formato == "0.00" || v.formato == "0.0000") << v.formato.toStdString();
                EXPECT_EQ(QString::number(v.valor.toDouble(), 'f', static_cast<int>(casas)).replace(u'.', u','), c[k]);
            } else {
                EXPECT_EQ(v.valor, c[k]);
                EXPECT_TRUE(v.tipo == "s" || (v.tipo.isEmpty() && c[k].isEmpty())) << v.tipo.toStdString();
                // A rate the window shows as a number is one here too.
                EXPECT_FALSE(c[2].contains("Alíquota") && c[k].contains(QRegularExpression("^\\d+,\\d+$")));
                if (c[k].contains(QRegularExpression("^0\\d+$"))) ++zerosAEsquerda;
            }
        }
    }
    EXPECT_GT(zerosAEsquerda, 0) << "codes with leading zeros were among the differences";
    EXPECT_GT(numeros, 0);

    // "Produtos": each product once, in the selection's order, with its count
    // of differences; the unknown ones listed on the third sheet.
    const Folha& produtos = folhas[1];
    EXPECT_EQ(produtos.nome, "Produtos");
    ASSERT_EQ(produtos.linhas.size(), static_cast<size_t>(n) + 2);
    const Folha& semComparacao = folhas[2];
    EXPECT_EQ(semComparacao.nome, "Não comparados");
    QStringList desconhecidos;
    for (int i = 1; i <= n; ++i) {
        const auto g = catalogo_gerado::gerar(static_cast<std::uint64_t>(i), 7);
        const QString codigo = QString::fromStdString(catalogo_gerado::codigoDe(static_cast<std::uint64_t>(i)));
        const std::vector<Celula>& l = produtos.linhas[static_cast<size_t>(i)];
        ASSERT_GE(l.size(), 3u);
        EXPECT_EQ(l[0].valor, codigo);
        if (g.desconhecido) {
            desconhecidos << codigo;
            EXPECT_EQ(l[2].valor, "Não encontrado no serviço");
        } else {
            ASSERT_GE(l.size(), 4u);
            EXPECT_EQ(l[3].tipo, "n");
            EXPECT_EQ(l[3].valor.toInt(), porCodigo[codigo]) << codigo.toStdString();
            EXPECT_EQ(l[2].valor, porCodigo[codigo] > 0 ? "Com diferenças" : "Igual à proposta");
        }
    }
    desconhecidos << desconhecido;
    EXPECT_EQ(produtos.linhas.back()[0].valor, desconhecido);
    EXPECT_EQ(produtos.linhas.back()[2].valor, "Não encontrado no serviço");
    ASSERT_EQ(semComparacao.linhas.size(), static_cast<size_t>(desconhecidos.size()) + 1);
    for (qsizetype i = 0; i < desconhecidos.size(); ++i) {
        const std::vector<Celula>& l = semComparacao.linhas[static_cast<size_t>(i + 1)];
        ASSERT_EQ(l.size(), 4u);
        EXPECT_EQ(l[0].valor, desconhecidos[i]);
        EXPECT_EQ(l[3].valor, kNaoLocalizado);
    }
}

TEST_F(ProgramaRevisao, FalhasPassageirasRepetidasComASessaoTlsRetomada) {
    const QString base = criarBaseGerada(6);
    for (const char* c : {"0000000000500", "0000000000503"}) cadastrar(base, c);
    // Each barcode's first two requests fail: a 503 page, then a connection
    // dropped in the middle of the answer.
    Sandbox servico({"--generate", "6", "--seed", "7", "--fail-first", "2"}, true);
    ASSERT_GT(servico.porta, 0);
    escreverIni(servico);
    const QStringList codigos = codigosGerados(6);
    // A list on standard input: a comment, a repeated code, codes the
    // service only ever answers with an empty 500 or a 503 page.
    const QByteArray lista =
        ("# revisão\n" + codigos.join('\n') + "\n" + codigos[0] + "\n0000000000500\n0000000000503\n").toUtf8();
    const Execucao r =
        revisar({base, "--cliente", kCliente, "--codigos", "-", "--paralelo", "2", "--relatorio", pasta + "rel.html"}, lista);
    EXPECT_EQ(r.status, 1) << r.erros.toStdString();
    EXPECT_TRUE(r.erros.contains("falhou 0000000000500: O serviço respondeu com o status HTTP 500, sem mensagem.")) << r.erros.toStdString();
    // The web server's page is no text for a person; the log keeps it.
    EXPECT_TRUE(r.erros.contains("falhou 0000000000503: O serviço respondeu com o status HTTP 503 (serviço indisponível), "
                                 "com uma página de erro em vez da resposta."))
        << r.erros.toStdString();
    EXPECT_FALSE(r.erros.contains("Service Unavailable")) << r.erros.toStdString();
    EXPECT_TRUE(ler(pasta + "LOGs/Log_Err.txt").contains("Service Unavailable"));

    const auto pedidos = pedidosPorCodigo(servico);
    for (const QString& c : codigos) EXPECT_EQ(pedidos.at(c), 3) << c.toStdString();
    EXPECT_EQ(pedidos.at("0000000000500"), 4) << "the first try and three more";
    EXPECT_EQ(pedidos.at("0000000000503"), 4) << "the first try and three more";
    const auto h = historico(base);
    EXPECT_EQ(h.size(), codigos.size());
    for (const QString& c : codigos) EXPECT_EQ(h.at(c).size(), 1u) << c.toStdString();
    EXPECT_TRUE(ler(pasta + "rel.html").contains("<h2>Falhas (2)</h2>"));

    // Dropped connections were opened again with the TLS session resumed.
    servico.parar();
    const auto [apertos, retomados] = estatisticaTls(servico.erros());
    // (How many depends on when each ticket arrived: at least one did.)
    EXPECT_GT(retomados, 0) << servico.erros().toStdString();
    EXPECT_GT(apertos, retomados) << servico.erros().toStdString();
}

TEST_F(ProgramaRevisao, RetomaDepoisDeKill9SemPedirDeNovoOQueFoiGuardado) {
    const int n = 60;
    const QString base = criarBaseGerada(n);
    Sandbox servico({"--generate", QString::number(n), "--seed", "7", "--delay-ms", "40"});
    ASSERT_GT(servico.porta, 0);
    escreverIni(servico);
    const QStringList args = {base, "--cliente", kCliente, "--paralelo", "2", "--relatorio", pasta + "rel.html"};

    QProcess p;
    iniciar(p, args);
    ASSERT_TRUE(aguardar([&] { return servico.pedidos().size() >= 20; }));
    p.kill();
    p.waitForFinished();

    // Nothing half-written: each row is a whole answer or the not-found text.
    const auto antes = historico(base);
    for (const auto& [codigo, linhas] : antes) {
        ASSERT_EQ(linhas.size(), 1u) << codigo.toStdString();
        const auto& [xml, msg] = linhas[0];
        EXPECT_TRUE((xml.startsWith("<Pradex>") && xml.endsWith("</Pradex>")) || msg == kNaoLocalizado) << codigo.toStdString();
    }
    const auto pedidosAntes = pedidosPorCodigo(servico);

    const Execucao r = revisar(args);
    ASSERT_EQ(r.status, 0) << r.erros.toStdString();
    const auto depois = historico(base);
    EXPECT_EQ(depois.size(), static_cast<size_t>(n));
    for (const auto& [codigo, linhas] : depois) EXPECT_EQ(linhas.size(), 1u) << codigo.toStdString();
    // What was stored before the kill was not asked again.
    const auto pedidosDepois = pedidosPorCodigo(servico);
    for (const auto& [codigo, linhas] : antes) EXPECT_EQ(pedidosDepois.at(codigo), pedidosAntes.at(codigo)) << codigo.toStdString();
    const QString html = ler(pasta + "rel.html");
    EXPECT_TRUE(html.contains(QStringLiteral("<tr><th>Produtos revisados</th><td>%1</td></tr>").arg(n)));
    EXPECT_FALSE(html.contains("Não revisados"));
}

// Two reviews started together on one database: each product is asked once
// and stored once; each review reports every product, the loser of a claim
// with the winner's answer.
TEST_F(ProgramaRevisao, DuasRevisoesJuntasNaoPedemNemGuardamDuasVezes) {
    const int n = 200;
    const QString base = criarBaseGerada(n);
    Sandbox servico({"--generate", QString::number(n), "--seed", "7", "--delay-ms", "5"});
    ASSERT_GT(servico.porta, 0);
    escreverIni(servico);
    QProcess a, b;
    iniciar(a, {base, "--cliente", kCliente, "--relatorio", pasta + "a.html", "--csv", pasta + "a.csv"});
    iniciar(b, {base, "--cliente", kCliente, "--relatorio", pasta + "b.html", "--csv", pasta + "b.csv"});
    const Execucao ra = terminar(a), rb = terminar(b);
    EXPECT_EQ(ra.status, 0) << ra.erros.toStdString();
    EXPECT_EQ(rb.status, 0) << rb.erros.toStdString();

    const auto linhas = historico(base);
    EXPECT_EQ(linhas.size(), static_cast<size_t>(n));
    for (const auto& [codigo, l] : linhas) EXPECT_EQ(l.size(), 1u) << codigo.toStdString();
    const auto pedidos = pedidosPorCodigo(servico);
    EXPECT_EQ(pedidos.size(), static_cast<size_t>(n));
    for (const auto& [codigo, vezes] : pedidos) EXPECT_EQ(vezes, 1) << codigo.toStdString();
    for (const char* html : {"a.html", "b.html"})
        EXPECT_TRUE(ler(pasta + html).contains(QStringLiteral("<tr><th>Produtos revisados</th><td>%1</td></tr>").arg(n)))
            << html;
}

TEST_F(ProgramaRevisao, ContaRecusadaParaNaHora) {
    const QString base = criarBaseGerada(30);
    Sandbox servico({"--generate", "30", "--seed", "7"});
    ASSERT_GT(servico.porta, 0);
    escreverIni(servico, "errada");
    const Execucao r = revisar({base, "--cliente", kCliente, "--paralelo", "2", "--relatorio", pasta + "rel.html"});
    EXPECT_EQ(r.status, 1);
    const QString motivo = "O serviço recusou a conta do cliente 0001 (usuário loja0001): Usuário ou senha inválidos.";
    EXPECT_TRUE(r.erros.contains(motivo)) << r.erros.toStdString();
    // No more than what was already on its way: two running, two queued.
    EXPECT_LE(servico.pedidos().size(), 4u);
    EXPECT_TRUE(historico(base).empty());
    EXPECT_TRUE(ler(pasta + "rel.html").contains(motivo));
}

// Codes of the list that are no product of the database (one the service
// knows, one it does not): no request, no history row, no comparison with
// values the database does not hold; listed apart everywhere, in both modes.
TEST_F(ProgramaRevisao, CodigoQueNaoEhProdutoDaBaseNaoEhConsultadoNemComparado) {
    const QString base = criarBaseGerada(3);
    Sandbox servico({"--generate", "5", "--seed", "7"});
    ASSERT_GT(servico.porta, 0);
    escreverIni(servico);
    const QStringList gerados = codigosGerados(5);
    const QStringList fora = {gerados[4], "1234567890128"};
    const QByteArray lista = (gerados.mid(0, 3).join('\n') + "\n" + fora.join('\n') + "\n").toUtf8();
    struct Modo {
        const char* nome;
        QStringList argumentos;
    };
    const Modo modos[] = {
        {"consulting", {base, "--cliente", kCliente, "--codigos", "-", "--relatorio", pasta + "rel.html", "--csv", pasta + "rel.csv"}},
        {"from the history", {base, "--historico", "--codigos", "-", "--relatorio", pasta + "rel.html", "--csv", pasta + "rel.csv"}},
    };
    for (const Modo& m : modos) {
        SCOPED_TRACE(m.nome);
        const Execucao r = revisar(m.argumentos, lista);
        EXPECT_EQ(r.status, 1) << r.erros.toStdString();
        for (const QString& c : fora)
            EXPECT_TRUE(r.erros.contains("não cadastrado na base: " + c + " (não foi consultado)")) << r.erros.toStdString();
        EXPECT_TRUE(r.erros.contains("5 produtos: ")) << r.erros.toStdString();
        EXPECT_TRUE(r.erros.contains(", 2 não cadastrados na base, ")) << r.erros.toStdString();
        EXPECT_FALSE(r.erros.contains("falhou ")) << r.erros.toStdString();

        const auto pedidos = pedidosPorCodigo(servico);
        EXPECT_EQ(pedidos.size(), 3u);
        const auto h = historico(base);
        EXPECT_EQ(h.size(), 3u);
        for (const QString& c : fora) {
            EXPECT_EQ(pedidos.count(c), 0u) << c.toStdString();
            EXPECT_EQ(h.count(c), 0u) << c.toStdString();
        }
        const QString html = ler(pasta + "rel.html");
        EXPECT_EQ(contagemDoResumo(html, QStringLiteral("Não cadastrados na base (não consultados)")), 2);
        EXPECT_TRUE(html.contains("<h2>Não cadastrados na base (2)</h2>"));
        // Never a differing product: the CSV lists them after the differing
        // rows, with no values.
        std::vector<LinhaCsv> depois;
        bool foraAntes = false;
        for (const LinhaCsv& l : lerCsv(pasta + "rel.csv")) {
            if (fora.contains(l[0])) depois.push_back(l);
            else foraAntes = foraAntes || !depois.empty();
        }
        EXPECT_FALSE(foraAntes);
        const std::vector<LinhaCsv> esperado = {{fora[0], "", "(não cadastrado na base)", "", ""},
                                                {fora[1], "", "(não cadastrado na base)", "", ""}};
        EXPECT_EQ(depois, esperado);
    }
}

// A service that answers nothing but failures (the sandbox's 503 pages,
// empty 500s and cut answers; or nobody listening) is taken for gone after
// ten products in a row, as a refused connection always was: the run stops,
// the progress and the summary count what was not reviewed, and each
// failure is a sentence in Portuguese, the original in the log.
TEST_F(ProgramaRevisao, ServicoQueSoFalhaParaDepoisDeDezSeguidosEContaOsNaoRevisados) {
    const int n = 200;
    const QString base = criarBaseGerada(n);
    struct Caso {
        const char* nome;
        bool escutando;          // the sandbox still there
        const char* falha;       // a failure line's text
        QStringList noLog;       // the original, in the log only
    };
    const Caso casos[] = {
        {"5xx to everything", true, "O serviço respondeu com o status HTTP 50", {"Service Unavailable", "transfer closed"}},
        {"connection refused", false, "O serviço recusou a conexão", {"connect"}},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        QFile::remove(pasta + "LOGs/Log_Err.txt");
        Sandbox servico({"--generate", QString::number(n), "--seed", "7", "--fail-rate", "1"});
        ASSERT_GT(servico.porta, 0);
        escreverIni(servico);
        if (!c.escutando) servico.parar();
        const Execucao r = revisar({base, "--cliente", kCliente, "--paralelo", "2", "--relatorio", pasta + "rel.html"});
        EXPECT_EQ(r.status, 1) << r.erros.toStdString();
        EXPECT_TRUE(r.erros.contains("O serviço não está respondendo: 10 produtos seguidos ficaram sem resposta")) << r.erros.toStdString();
        // Ten in a row and what was already on its way (two running, two
        // queued), four tries each.
        EXPECT_LE(servico.pedidos().size(), static_cast<size_t>((10 + 4) * 4));
        EXPECT_TRUE(historico(base).empty());

        // The last progress line and the summary agree on what was left.
        static const QRegularExpression progresso(QStringLiteral("Revisão: (\\d+)/200 \\((\\d+)%\\)[^\n]* · (\\d+) não revisados\n"));
        QRegularExpressionMatch ultimo;
        for (auto it = progresso.globalMatch(r.erros); it.hasNext();) ultimo = it.next();
        ASSERT_TRUE(ultimo.hasMatch()) << r.erros.toStdString();
        const int feitos = ultimo.captured(1).toInt(), naoRevisados = ultimo.captured(3).toInt();
        EXPECT_EQ(feitos + naoRevisados, n);
        EXPECT_LT(feitos, 20);
        EXPECT_EQ(ultimo.captured(2).toInt(), feitos * 100 / n);
        EXPECT_TRUE(r.erros.contains(QStringLiteral(", %1 não revisados.").arg(naoRevisados))) << r.erros.toStdString();
        EXPECT_EQ(contagemDoResumo(ler(pasta + "rel.html"), QStringLiteral("Não revisados (a revisão parou)")), naoRevisados);

        // Sentences of this system: no HTML, no libcurl English.
        EXPECT_TRUE(r.erros.contains(QRegularExpression("falhou [0-9]+: " + QRegularExpression::escape(QString::fromUtf8(c.falha)))))
            << r.erros.toStdString();
        for (const QString& l : r.erros.split(u'\n')) {
            if (!l.startsWith("falhou ")) continue;
            EXPECT_TRUE(l.contains(QRegularExpression(": (O serviço respondeu com o status HTTP 50[03][^<>]*|A conexão caiu no "
                                                          "meio da resposta do serviço|O serviço recusou a conexão[^<>]*)\\.$")))
                << l.toStdString();
        }
        const QString log = ler(pasta + "LOGs/Log_Err.txt");
        for (const QString& original : c.noLog) {
            EXPECT_FALSE(r.erros.contains(original, Qt::CaseInsensitive)) << original.toStdString();
            EXPECT_TRUE(log.contains(original, Qt::CaseInsensitive)) << original.toStdString() << "\n" << log.toStdString();
        }
    }
}

// What is not a plain file is refused before anything is asked; a FIFO would
// otherwise keep the opening waiting for a writer (the bound of terminar()).
TEST_F(ProgramaRevisao, BaseQueNaoEhArquivoComumRecusadaNaHora) {
    Sandbox servico;
    ASSERT_GT(servico.porta, 0);
    escreverIni(servico);
    const QString fila = pasta + "FILA.MDB", nulo = pasta + "NULO.MDB";
    ASSERT_EQ(::mkfifo(QFile::encodeName(fila).constData(), 0600), 0);
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/null"), nulo));
    for (const QString& base : {fila, nulo}) {
        const Execucao r = revisar({base, "--cliente", kCliente});
        EXPECT_EQ(r.status, 1) << base.toStdString();
        EXPECT_TRUE(r.erros.contains(QStringLiteral("A base ") + base + QStringLiteral(" não pôde ser aberta")))
            << r.erros.toStdString();
        EXPECT_TRUE(r.erros.contains(db::errorDescription(3343, {base}))) << r.erros.toStdString();
        EXPECT_FALSE(QFileInfo::exists(db::lockFilePath(base))) << base.toStdString();
    }
    EXPECT_TRUE(servico.pedidos().empty());
}

// A disk that fills during the run: the first write refused for want of
// space stops it with 3026 named, no product is asked for beyond the batch
// that failed and those already on their way, and the run ends with 1. The
// disk is a small tmpfs of its own (root only).
TEST_F(ProgramaRevisao, DiscoCheioParaARevisaoNaPrimeiraGravacaoRecusada) {
    const int n = 500;
    const QString gerada = criarBaseGerada(n);
    const QString disco = pasta + "disco";
    ASSERT_TRUE(QDir().mkpath(disco));
    if (::mount("tmpfs", QFile::encodeName(disco).constData(), "tmpfs", 0, "size=512k") != 0)
        GTEST_SKIP() << "a small tmpfs cannot be mounted here (" << std::strerror(errno) << "): the full disk is not tried";
    const auto desmontar = qScopeGuard([&] { ::umount2(QFile::encodeName(disco).constData(), MNT_DETACH); });
    const QString base = disco + "/NERIM.MDB";
    ASSERT_TRUE(QFile::copy(gerada, base));
    Sandbox servico({"--generate", QString::number(n), "--seed", "7"});
    ASSERT_GT(servico.porta, 0);
    escreverIni(servico);
    const Execucao r = revisar({base, "--cliente", kCliente, "--paralelo", "2", "--relatorio", pasta + "rel.html"});
    EXPECT_EQ(r.status, 1) << r.erros.toStdString();
    EXPECT_TRUE(r.erros.contains("O disco da base de dados está cheio (erro 3026: não há espaço no disco)"))
        << r.erros.toStdString();
    // The engine's English is for the log only (here on the full disk itself).
    EXPECT_FALSE(r.erros.contains(db::errorDescription(3026))) << r.erros.toStdString();
    size_t guardadas = 0;
    for (const auto& [codigo, linhas] : historico(base)) guardadas += linhas.size();
    // The disk did fill midway: some rows went in first.
    EXPECT_GT(guardadas, 0u);
    EXPECT_LT(guardadas, static_cast<size_t>(n));
    // The failed batch and the queue (two running, two waiting), no more.
    EXPECT_LE(servico.pedidos().size(), guardadas + static_cast<size_t>(revisao::kLoteMaximo) + 4)
        << guardadas << " rows stored";
    const QString html = ler(pasta + "rel.html");
    EXPECT_TRUE(html.contains("3026"));
    // Rows are compared beside the stores: the products of the batch that
    // failed are failures, never compared, and each product is counted once.
    const qsizetype comparados = contagemDoResumo(html, QStringLiteral("Iguais à proposta")) +
                                 contagemDoResumo(html, QStringLiteral("Com diferenças")) +
                                 contagemDoResumo(html, QStringLiteral("Não encontrados no serviço"));
    EXPECT_EQ(comparados, static_cast<qsizetype>(guardadas));
    EXPECT_EQ(comparados + contagemDoResumo(html, QStringLiteral("Falhas")) +
                  std::max<qsizetype>(0, contagemDoResumo(html, QStringLiteral("Não revisados (a revisão parou)"))),
              n);
}

TEST_F(ProgramaRevisao, CtrlCGuardaOQueEstavaEmAndamentoEEscreveORelatorio) {
    const int n = 40;
    const QString base = criarBaseGerada(n);
    Sandbox servico({"--generate", QString::number(n), "--seed", "7", "--delay-ms", "400"});
    ASSERT_GT(servico.porta, 0);
    escreverIni(servico);
    QProcess p;
    iniciar(p, {base, "--cliente", kCliente, "--paralelo", "2", "--relatorio", pasta + "rel.html", "--csv", pasta + "rel.csv"});
    ASSERT_TRUE(aguardar([&] { return !servico.pedidos().empty(); }));
    ::kill(static_cast<pid_t>(p.processId()), SIGINT);
    const Execucao r = terminar(p);
    EXPECT_EQ(r.status, 1) << r.erros.toStdString();
    EXPECT_TRUE(r.erros.contains("Revisão interrompida")) << r.erros.toStdString();

    // Every request that reached the service was answered and stored.
    const size_t pedidos = servico.pedidos().size();
    size_t linhas = 0;
    for (const auto& [codigo, l] : historico(base)) linhas += l.size();
    EXPECT_EQ(linhas, pedidos);
    EXPECT_LT(pedidos, static_cast<size_t>(n));
    const QString html = ler(pasta + "rel.html");
    EXPECT_EQ(contagemDoResumo(html, QStringLiteral("Não revisados (a revisão parou)")), n - static_cast<int>(pedidos));
    EXPECT_TRUE(QFile::exists(pasta + "rel.csv"));
}

// A database of another name than the host's: its logs and the default
// report go to its own folder, not to a folder named after the file.
TEST_F(ProgramaRevisao, BaseDeOutroNomeGuardaRelatorioELogsNaSuaPasta) {
    const QString base = criarBaseGerada(3, 7, QStringLiteral("loja.mdb"));
    Sandbox servico({"--generate", "3", "--seed", "7"});
    ASSERT_GT(servico.porta, 0);
    escreverIni(servico);
    const Execucao r = revisar({base, "--cliente", kCliente});
    EXPECT_EQ(r.status, 0) << r.erros.toStdString();
    const QString relatorio = pasta + "Revisao/Revisao_" + QDate::currentDate().toString("yyyy-MM-dd") + ".html";
    EXPECT_TRUE(QFileInfo(relatorio).isFile()) << r.erros.toStdString();
    EXPECT_TRUE(QFileInfo(base).isFile());
}

TEST_F(ProgramaRevisao, HistoricoComparaAsPropostasGuardadasSemNenhumaConsulta) {
    const int n = 12;
    const QString base = criarBaseGerada(n);
    Sandbox servico({"--generate", QString::number(n), "--seed", "7"});
    ASSERT_GT(servico.porta, 0);
    escreverIni(servico);
    ASSERT_EQ(revisar({base, "--cliente", kCliente, "--relatorio", pasta + "r1.html"}).status, 0);

    // The host applied one proposal that differed.
    QString aplicado;
    for (int i = 1; i <= n && aplicado.isEmpty(); ++i) {
        const auto g = catalogo_gerado::gerar(static_cast<std::uint64_t>(i), 7);
        if (!g.desconhecido && !g.alterados.empty()) aplicado = QString::fromStdString(catalogo_gerado::codigoDe(static_cast<std::uint64_t>(i)));
    }
    ASSERT_FALSE(aplicado.isEmpty());
    {
        auto db = MotorDAO().openDatabase(base, false, false, ";pwd=quintaxe");
        db->execute("UPDATE Tabela_Pradex_Hist SET Atualizado = TRUE WHERE Codigo = '" + aplicado + "'");
        db->close();
    }
    const size_t pedidos = servico.pedidos().size();
    const Execucao r = revisar({base, "--historico", "--csv", pasta + "h.csv", "--relatorio", pasta + "h.html"});
    EXPECT_EQ(r.status, 0) << r.erros.toStdString();
    EXPECT_EQ(servico.pedidos().size(), pedidos) << "no request reached the service";
    EXPECT_TRUE(r.erros.contains("1 já aplicado,")) << r.erros.toStdString();

    // The stored proposal of each product, compared as the detail window
    // compares it, the applied one left out.
    abrir(base);
    Sessao.Usa_Aliquota_Real = Func_Verifica_Habilitacao(9141, 0, false, true);
    QHash<QString, long> ultimas;
    ASSERT_TRUE(Func_Ultimas_Propostas(ultimas));
    std::vector<LinhaCsv> esperado;
    for (const QString& codigo : codigosGerados(n)) {
        if (codigo == aplicado || !ultimas.contains(codigo)) continue;
        QString xml;
        bool atualizado = false;
        ASSERT_TRUE(Func_Ler_Consulta(ultimas.value(codigo), xml, atualizado));
        const auto rows = Func_Get_Obj_Linha_Grid(xml, codigo);
        ASSERT_NE(rows, nullptr);
        for (long i = kPrimeiraLinhaDaGrade; i <= rows->Count(); ++i) {
            const ClassLinha l = LinhaComoNaGrade(rows->Item(static_cast<short>(i)));
            if (LinhaDiferente(l)) esperado.push_back({codigo, rows->Item(1).Nerim, l.Campo, l.Nerim, l.Pradex});
        }
    }
    EXPECT_FALSE(esperado.empty());
    EXPECT_EQ(lerCsv(pasta + "h.csv"), esperado);
}

// SQL Server mode through Debian's SQLite3 ODBC driver standing in for the
// server (there is none here): the mode is recognised and the products are
// on the server, but the data layer's T-SQL batches cannot run on this
// stand-in, so the review must stop at its first reading with the server's
// own error, before asking the service anything or writing anything.
TEST_F(ProgramaRevisao, ModoSqlServerParaNaPrimeiraLeituraSemConsultarNemGravar) {
    const QString servidor = pasta + "servidor.sqlite";
    sqlite3* s = nullptr;
    ASSERT_EQ(sqlite3_open(servidor.toUtf8().constData(), &s), SQLITE_OK);
    for (const char* c : {"CREATE TABLE TABELA_CONFIG (VERSAO TEXT, MINHA_UN INTEGER)",
                          "INSERT INTO TABELA_CONFIG VALUES ('9.1', 1)",
                          "CREATE TABLE TABELA_HABILITA (CODIGO INTEGER, FUNCIONARIO INTEGER, HABILITADO INTEGER)",
                          "INSERT INTO TABELA_HABILITA VALUES (9141, 0, 1)",
                          "CREATE TABLE Tabela_Pro (CODIGO TEXT PRIMARY KEY, Descricao TEXT, NCM TEXT)",
                          "INSERT INTO Tabela_Pro VALUES ('7891000100011', 'ARROZ', '10063029')",
                          "CREATE TABLE Tabela_Pradex_Hist (Contador INTEGER PRIMARY KEY AUTOINCREMENT, Codigo TEXT, "
                          "funcionario INTEGER, Dia TEXT, Atualizado INTEGER, XML_Trib TEXT, MSG TEXT, Nome TEXT)"})
        ASSERT_EQ(sqlite3_exec(s, c, nullptr, nullptr, nullptr), SQLITE_OK) << c;
    sqlite3_close(s);
    const QString conexao = "ODBC;DRIVER=SQLite3;DATABASE=" + servidor + ";SERVER=srv01;UID=loja;PWD=segredo";
    {
        auto db = MotorDAO().createDatabase(pasta + "NERIM.MDB", "quintaxe");
        for (const char* t : {"TABELA_CONFIG", "TABELA_HABILITA", "Tabela_Pro", "Tabela_Pradex_Hist"})
            db->tableDefs().append(db->createTableDef(t, db::dbAttachSavePWD, t, conexao));
        db->close();
    }
    Sandbox servico;
    escreverIni(servico);
    const Execucao r = revisar({pasta + "NERIM.MDB", "--cliente", kCliente, "--relatorio", pasta + "rel.html"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.erros.contains("nerim-revisao: A configuração da base não pôde ser lida: Ocorreu o erro 3146")) << r.erros.toStdString();
    EXPECT_TRUE(r.erros.contains("[SQLite]")) << "the server's own error: " << r.erros.toStdString();
    EXPECT_FALSE(r.erros.contains("segredo")) << "no password of the link";
    // It worked on its private copy, as the module does in this mode.
    EXPECT_TRUE(QFile::exists(perfil + "/Temp/nerim-revisao/NERIM.MDB"));
    EXPECT_TRUE(servico.pedidos().empty());
    ASSERT_EQ(sqlite3_open(servidor.toUtf8().constData(), &s), SQLITE_OK);
    sqlite3_stmt* q = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(s, "SELECT (SELECT count(*) FROM Tabela_Pradex_Hist), (SELECT count(*) FROM Tabela_Pro)", -1, &q, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(q), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(q, 0), 0);
    EXPECT_EQ(sqlite3_column_int(q, 1), 1);
    sqlite3_finalize(q);
    sqlite3_close(s);
}

// SQL Server mode end to end against the T-SQL stand-in (tests/tsql/standin,
// a mock of the server, which cannot run here): the host's tables of a
// generated catalogue on the "server", linked from the shop's file; the
// history and the claims made there by the review itself.
class RevisaoSqlServer : public ProgramaRevisao {
protected:
    static QString tipoNoServidor(const db::Field& f) {
        switch (f.type()) {
        case db::DataType::Boolean: return QStringLiteral("BIT");
        case db::DataType::Byte: return QStringLiteral("TINYINT");
        case db::DataType::Integer: return QStringLiteral("SMALLINT");
        case db::DataType::Long:
            return (f.attributes() & db::dbAutoIncrField) ? QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT") : QStringLiteral("INT");
        case db::DataType::BigInt: return QStringLiteral("BIGINT");
        case db::DataType::Currency: return QStringLiteral("MONEY");
        case db::DataType::Single: return QStringLiteral("REAL");
        case db::DataType::Double: return QStringLiteral("FLOAT");
        case db::DataType::Date: return QStringLiteral("DATETIME");
        case db::DataType::Text: return QStringLiteral("NVARCHAR(%1)").arg(f.size());
        default: return QStringLiteral("NTEXT");
        }
    }

    // Every table of `origem` made on the server file with the server's
    // types, its rows copied; their names.
    QStringList moverParaServidor(const QString& origem, const QString& servidor) {
        QStringList tabelas;
        sqlite3* s = nullptr;
        EXPECT_EQ(sqlite3_open(servidor.toUtf8().constData(), &s), SQLITE_OK);
        auto db = MotorDAO().openDatabase(origem, false, true, QStringLiteral(";pwd=quintaxe"));
        for (int i = 0; i < db->tableDefs().count(); ++i) {
            const db::TableDef t = db->tableDefs().item(i);
            if (t.attributes() & db::dbSystemObject || t.name().startsWith(QLatin1String("MSys"))) continue;
            tabelas << t.name();
            QStringList colunas;
            const db::Fields campos = t.fields();
            for (int k = 0; k < campos.count(); ++k)
                colunas << "\"" + campos.item(k).name() + "\" " + tipoNoServidor(campos.item(k));
            const QString criar = "CREATE TABLE \"" + t.name() + "\" (" + colunas.join(", ") + ")";
            EXPECT_EQ(sqlite3_exec(s, criar.toUtf8().constData(), nullptr, nullptr, nullptr), SQLITE_OK) << criar.toStdString();
            const QString inserir = "INSERT INTO \"" + t.name() + "\" VALUES (" + QStringList(campos.count(), "?").join(", ") + ")";
            sqlite3_stmt* st = nullptr;
            EXPECT_EQ(sqlite3_prepare_v2(s, inserir.toUtf8().constData(), -1, &st, nullptr), SQLITE_OK);
            auto rs = db->openRecordset("SELECT * FROM [" + t.name() + "]", db::dbOpenSnapshot);
            for (; !rs->eof(); rs->moveNext()) {
                for (int k = 0; k < campos.count(); ++k) {
                    const db::Value v = rs->value(campos.item(k).name());
                    const QByteArray texto = campos.item(k).type() == db::DataType::Date && !v.isNull()
                                                 ? db::fromDayNumber(v.toDouble()).toString("yyyy-MM-dd HH:mm:ss").toUtf8()
                                                 : v.isNull() ? QByteArray() : v.toText().toUtf8();
                    if (v.isNull()) sqlite3_bind_null(st, k + 1);
                    else if (v.kind() == db::Value::Kind::Boolean) sqlite3_bind_int(st, k + 1, v.toBool() ? 1 : 0);
                    else if (v.isNumeric() && campos.item(k).type() != db::DataType::Date) sqlite3_bind_double(st, k + 1, v.toDouble());
                    else sqlite3_bind_text(st, k + 1, texto.constData(), int(texto.size()), SQLITE_TRANSIENT);
                }
                EXPECT_EQ(sqlite3_step(st), SQLITE_DONE) << sqlite3_errmsg(s);
                sqlite3_reset(st);
            }
            rs->close();
            sqlite3_finalize(st);
        }
        db->close();
        sqlite3_close(s);
        return tabelas;
    }

    // The generated catalogue's host tables on the server file, linked from
    // the shop's file LOJA/NERIM.MDB (the review's argument); the generated
    // file itself is left as it was.
    void prepararLoja(int n) {
        gerada = criarBaseGerada(n);
        servidor = pasta + "servidor.sqlite";
        const QString conexao = conexaoStandin(servidor);
        ASSERT_FALSE(conexao.isEmpty());
        const QStringList tabelas = moverParaServidor(gerada, servidor);
        ASSERT_TRUE(tabelas.contains("TABELA_CONFIG", Qt::CaseInsensitive));
        ASSERT_TRUE(QDir().mkpath(pasta + "LOJA"));
        compartilhado = pasta + "LOJA/NERIM.MDB";
        auto db = MotorDAO().createDatabase(compartilhado, "quintaxe");
        for (const QString& t : tabelas) db->tableDefs().append(db->createTableDef(t, db::dbAttachSavePWD, t, conexao));
        db->close();
    }
    QString gerada, servidor, compartilhado;

    // One value per row of a query on the server file.
    static QStringList noServidor(const QString& servidor, const char* sql) {
        QStringList l;
        sqlite3* s = nullptr;
        EXPECT_EQ(sqlite3_open(servidor.toUtf8().constData(), &s), SQLITE_OK);
        sqlite3_stmt* q = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(s, sql, -1, &q, nullptr), SQLITE_OK) << sqlite3_errmsg(s);
        while (sqlite3_step(q) == SQLITE_ROW)
            l << (sqlite3_column_type(q, 0) == SQLITE_NULL ? QStringLiteral("<null>")
                                                          : QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(q, 0))));
        sqlite3_finalize(q);
        sqlite3_close(s);
        return l;
    }
};

TEST_F(RevisaoSqlServer, CatalogoRevisadoNoServidorComoNaBaseEmbutidaESegundaRodadaNaoPedeNada) {
    const int n = 12;
    prepararLoja(n);
    Sandbox servico({"--generate", QString::number(n), "--seed", "7"});
    ASSERT_GT(servico.porta, 0);
    escreverIni(servico);
    // The same catalogue reviewed in the embedded file: the reference report.
    const Execucao embutida = revisar({gerada, "--cliente", kCliente, "--funcionario", "12", "--csv", pasta + "embutida.csv"});
    ASSERT_EQ(embutida.status, 0) << embutida.erros.toStdString();
    const size_t pedidosAntes = servico.pedidos().size();

    const QStringList args = {compartilhado, "--cliente", kCliente, "--funcionario", "12", "--paralelo", "3",
                              "--relatorio", pasta + "rel.html", "--csv", pasta + "rel.csv"};
    const Execucao r = revisar(args);
    ASSERT_EQ(r.status, 0) << r.erros.toStdString();
    EXPECT_FALSE(r.erros.contains("segredo")) << r.erros.toStdString();
    EXPECT_EQ(servico.pedidos().size() - pedidosAntes, static_cast<size_t>(n));

    // One history row per product, on the server.
    const QStringList codigos = noServidor(servidor, "SELECT Codigo FROM Tabela_Pradex_Hist ORDER BY Codigo");
    QStringList esperados = codigosGerados(n);
    esperados.sort();
    EXPECT_EQ(codigos, esperados);
    for (const QString& x : noServidor(servidor, "SELECT coalesce(substr(XML_Trib, 1, 22), MSG) FROM Tabela_Pradex_Hist"))
        EXPECT_TRUE(x == "<Pradex><Produto><ean>" || x == kNaoLocalizado) << x.toStdString();
    // The claims made on the server, unique per code and day, each let go
    // once its row was stored.
    EXPECT_EQ(noServidor(servidor, "SELECT \"unique\" FROM pragma_index_list('Tabela_Pradex_Reserva') WHERE name = 'CodigoDia'"),
              QStringList{"1"});
    EXPECT_EQ(noServidor(servidor, "SELECT count(*) FROM Tabela_Pradex_Reserva"), QStringList{"0"});
    // The tables it made are linked in the shop's file, for the next start.
    {
        auto db = MotorDAO().openDatabase(compartilhado, false, true, QStringLiteral(";pwd=quintaxe"));
        EXPECT_TRUE(db->tableDefs().contains("Tabela_Pradex_Hist"));
        EXPECT_TRUE(db->tableDefs().contains("Tabela_Pradex_Reserva"));
        db->close();
    }
    // The report is the embedded file's.
    EXPECT_EQ(ler(pasta + "rel.csv"), ler(pasta + "embutida.csv"));
    EXPECT_TRUE(ler(pasta + "rel.html").contains(QStringLiteral("<tr><th>Produtos revisados</th><td>%1</td></tr>").arg(n)));

    // Again the same day: nothing asked, no new row, the same report.
    QFile::rename(pasta + "rel.csv", pasta + "rel1.csv");
    const Execucao r2 = revisar(args);
    EXPECT_EQ(r2.status, 0) << r2.erros.toStdString();
    EXPECT_FALSE(r2.erros.contains("erro", Qt::CaseInsensitive)) << "nothing made again: " << r2.erros.toStdString();
    EXPECT_EQ(servico.pedidos().size() - pedidosAntes, static_cast<size_t>(n));
    EXPECT_EQ(noServidor(servidor, "SELECT count(*) FROM Tabela_Pradex_Hist"), QStringList{QString::number(n)});
    EXPECT_EQ(ler(pasta + "rel.csv"), ler(pasta + "rel1.csv"));

    // Those consulted since today: none left to ask.
    const Execucao r3 = revisar({compartilhado, "--cliente", kCliente, "--desde", QDate::currentDate().toString("dd/MM/yyyy"),
                                 "--relatorio", pasta + "desde.html"});
    EXPECT_EQ(r3.status, 0) << r3.erros.toStdString();
    EXPECT_TRUE(r3.erros.contains("0 produtos: ")) << r3.erros.toStdString();

    // The stored proposals compared without the service, one marked applied
    // on the server: the live report without that product.
    const std::vector<LinhaCsv> ao_vivo = lerCsv(pasta + "rel.csv");
    ASSERT_FALSE(ao_vivo.empty());
    const QString aplicado = ao_vivo.front()[0];
    noServidor(servidor, qPrintable("UPDATE Tabela_Pradex_Hist SET Atualizado = 1 WHERE Codigo = '" + aplicado + "' RETURNING Codigo"));
    const Execucao h = revisar({compartilhado, "--historico", "--csv", pasta + "h.csv", "--relatorio", pasta + "h.html"});
    EXPECT_EQ(h.status, 0) << h.erros.toStdString();
    EXPECT_TRUE(h.erros.contains("1 já aplicado,")) << h.erros.toStdString();
    std::vector<LinhaCsv> esperado;
    for (const LinhaCsv& l : ao_vivo)
        if (l[0] != aplicado) esperado.push_back(l);
    EXPECT_EQ(lerCsv(pasta + "h.csv"), esperado);
    EXPECT_EQ(servico.pedidos().size() - pedidosAntes, static_cast<size_t>(n));
}

// Two reviews of the shop at once, started together: the day's claims on the
// server share the products out, none asked or stored twice. The module has
// run on this shop before (its tables are on the server and linked).
TEST_F(RevisaoSqlServer, DuasRevisoesJuntasDivididasPelasReservasNoServidor) {
    const int n = 60;
    prepararLoja(n);
    abrir(compartilhado);
    Sub_Verifica_Tabela_Pradex();
    LiberarBaseDados();
    Sandbox servico({"--generate", QString::number(n), "--seed", "7", "--delay-ms", "5"});
    ASSERT_GT(servico.porta, 0);
    escreverIni(servico);
    QProcess a, b;
    iniciar(a, {compartilhado, "--cliente", kCliente, "--relatorio", pasta + "a.html"});
    iniciar(b, {compartilhado, "--cliente", kCliente, "--relatorio", pasta + "b.html"});
    const Execucao ra = terminar(a), rb = terminar(b);
    EXPECT_EQ(ra.status, 0) << ra.erros.toStdString();
    EXPECT_EQ(rb.status, 0) << rb.erros.toStdString();

    QStringList esperados = codigosGerados(n);
    esperados.sort();
    EXPECT_EQ(noServidor(servidor, "SELECT Codigo FROM Tabela_Pradex_Hist ORDER BY Codigo"), esperados);
    const auto pedidos = pedidosPorCodigo(servico);
    EXPECT_EQ(pedidos.size(), static_cast<size_t>(n));
    for (const auto& [codigo, vezes] : pedidos) EXPECT_EQ(vezes, 1) << codigo.toStdString();
    EXPECT_EQ(noServidor(servidor, "SELECT count(*) FROM Tabela_Pradex_Reserva"), QStringList{"0"});
    for (const char* html : {"a.html", "b.html"})
        EXPECT_TRUE(ler(pasta + html).contains(QStringLiteral("<tr><th>Produtos revisados</th><td>%1</td></tr>").arg(n)))
            << html;
}

// On a terminal (a pseudo-terminal made by script(1)) the progress is one
// line rewritten in place, and ends with a line break.
TEST_F(ProgramaRevisao, ProgressoNumTerminalEmUmaLinhaViva) {
    const QString script = QStandardPaths::findExecutable("script");
    if (script.isEmpty()) GTEST_SKIP() << "script(1) is not installed";
    const QString base = criarBaseGerada(5);
    Sandbox servico({"--generate", "5", "--seed", "7"});
    escreverIni(servico);
    QProcess p;
    p.setProcessEnvironment(ambiente());
    p.setWorkingDirectory(pasta);
    const QString comando = QStringLiteral(NERIM_REVISAO) + " " + base + " --cliente " + kCliente + " --relatorio " +
                            pasta + "rel.html";
    p.start(script, {"-qefc", comando, "/dev/null"});
    const Execucao r = terminar(p);
    EXPECT_EQ(r.status, 0) << r.saida.toStdString();
    EXPECT_TRUE(r.saida.contains("\r\x1b[KRevisão: 5/5 (100%)")) << r.saida.toStdString();
    EXPECT_TRUE(r.saida.contains("5 produtos: ")) << r.saida.toStdString();
}

// An answer the window would refuse is refused here too, by the same checks:
// a failure with the reason, no second try (it would come back the same), no
// redirect followed, nothing stored.
TEST_F(ProgramaRevisao, RespostaRecusadaPelaJanelaEhFalhaSemNovaTentativaNemLinha) {
    const QString base = criarBaseGerada(2);
    const QStringList codigos = codigosGerados(2);
    const struct {
        const char* caso;
        const char* servico;
        qint64 tamanho;
        const char* motivo;
    } casos[] = {
        {"truncada", "", 0, "não é um documento XML completo e legível"},
        {"redirecionamento", "", 0, "O serviço respondeu com o status HTTP 302, um redirecionamento para"},
        {"enorme", "RespostaMaximaKB=64\n", 200 * 1024, "a resposta passou do limite de 64 KB"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.caso);
        ServicoHostil servico(c.caso, c.tamanho);
        ASSERT_GT(servico.porta, 0);
        escreverIni(servico.porta, servico.ca(), "segredo1", QString::fromUtf8(c.servico));
        const Execucao r = revisar({base, "--cliente", kCliente, "--codigos", "-", "--relatorio", pasta + "rel.html"},
                                   codigos.join('\n').toUtf8());
        EXPECT_EQ(r.status, 1) << r.erros.toStdString();
        for (const QString& codigo : codigos)
            EXPECT_TRUE(r.erros.contains(QRegularExpression("falhou " + codigo + ": [^\n]*" +
                                                            QRegularExpression::escape(QString::fromUtf8(c.motivo)))))
                << r.erros.toStdString();
        EXPECT_EQ(servico.pedidos().size(), static_cast<qsizetype>(codigos.size())) << servico.pedidos().join(' ').toStdString();
        EXPECT_TRUE(historico(base).empty());
    }
}

// A barcode of the answer longer than the history's column is stored as the
// window stores it: under its first 20 characters, the whole answer in the
// XML, the cut logged; the product counts as reviewed.
TEST_F(ProgramaRevisao, EanLongoDaRespostaGravadoCortadoComoNaJanela) {
    const QString base = criarBaseGerada(2);
    const QStringList codigos = codigosGerados(2);
    ServicoHostil servico("ean-longo");
    ASSERT_GT(servico.porta, 0);
    escreverIni(servico.porta, servico.ca(), "segredo1", {});
    const Execucao r = revisar({base, "--cliente", kCliente, "--codigos", "-", "--relatorio", pasta + "rel.html"},
                               codigos.join('\n').toUtf8());
    EXPECT_EQ(r.status, 0) << r.erros.toStdString();
    EXPECT_FALSE(r.erros.contains("3163")) << r.erros.toStdString();
    const auto h = historico(base);
    ASSERT_EQ(h.size(), static_cast<size_t>(codigos.size()));
    const QString log = ler(pasta + "LOGs/Log_Err.txt");
    for (const QString& codigo : codigos) {
        const QString longo = codigo + "|NCM:99999999";
        const auto linhas = h.find(longo.left(20));
        ASSERT_NE(linhas, h.end()) << longo.toStdString();
        ASSERT_EQ(linhas->second.size(), 1u);
        EXPECT_TRUE(linhas->second[0].first.contains("<ean>" + longo + "</ean>")) << linhas->second[0].first.toStdString();
        EXPECT_TRUE(log.contains("gravado como " + longo.left(20) + " (o XML guardado tem o código inteiro: " + longo + ")"))
            << log.toStdString();
    }
    EXPECT_TRUE(ler(pasta + "rel.html").contains(
        QStringLiteral("<tr><th>Produtos revisados</th><td>%1</td></tr>").arg(codigos.size())));
}

// Every answer names the list's last product: the rows are stored under its
// code, so when its turn comes (two requests are in flight at a time) it has
// been answered today by this very run and is compared with that row, not
// asked.
TEST_F(ProgramaRevisao, RespostaQueNomeiaOutroProdutoDaListaPoupaAConsultaDele) {
    const QString base = criarBaseGerada(3);
    const QStringList codigos = codigosGerados(3);
    ServicoHostil servico("ean-fixo", 0, {"--ean", codigos[2]});
    ASSERT_GT(servico.porta, 0);
    escreverIni(servico.porta, servico.ca(), "segredo1", {});
    const Execucao r = revisar({base, "--cliente", kCliente, "--codigos", "-", "--paralelo", "1", "--relatorio",
                                pasta + "rel.html"},
                               codigos.join('\n').toUtf8());
    EXPECT_EQ(r.status, 0) << r.erros.toStdString();
    EXPECT_EQ(servico.pedidos().size(), 2);
    const auto h = historico(base);
    EXPECT_EQ(h.size(), 1u);
    const auto linhas = h.find(codigos[2]);
    ASSERT_NE(linhas, h.end());
    EXPECT_EQ(linhas->second.size(), 2u);
}

// A service that repeats the password in its fault, its error page or a
// redirect's address: the terminal, the error log, the HTML and the CSV
// hold only the mask; both reports are readable by the
// owner and group only, also when an older report was readable by anyone.
TEST_F(ProgramaRevisao, SenhaRepetidaPeloServicoNaoChegaAoTerminalNemAosRelatorios) {
    const QString base = criarBaseGerada(1);
    const QStringList codigos = codigosGerados(1);
    for (const char* caso : {"falha-com-senha", "pagina-com-senha", "redirecionamento-com-senha"}) {
        SCOPED_TRACE(caso);
        ServicoHostil servico(caso);
        ASSERT_GT(servico.porta, 0);
        escreverIni(servico.porta, servico.ca(), "segredo1", {});
        for (const char* arquivo : {"rel.html", "rel.csv"}) {
            QFile antigo(pasta + arquivo);
            ASSERT_TRUE(antigo.open(QIODevice::WriteOnly | QIODevice::Truncate));
            antigo.close();
            antigo.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser |
                                                  QFileDevice::WriteUser | QFileDevice::ReadGroup | QFileDevice::ReadOther);
        }
        const Execucao r = revisar({base, "--cliente", kCliente, "--codigos", "-", "--csv", pasta + "rel.csv",
                                    "--relatorio", pasta + "rel.html"},
                                   codigos.join('\n').toUtf8());
        EXPECT_EQ(r.status, 1) << r.erros.toStdString();
        const QString html = ler(pasta + "rel.html");
        if (std::strcmp(caso, "pagina-com-senha") == 0) {
            // An error page is never shown: its masked text is in the log only.
            EXPECT_TRUE(r.erros.contains("falhou " + codigos[0] + ": O serviço respondeu com o status HTTP 500 (erro interno "
                                         "do servidor), com uma página de erro em vez da resposta."))
                << r.erros.toStdString();
            EXPECT_FALSE(r.erros.contains("recusada!")) << r.erros.toStdString();
            EXPECT_TRUE(ler(pasta + "LOGs/Log_Err.txt").contains("##########"));
        } else {
            EXPECT_TRUE(r.erros.contains(QRegularExpression("falhou " + codigos[0] + ": [^\n]*##########"))) << r.erros.toStdString();
            EXPECT_TRUE(html.contains("##########")) << html.toStdString();
        }
        for (const QString& t : {r.erros, r.saida, html, ler(pasta + "rel.csv"), ler(pasta + "LOGs/Log_Err.txt")})
            EXPECT_FALSE(t.contains("segredo1", Qt::CaseInsensitive)) << t.toStdString();
        for (const char* arquivo : {"rel.html", "rel.csv"}) {
            struct stat st {};
            ASSERT_EQ(::stat(QFile::encodeName(pasta + arquivo).constData(), &st), 0) << arquivo;
            EXPECT_EQ(st.st_mode & 07777, 0640u) << arquivo;
        }
    }
}

// A name holding an NCM element as text ("&lt;ncm&gt;99999999&lt;/ncm&gt;")
// stays the name: the review, like the window, takes each value where the
// service wrote it.
TEST_F(ProgramaRevisao, TagEscritaComoTextoNoNomeNaoViraOutraLinha) {
    const QString base = criarBaseGerada(1);
    const QStringList codigos = codigosGerados(1);
    ServicoHostil servico("tags-escapadas");
    ASSERT_GT(servico.porta, 0);
    escreverIni(servico.porta, servico.ca(), "segredo1", {});
    const Execucao r = revisar({base, "--cliente", kCliente, "--codigos", "-", "--csv", pasta + "rel.csv",
                                "--relatorio", pasta + "rel.html"},
                               codigos.join('\n').toUtf8());
    ASSERT_EQ(r.status, 0) << r.erros.toStdString();
    for (const LinhaCsv& l : lerCsv(pasta + "rel.csv")) {
        EXPECT_FALSE(QString(l[4]).remove(u'.').contains("99999999")) << l[2].toStdString();
        if (l[2].contains("NCM")) {
            EXPECT_EQ(QString(l[4]).remove(u'.'), "10063021");
        }
    }
}

// A default database password holding ";" opens the file, as in the module.
TEST_F(ProgramaRevisao, SenhaPadraoComPontoEVirgulaAbreABase) {
    const QString base = criarBaseGerada(1);
    MotorDAO().openDatabase(base, true, false, QStringLiteral(";pwd=quintaxe"))->newPassword(QStringLiteral("quintaxe"), QStringLiteral("ab;cd"));
    Sandbox servico({"--generate", "1", "--seed", "7"});
    ASSERT_GT(servico.porta, 0);
    escreverIni(servico.porta, servico.ca(), "segredo1", "[Banco]\nSenhaPadrao=ab;cd\n");
    const Execucao r = revisar({base, "--cliente", kCliente, "--relatorio", pasta + "rel.html"});
    EXPECT_EQ(r.status, 0) << r.erros.toStdString();
    EXPECT_EQ(historico(base, QStringLiteral(";pwd={ab;cd}")).size(), 1u);
}

// Another program holding the host file locked (BEGIN EXCLUSIVE) until
// soltar(): nerim-travar-base, as in the window's scenarios.
class Trava {
public:
    bool travar(const QString& base) {
        p_.start(QStringLiteral(NERIM_TRAVAR), {base});
        if (!p_.waitForStarted(60000)) return false;
        QByteArray saida;
        while (!saida.contains('\n') && p_.waitForReadyRead(60000)) saida += p_.readAllStandardOutput();
        return saida.startsWith("travado");
    }
    void soltar() {
        if (p_.state() == QProcess::NotRunning) return;
        p_.closeWriteChannel();
        if (!p_.waitForFinished(60000)) p_.kill();
    }
    ~Trava() { soltar(); }

private:
    QProcess p_;
};

// A review of 12 products (two at a time, 300 ms per answer) whose host file
// another program locks once the first request has reached the service.
class RevisaoTravada : public ProgramaRevisao {
protected:
    static constexpr int n = 12;
    void iniciarETravar() {
        base = criarBaseGerada(n);
        servico = std::make_unique<Sandbox>(QStringList{"--generate", QString::number(n), "--seed", "7", "--delay-ms", "300"});
        ASSERT_GT(servico->porta, 0);
        escreverIni(*servico);
        args = {base, "--cliente", kCliente, "--paralelo", "2", "--relatorio", pasta + "rel.html"};
        iniciar(revisao, args);
        ASSERT_TRUE(aguardar([&] { return !servico->pedidos().empty(); }));
        ASSERT_TRUE(trava.travar(base));
    }
    // Every product has exactly one history row.
    void umaLinhaPorProduto() {
        const auto h = historico(base);
        EXPECT_EQ(h.size(), static_cast<size_t>(n));
        for (const auto& [codigo, linhas] : h) EXPECT_EQ(linhas.size(), 1u) << codigo.toStdString();
    }
    QString base;
    QStringList args;
    std::unique_ptr<Sandbox> servico;
    QProcess revisao;
    Trava trava;
};

// A lock longer than the engine's usual busy wait (2 s) while answers arrive:
// the review waits for it and stores every answer, once.
TEST_F(RevisaoTravada, PorUnsSegundosEsperaEGuardaTudo) {
    ASSERT_NO_FATAL_FAILURE(iniciarETravar());
    // Two at a time, two more waiting: a request starts only when another
    // has been answered, so two more mean answers came while it is locked.
    const size_t travado = servico->pedidos().size();
    ASSERT_TRUE(aguardar([&] { return servico->pedidos().size() >= travado + 2; }));
    QThread::sleep(3);  // past the engine's usual busy wait
    trava.soltar();
    const Execucao r = terminar(revisao);
    EXPECT_EQ(r.status, 0) << r.erros.toStdString();
    // Not a silent stall: the progress said why it waited.
    EXPECT_TRUE(r.erros.contains(QRegularExpression("Revisão: [^\n]* · aguardando a base \\(travada por outro programa\\)…\n")))
        << r.erros.toStdString();
    umaLinhaPorProduto();
    EXPECT_EQ(servico->pedidos().size(), static_cast<size_t>(n)) << "nothing asked twice";
}

// A lock that outlasts the review's long wait stops the run with a message:
// nothing piles up in memory, and the next run finishes the catalogue with
// one row per product.
TEST_F(RevisaoTravada, DemaisParaARevisaoQueContinuaNaRodadaSeguinte) {
    ASSERT_NO_FATAL_FAILURE(iniciarETravar());
    const Execucao r = terminar(revisao);  // held until the review gives up
    trava.soltar();
    EXPECT_EQ(r.status, 1) << r.erros.toStdString();
    EXPECT_TRUE(r.erros.contains("O histórico de consultas está bloqueado por outro programa há mais de 60 segundos: a "
                                 "revisão parou."))
        << r.erros.toStdString();
    EXPECT_TRUE(ler(pasta + "rel.html").contains("Não revisados (a revisão parou)"));
    for (const auto& [codigo, linhas] : historico(base)) EXPECT_EQ(linhas.size(), 1u) << codigo.toStdString();

    const Execucao r2 = revisar(args);
    EXPECT_EQ(r2.status, 0) << r2.erros.toStdString();
    umaLinhaPorProduto();
}

// A database locked when the review starts is waited for as during the run
// (not refused at once in the engine's English), and the wait is said.
TEST_F(ProgramaRevisao, BaseTravadaNoInicioEsperaEDizPorque) {
    const QString base = criarBaseGerada(3);
    Sandbox servico({"--generate", "3", "--seed", "7"});
    ASSERT_GT(servico.porta, 0);
    escreverIni(servico);
    Trava trava;
    ASSERT_TRUE(trava.travar(base));
    QProcess p;
    iniciar(p, {base, "--cliente", kCliente, "--relatorio", pasta + "rel.html"});
    QString antes;
    ASSERT_TRUE(aguardar([&] {
        p.waitForReadyRead(10);
        antes += QString::fromUtf8(p.readAllStandardError());
        return antes.contains("Aguardando a base (travada por outro programa)…") || p.state() == QProcess::NotRunning;
    }));
    EXPECT_TRUE(antes.contains("Aguardando a base (travada por outro programa)…")) << antes.toStdString();
    EXPECT_TRUE(servico.pedidos().empty());
    trava.soltar();
    const Execucao r = terminar(p);
    EXPECT_EQ(r.status, 0) << (antes + r.erros).toStdString();
    EXPECT_FALSE((antes + r.erros).contains("3008")) << (antes + r.erros).toStdString();
    EXPECT_EQ(historico(base).size(), 3u);
}

struct ChamadaErrada {
    QStringList argumentos;
    QString mensagem;
};

TEST_F(ProgramaRevisao, ChamadaErradaTerminaComStatus2) {
    const QString base = criarBaseGerada(2);
    Sandbox servico;
    escreverIni(servico);
    const std::vector<ChamadaErrada> casos = {
        {{}, "nerim-revisao: informe a base de dados."},
        {{base}, "informe o cliente (--cliente)"},
        {{base, "--cliente", kCliente, "--paralelo", "99"}, "--paralelo espera um número de 1 a 32"},
        {{base, "--cliente", "9999"}, "O cliente 9999 não tem conta do serviço em " + pasta + "NerimPradex.ini."},
        // An output over an input is refused before anything runs.
        {{base, "--cliente", kCliente, "--relatorio", base},
         "nerim-revisao: o relatório (--relatorio) seria escrito sobre a base de dados: " + QFileInfo(base).canonicalFilePath()},
        {{base, "--cliente", kCliente, "--csv", pasta + "NerimPradex.ini"},
         "o CSV (--csv) seria escrito sobre o arquivo de configurações"},
        {{base, "--cliente", kCliente, "--planilha", base},
         "nerim-revisao: a planilha (--planilha) seria escrita sobre a base de dados: " + QFileInfo(base).canonicalFilePath()},
    };
    // An output whose folder takes no file is found before anything is asked
    // (/proc refuses new files, also to root).
    {
        const Execucao r = revisar({base, "--cliente", kCliente, "--csv", "/proc/revisao.csv"});
        EXPECT_EQ(r.status, 1) << r.erros.toStdString();
        EXPECT_TRUE(r.erros.contains("o relatório não pode ser escrito: /proc/revisao.csv: a pasta /proc não aceita "
                                     "arquivos novos"))
            << r.erros.toStdString();
        EXPECT_TRUE(servico.pedidos().empty());
    }
    const QByteArray antes = ler(base).toLatin1();
    for (const ChamadaErrada& c : casos) {
        const Execucao r = revisar(c.argumentos);
        EXPECT_EQ(r.status, 2) << c.argumentos.join(' ').toStdString();
        EXPECT_TRUE(r.erros.contains(c.mensagem)) << r.erros.toStdString();
    }
    EXPECT_TRUE(servico.pedidos().empty());
    EXPECT_EQ(ler(base).toLatin1(), antes) << "the database is as it was";
}


// The page grows with the differences, not with the catalogue: equal
// products are only counted. Reviews of the same differing products beside
// 5 or 300 equal ones give pages of nearly one size; 20 more differing
// products make it grow.
TEST_F(ProgramaRevisao, PaginaCresceComAsDiferencasNaoComOsIguais) {
    const int n = 600;
    const QString base = criarBaseGerada(n);
    Sandbox servico({"--generate", QString::number(n), "--seed", "7"}, true);
    ASSERT_GT(servico.porta, 0);
    escreverIni(servico);
    QStringList diferentes, iguais;
    for (int i = 1; i <= n; ++i) {
        const auto g = catalogo_gerado::gerar(static_cast<std::uint64_t>(i), 7);
        const QString codigo = QString::fromStdString(catalogo_gerado::codigoDe(static_cast<std::uint64_t>(i)));
        if (g.desconhecido) continue;
        (g.alterados.empty() ? iguais : diferentes) << codigo;
    }
    ASSERT_GE(diferentes.size(), 40);
    ASSERT_GE(iguais.size(), 300);
    const auto tamanho = [&](const QStringList& codigos, const QString& nome) -> qint64 {
        const Execucao r = revisar({base, "--cliente", kCliente, "--codigos", "-", "--relatorio", pasta + nome},
                                   codigos.join('\n').toUtf8());
        EXPECT_EQ(r.status, 0) << r.erros.toStdString();
        return QFileInfo(pasta + nome).size();
    };
    const qint64 poucos = tamanho(diferentes.mid(0, 20) + iguais.mid(0, 5), "poucos.html");
    const qint64 muitos = tamanho(diferentes.mid(0, 20) + iguais.mid(0, 300), "muitos.html");
    const qint64 maisDiferencas = tamanho(diferentes.mid(0, 40) + iguais.mid(0, 5), "mais.html");
    // Only the summary's counts differ.
    EXPECT_LT(std::abs(muitos - poucos), 64) << poucos << " and " << muitos << " bytes";
    EXPECT_GT(maisDiferencas - poucos, 20 * 100) << poucos << " and " << maisDiferencas << " bytes";
}

} // namespace
} // namespace nerim::teste
