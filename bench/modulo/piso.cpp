// The floor the module's start is compared with: a Qt widgets program that
// does the same visible work with nothing else. Its window has the kinds of
// widgets of the consultation window (boxes, labels, a group box, a table,
// buttons) at its size.
//   janela: shows the window (start -> first window; peak memory).
//   consulta: shows the window and, once it is shown, posts the request once
//     with libcurl on a worker thread while the window keeps painting (the
//     cheapest verified trust: the one CA file given, or a hashed folder of
//     certificates when CA is a folder), fills the table with the answer's
//     18 comparison rows (the differing ones in red), lets the window paint
//     them and then appends a line with FIM to LOG: the module's trace writer
//     also lets pending window events (the grid's paint) run before it writes
//     the line that ends its consultation. With --processo the curl program
//     posts instead.
//   nerim_piso janela
//   nerim_piso consulta URL CA CORPO LOG [--processo]
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QProcess>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QWidget>

#include <curl/curl.h>

#include <cstdio>
#include <thread>

namespace {

size_t receber(char* d, size_t t, size_t n, void* destino) {
    static_cast<QByteArray*>(destino)->append(d, static_cast<qsizetype>(t * n));
    return t * n;
}

const char* kAcao = "SOAPAction: http://www.pradex.com.br/servicos/retornarInformacoesProdutoV3";

QByteArray postarLibcurl(const QByteArray& url, const QByteArray& ca, const QByteArray& corpo) {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    QByteArray resposta;
    CURL* h = curl_easy_init();
    curl_slist* cab = curl_slist_append(nullptr, "Content-Type: text/xml; charset=utf-8");
    cab = curl_slist_append(cab, kAcao);
    cab = curl_slist_append(cab, "Expect:");
    cab = curl_slist_append(cab, "Accept:");
    curl_easy_setopt(h, CURLOPT_URL, url.constData());
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, corpo.constData());
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(corpo.size()));
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, cab);
    if (QFileInfo(QString::fromUtf8(ca)).isDir()) {
        curl_easy_setopt(h, CURLOPT_CAINFO, nullptr);
        curl_easy_setopt(h, CURLOPT_CAPATH, ca.constData());
    } else {
        curl_easy_setopt(h, CURLOPT_CAINFO, ca.constData());
    }
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &receber);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &resposta);
    if (curl_easy_perform(h) != CURLE_OK) resposta.clear();
    curl_easy_cleanup(h);
    curl_slist_free_all(cab);
    return resposta;
}

QByteArray postarProcesso(const QString& url, const QString& ca, const QString& arquivoCorpo) {
    QProcess p;
    p.start(QStringLiteral("curl"), {"-sS", QFileInfo(ca).isDir() ? "--capath" : "--cacert", ca, "-H",
                                     "Content-Type: text/xml; charset=utf-8", "-H", QString::fromLatin1(kAcao),
                                     "--data-binary", "@" + arquivoCorpo, url});
    p.waitForFinished(-1);
    return p.readAllStandardOutput();
}

// The comparison rows: label, the product's current value, the answer's tag.
struct Linha {
    const char *campo, *atual, *tag;
};
const Linha kLinhas[] = {
    {"Nome", "Arroz Branco 5kg", "nome"},   {"Código", "7891000100011", "ean"},
    {"NCM", "10063021", "ncm"},             {"CEST", "", "cest"},
    {"CST ICMS", "000", "cst_icms"},        {"Base ICMS", "100,0000", "base_icms_varejo"},
    {"Alíquota ICMS", "18,00", "aliquota_icms_varejo"}, {"MVA", "0,00", "mva"},
    {"MVA FE", "0,00", "mva"},              {"CST PIS Entrada", "50", "cst_pis_entrada"},
    {"Base PIS Entrada", "100,00", "base_pis_entrada"}, {"Alíquota PIS Entrada", "1,65", "aliquota_pis_real"},
    {"Alíquota Cofins Entrada", "7,60", "aliquota_cofins_real"}, {"CST PIS", "01", "cst_pis"},
    {"Base PIS", "100,00", "base_pis"},     {"Alíquota PIS", "1,65", "aliquota_pis_real"},
    {"Alíquota Cofins", "7,60", "aliquota_cofins_real"}, {"Natureza Receita", "", "natureza_receita"},
};

QString tag(const QByteArray& xml, const char* nome) {
    const QByteArray abre = QByteArray("<") + nome + '>', fecha = QByteArray("</") + nome + '>';
    const qsizetype i = xml.indexOf(abre);
    if (i < 0) return {};
    const qsizetype j = xml.indexOf(fecha, i);
    return j < 0 ? QString() : QString::fromUtf8(xml.mid(i + abre.size(), j - i - abre.size()));
}

QLineEdit* caixa(QWidget* pai, int x, int y, int w) {
    auto* e = new QLineEdit(pai);
    e->setGeometry(x, y, w, 22);
    e->setReadOnly(true);
    return e;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QStringList a = app.arguments();
    if (a.size() < 2 || (a[1] != "janela" && (a[1] != "consulta" || a.size() < 6))) {
        std::fprintf(stderr, "uso: nerim_piso janela | consulta URL CA CORPO LOG [--processo]\n");
        return 2;
    }
    QWidget janela;
    janela.setWindowTitle(QStringLiteral("Piso"));
    janela.resize(537, 448);
    auto* busca = new QGroupBox(&janela);
    busca->setGeometry(0, 0, 529, 58);
    busca->hide();
    (new QLabel(QStringLiteral("Código"), &janela))->setGeometry(8, 8, 60, 16);
    QLineEdit* codigo = caixa(&janela, 8, 26, 120);
    (new QLabel(QStringLiteral("Nome"), &janela))->setGeometry(136, 8, 60, 16);
    QLineEdit* nome = caixa(&janela, 136, 26, 390);
    codigo->setText(QStringLiteral("7891000100011"));
    nome->setText(QStringLiteral("Arroz Branco 5kg"));
    auto* grade = new QTableWidget(0, 3, &janela);
    grade->setGeometry(8, 64, 513, 300);
    grade->setHorizontalHeaderLabels({QStringLiteral("Campo"), QStringLiteral("Nerim"), QStringLiteral("Pradex")});
    grade->verticalHeader()->hide();
    grade->setEditTriggers(QAbstractItemView::NoEditTriggers);
    auto* contagem = new QLabel(QStringLiteral("N° Consultas Dia: 0"), &janela);
    contagem->setGeometry(8, 376, 240, 20);
    auto* atualizar = new QPushButton(QStringLiteral("&Atualizar"), &janela);
    atualizar->setGeometry(324, 372, 93, 28);
    atualizar->setEnabled(false);
    (new QPushButton(QStringLiteral("&Sair"), &janela))->setGeometry(428, 372, 93, 28);
    janela.show();

    std::thread trabalhador;
    if (a[1] == "consulta") {
        QTimer::singleShot(0, &janela, [&] {
            QFile f(a[4]);
            f.open(QIODevice::ReadOnly);
            const QByteArray corpo = f.readAll();
            const bool processo = a.size() > 6 && a[6] == "--processo";
            trabalhador = std::thread([&, corpo, processo] {
                const QByteArray r = processo ? postarProcesso(a[2], a[3], a[4])
                                              : postarLibcurl(a[2].toUtf8(), a[3].toUtf8(), corpo);
                QMetaObject::invokeMethod(&janela, [&, r] {
                    for (const Linha& l : kLinhas) {
                        const int n = grade->rowCount();
                        grade->insertRow(n);
                        const QString proposto = tag(r, l.tag), atual = QString::fromUtf8(l.atual);
                        const QString textos[] = {QString::fromUtf8(l.campo), atual, proposto};
                        for (int c = 0; c < 3; ++c) {
                            auto* item = new QTableWidgetItem(textos[c]);
                            if (atual != proposto) item->setForeground(Qt::red);
                            grade->setItem(n, c, item);
                        }
                    }
                    contagem->setText(QStringLiteral("N° Consultas Dia: 1"));
                    atualizar->setEnabled(true);
                    QCoreApplication::processEvents();
                    QFile log(a[5]);
                    log.open(QIODevice::WriteOnly | QIODevice::Append);
                    log.write(r.contains("<Produto>") ? "\r\nFIM\r\n" : "\r\nERRO\r\n");
                }, Qt::QueuedConnection);
            });
        });
    }
    const int codigoSaida = app.exec();
    if (trabalhador.joinable()) trabalhador.join();
    return codigoSaida;
}
