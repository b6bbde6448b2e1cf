// Jet statements run through the engine on a scratch database file: each
// input is up to eight statements, one a line, run on a small database. Most
// inputs run inside a transaction rolled back afterwards (opening a file is
// half the cost of an input); one in eight, chosen by its bytes, runs on fresh
// copies outside any transaction, so that path stays searched too. Queries
// are read to the end, every value converted to text.
// Anything but an EngineError escaping, or a sanitizer finding, is a fault.
// Each input runs twice, with the literals bound as parameters and the plain
// way (NERIM_ENGINE_LITERALS=plain): both must give the same errors, rows and
// values, statement by statement.
#include "fuzz_input.h"

#include "engine.h"
#include "sqltext.h"

#include <QFile>
#include <QHash>
#include <QRegularExpression>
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

    std::unique_ptr<Database> fresh(bool plain)
    {
        const QString file = plain ? dir.filePath(QStringLiteral("plain.mdb")) : work;
        QFile::remove(file);
        QFile::remove(lockFilePath(file));
        if (!QFile::copy(model, file)) nerim::fuzz::fail("cannot copy the model database", file);
        if (plain) qputenv("NERIM_ENGINE_LITERALS", "plain");
        auto db = engine.openDatabase(file);
        qunsetenv("NERIM_ENGINE_LITERALS");
        return db;
    }
};

// What a statement gave: its error, or its rows' values as text.
QString outcome(Database& db, const QString& statement, bool values);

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

QString run(Database& db, const QString& statement, bool values)
{
    QString out;
    if (isQuery(statement)) {
        auto rs = db.openRecordset(statement, dbOpenSnapshot);
        Fields f = rs->fields();
        for (int i = 0; i < f.count(); ++i) out += f[i].name() + QLatin1Char(':') + QString::number(int(f[i].type())) + QLatin1Char(' ');
        for (int row = 0; row < 200 && !rs->eof(); ++row) {
            for (int i = 0; i < f.count(); ++i) {
                const Value v = f[i].value();
                const QString plain = v.toPlainText();
                (void)v.toText();
                if (values) out += QLatin1Char('|') + plain + QLatin1Char(':') + QString::number(int(v.kind()));
            }
            out += QLatin1Char('\n');
            rs->moveNext();
        }
        out += QString::number(rs->recordCount());
    } else {
        db.execute(statement, dbFailOnError);
        out += QString::number(db.recordsAffected());
    }
    return out;
}

QString outcome(Database& db, const QString& statement, bool values)
{
    try {
        return run(db, statement, values);
    } catch (const EngineError& e) {
        return QStringLiteral("error %1 %2").arg(e.numero()).arg(e.descricao());
    }
}

// Values that change from one run to the next cannot be compared.
bool steady(const QString& statement)
{
    static const QRegularExpression moving(QStringLiteral("\\b(NOW|TIME|TIMER|DATE|RND|TIMEVALUE)\\b"),
                                           QRegularExpression::CaseInsensitiveOption);
    return !moving.match(statement).hasMatch();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static Scratch scratch;
    static std::unique_ptr<Database> lifted, plain;   // kept open between inputs
    if (size > 4096) return 0;   // long inputs only slow the search down
    const QStringList statements = nerim::fuzz::text(data, size).split(QLatin1Char('\n'));
    const bool outside = qHashBits(data, size) % 8 == 0;
    const auto closeBoth = [] {
        if (lifted) lifted->close();
        if (plain) plain->close();
        lifted.reset();
        plain.reset();
    };
    if (outside) closeBoth();
    if (!lifted) {
        lifted = scratch.fresh(false);
        plain = scratch.fresh(true);
    }
    if (!outside) {
        lifted->beginTrans();
        plain->beginTrans();
    }
    int ran = 0;
    bool values = true;   // until a moving value may have been stored
    for (const QString& s : statements) {
        if (s.trimmed().isEmpty()) continue;
        if (++ran > 8) break;
        values = values && steady(s);
        const QString a = outcome(*lifted, s, values), b = outcome(*plain, s, values);
        if (a != b)
            nerim::fuzz::fail("a statement does what its plain text does",
                              s + QStringLiteral("\nlifted: ") + a + QStringLiteral("\nplain:  ") + b);
    }
    if (outside) {
        closeBoth();
        return 0;
    }
    // A transaction a statement ended leaves its changes in the files: start
    // again from copies.
    bool undone = true;
    for (Database* db : {lifted.get(), plain.get()}) {
        try {
            db->rollback();
        } catch (const EngineError&) {
            undone = false;
        }
    }
    if (!undone) closeBoth();
    return 0;
}
