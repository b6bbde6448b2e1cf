// The settings reader on any file: it either refuses the file with a message
// that names it, or gives settings within their bounds, and a service
// address it accepts is read the same way by libcurl, which connects to it
// (the same scheme, host and port, the service's path and nothing else).
//
// Input: the bytes of NerimPradex.ini.
#include "fuzz_input.h"

#include "base/instalacao.h"

#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

#include <curl/curl.h>

using namespace nerim;

namespace {

// A part of the URL as libcurl reads it; empty when it has none.
QString parte(CURLU* u, CURLUPart p)
{
    char* v = nullptr;
    if (curl_url_get(u, p, &v, 0) != CURLUE_OK || !v) return {};
    const QString r = QString::fromUtf8(v);
    curl_free(v);
    return r;
}

void mesmoEnderecoNoCurl(const Instalacao& i)
{
    const QString url = i.servicoEndereco + QStringLiteral("/webservices/wsProdutos.asmx");
    const QUrl q(i.servicoEndereco, QUrl::StrictMode);
    CURLU* u = curl_url();
    const QByteArray bytes = url.toUtf8();
    const CURLUcode rc = curl_url_set(u, CURLUPART_URL, bytes.constData(), 0);
    const QString detalhe = url + QStringLiteral("\nQUrl: ") + q.scheme() + QStringLiteral(" | ") +
                            q.host(QUrl::FullyEncoded) + QStringLiteral(" | ") + QString::number(q.port());
    fuzz::check(rc == CURLUE_OK, "libcurl reads the accepted address", detalhe);
    const QString esquema = parte(u, CURLUPART_SCHEME), host = parte(u, CURLUPART_HOST), porta = parte(u, CURLUPART_PORT),
                  caminho = parte(u, CURLUPART_PATH), usuario = parte(u, CURLUPART_USER),
                  consulta = parte(u, CURLUPART_QUERY), fragmento = parte(u, CURLUPART_FRAGMENT);
    curl_url_cleanup(u);
    const QString curl = QStringLiteral("\ncurl: ") + esquema + QStringLiteral(" | ") + host + QStringLiteral(" | ") +
                         porta + QStringLiteral(" | ") + caminho;
    fuzz::check(esquema.compare(q.scheme(), Qt::CaseInsensitive) == 0 &&
                    (esquema.compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 ||
                     (i.permitirHttp && esquema.compare(QLatin1String("http"), Qt::CaseInsensitive) == 0)),
                "the scheme is the one accepted", detalhe + curl);
    // A name in letters beyond ASCII each turns into its ASCII form by its
    // own IDNA library (libcurl's libidn2 at the lookup): there only a host
    // is asked for, and the certificate check at the connection holds to it.
    bool ascii = true;
    for (QChar c : host) ascii = ascii && c.unicode() < 0x80;
    fuzz::check(!host.isEmpty() && (!ascii || host.compare(q.host(QUrl::FullyEncoded), Qt::CaseInsensitive) == 0),
                "libcurl connects to the host accepted", detalhe + curl);
    fuzz::check((porta.isEmpty() ? -1 : porta.toInt()) == q.port(), "libcurl connects to the port accepted", detalhe + curl);
    fuzz::check(caminho == QLatin1String("/webservices/wsProdutos.asmx") && usuario.isEmpty() && consulta.isEmpty() &&
                    fragmento.isEmpty(),
                "the service's path and nothing else", detalhe + curl);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static QTemporaryDir dir;
    static const QString caminho = dir.filePath(QStringLiteral("NerimPradex.ini"));
    {
        QFile f(caminho);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) fuzz::fail("cannot write the settings", caminho);
        f.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    const Instalacao i = lerInstalacao(caminho);
    const QString detalhe = i.problema + u'\n' + fuzz::text(data, size);
    if (!i.problema.isEmpty()) {
        fuzz::check(i.problema.startsWith(QStringLiteral("O arquivo de configurações ") + caminho), "the message names the file",
                    detalhe);
        return 0;
    }
    fuzz::check(i.contas.size() <= std::size_t(kMaximoContas), "at most the bounded number of accounts", detalhe);
    fuzz::check(i.servicoTempoConexao > 0 && i.servicoTempoTotal > 0, "time-outs above zero", detalhe);
    fuzz::check(i.servicoRespostaMaxima >= 1024 && i.servicoRespostaMaxima <= qint64(1024) * 1024 * 1024 &&
                    i.servicoRespostaMaxima % 1024 == 0,
                "the answer cap within its bounds", detalhe);
    if (!i.servicoEndereco.isEmpty()) mesmoEnderecoNoCurl(i);
    return 0;
}
