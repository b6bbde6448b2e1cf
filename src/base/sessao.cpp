/*
 * Defines the process-wide session, service account and consultation XML records.
 */
#include "base/sessao.h"

namespace nerim {

SessaoDados Sessao;
ConfigServicoDados Config_Servico;
QString XML_Consulta;

} // namespace nerim
