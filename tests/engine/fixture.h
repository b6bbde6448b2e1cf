#pragma once
// A fresh database file in a temporary folder, opened through the engine.
#include "engine.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace nerim::db::test {

// Runs f and answers the Jet number it raised (0 when none).
template <class F>
long errorOf(F&& f)
{
    try {
        f();
    } catch (const EngineError& e) {
        return e.numero();
    }
    return 0;
}

class DbTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        path = dir.filePath(QStringLiteral("host.mdb"));
        db = engine.createDatabase(path);
    }
    void exec(const QString& sql) { db->execute(sql, dbFailOnError); }
    // every row of a query as its values' plain texts, tab-separated
    QStringList rows(const QString& sql)
    {
        QStringList out;
        auto rs = db->openRecordset(sql, dbOpenSnapshot);
        Fields f = rs->fields();
        while (!rs->eof()) {
            QStringList r;
            for (int i = 0; i < f.count(); ++i) r << f[i].value().toPlainText();
            out << r.join(QLatin1Char('\t'));
            rs->moveNext();
        }
        return out;
    }
    QString scalar(const QString& sql)
    {
        QStringList r = rows(sql);
        return r.isEmpty() ? QStringLiteral("<no row>") : r[0];
    }

    QTemporaryDir dir;
    QString path;
    DBEngine engine;
    std::unique_ptr<Database> db;
};

} // namespace nerim::db::test
