// What a large answer of the service costs, on the window's thread: the
// decoding and document check, the cut into products, the history row (fault
// analysis, accent removal, INSERT), the comparison rows and the grid painted,
// for a real answer of 100 products (about 100 KB), 1 MB and 8 MB (the
// default Servico/RespostaMaximaKB) in one product's value, and 8 MB of
// products; the accent removal of 8 MB as it was (a table walked per
// character) and as it is; an answer of 200 MB from the misbehaving service
// refused at the cap, and one whole consultation of an 8 MB answer (time, and
// the process's peak memory after each).
//   build-bench/bench/service/nerim_resposta_bench [N=5]
#include "servico_local.h"

#include "data/camada_basedados.h"
#include "platform/mensagens.h"
#include "screens/comparacao.h"
#include "comparacao/linhas.h"
#include "service/historico.h"
#include "service/leitura_resposta.h"
#include "service/module_web.h"
#include "service/module_xml.h"
#include "service/selecao_produto.h"
#include "base/instalacao.h"
#include "base/sessao.h"
#include "base/utilitarios.h"
#include "startup/module.h"
#include "ui/grade.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

// Message boxes the module raises are printed to stderr and answered with the default reply for
// their style, so no dialog waits for a click during a run.
class MensagensImpressas : public nerim::plataforma::IMensagens {
public:
    int mostrar(const nerim::plataforma::Mensagem& m) override {
        std::fprintf(stderr, "caixa: %s\n", qPrintable(m.texto));
        return nerim::plataforma::respostaPadrao(m.estilo);
    }
};

// Runs `f` once untimed, then `n` timed times, and returns the median in milliseconds; for n=5 the
// sorted index 2 is the third value, and for an even `n` the upper of the two middle values is
// taken.
double medir(int n, const std::function<void()>& f) {
    f(); // warm-up
    std::vector<double> v;
    QElapsedTimer t;
    for (int i = 0; i < n; ++i) {
        t.start();
        f();
        v.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
    }
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// On Linux ru_maxrss is the process's peak resident size in kibibytes, so dividing by 1024 gives
// MiB; a peak never goes down, so a before/after pair grows only when a step reaches a new high.
long picoMiB() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss / 1024;
}

// One product element with every field the answer carries; the EAN is "2" followed by `i`
// zero-padded to 12 digits, so i=7 gives "2000000000007", 13 digits.
QString produto(int i, const QString& baseLegal) {
    const QString ean = QStringLiteral("2%1").arg(i, 12, 10, QLatin1Char('0'));
    return QStringLiteral("<Produto><ean>") + ean + QStringLiteral("</ean><nome>PRODUTO SORTIDO ") + QString::number(i) +
           QStringLiteral("</nome><ncm>10063021</ncm><cest></cest><cst_icms>20</cst_icms><base_icms>41.1765</base_icms>"
                          "<aliquota_icms>17.00</aliquota_icms><base_icms_varejo>41.1765</base_icms_varejo>"
                          "<aliquota_icms_varejo>17.00</aliquota_icms_varejo><perc_mva_rs>0.00</perc_mva_rs>"
                          "<perc_mva_outros>0.00</perc_mva_outros><cst_pis>73</cst_pis><cst_cofins>06</cst_cofins>"
                          "<base_pis_cofins>100.00</base_pis_cofins><aliquota_pis_real>0.00</aliquota_pis_real>"
                          "<aliquota_cofins_real>0.00</aliquota_cofins_real><aliquota_pis_presumido>0.00"
                          "</aliquota_pis_presumido><aliquota_cofins_presumido>0.00</aliquota_cofins_presumido>"
                          "<natureza_operacao>105</natureza_operacao><cbenef>RS020015</cbenef>"
                          "<csosn_icms>102</csosn_icms><base_legal_icms>") +
           baseLegal + QStringLiteral("</base_legal_icms></Produto>");
}

// Wraps the product elements in the SOAP envelope and result element of the V3 answer, encoded as
// UTF-8 as the service's body would arrive.
QByteArray envelope(const QString& produtos) {
    return (QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?><soap:Envelope "
                           "xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body>"
                           "<retornarInformacoesProdutoV3Response xmlns=\"http://www.pradex.com.br/servicos/\">"
                           "<retornarInformacoesProdutoV3Result>") +
            produtos +
            QStringLiteral("</retornarInformacoesProdutoV3Result></retornarInformacoesProdutoV3Response>"
                           "</soap:Body></soap:Envelope>"))
        .toUtf8();
}

// A legal basis of about `bytes` bytes, accented as real ones are.
QString baseLegal(qsizetype bytes) {
    // The phrase is 60 characters; its three accented letters take two UTF-8 bytes each, so 63
    // bytes.
    const QString frase = QStringLiteral("Redução da base de cálculo: RICMS/RS, Livro I, art. 23, XV; ");
    QString t;
    while (t.toUtf8().size() < bytes) t += frase.repeated(std::max<qsizetype>(1, (bytes - t.size()) / frase.size() / 2));
    return t;
}

} // namespace

int main(int argc, char** argv) {
    // Offscreen platform, so the grid can be built and grabbed without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int n = argc > 1 ? std::atoi(argv[1]) : 5;
    // The temporary folder and everything the services and module write in it are removed when
    // `temp` goes out of scope at the end of main.
    QTemporaryDir temp(QDir::tempPath() + "/bench-resposta-XXXXXX");
    const QString pasta = temp.path() + u'/';
    nerim::plataforma::definirMensagens(std::make_unique<MensagensImpressas>());

    // 200 MB from the misbehaving service, refused at the default cap.
    QProcess hostil;
    // 209715200 is 200 × 1048576, 200 MiB; the "enorme" case asks the service to send an answer of
    // that size.
    const QString porta = nerim::bench::iniciarServico(
        hostil, QStringLiteral(NERIM_HOSTIL),
        {"--state-dir", pasta + "hostil", "--caso", "enorme", "--tamanho", "209715200"});
    // An empty port means the service printed no "PORT <n>" line within the wait, so there is
    // nothing to measure.
    if (porta.isEmpty()) {
        std::fprintf(stderr, "the misbehaving service did not start\n");
        return 1;
    }
    const QString codigo = QStringLiteral("7891000100011");
    nerim::bench::prepararModulo(pasta, codigo, porta, pasta + "hostil/ca.pem");
    // The selection hook is replaced by one that only sets Produto_Escolhido to 1, so product
    // selection picks the first product without showing a window.
    nerim::ganchoJanelaSelecaoProduto() = [] { nerim::Produto_Escolhido = 1; };

    const long picoAntes = picoMiB();
    QElapsedTimer relogio;
    relogio.start();
    QString mensagem;
    const QString pedido = nerim::Func_Monta_XML_Para_Post_Pradex(QStringLiteral("u"), QStringLiteral("s"), codigo, {});
    const QString r = nerim::Func_Post_WebService(nerim::Config_Servico.URL, nerim::Config_Servico.SOAPAction, pedido, mensagem);
    // servicoRespostaMaxima is in bytes, hence the division to print KB; "NOT EMPTY" shows that
    // the 200 MB answer was not refused.
    std::printf("200 MB answer refused at the %lld KB cap: %.0f ms, result %s, peak memory %ld MiB -> %ld MiB\n",
                static_cast<long long>(nerim::instalacao().servicoRespostaMaxima / 1024),
                static_cast<double>(relogio.nsecsElapsed()) / 1e6, r.isEmpty() ? "empty" : "NOT EMPTY", picoAntes,
                picoMiB());
    // The service may still be writing its answer, so it is killed rather than asked to stop, then
    // waited for.
    hostil.kill();
    hostil.waitForFinished(30000);

    struct Caso {
        const char* nome;
        QByteArray corpo;
    };
    QString cem;
    for (int i = 1; i <= 100; ++i) cem += produto(i, baseLegal(200));
    QString muitos;
    // The limit counts QString UTF-16 units, not bytes; products are added until the text holds at
    // least 8 Mi of them.
    for (int i = 1; muitos.size() < 8 * 1024 * 1024; ++i) muitos += produto(i, baseLegal(200));
    const std::vector<Caso> casos = {
        {"100 products (a real answer)", envelope(cem)},
        {"1 product, 1 MB legal basis", envelope(produto(1, baseLegal(1024 * 1024)))},
        {"1 product, 8 MB legal basis", envelope(produto(1, baseLegal(8 * 1024 * 1024 - 2048)))},
        {"8 MB of products", envelope(muitos)},
    };
    // One grid, sized and given the comparison columns once, is refilled by every consultation and
    // case below.
    nerim::ui::Grade grade;
    grade.resize(520, 300);
    nerim::ColunasComparacao(grade);
    // One consultation of the largest allowed answer, as the window makes it.
    const auto consultar = [&](const QByteArray& corpo) {
        // The whole text, not one chosen product, goes to history and rows here; an answer the
        // document check rejects aborts the benchmark instead of timing an error path.
        QString texto = nerim::Func_Decodificar_Resposta(corpo, QStringLiteral("text/xml; charset=utf-8")).texto;
        if (!nerim::Func_Problema_Documento(texto).isEmpty()) std::abort();
        QString m;
        nerim::Sub_Incluir_Historico_Pradex(texto, m);
        auto linhas = nerim::Func_Get_Obj_Linha_Grid(texto, codigo);
        nerim::PreencherComparacao(grade, *linhas);
        (void)grade.grab();
    };
    // This is the first full consultation of the 8 MB case, so the peak after it shows what one
    // window consultation can raise memory to.
    const long picoUma = picoMiB();
    relogio.start();
    consultar(casos[2].corpo);
    std::printf("one consultation of an 8 MB answer (decode to grid painted): %.0f ms, peak memory %ld MiB -> %ld MiB\n",
                static_cast<double>(relogio.nsecsElapsed()) / 1e6, picoUma, picoMiB());
    std::printf("runs: %d (median)\n%-32s %9s %9s %9s %9s %9s %9s\n", n, "answer", "KB", "decode+xml", "products",
                "history", "rows+grid", "paint");
    for (const Caso& c : casos) {
        // Each stage feeds the next: decoding fills `texto`, selection reads it and fills
        // `escolhido`, rows read `escolhido`; medir's warm-up run sets each before the next
        // stage's warm-up.
        QString texto, escolhido;
        const double tDecodificar = medir(n, [&] {
            const nerim::TextoResposta t = nerim::Func_Decodificar_Resposta(c.corpo, QStringLiteral("text/xml; charset=utf-8"));
            if (!t.problema.isEmpty() || !nerim::Func_Problema_Documento(t.texto).isEmpty()) std::abort();
            texto = t.texto;
        });
        const double tProdutos = medir(n, [&] {
            bool cancelado = false;
            escolhido = nerim::Func_Seleciona_Produto(texto, cancelado);
        });
        const double tHistorico = medir(n, [&] {
            // A new copy per run, so whatever the call does to its argument does not carry into
            // the next run or into `texto`.
            QString resposta = texto, m;
            nerim::Sub_Incluir_Historico_Pradex(resposta, m);
        });
        const double tLinhas = medir(n, [&] {
            auto linhas = nerim::Func_Get_Obj_Linha_Grid(escolhido, codigo);
            nerim::PreencherComparacao(grade, *linhas);
        });
        const double tPintura = medir(n, [&] { (void)grade.grab(); });
        std::printf("%-32s %9lld %9.1f %9.1f %9.1f %9.1f %9.1f\n", c.nome, static_cast<long long>(c.corpo.size() / 1024),
                    tDecodificar, tProdutos, tHistorico, tLinhas, tPintura);
    }
    // The 1-product 8 MB body, decoded from UTF-8, is the input for both accent removals.
    const QString oito = QString::fromUtf8(casos[2].corpo);
    // Groups of accented letters, each mapped to its plain letter, handed to TrocarCaracteres.
    const double antigo = medir(n, [&] {
        (void)nerim::TrocarCaracteres(oito, {
                                                {u"ÁÃÂÀ", u'A'}, {u"áãâà", u'a'}, {u"ÉÊÈ", u'E'}, {u"éêè", u'e'},
                                                {u"ÍÌÎ", u'I'},  {u"íìî", u'i'},  {u"ÓÔÕÒ", u'O'}, {u"óôõò", u'o'},
                                                {u"ÚÙÛÜ", u'U'}, {u"úùûü", u'u'}, {u"Ñ", u'N'},    {u"ñ", u'n'},
                                                {u"Ç", u'C'},    {u"ç", u'c'},
                                            });
    });
    const double novo = medir(n, [&] { (void)nerim::Func_Tira_Acentos(oito, true); });
    std::printf("accent removal of 8 MB: table per character %.1f ms, switch per character %.1f ms\n", antigo, novo);
    std::printf("peak memory at the end: %ld MiB\n", picoMiB());
    // Closes the data layer opened by prepararModulo before the process ends.
    nerim::LiberarBaseDados();
    return 0;
}
