// The floor the module's start is compared with: a minimal Qt widgets
// program. "janela" only shows a window; "consulta" shows a window and, once
// it is shown, posts one request (libcurl in process with the module's
// options, or the curl program with --processo), puts the answer's size in
// the window and appends a line with FIM to LOG, as the module's trace does.
//   nerim_piso janela
//   nerim_piso consulta URL CA CORPO LOG [--processo]
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <curl/curl.h>

#include <cstdio>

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
    curl_easy_setopt(h, CURLOPT_CAINFO, ca.constData());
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
    p.start(QStringLiteral("curl"), {"-sS", "--cacert", ca, "-H", "Content-Type: text/xml; charset=utf-8", "-H",
                                     QString::fromLatin1(kAcao), "--data-binary", "@" + arquivoCorpo, url});
    p.waitForFinished(-1);
    return p.readAllStandardOutput();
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
    auto* rotulo = new QLabel(QStringLiteral("..."), &janela);
    (new QVBoxLayout(&janela))->addWidget(rotulo);
    janela.resize(540, 450);
    janela.show();
    if (a[1] == "consulta") {
        QTimer::singleShot(0, &janela, [&] {
            QFile f(a[4]);
            f.open(QIODevice::ReadOnly);
            const QByteArray corpo = f.readAll();
            const QByteArray r = a.size() > 6 && a[6] == "--processo" ? postarProcesso(a[2], a[3], a[4])
                                                                         : postarLibcurl(a[2].toUtf8(), a[3].toUtf8(), corpo);
            rotulo->setText(QString::number(r.size()) + QStringLiteral(" bytes"));
            QFile log(a[5]);
            log.open(QIODevice::WriteOnly | QIODevice::Append);
            log.write(r.contains("<Produto>") ? "\r\nFIM\r\n" : "\r\nERRO\r\n");
        });
    }
    return app.exec();
}
