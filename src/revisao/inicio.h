#pragma once
// The module's own start, without a window: the settings and account, the
// session, BASE_Definir (errors back to the program), the 9141 switch,
// configBASE and the history table.
#include "revisao/opcoes.h"
#include "revisao/painel.h"

#include <QString>

namespace nerim::revisao {

// False with the reason and the exit status (2: a wrong call).
bool IniciarModulo(const Opcoes& o, MensagensNoTerminal& msgs, QString& erro, int& status);

} // namespace nerim::revisao
