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

// While one lives (the consultation window's post and the painting of its
// grid), the row Sub_Incluir_Historico_Pradex makes waits instead of being
// written at once: the day's count already includes it, and it is written
// by Sub_Gravar_Historico_Pendente (the window calls it once its grid is
// painted, and before it ends the module), before the mark-applied
// statement, before the next row, and when the last of these ends.
class AdiamentoDoHistorico {
public:
    AdiamentoDoHistorico();
    ~AdiamentoDoHistorico();
    AdiamentoDoHistorico(const AdiamentoDoHistorico&) = delete;
    AdiamentoDoHistorico& operator=(const AdiamentoDoHistorico&) = delete;
};
// Writes the waiting row, if any; a failure is reported as the insertion's
// (under "ModuleWeb.Sub_Incluir_Historico_Pradex") and answers false.
bool Sub_Gravar_Historico_Pendente();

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
