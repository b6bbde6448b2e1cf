#pragma once
// A failure said in the review's own words. The texts of libcurl, of the
// operating system and of the engine are English, and a service's error page
// is HTML: none of them belongs inside a Portuguese sentence on the terminal
// or in the report. The common ones are said in Portuguese; the original
// stays in the error log (LOGs/Log_Err.txt), where support looks.
#include "service/transporte_http.h"

#include <QString>

namespace nerim::revisao {

// "503 (serviço indisponível)": an HTTP status with its meaning, when known.
QString StatusEmPalavras(long status);

// Why an exchange got no answer, from libcurl's code; `original` (the
// module's own text, already masked) when the code is not a common one.
QString FalhaDeRede(int codigoCurl, const QString& original);

// An answer other than 200 without the service's own SOAP fault.
bool SemFalhaDoServico(const RespostaHttp& http);
// A 5xx answer that is not the service's own fault (an error page, an empty
// body): the web server in front of the service, not the service, answered.
bool ServicoIndisponivel(const RespostaHttp& http);

// An engine error for a person: the common ones (full disk, lock) in
// Portuguese, any other as the engine words it.
QString ErroDaBaseEmPalavras(long numero, const QString& descricao);

// Another program's lock on the database (or its file held exclusively).
bool ErroDeTrava(long numero);

// "Ocorreu o erro N - <English>" inside a message: the description replaced
// when the number is a common one.
QString MensagemEmPortugues(const QString& texto);

} // namespace nerim::revisao
