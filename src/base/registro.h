#pragma once
// The trace log, the error log and the error report used by every routine
// when something unexpected fails.
#include "common/erro_numerado.h"

#include <QString>
#include <exception>
#include <functional>
#include <new>

namespace nerim {

// Appends one entry to LOGs/Log_<nome>.txt under Sessao.Pasta.
void sub_Grava_Log(const QString& nomeLog, const QString& texto, bool comData, bool novaData);
// The error report: message box, then the error log. `mensagem` receives the
// extended text (with the engine's server errors).
void Sub_MsgErr_GravaLog(QString& mensagem, const QString& rotulo);
// An entry in the error log only, for failures the user is not told about.
void GravarErroSemAviso(const QString& texto, const QString& rotulo);
// Trace point: writes to Log_Pradex.txt only when Sessao.Debugar is set.
void sub_Grava_Debug(const QString& nomeLog, const QString& texto, bool comData = true, bool novaData = false);
inline void sub_Grava_Debug(const QString& texto) { sub_Grava_Debug(QStringLiteral("Pradex"), texto); }
// Writes a whole text file (replacing it).
void sub_Grava_File(const QString& caminho, const QString& texto);

// Removes every ";pwd=" value (any letter case) up to the next ";" or the end.
QString RemoverSenhas(const QString& texto);

// The data layer's list of server errors, appended to every error report;
// empty until the data layer installs it.
std::function<QString()>& ganchoErrosBase();

// Process-wide state of the log writer, reset by tests.
void reiniciarEstadoDosLogs();

// "Ocorreu o erro " + number + " - " + description.
QString MensagemDeErro(long numero, const QString& descricao);

// The failure rule: runs `corpo`; an error escaping it is reported under
// `rotulo` and the call answers false. Only errors are caught: the ending of
// the module passes through.
template <class F>
bool ComRegraDeFalha(const QString& rotulo, F&& corpo) {
    QString msg;
    try {
        corpo();
        return true;
    } catch (const ErroNumerado& e) {
        msg = MensagemDeErro(e.numero(), e.descricao());
    } catch (const std::bad_alloc&) {
        msg = MensagemDeErro(7, QStringLiteral("Memória insuficiente"));
    } catch (const std::exception& e) {
        msg = MensagemDeErro(51, QStringLiteral("Erro interno: ") + QString::fromLocal8Bit(e.what()));
    }
    Sub_MsgErr_GravaLog(msg, rotulo);
    return false;
}

} // namespace nerim
