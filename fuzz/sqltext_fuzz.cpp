// The Jet SQL translator: any text either translates or raises an
// EngineError, and what it gives SQLite tokenises again (ours, and SQLite's
// own reading of it) with every text literal of the input still whole.
#include "fuzz_input.h"

#include "engine.h"
#include "sqltext.h"

#include <QHash>

#include <sqlite3.h>

using namespace nerim::db;

namespace {

// Text literals by value and count; a [name] read back from SQLite's "name"
// counts as a text too.
QHash<QString, int> literals(const std::vector<sql::Token>& toks)
{
    QHash<QString, int> out;
    for (const sql::Token& t : toks)
        if (t.kind == sql::Token::String) ++out[t.text];
    return out;
}

// SQLite's own verdict on the text: it may refuse its meaning (no such
// table, a syntax error), never its characters. Every statement of the text
// is prepared on an empty database; SQLite reads all of one statement's
// tokens before it looks at any name.
void sqliteReadsIt(const QString& input, const QString& sql)
{
    static sqlite3* db = [] {
        sqlite3* d = nullptr;
        if (sqlite3_open(":memory:", &d) != SQLITE_OK) nerim::fuzz::fail("no SQLite database", {});
        return d;
    }();
    const QByteArray text = sql.toUtf8();
    const char* rest = text.constData();
    while (rest && *rest) {
        sqlite3_stmt* st = nullptr;
        const char* tail = nullptr;
        const int rc = sqlite3_prepare_v2(db, rest, -1, &st, &tail);
        sqlite3_finalize(st);
        if (rc != SQLITE_OK) {
            const QString why = QString::fromUtf8(sqlite3_errmsg(db));
            if (why.startsWith(QLatin1String("unrecognized token")))
                nerim::fuzz::fail("SQLite reads every character of the translation",
                                  input + QStringLiteral("\n=> ") + sql + QStringLiteral("\n") + why);
            return;
        }
        rest = tail;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString input = nerim::fuzz::text(data, size);
    std::vector<sql::Token> toks;
    try {
        toks = sql::tokenize(input);
    } catch (const EngineError&) {
        return 0;   // refused before any translation
    }
    sql::Translated t;
    try {
        // one saved query, as the engine's expander gives it
        t = sql::translate(input, [](const QString& name) -> std::optional<QString> {
            if (name.compare(QLatin1String("qAtivos"), Qt::CaseInsensitive) != 0) return std::nullopt;
            return sql::translate(QStringLiteral("SELECT Id, Nome FROM T WHERE Ativo = TRUE AND Nome <> 'x'")).sql;
        });
    } catch (const EngineError&) {
        return 0;
    }

    std::vector<sql::Token> again;
    try {
        again = sql::tokenize(t.sql);
    } catch (const EngineError&) {
        nerim::fuzz::fail("translation gives text that does not tokenise", input + QStringLiteral("\n=> ") + t.sql);
    }
    sqliteReadsIt(input, t.sql);
    // DELETE drops whatever stands before FROM ("DELETE * FROM", "DELETE T.* FROM")
    if (t.kind != sql::Kind::Delete) {
        const QHash<QString, int> before = literals(toks), after = literals(again);
        for (auto it = before.begin(); it != before.end(); ++it)
            if (after.value(it.key()) < it.value())
                nerim::fuzz::fail("every text literal survives translation", input + QStringLiteral("\n=> ") + t.sql);
    }
    return 0;
}
