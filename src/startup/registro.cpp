/*
 * Writes text logs into a "LOGs" folder under the session folder and reports errors by message box
 * plus a line in the "Err" log. Each write opens the file, appends one line that starts with CRLF,
 * then closes it. A line may carry a stamp, and passwords are removed from its text. The stamp and
 * a once-only size check live in one static state shared by every call. Failures while logging are
 * shown in a message box and never thrown to the caller.
 */
#include "startup/registro.h"

#include "common/senhas.h"
#include "platform/mensagens.h"
#include "platform/relogio.h"
#include "startup/sessao.h"
#include "startup/utilitarios.h"
#include "startup/vb.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cmath>

namespace nerim {

using plataforma::MsgBox;
using plataforma::vbCritical;

namespace {

// State kept between log writes until reiniciarEstadoDosLogs resets it.
struct EstadoLogs {
    // Reused by every dated line until a caller asks for a new stamp or the stamp is cleared, so
    // the lines of one report share one time.
    QString carimbo;        // stored stamp
    // The size check runs only on the first write that finds an existing log file, whichever log
    // that is.
    bool tamanhoMedido = false;
};

EstadoLogs& estado() {
    static EstadoLogs e;
    return e;
}

QString carimboAgora() { return plataforma::agora().toString(QStringLiteral("yyyy/MM/dd HH:mm:ss")); }

// Turns a Qt file error into the numbered error thrown below; any unlisted error becomes 75.
long erroDeArquivo(QFileDevice::FileError e) {
    switch (e) {
    case QFileDevice::PermissionsError: return 70;
    case QFileDevice::OpenError: return 75;
    case QFileDevice::WriteError: return 57;
    case QFileDevice::ResourceError: return 61;
    default: return 75;
    }
}

// Names the program in Err lines; the fixed name applies only when no application object exists
// yet.
QString nomePrograma() {
    if (!QCoreApplication::instance()) return QStringLiteral("NerimPradex");
    return QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
}

} // namespace

void reiniciarEstadoDosLogs() { estado() = {}; }

std::function<QString()>& ganchoErrosBase() {
    static std::function<QString()> g;
    return g;
}

QString MensagemDeErro(long numero, const QString& descricao) {
    return QStringLiteral("Ocorreu o erro ") + QString::number(numero) + QStringLiteral(" - ") + descricao;
}

QString RemoverSenhas(const QString& texto) {
    return nerim::semSenhas(texto);
}

void sub_Grava_Log(const QString& nomeLog, const QString& texto, bool comData, bool novaData) {
    QFile arquivo;
    try {
        // A blank session folder is replaced by the working directory and stays set for later
        // calls.
        if (Trim(Sessao.Pasta).isEmpty()) Sessao.Pasta = QDir::currentPath() + u'/';
        QString pasta = Sessao.Pasta;
        if (!pasta.endsWith(u'/')) pasta += u'/';
        const QString pastaLogs = CaminhoInstalacao(pasta, QStringLiteral("LOGs"));
        if (!fExisteDiretorio(pastaLogs)) {
            // A folder that cannot be created throws 75 when the session folder exists and 76 when
            // it does not.
            if (!QDir().mkdir(pastaLogs)) throw ErroVB(QFileInfo(pasta).isDir() ? 75 : 76);
        }
        const QString caminho = CaminhoInstalacao(pastaLogs, QStringLiteral("Log_") + nomeLog + QStringLiteral(".txt"));
        QIODevice::OpenMode modo = QIODevice::WriteOnly;
        if (fExisteArquivo(caminho)) {
            if (!estado().tamanhoMedido) {
                estado().tamanhoMedido = true;
                const qint64 bytes = QFileInfo(caminho).size();
                // Bytes become MiB rounded to two places, for example 78,643,200 bytes gives 75.00
                // and the file is deleted. A negative size counts as 2147483647 bytes, so that
                // file is deleted too.
                const double mib = std::round(static_cast<double>(bytes < 0 ? 2147483647 : bytes) / 1048576.0 * 100.0) / 100.0;
                if (mib >= 75.0) pApagarArquivo(caminho, false);
            }
            // Append keeps the earlier lines. A file deleted just above is simply created again.
            modo |= QIODevice::Append;
        }
        arquivo.setFileName(caminho);
        if (!arquivo.open(modo)) throw ErroVB(erroDeArquivo(arquivo.error()));
        // A stamp is taken only when a new one is asked for or none is held, so several lines can
        // carry the same time.
        if (novaData || Trim(estado().carimbo).isEmpty()) estado().carimbo = carimboAgora();
        QString linha = QStringLiteral("\r\n");
        if (comData) linha += estado().carimbo + u' ';
        linha += RemoverSenhas(texto);
        const QByteArray dados = linha.toUtf8();
        if (arquivo.write(dados) != dados.size()) throw ErroVB(erroDeArquivo(arquivo.error()));
        arquivo.close();
    } catch (const ErroNumerado& e) {
        // Closes the file before the box is shown, so an error cannot leave it open.
        if (arquivo.isOpen()) arquivo.close();
        MsgBox(MensagemDeErro(e.numero(), e.descricao()) + QStringLiteral("! (mod_TratamentoErro.sub_Grava_Log)"),
               vbCritical);
    }
}

namespace {
// A failure of the report itself: said once, and never thrown on, whatever
// it was (a numbered error, memory, anything from the data layer's hook).
void falhaNoRelatorio(const std::exception& e) noexcept {
    try {
        QString texto;
        // A numbered error keeps its number, memory exhaustion becomes 7, and anything else
        // becomes 51 with the exception's text.
        if (const auto* n = dynamic_cast<const ErroNumerado*>(&e)) texto = MensagemDeErro(n->numero(), n->descricao());
        else if (dynamic_cast<const std::bad_alloc*>(&e)) texto = MensagemDeErro(7, QStringLiteral("Memória insuficiente"));
        else texto = MensagemDeErro(51, QStringLiteral("Erro interno: ") + QString::fromLocal8Bit(e.what()));
        MsgBox(texto + QStringLiteral("! (mod_TratamentoErro.Sub_MsgErr_GravaLog)"), vbCritical);
    } catch (const std::exception&) {
    }
}
} // namespace

// Takes a fresh stamp, appends the hook's text to the caller's message (the caller sees the longer
// text), shows it, writes it to the Err log under that stamp, then clears the stamp so the next
// dated line gets its own time.
void Sub_MsgErr_GravaLog(QString& mensagem, const QString& rotulo) {
    try {
        estado().carimbo = carimboAgora();
        if (ganchoErrosBase()) mensagem += ganchoErrosBase()();
        MsgBox(mensagem + QStringLiteral("!\n(") + rotulo + u')', vbCritical);
        sub_Grava_Log(QStringLiteral("Err"), mensagem + QStringLiteral("! (") + nomePrograma() + u':' + rotulo + u')',
                      true, false);
        estado().carimbo.clear();
    } catch (const std::exception& e) {
        falhaNoRelatorio(e);
    }
}

// Same Err line as above but with no message box, and always under a new stamp.
void GravarErroSemAviso(const QString& texto, const QString& rotulo) {
    sub_Grava_Log(QStringLiteral("Err"), texto + QStringLiteral("! (") + nomePrograma() + u':' + rotulo + u')', true, true);
}

void sub_Grava_Debug(const QString& nomeLog, const QString& texto, bool comData, bool novaData) {
    // Writes nothing unless the session's debug flag is on.
    if (Sessao.Debugar) sub_Grava_Log(nomeLog, texto, comData, novaData);
}

void sub_Grava_File(const QString& caminho, const QString& texto) {
    QFile arquivo(caminho);
    try {
        // The file is truncated, not appended. An open failure that maps to 75 becomes 76 when the
        // file's folder does not exist.
        if (!arquivo.open(QIODevice::WriteOnly | QIODevice::Truncate)) throw ErroVB(erroDeArquivo(arquivo.error()) == 75 && !QFileInfo(QFileInfo(caminho).absolutePath()).isDir() ? 76 : erroDeArquivo(arquivo.error()));
        const QByteArray dados = texto.toUtf8();
        if (arquivo.write(dados) != dados.size()) throw ErroVB(erroDeArquivo(arquivo.error()));
        arquivo.close();
    } catch (const ErroNumerado& e) {
        if (arquivo.isOpen()) arquivo.close();
        MsgBox(MensagemDeErro(e.numero(), e.descricao()) + QStringLiteral("! (Module.sub_Grava_File)"), vbCritical);
    }
}

} // namespace nerim
