// A second process for the engine tests: holds a file open, exclusively or
// in the middle of a write, until its standard input closes (the test says
// when, however slow the machine); or writes once, waiting at most MS for a
// lock, and ends. "ahead" opens the file ahead first, as the module does.
#include "engine.h"

#include <cstdio>

using namespace nerim::db;

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fputs("uso: engine_helper open|ahead|exclusive|hold|write ARQUIVO MS\n", stderr);
        return 2;
    }
    QString cmd = QString::fromLocal8Bit(argv[1]);
    QString file = QString::fromLocal8Bit(argv[2]);
    int ms = QString::fromLocal8Bit(argv[3]).toInt();
    DBEngine engine;
    if (cmd == QLatin1String("write")) engine.setBusyTimeout(ms);
    try {
        if (cmd == QLatin1String("ahead")) engine.openDatabaseAhead(file, false, false, {});
        auto db = engine.openDatabase(file, cmd == QLatin1String("exclusive"), false);
        if (cmd == QLatin1String("write")) {
            db->execute(QStringLiteral("UPDATE T SET Id = Id"));
            std::printf("ok\n");
            return 0;
        }
        if (cmd == QLatin1String("hold")) {
            db->beginTrans();
            db->execute(QStringLiteral("UPDATE T SET V = V + 1"));
        }
        std::printf("ready\n");
        std::fflush(stdout);
        while (std::fgetc(stdin) != EOF) {
        }
        if (cmd == QLatin1String("hold")) db->commitTrans();
        db->close();
    } catch (const EngineError& e) {
        std::printf("erro %ld\n", e.numero());
        return 1;
    }
    return 0;
}
