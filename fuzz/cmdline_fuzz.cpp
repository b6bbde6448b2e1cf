// The host's command line: the arguments joined, then split into the
// session's fields as Main does, and the employee number read from its field.
//
// Input: the arguments, separated by NUL bytes.
#include "servico.h"

#include "startup/module.h"
#include "startup/utilitarios.h"
#include "startup/vb.h"

using namespace nerim;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static fuzz::Servico servico;
    servico.reiniciar();
    QStringList argumentos;
    for (const QByteArray& a : QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)).split('\0'))
        argumentos << QString::fromUtf8(a);
    if (size == 0) argumentos.clear();
    const QString linha = LinhaDeComando(argumentos);
    qsizetype juntos = argumentos.isEmpty() ? 0 : argumentos.size() - 1;
    for (const QString& a : argumentos) juntos += a.size();
    fuzz::check(linha.size() == juntos, "the arguments are joined with single spaces", linha);
    if (Trim(linha).isEmpty()) return 0;   // Main refuses it before splitting

    try {
        LerCamposDaLinha(linha);
    } catch (const ErroNumerado& e) {
        fuzz::check(e.numero() == 9 && linha.count(u';') < 4, "only a missing field is refused (error 9)", linha);
        return 0;
    }
    const QStringList campos = linha.split(u';');
    fuzz::check(campos.size() >= 5, "five fields were read", linha);
    fuzz::check(Sessao.Caminho_Base == campos[0] && Sessao.Funcionario == campos[1] && Sessao.Cliente == campos[2] &&
                    Sessao.Codigo == campos[3] && Sessao.Operacao == campos[4],
                "the fields land in the session in order", linha);
    fuzz::check(Sessao.Pasta.endsWith(u'/') && Sessao.Conexao.startsWith(u';'), "folder ends in / and the connection in ;",
                linha);
    try {
        (void)CLng(Sessao.Funcionario);
    } catch (const ErroNumerado& e) {
        fuzz::check(e.numero() == 13 || e.numero() == 6, "an employee code that is no number is error 13 or 6", linha);
    }
    return 0;
}
