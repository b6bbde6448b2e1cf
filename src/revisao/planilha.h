#pragma once
// The review as a spreadsheet (xlsx), for those who filter and sort: the
// differing rows, one line per product, and the products without a
// comparison; each sheet with its header row frozen and filters on. Codes
// (barcodes, NCM, CEST, CST, CSOSN, cBenef) stay text so their leading zeros
// survive; rates, bases and margins are numbers shown with the window's
// decimals.
//
// Rows go to disk as they are added (the workbook's constant-memory mode):
// products must come in the selection's order. The workbook is built in a
// scratch file beside the final one and renamed over it at the end.
#include "revisao/relatorio.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

namespace nerim::revisao {

// A row's value as a number: the text the window shows ("18,00") and its
// decimals ("0.00"), for the rows of rates, bases and margins; nothing for a
// code or a text, which the spreadsheet must keep as written.
struct Numero {
    double valor = 0;
    int casas = 0;
};
std::optional<Numero> NumeroDaLinha(const QString& campo, const QString& valor);

class Planilha {
public:
    explicit Planilha(QString arquivo);
    ~Planilha();
    Planilha(const Planilha&) = delete;
    Planilha& operator=(const Planilha&) = delete;

    // Starts the workbook in its scratch file; false with the reason.
    bool abrir(QString& erro);
    // In the selection's order.
    void acrescentar(const ResultadoProduto& r);
    // Writes the workbook and puts it in place; false with the reason.
    bool concluir(QString& erro);

private:
    struct Folha;
    struct Estado;
    std::unique_ptr<Estado> e_;
};

} // namespace nerim::revisao
