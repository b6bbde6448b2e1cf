#pragma once
// Employee permissions and the company's yes/no settings (TABELA_HABILITA):
// a missing row is created on first read with the caller's default.
#include "engine/engine.h"

#include <QString>

#include <map>
#include <utility>
#include <vector>

namespace nerim {

// Employee -1 is allowed everything without a read. Errors reach the caller.
bool Func_Verifica_Habilitacao(long codigo, long funcionario, bool atualizar, bool valor);

// Every stored setting of an employee in one query: the first row of each
// function code, HABILITADO as stored (a Null stays Null). Errors reach the
// caller.
std::map<long, db::Value> Func_Ler_Habilitacoes(long funcionario);
// Creates the rows (function code, value) of an employee with one statement.
// Errors reach the caller; a failure writes none of them.
void Sub_Incluir_Habilitacoes(const std::vector<std::pair<long, bool>>& linhas, long funcionario);

// Appends to `lista` ("1,5") the business units of `tipo` the session's
// employee may use, adding to `quantidade`.
void Sub_Carregar_Unidades_Permitidas(QString& lista, short& quantidade, short tipo);

} // namespace nerim
