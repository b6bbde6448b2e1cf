#pragma once
// What the consultation window and the history detail window share: the
// three-column comparison grid, its marking of differing rows, the pop-up
// menu of the grid and saving the consultation's XML.
#include "comparacao/linhas.h"
#include "ui/grade.h"

#include <QLabel>
#include <QMenu>
#include <QString>

namespace nerim {

// Columns "Tributos", "Nerim", "Pradex" and the style set Reg_Diferente.
void ColunasComparacao(ui::Grade& grade);
// Styles the row when its two values differ as read (PreencherComparacao
// keeps that; else the cells are compared); answers whether they do.
bool MarcarSeDiferente(ui::Grade& grade, int bookmark);
// Rows 3 onward of the comparison, label + tab + current + tab + proposed;
// then the columns fit the text.
void PreencherComparacao(ui::Grade& grade, ClassLinhas& linhas);
// Nothing cut: the labels' column as wide as they need, the values sharing
// the rest and wrapping, the grid ending on a whole row.
void AjustarComparacaoAoTexto(ui::Grade& grade);

// The events of a comparison grid: its columns and style set, the marking
// of differing rows (sets `diferencas`), the pop-up menu by the right button
// or the menu key, the whole row by F2 (also added to the menu). `janela` names the failure labels ("frm_Consultar").
void LigarGradeComparacao(ui::Grade& grade, QMenu& menu, const QString& janela, bool& diferencas);

// How many differing rows lie above and below what the grid shows, in the
// words `aviso` shows them ("↓ 3 linhas diferentes abaixo"); empty when none.
QString TextoForaDaVista(int acima, int abaixo);
// Keeps `aviso` (a label under the grid) saying so as the grid is filled,
// scrolled or resized; hidden while every differing row is in view.
void LigarAvisoForaDaVista(ui::Grade& grade, QLabel& aviso);

// The current row whole, in a window of its own with a read-only box (F2 on
// the grid, or its pop-up menu): a long text a row cannot show.
void MostrarLinhaInteira(ui::Grade& grade);

// Shows `menu` at a mouse position given in twips relative to the grid
// (right button, grid not empty).
void MostrarMenuDaGrade(ui::Grade& grade, QMenu& menu, int botao, double xTwips, double yTwips);

// Writes XML_Consulta to XML/Pradex/<codigo>.XML under the database folder
// and says so. A code that would leave that folder is refused with a
// message. Raises on a failure the caller reports.
void SalvarXmlConsulta(const QString& codigo);

} // namespace nerim
