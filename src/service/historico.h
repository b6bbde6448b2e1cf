#pragma once
// The consultation history: one row of Tabela_Pradex_Hist per answered
// consultation, today's row of a barcode, the day's count and the mark that
// a proposal was applied.
#include <QDate>
#include <QHash>
#include <QSet>
#include <QString>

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

// Function_Consultar_EAN_Hist's rule for every barcode at once, in one
// query: the barcodes (case folded, as the comparison of codes ignores letter
// case) for which it answers true today. These three readings answer false
// when the query failed (reported).
bool Func_Codigos_Consultados_Hoje(QSet<QString>& codigos);

// Barcodes (case folded) with any history row written on or after that day.
bool Func_Codigos_Consultados_Desde(const QDate& desde, QSet<QString>& codigos);

// The newest stored proposal of each barcode (case folded): the highest
// Contador among its rows with an XML and no message.
bool Func_Ultimas_Propostas(QHash<QString, long>& ultimas);
// That row's XML and whether it was applied; false when there is no such row.
bool Func_Ler_Consulta(long contador, QString& xml, bool& atualizado);

// Rows written today, all products and employees.
long Func_Get_Contador_Dia();

// The statement that marks the newest answered row of the session's barcode
// and employee as applied.
QString SQL_Marcar_Historico_Atualizado();
// Runs it; a database error reaches the caller.
void Sub_Marcar_Historico_Atualizado();

} // namespace nerim
