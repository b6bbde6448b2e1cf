#pragma once
// The comparison of a product's tax fields: what the host database holds
// beside what the tax service proposes, row by row, formatted for display.
// The labels are also the keys of the text handed to the host when the
// proposal is applied, so they are kept byte for byte.
#include "engine/engine.h"
#include "service/produtos_resposta.h"

#include <QString>

#include <memory>
#include <vector>

namespace nerim {

// One row: the label, the current value and the proposed value.
struct ClassLinha {
    QString Campo;
    QString Nerim;
    QString Pradex;
};

// The rows in order of insertion, positions from 1.
class ClassLinhas {
public:
    // Appends a copy of the row (iIndex is accepted and ignored: every
    // caller appends). A failure is reported and the row is not added.
    void Add(const ClassLinha& linha, short iIndex = 0);
    // The same, a failure thrown instead of reported.
    void Acrescentar(ClassLinha linha);
    // The row at that position; an invalid position raises error 9.
    ClassLinha& Item(short iIndex);
    long Count() const;
    // A failure (an invalid position) is reported; nothing is removed.
    void Remove(short iIndex);

private:
    // Rows are held one by one so that a reference from Item survives
    // later additions.
    std::unique_ptr<std::vector<std::unique_ptr<ClassLinha>>> lista_;
};

// The windows show rows from this one onward (1 and 2, name and barcode,
// only fill their boxes).
inline constexpr long kPrimeiraLinhaDaGrade = 3;

// A row as the windows show it: each text as the host would get it
// (Func_Valor_Para_Host), so a tab or a line break cannot cut a cell.
ClassLinha LinhaComoNaGrade(const ClassLinha& linha);

// A row the windows mark in red: its proposed value is not its current one
// (exact texts, letter case and blanks count). Decided on the values as read,
// not as shown: a current "A\nB" shows as "A B" like a proposed "A B", yet
// Apply would rewrite it.
inline bool LinhaDiferente(const ClassLinha& lida) { return lida.Pradex != lida.Nerim; }

// The rows for one product: its record in Tabela_Pro (or, when the code is
// empty or unknown, the defaults of TABELA_CONFIG) beside the values of the
// service's XML. 20 rows, 21 under Simples Nacional. Null when a field is
// missing or the database fails (reported as "Module.Func_Get_Obj_Linha_Grid").
std::unique_ptr<ClassLinhas> Func_Get_Obj_Linha_Grid(const QString& xml, const QString& codigo);

// The comparison in two steps, so that a program comparing many products can
// keep its database thread for the database: what is read (the product's
// record, the configuration, the answer's reading) and then, anywhere, the
// formatted rows. Func_Get_Obj_Linha_Grid is both.
struct LinhasLidas {
    struct Atual {
        db::Value valor;
        bool comMascara = false;  // shown under its row's mask, else as text
    };
    std::vector<Atual> atuais;    // one per row
    bool temResposta = false;
    LeituraResposta leitura;
    bool aliquotaReal = false;    // Sessao.Usa_Aliquota_Real when read
};
// The database's part, under the same failure rule as
// Func_Get_Obj_Linha_Grid; false when it failed (reported).
bool Func_Ler_Linhas(const QString& xml, const QString& codigo, LinhasLidas& lidas);
// The rows from what was read. Touches no database and no global state, and
// reports nothing: a failure is thrown.
std::unique_ptr<ClassLinhas> Func_Montar_Linhas(const LinhasLidas& lidas);

// A value as the service writes it (decimal point) shown with a mask
// ("0.00", "0.0000", "00") under the host's display rules; a text that is
// not a number is kept as written (trimmed).
QString Func_Get_Formatado(const QString& valor, const QString& mascara);

} // namespace nerim
