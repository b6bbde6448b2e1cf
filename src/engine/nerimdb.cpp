// nerimdb: the engine from the command line, for installers, the demo and tests.
#include "engine.h"
#include "sqltext.h"

#include "common/senhas.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>

using namespace nerim::db;

namespace {

void out(const QString& s)
{
    QByteArray b = s.toUtf8();
    std::fwrite(b.constData(), 1, size_t(b.size()), stdout);
    std::fputc('\n', stdout);
}

const char* const kUso =
    "uso: nerimdb sql ARQUIVO \"SQL\" [--pwd SENHA] [--trace] | tables ARQUIVO [--pwd SENHA] | "
    "link ARQUIVO TABELA --connect \"ODBC;...\" [--source NOME] [--pwd SENHA] | "
    "unlink ARQUIVO TABELA [--pwd SENHA] | password ARQUIVO --old A --new B | create ARQUIVO [--pwd SENHA]\n"
    "  linhas separadas por tab; nos valores, tab, quebra de linha e retorno saem como \\t \\n \\r, "
    "outros caracteres de controle como \\xHH e a barra invertida dobrada; nulo sai NULL e o texto NULL sai \\NULL; "
    "a senha de uma ligacao ODBC nunca e mostrada\n";

// Exit status: 0 done, 1 the engine reported an error, 2 wrong call.
int usage()
{
    std::fputs(kUso, stderr);
    return 2;
}

int help()
{
    std::fputs(kUso, stdout);
    std::fputs("\nsaída: 0 concluído, 1 erro do banco (\"erro N: descrição\" na saída de erro), 2 chamada errada\n"
               "veja nerimdb(1)\n",
               stdout);
    return 0;
}

// A value or name as one field of an output line: nothing in it can start a
// new field or line, or reach the terminal as a control code.
QString escaped(const QString& s)
{
    QString o;
    o.reserve(s.size());
    for (QChar c : s) {
        const char16_t u = c.unicode();
        if (u == u'\\') o += QLatin1String("\\\\");
        else if (u == u'\t') o += QLatin1String("\\t");
        else if (u == u'\n') o += QLatin1String("\\n");
        else if (u == u'\r') o += QLatin1String("\\r");
        else if (u < 0x20 || u == 0x7f || (u >= 0x80 && u < 0xa0)) o += QStringLiteral("\\x%1").arg(int(u), 2, 16, QLatin1Char('0'));
        else o += c;
    }
    return o;
}

QString shown(const Value& v)
{
    if (v.isNull()) return QStringLiteral("NULL");
    if (v.kind() == Value::Kind::Text && v.toText() == QLatin1String("NULL")) return QStringLiteral("\\NULL");
    return escaped(v.toPlainText());
}

int failed(const EngineError& e)
{
    QByteArray b = QStringLiteral("erro %1: %2\n").arg(e.numero()).arg(escaped(e.descricao())).toUtf8();
    std::fwrite(b.constData(), 1, size_t(b.size()), stderr);
    for (size_t i = 0; i + 1 < e.errors().size(); ++i) {
        const ErrorEntry& x = e.errors()[i];
        QByteArray d = QStringLiteral("  (%1-%2)\n").arg(x.number).arg(escaped(x.description)).toUtf8();
        std::fwrite(d.constData(), 1, size_t(d.size()), stderr);
    }
    return 1;
}

// A statement that returns rows: a SELECT without a make-table INTO.
bool isQuery(const QString& text)
{
    std::vector<sql::Token> t;
    try {
        t = sql::tokenize(text);
    } catch (const EngineError&) {
        return text.trimmed().startsWith(QLatin1String("SELECT"), Qt::CaseInsensitive);
    }
    if (sql::classify(t) != sql::Kind::Select) return false;
    int depth = 0;
    for (const auto& k : t) {
        if (k.kind == sql::Token::LParen) ++depth;
        else if (k.kind == sql::Token::RParen) --depth;
        else if (depth == 0 && k.is("FROM")) break;
        else if (depth == 0 && k.is("INTO")) return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList a = app.arguments().mid(1);
    if (a.size() == 1 && (a[0] == QLatin1String("--help") || a[0] == QLatin1String("-h"))) return help();
    if (a.size() == 1 && a[0] == QLatin1String("--version")) {
        std::printf("nerimdb %d.%d.%d\n", NERIM_VERSAO_MAIOR, NERIM_VERSAO_MENOR, NERIM_VERSAO_REVISAO);
        return 0;
    }
    if (a.size() < 2) return usage();
    QString cmd = a.takeFirst();
    QString file = a.takeFirst();
    QStringList positional;
    QString pwd, connect, source, oldPwd, newPwd;
    bool hasOld = false, hasNew = false, trace = false;
    for (int i = 0; i < a.size(); ++i) {
        const QString& x = a[i];
        auto next = [&](QString* target) {
            if (i + 1 >= a.size()) return false;
            *target = a[++i];
            return true;
        };
        if (x == QLatin1String("--pwd")) { if (!next(&pwd)) return usage(); }
        else if (x == QLatin1String("--connect")) { if (!next(&connect)) return usage(); }
        else if (x == QLatin1String("--source")) { if (!next(&source)) return usage(); }
        else if (x == QLatin1String("--old")) { if (!next(&oldPwd)) return usage(); hasOld = true; }
        else if (x == QLatin1String("--new")) { if (!next(&newPwd)) return usage(); hasNew = true; }
        else if (x == QLatin1String("--trace")) trace = true;
        else if (x.startsWith(QLatin1String("--"))) return usage();
        else positional << x;
    }
    QString suffix = pwd.isEmpty() ? QString() : QStringLiteral(";pwd=") + nerim::valorDeConexao(pwd);
    DBEngine engine;
    if (trace)
        engine.setTraceCallback([](const TraceEntry& e) {
            QByteArray b = QStringLiteral("[%1] %2\n").arg(escaped(e.target), escaped(e.text)).toUtf8();
            std::fwrite(b.constData(), 1, size_t(b.size()), stderr);
        });
    try {
        if (cmd == QLatin1String("sql")) {
            if (positional.size() != 1) return usage();
            auto db = engine.openDatabase(file, false, false, suffix);
            const QString& text = positional[0];
            if (isQuery(text)) {
                auto rs = db->openRecordset(text, dbOpenSnapshot);
                Fields f = rs->fields();
                QStringList header;
                for (int i = 0; i < f.count(); ++i) header << escaped(f[i].name());
                out(header.join(QLatin1Char('\t')));
                while (!rs->eof()) {
                    QStringList row;
                    for (int i = 0; i < f.count(); ++i) row << shown(f[i].value());
                    out(row.join(QLatin1Char('\t')));
                    rs->moveNext();
                }
            } else {
                db->execute(text, dbFailOnError);
                out(QStringLiteral("registros afetados: %1").arg(db->recordsAffected()));
            }
            return 0;
        }
        if (cmd == QLatin1String("tables")) {
            if (!positional.isEmpty()) return usage();
            auto db = engine.openDatabase(file, false, true, suffix);
            TableDefs t = db->tableDefs();
            for (int i = 0; i < t.count(); ++i) out(escaped(t.item(i).name()) + QLatin1Char('\t') + escaped(nerim::semSenhas(t.item(i).connect())));
            return 0;
        }
        if (cmd == QLatin1String("link")) {
            if (positional.size() != 1 || connect.isEmpty()) return usage();
            auto db = engine.openDatabase(file, false, false, suffix);
            TableDef td = db->createTableDef(positional[0], dbAttachSavePWD, source.isEmpty() ? positional[0] : source, connect);
            db->tableDefs().append(td);
            out(QStringLiteral("vinculada: %1 (%2 campos)").arg(positional[0]).arg(db->tableDefs().item(positional[0]).fields().count()));
            return 0;
        }
        if (cmd == QLatin1String("unlink")) {
            if (positional.size() != 1) return usage();
            auto db = engine.openDatabase(file, false, false, suffix);
            TableDef td = db->tableDefs().item(positional[0]);
            if (td.connect().isEmpty()) throw EngineError(3219, errorDescription(3219));
            db->tableDefs().remove(positional[0]);
            out(QStringLiteral("desvinculada: %1").arg(positional[0]));
            return 0;
        }
        if (cmd == QLatin1String("password")) {
            if (!positional.isEmpty() || !hasOld || !hasNew) return usage();
            auto db = engine.openDatabase(file, true, false, oldPwd.isEmpty() ? QString() : QStringLiteral(";pwd=") + nerim::valorDeConexao(oldPwd));
            db->newPassword(oldPwd, newPwd);
            out(QStringLiteral("senha alterada"));
            return 0;
        }
        if (cmd == QLatin1String("create")) {
            if (!positional.isEmpty()) return usage();
            engine.createDatabase(file, pwd);
            out(QStringLiteral("criado: %1").arg(file));
            return 0;
        }
    } catch (const EngineError& e) {
        return failed(e);
    }
    return usage();
}
