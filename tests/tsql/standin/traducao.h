// The T-SQL the module sends in SQL Server mode, read into SQLite's SQL: only
// the forms listed in docs/data.md; anything else is refused.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

struct sqlite3;

namespace standin {

// A statement the stand-in does not understand (SQLSTATE 42000).
struct NaoEntendido {
    QString mensagem;
};

// What the statements before this one in the session left behind.
struct Contexto {
    long long linhas = 0;                  // @@ROWCOUNT
    std::optional<long long> identidade;   // SCOPE_IDENTITY() of this batch
    std::optional<long long> identidadeSessao;  // @@IDENTITY
};

struct Instrucao {
    enum class Tipo { Nada, NoCount, Sql } tipo = Tipo::Nada;
    bool nocount = false;   // Tipo::NoCount: the new setting
    QString sql;            // Tipo::Sql: SQLite's text
    QString tabelaInserida; // an INSERT's table (SCOPE_IDENTITY needs its identity column)
    bool dml = false;       // INSERT, UPDATE or DELETE: it counts rows
};

// A batch cut into its statements: a line that starts with a statement
// keyword starts one (the data layer writes one a line), as does a ';'.
QStringList instrucoes(const QString& lote);

// One statement in SQLite's terms; throws NaoEntendido.
Instrucao traduzir(const QString& instrucao, const Contexto& contexto);

// The functions and catalogue views the translations call.
void prepararConexao(sqlite3* db);

// A datetime as the stand-in stores it (yyyy-MM-dd hh:mm:ss), from the text
// forms the server would take; false when it is not one.
bool lerDataHora(const QString& texto, int* a, int* m, int* d, int* h, int* mi, int* s);

} // namespace standin
