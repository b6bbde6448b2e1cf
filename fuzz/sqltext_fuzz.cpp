// The Jet SQL translator: any text either translates or raises an
// EngineError, and what it gives SQLite tokenises again (ours, and SQLite's
// own reading of it) with every text literal of the input still whole.
// With its literals lifted into parameters, a statement whose translation
// keeps every parameter translates to the same text once the values are
// written back, and SQLite reads the parameter form too.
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

// The engine's lifted path on the same tokens (it lifts only statements it
// runs on local tables: SELECT, INSERT, UPDATE, DELETE).
void liftedAlike(const QString& input, std::vector<sql::Token> toks, const sql::Translated& plain, const sql::QueryExpander& expand)
{
    while (!toks.empty() && toks.back().kind == sql::Token::Semicolon) toks.pop_back();
    const sql::Kind kind = sql::classify(toks);
    if (kind != sql::Kind::Select && kind != sql::Kind::Insert && kind != sql::Kind::Update && kind != sql::Kind::Delete) return;
    const int n = sql::liftLiterals(toks);
    if (n == 0) return;
    (void)sql::shapeOf(toks);
    sql::Translated lifted;
    try {
        lifted = sql::translate(toks, input, expand);
    } catch (const EngineError&) {
        nerim::fuzz::fail("a statement translates with its literals lifted as it does without them", input);
    }
    std::vector<bool> seen(size_t(n) + 1, false);
    for (const sql::Token& k : lifted.tokens)
        if (k.param > 0) seen[size_t(k.param)] = true;
    for (int i = 1; i <= n; ++i)
        if (!seen[size_t(i)]) return;   // the engine runs this shape the plain way
    sqliteReadsIt(input, lifted.sql);
    std::vector<sql::Token> back = lifted.tokens;
    for (sql::Token& k : back) k.param = 0;
    if (sql::render(back) != plain.sql)
        nerim::fuzz::fail("the lifted translation with its values written back is the plain one",
                          input + QStringLiteral("\n=> ") + plain.sql + QStringLiteral("\nlifted => ") + lifted.sql);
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
    // one saved query, as the engine's expander gives it
    const sql::QueryExpander expand = [](const QString& name) -> std::optional<QString> {
        if (name.compare(QLatin1String("qAtivos"), Qt::CaseInsensitive) != 0) return std::nullopt;
        return sql::translate(QStringLiteral("SELECT Id, Nome FROM T WHERE Ativo = TRUE AND Nome <> 'x'")).sql;
    };
    sql::Translated t;
    try {
        t = sql::translate(input, expand);
    } catch (const EngineError&) {
        return 0;
    }
    liftedAlike(input, toks, t, expand);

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
