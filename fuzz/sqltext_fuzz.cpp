// The Jet SQL translator: any text either translates or raises an
// EngineError, and what it gives SQLite tokenises again with every text
// literal of the input still whole.
#include "fuzz_input.h"

#include "engine.h"
#include "sqltext.h"

#include <QHash>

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
    // DELETE drops whatever stands before FROM ("DELETE * FROM", "DELETE T.* FROM")
    if (t.kind != sql::Kind::Delete) {
        const QHash<QString, int> before = literals(toks), after = literals(again);
        for (auto it = before.begin(); it != before.end(); ++it)
            if (after.value(it.key()) < it.value())
                nerim::fuzz::fail("every text literal survives translation", input + QStringLiteral("\n=> ") + t.sql);
    }
    return 0;
}
