// The clipboard holder under a real X server: a text too large for one X
// request (over 16 MB) still reaches the reader whole, in pieces.
#include "platform/area_transferencia.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

namespace {

QByteArray lerArea(const char* alvo, int limiteMs = 120000) {
    QProcess xclip;
    xclip.start(QStringLiteral("xclip"), {"-o", "-selection", "clipboard", "-t", alvo});
    if (!xclip.waitForFinished(limiteMs)) return "<xclip did not end>";
    return xclip.readAllStandardOutput();
}

TEST(GuardiaoDaArea, TextoMaiorQueUmPedidoDoXChegaInteiro) {
    // Accented letters make the UTF-8 form longer than the text; the end is marked.
    QString texto;
    const QString bloco = QString::fromUtf8("|NCM:10063021|Nome:AÇÚCAR Ä ");
    while (texto.size() < 17 * 1024 * 1024) texto += bloco;
    texto += QStringLiteral("FIM");
    QString causa;
    ASSERT_TRUE(nerim::plataforma::entregarAoGuardiao(QStringLiteral(NERIM_GUARDIAO), texto, &causa))
        << causa.toStdString();
    EXPECT_EQ(lerArea("UTF8_STRING"), texto.toUtf8());
    EXPECT_EQ(lerArea("STRING"), texto.toLatin1()) << "the Latin-1 form too";
    // Another program takes the clipboard: the holder lets it go.
    QProcess outro;
    outro.start(QStringLiteral("xclip"), {"-i", "-selection", "clipboard"});
    ASSERT_TRUE(outro.waitForStarted());
    outro.write("outro");
    outro.closeWriteChannel();
    ASSERT_TRUE(outro.waitForFinished(60000));
    // xclip serves from a child it forks: the clipboard is its once that
    // child has taken it, which may come after the parent has ended. A reader
    // that asked during that hand-over can wait for ever (seen under load,
    // with the holder already gone): it is given up and asked again.
    QByteArray lido;
    QElapsedTimer espera;
    espera.start();
    while ((lido = lerArea("UTF8_STRING", 15000)) != "outro" && espera.elapsed() < 120000) QThread::msleep(50);
    EXPECT_EQ(lido, "outro");
}

} // namespace
