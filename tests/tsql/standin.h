#pragma once
// The test-only ODBC driver standing in for SQL Server (tests/tsql/standin/),
// registered with the real unixODBC driver manager as "NerimTSQL": a private
// odbcinst.ini (ODBCSYSINI) holding the system's drivers and this one, for
// this process and the programs it starts. The stand-in is a mock of the
// server, the one boundary that cannot run here (docs/data.md).
#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

namespace nerim::teste {

namespace standin_detalhe {
// Before main: the driver manager reads odbcinst.ini once per process, so
// the private one must be in place before any connection.
inline QTemporaryDir pasta;
inline const bool registrado = [] {
    QFile sistema(QStringLiteral("/etc/odbcinst.ini"));
    QByteArray texto = sistema.open(QIODevice::ReadOnly) ? sistema.readAll() : QByteArray();
    texto += "\n[NerimTSQL]\nDescription=T-SQL stand-in of the tests\nDriver=" NERIM_TSQL_STANDIN "\n";
    QFile f(pasta.filePath(QStringLiteral("odbcinst.ini")));
    if (!pasta.isValid() || !f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(texto) != texto.size()) return false;
    f.close();
    qputenv("ODBCSYSINI", pasta.path().toUtf8());
    return true;
}();
} // namespace standin_detalhe

// The link's connect string to the stand-in over the SQLite file `arquivo`;
// empty when the driver could not be registered.
inline QString conexaoStandin(const QString& arquivo, const QString& usuario = QStringLiteral("loja")) {
    if (!standin_detalhe::registrado) return {};
    return "ODBC;DRIVER={NerimTSQL};DATABASE=" + arquivo + ";SERVER=srv01;UID=" + usuario + ";PWD=segredo";
}

} // namespace nerim::teste
