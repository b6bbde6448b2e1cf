// Jet statements run through the engine on a scratch database file: each
// input is up to eight statements, one a line, run on a fresh copy of a small
// database. Queries are read to the end, every value converted to text.
// Anything but an EngineError escaping, or a sanitizer finding, is a fault.
#include "fuzz_input.h"

#include "engine.h"
#include "sqltext.h"

#include <QFile>
#include <QTemporaryDir>

using namespace nerim::db;

namespace {

struct Scratch {
    QTemporaryDir dir;
    DBEngine engine;
    QString model, work;

    Scratch()
    {
        if (!dir.isValid()) nerim::fuzz::fail("no temporary folder", dir.errorString());
        model = dir.filePath(QStringLiteral("model.mdb"));
        work = dir.filePath(QStringLiteral("work.mdb"));
        engine.setBusyTimeout(50);
        auto db = engine.createDatabase(model);
        const char* const setup[] = {
            "CREATE TABLE T (Id COUNTER PRIMARY KEY, Nome TEXT(30), Dia DATETIME, Valor CURRENCY, Ativo YESNO, Obs MEMO)",
            "ALTER TABLE T ADD COLUMN Qtd INTEGER",
            "ALTER TABLE T ADD COLUMN B BYTE",
            "ALTER TABLE T ADD COLUMN S SINGLE",
            "ALTER TABLE T ADD COLUMN D DOUBLE",
            "INSERT INTO T (Nome, Dia, Valor, Ativo, Obs, Qtd, B, S, D) VALUES ('Ação', CDBL(CVDATE('25/12/2020 10:11:12')), 12.5, TRUE, NULL, 7, 255, 1.5, -2.25)",
            "INSERT INTO T (Nome, Dia, Valor, Ativo, Obs, Qtd) VALUES ('beta', CDBL(CVDATE('13/12/2026')), 0, FALSE, '', -3)",
            "INSERT INTO T (Obs) VALUES ('x')",
            "CREATE TABLE P (Id LONG, Novo CURRENCY, CONSTRAINT pk PRIMARY KEY (Id))",
            "INSERT INTO P VALUES (1, 20)",
            "CREATE UNIQUE INDEX ixNome ON T (Nome)",
        };
        for (const char* s : setup) db->execute(QString::fromUtf8(s));
        db->createQueryDef(QStringLiteral("qAtivos"), QStringLiteral("SELECT Id, Nome FROM T WHERE Ativo = TRUE"));
        db->close();
    }

    std::unique_ptr<Database> fresh()
    {
        QFile::remove(work);
        QFile::remove(lockFilePath(work));
        if (!QFile::copy(model, work)) nerim::fuzz::fail("cannot copy the model database", work);
        return engine.openDatabase(work);
    }
};

bool isQuery(const QString& statement)
{
    try {
        const auto toks = sql::tokenize(statement);
        if (sql::classify(toks) != sql::Kind::Select) return false;
        for (const auto& t : toks)
            if (t.is("INTO")) return false;   // a make-table query runs with execute
        return true;
    } catch (const EngineError&) {
        return false;   // let execute refuse it
    }
}

void run(Database& db, const QString& statement)
{
    if (isQuery(statement)) {
        auto rs = db.openRecordset(statement, dbOpenSnapshot);
        Fields f = rs->fields();
        for (int row = 0; row < 200 && !rs->eof(); ++row) {
            for (int i = 0; i < f.count(); ++i) {
                const Value v = f[i].value();
                (void)v.toPlainText();
                (void)v.toText();
            }
            rs->moveNext();
        }
        (void)rs->recordCount();
    } else {
        db.execute(statement, dbFailOnError);
        (void)db.recordsAffected();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static Scratch scratch;
    if (size > 4096) return 0;   // long inputs only slow the search down
    const QStringList statements = nerim::fuzz::text(data, size).split(QLatin1Char('\n'));
    auto db = scratch.fresh();
    int ran = 0;
    for (const QString& s : statements) {
        if (s.trimmed().isEmpty()) continue;
        if (++ran > 8) break;
        try {
            run(*db, s);
        } catch (const EngineError&) {
        }
    }
    db->close();
    return 0;
}
