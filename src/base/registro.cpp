/*
 * Writes the module's text logs and error reports. sub_Grava_Log finds LOGs under Sessao.Pasta,
 * deletes an oversized log at most once per process, and appends one line through ArquivoGravado,
 * which turns errno into numbered ErroVB errors. Sub_MsgErr_GravaLog and GravarErroSemAviso route
 * their text into Log_Err. The shared stamp in EstadoLogs gives a report's message box and its log
 * entry the same time. A failing writer shows a message box instead of throwing.
 */
#include "base/registro.h"

#include "common/senhas.h"
#include "platform/mensagens.h"
#include "platform/relogio.h"
#include "base/sessao.h"
#include "base/utilitarios.h"
#include "base/vb.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <unistd.h>

namespace nerim {

using plataforma::MsgBox;
using plataforma::vbCritical;

namespace {

struct EstadoLogs {
    // Reused by every dated entry until a caller asks for a new stamp or the error report clears
    // it.
    QString carimbo;        // stored stamp
    // Set after the first size check, so a large log is deleted at most once per process, or once
    // per reset.
    bool tamanhoMedido = false;
};

EstadoLogs& estado() {
    static EstadoLogs e;
    return e;
}

QString carimboAgora() { return plataforma::agora().toString(QStringLiteral("yyyy/MM/dd HH:mm:ss")); }

// The runtime's number for a failed open or write.
long erroDoSistema(int e) {
    switch (e) {
    case ENOSPC:
    case EDQUOT: return 61;
    case EACCES:
    case EPERM:
    case EROFS: return 70;
    case ENOENT:
    case ENOTDIR: return 76;
    case EIO: return 57;
    default: return 75;
    }
}

// Logs and saved XML hold whole answers and the account's user name: a file
// the module creates is readable by its owner and group only (the group
// may write, as several users share the installation's folder).
class ArquivoGravado {
public:
    ArquivoGravado(const QString& caminho, bool acrescentar) {
        // Appending keeps earlier entries, while replacing empties the file first. O_CLOEXEC keeps
        // the descriptor out of child processes.
        const int modo = O_WRONLY | O_CREAT | O_CLOEXEC | (acrescentar ? O_APPEND : O_TRUNC);
        fd_ = ::open(QFile::encodeName(caminho).constData(), modo, 0660);
        // A failed open throws here, so a built object always holds an open descriptor.
        if (fd_ < 0) throw ErroVB(erroDoSistema(errno));
    }
    ~ArquivoGravado() {
        if (fd_ >= 0) ::close(fd_);
    }
    ArquivoGravado(const ArquivoGravado&) = delete;
    ArquivoGravado& operator=(const ArquivoGravado&) = delete;

    void gravar(const QByteArray& dados) {
        qsizetype feito = 0;
        while (feito < dados.size()) {
            // write may take fewer bytes than asked. The loop resumes from the offset, retries on
            // EINTR, and treats a zero-byte write as a full disk.
            const ssize_t n = ::write(fd_, dados.constData() + feito, static_cast<size_t>(dados.size() - feito));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) throw ErroVB(erroDoSistema(n < 0 ? errno : ENOSPC));
            feito += n;
        }
    }
    void fechar() {
        // Cleared before closing, so the destructor never closes the descriptor a second time,
        // even when close fails and this throws.
        const int fd = fd_;
        fd_ = -1;
        if (::close(fd) != 0 && errno != EINTR) throw ErroVB(erroDoSistema(errno));
    }

private:
    int fd_ = -1;
};

QString nomePrograma() {
    // Without an application object a fixed name is used, so logging works before one exists.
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
    try {
        // A blank folder becomes the current directory, and this is stored back into the session
        // for later calls.
        if (Trim(Sessao.Pasta).isEmpty()) Sessao.Pasta = QDir::currentPath() + u'/';
        QString pasta = Sessao.Pasta;
        if (!pasta.endsWith(u'/')) pasta += u'/';
        const QString pastaLogs = CaminhoInstalacao(pasta, QStringLiteral("LOGs"));
        if (!fExisteDiretorio(pastaLogs)) {
            // A failed mkdir gives 75 when the parent folder exists and 76 when it does not.
            if (!QDir().mkdir(pastaLogs)) throw ErroVB(QFileInfo(pasta).isDir() ? 75 : 76);
        }
        const QString caminho = CaminhoInstalacao(pastaLogs, QStringLiteral("Log_") + nomeLog + QStringLiteral(".txt"));
        if (fExisteArquivo(caminho) && !estado().tamanhoMedido) {
            estado().tamanhoMedido = true;
            const qint64 bytes = QFileInfo(caminho).size();
            // The size in MiB, rounded to two places. 78643200 bytes gives 75.00 and the log is
            // deleted; 78633000 bytes gives 74.99 and it is kept. A negative size counts as
            // 2147483647 bytes.
            const double mib = std::round(static_cast<double>(bytes < 0 ? 2147483647 : bytes) / 1048576.0 * 100.0) / 100.0;
            if (mib >= 75.0) pApagarArquivo(caminho, false);
        }
        ArquivoGravado arquivo(caminho, true);
        if (novaData || Trim(estado().carimbo).isEmpty()) estado().carimbo = carimboAgora();
        // Each entry starts with CRLF, so the file opens with a line break and has none at its
        // end.
        QString linha = QStringLiteral("\r\n");
        if (comData) linha += estado().carimbo + u' ';
        linha += RemoverSenhas(texto);
        arquivo.gravar(linha.toUtf8());
        arquivo.fechar();
    } catch (const ErroNumerado& e) {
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
        if (const auto* n = dynamic_cast<const ErroNumerado*>(&e)) texto = MensagemDeErro(n->numero(), n->descricao());
        else if (dynamic_cast<const std::bad_alloc*>(&e)) texto = MensagemDeErro(7, QStringLiteral("Memória insuficiente"));
        else texto = MensagemDeErro(51, QStringLiteral("Erro interno: ") + QString::fromLocal8Bit(e.what()));
        MsgBox(texto + QStringLiteral("! (mod_TratamentoErro.Sub_MsgErr_GravaLog)"), vbCritical);
    } catch (const std::exception&) {
    }
}
} // namespace

void Sub_MsgErr_GravaLog(QString& mensagem, const QString& rotulo) {
    try {
        // Stamped before the box is shown, and the log call passes novaData false, so the entry
        // keeps the moment the error appeared rather than when the box was closed. Clearing the
        // stamp afterwards makes the next dated entry take its own time.
        estado().carimbo = carimboAgora();
        // The hook's text is added to the caller's string itself, so the caller also gets the
        // extended message.
        if (ganchoErrosBase()) mensagem += ganchoErrosBase()();
        MsgBox(mensagem + QStringLiteral("!\n(") + rotulo + u')', vbCritical);
        sub_Grava_Log(QStringLiteral("Err"), mensagem + QStringLiteral("! (") + nomePrograma() + u':' + rotulo + u')',
                      true, false);
        estado().carimbo.clear();
    } catch (const std::exception& e) {
        falhaNoRelatorio(e);
    }
}

void GravarErroSemAviso(const QString& texto, const QString& rotulo) {
    // novaData true gives the entry the current time instead of a stored stamp.
    sub_Grava_Log(QStringLiteral("Err"), texto + QStringLiteral("! (") + nomePrograma() + u':' + rotulo + u')', true, true);
}

void sub_Grava_Debug(const QString& nomeLog, const QString& texto, bool comData, bool novaData) {
    if (Sessao.Debugar) sub_Grava_Log(nomeLog, texto, comData, novaData);
}

void sub_Grava_File(const QString& caminho, const QString& texto) {
    try {
        // Opened without append, so an existing file is truncated.
        ArquivoGravado arquivo(caminho, false);
        arquivo.gravar(texto.toUtf8());
        arquivo.fechar();
    } catch (const ErroNumerado& e) {
        MsgBox(MensagemDeErro(e.numero(), e.descricao()) + QStringLiteral("! (Module.sub_Grava_File)"), vbCritical);
    }
}

} // namespace nerim
