#pragma once
// The command line of nerim-revisao.
#include <QDate>
#include <QString>
#include <QStringList>

#include <optional>

namespace nerim::revisao {

struct Opcoes {
    QString base;              // the host database, as on the module's command line
    QString conexao;           // connection suffix without ";" (empty: the settings' password)
    long funcionario = 0;      // written into the history rows
    QString cliente;           // chooses the service account
    QString codigos;           // file of codes, "-" for standard input; empty: the whole catalogue
    std::optional<QDate> desde;
    int paralelo = 0;          // 0: the settings' Revisao/Paralelo
    QString relatorio;         // HTML report (empty: the default under the database folder)
    QString csv;               // CSV (empty: none)
    QString planilha;          // xlsx spreadsheet (empty: none)
    bool historico = false;    // no requests: the stored proposals
    bool ajuda = false;
    bool versao = false;
};

// The options, or the reason the call is wrong (`erro` set).
Opcoes LerOpcoes(const QStringList& argumentos, QString& erro);

// Why an output (--relatorio, --csv, --planilha) would be written over an input (the
// database, the code list, the settings file `configuracoes`) or over
// another output, compared as the file system has the paths; empty when none.
QString SaidaSobreEntrada(const Opcoes& o, const QString& configuracoes);

// A date as the user writes it: 31/12/2026 or 2026-12-31.
std::optional<QDate> LerData(const QString& texto);

QString TextoDeUso();

} // namespace nerim::revisao
