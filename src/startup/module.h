#pragma once
// The start-up routine: reads the host's command line, refuses to run beside
// another open copy, fills the session and dispatches on the operation.
#include <QString>
#include <QStringList>

namespace nerim {

// The command line is everything after the program name, the arguments
// joined with single spaces (a host may pass it unquoted).
QString LinhaDeComando(const QStringList& argumentosSemPrograma);

// Fills the session from the fields of the command line (split at ";");
// error 9 when one of the first five is missing.
void LerCamposDaLinha(const QString& linha);
// The connection suffix of the fields: ";" + field 6, or ";pwd=" + the
// settings' default password when field 6 is missing or blank.
QString ConexaoDosCampos(const QStringList& campos, const QString& senhaPadrao);

// The five window captions of the module, in the order they are checked.
const QStringList& TitulosDoModulo();

// Runs the start-up. Returns only when a window of the module was opened;
// every other path ends the module.
void Main(const QString& linhaDeComando);
void Sub_Consultar_Pradex();
void Sub_Verificar_Config();

} // namespace nerim
