#pragma once
// The consultation history: one row of Tabela_Pradex_Hist per answered
// consultation, today's row of a barcode, the day's count and the mark that
// a proposal was applied.
#include <QDate>
#include <QHash>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

namespace nerim {

class ErroNumerado;

inline const QString kNaoLocalizado = QStringLiteral("EAN ou Nome não localizado.");

// Creates or brings the history table up to date (schema queue of the data layer).
void Sub_Verifica_Tabela_Pradex();

// Lets the user pick a product, writes the row; `resposta` becomes the chosen
// product's fragment (empty when none or cancelled), `mensagem` the final message.
void Sub_Incluir_Historico_Pradex(QString& resposta, QString& mensagem);

// Why the last consultation's row could not be written (reported already):
// its error's number and description; number 0 when it was stored, held for
// another program's lock, or not made at all.
struct FalhaDaLinha {
    long numero = 0;
    QString descricao;
};
FalhaDaLinha Historico_Falha_Da_Linha();
// The code the last consultation's row was made under (the answer's barcode
// when it has one, which may name another product); empty when none was made.
QString Historico_Codigo_Da_Linha();

// While one lives (the consultation window's post and the painting of its
// grid), the row Sub_Incluir_Historico_Pradex makes is kept back instead of
// being written at once: the day's count already includes it, and it is
// written by Sub_Gravar_Historico_Adiado (the window calls it once its grid
// is painted, and before anything may end the module), before the applied
// mark, before the next consultation's row, before the module waits for the
// history, and when the last of these ends.
class AdiamentoDoHistorico {
public:
    AdiamentoDoHistorico();
    ~AdiamentoDoHistorico();
    AdiamentoDoHistorico(const AdiamentoDoHistorico&) = delete;
    AdiamentoDoHistorico& operator=(const AdiamentoDoHistorico&) = delete;
};
// Writes the row kept back, if any, as the consultation would have: held
// with the other waiting writes when another program locks the file
// (Historico_Bloqueado_Na_Consulta then says so); any other failure is
// reported as the insertion's (under "ModuleWeb.Sub_Incluir_Historico_Pradex")
// and answers false.
bool Sub_Gravar_Historico_Adiado();

// True when the first of today's rows for the barcode has an XML or a message
// (both handed back, and its Contador when asked). A history locked by
// another program answers false, quietly (logged).
bool Function_Consultar_EAN_Hist(QString& xml, QString& mensagem, const QString& codigo, long* contador = nullptr);

// What Function_Consultar_EAN_Hist would answer for the barcode now, without
// reporting or logging anything: empty when the query fails.
std::optional<bool> Func_Consultado_Hoje(const QString& codigo);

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

// Rows written today, all products and employees; -1 while another program
// keeps the history locked (logged).
long Func_Get_Contador_Dia();

// The row of the consultation in hand, remembered when it is stored (or when
// today's stored answer is reused), so that applying marks exactly that row.
void Historico_Nova_Consulta();             // a post begins: no row yet
void Historico_Usar_Linha(long contador);    // today's stored answer is reused
long Historico_Linha_Da_Consulta();          // its Contador; 0 when none (yet)

// The statement that marks one row as applied.
QString SQL_Marcar_Historico_Atualizado(long contador);
// Marks the consultation's row: nothing when it has none, the row as it is
// stored when it still waits for a lock. Another database error reaches the
// caller.
void Sub_Marcar_Historico_Atualizado();

// The engine's answers to another program's lock on the host file.
bool ErroDeBloqueio(const ErroNumerado& e);

// History writes that met another program's lock wait here, in order.
bool Historico_Pendente();
// The consultation in hand met the lock when storing its row.
bool Historico_Bloqueado_Na_Consulta();
// One try of the waiting writes, each waiting `esperaMs` for the lock (-1:
// the engine's own busy time-out); true when nothing waits any more. A write
// that fails otherwise is reported and dropped.
bool Sub_Gravar_Historico_Pendente(int esperaMs = -1);
// Before the module ends (the row kept back for the paint first): tries until
// the lock goes, for at most `limiteMs` (-1: Historico/EsperaMaxima) or until
// `desistir` answers true (asked about twice a second). What still waits then
// is given up, each write logged in Log_Err.txt.
void Sub_Aguardar_Historico_Pendente(const std::function<bool()>& desistir = {}, qint64 limiteMs = -1);

// While it lives, the host file waits up to `ms` for another program's lock
// (-1: the engine's own busy time-out, unchanged).
class EsperaDoBanco {
public:
    explicit EsperaDoBanco(int ms);
    ~EsperaDoBanco();
    EsperaDoBanco(const EsperaDoBanco&) = delete;
    EsperaDoBanco& operator=(const EsperaDoBanco&) = delete;

private:
    bool mudou_ = false;
};

// Process-wide state of the history (the consultation's row, waiting writes), reset by tests and by the
// catalogue review when it gives up on a lock (it asks those products again).
void reiniciarEstadoDoHistorico();

inline const QString kHistoricoBloqueado = QStringLiteral(
    "O histórico de consultas está bloqueado por outro programa.\nA consulta será gravada nele assim que ele for "
    "liberado.");

} // namespace nerim
