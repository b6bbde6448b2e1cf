#pragma once
// Employee permissions and the company's yes/no settings (TABELA_HABILITA):
// a missing row is created on first read with the caller's default.
#include <QString>

namespace nerim {

// Employee -1 is allowed everything without a read. Errors reach the caller.
bool Func_Verifica_Habilitacao(long codigo, long funcionario, bool atualizar, bool valor);

// Appends to `lista` ("1,5") the business units of `tipo` the session's
// employee may use, adding to `quantidade`.
void Sub_Carregar_Unidades_Permitidas(QString& lista, short& quantidade, short tipo);

} // namespace nerim
