#pragma once
// The consultation history: one row of Tabela_Pradex_Hist per answered
// consultation, today's row of a barcode, the day's count and the mark that
// a proposal was applied.
#include <QString>

#include <optional>

namespace nerim {

inline const QString kNaoLocalizado = QStringLiteral("EAN ou Nome não localizado.");

// Creates or brings the history table up to date (schema queue of the data layer).
void Sub_Verifica_Tabela_Pradex();

// Lets the user pick a product, writes the row; `resposta` becomes the chosen
// product's fragment (empty when none or cancelled), `mensagem` the final message.
void Sub_Incluir_Historico_Pradex(QString& resposta, QString& mensagem);

// True when the first of today's rows for the barcode has an XML or a message
// (both handed back).
bool Function_Consultar_EAN_Hist(QString& xml, QString& mensagem, const QString& codigo);

// What Function_Consultar_EAN_Hist would answer for the barcode now, without
// reporting anything: empty when the query fails.
std::optional<bool> Func_Consultado_Hoje(const QString& codigo);

// Rows written today, all products and employees.
long Func_Get_Contador_Dia();

// The statement that marks the newest answered row of the session's barcode
// and employee as applied.
QString SQL_Marcar_Historico_Atualizado();
// Runs it; a database error reaches the caller.
void Sub_Marcar_Historico_Atualizado();

} // namespace nerim
