/*
 * Reads and writes rows of TABELA_HABILITA through the database layer's CONSULTA_Carregar and
 * COMANDO_Executar calls. Func_Verifica_Habilitacao looks up one row by function code and
 * employee: it inserts it with the caller's default when missing, overwrites it when asked, and
 * otherwise returns what is stored. Func_Ler_Habilitacoes loads all of an employee's rows at once,
 * and Sub_Incluir_Habilitacoes inserts many rows in one statement.
 * Sub_Carregar_Unidades_Permitidas builds a function code for each business unit and checks it
 * through Func_Verifica_Habilitacao for the session's employee.
 */
#include "permissoes/permissoes.h"

#include "data/camada_basedados.h"
#include "base/sessao.h"
#include "base/vb.h"

namespace nerim {

namespace {
constexpr int kTempo = 270;
Camada_BaseDados& base() { return BaseDados(); }
} // namespace

bool Func_Verifica_Habilitacao(long codigo, long funcionario, bool atualizar, bool valor) {
    // No query runs for employee -1, and no row is created for it.
    if (funcionario == -1) return true;
    const QString onde = QStringLiteral(" WHERE CODIGO = ") + QString::number(codigo) + QStringLiteral(" AND FUNCIONARIO = ") +
                         QString::number(funcionario);
    auto rs = base().CONSULTA_Carregar(QStringLiteral("SELECT * FROM TABELA_HABILITA") + onde, false, true, kTempo);
    // A null recordset raises VB error 91.
    if (!rs) throw ErroVB(91);
    bool resultado = valor;
    // A missing row is inserted holding `valor`, and `valor` is returned, so the first call for a
    // pair decides what later reads see.
    if (rs->eof()) {
        QString sql = QStringLiteral("INSERT INTO TABELA_HABILITA (CODIGO, FUNCIONARIO, HABILITADO) VALUES (") +
                      QString::number(codigo) + u',' + QString::number(funcionario) + u',' + base().Con_Boolean(valor) + u')';
        base().COMANDO_Executar(sql, true, false, true, kTempo);
    } else if (atualizar) {
        QString sql = QStringLiteral("UPDATE TABELA_HABILITA SET HABILITADO = ") + base().Con_Boolean(valor) + onde;
        base().COMANDO_Executar(sql, true, false, true, kTempo);
    } else {
        const db::Value v = rs->value(QStringLiteral("Habilitado"));
        // The recordset is closed before raising 94 for a stored Null.
        if (v.isNull()) {
            rs->close();
            throw ErroVB(94);
        }
        resultado = v.toBool();
    }
    rs->close();
    return resultado;
}

std::map<long, db::Value> Func_Ler_Habilitacoes(long funcionario) {
    auto rs = base().CONSULTA_Carregar(QStringLiteral("SELECT CODIGO, HABILITADO FROM TABELA_HABILITA WHERE FUNCIONARIO = ") +
                                           QString::number(funcionario),
                                       false, true, kTempo);
    if (!rs) throw ErroVB(91);
    std::map<long, db::Value> lidas;
    for (; !rs->eof(); rs->moveNext())
        lidas.emplace(static_cast<long>(rs->value(QStringLiteral("CODIGO")).toInt64()), rs->value(QStringLiteral("HABILITADO")));
    rs->close();
    return lidas;
}

void Sub_Incluir_Habilitacoes(const std::vector<std::pair<long, bool>>& linhas, long funcionario) {
    if (linhas.empty()) return;
    QStringList valores;
    for (const auto& [codigo, valor] : linhas)
        valores << u'(' + QString::number(codigo) + u',' + QString::number(funcionario) + u',' + base().Con_Boolean(valor) + u')';
    QString sql = QStringLiteral("INSERT INTO TABELA_HABILITA (CODIGO, FUNCIONARIO, HABILITADO) VALUES ") + valores.join(u',');
    base().COMANDO_Executar(sql, true, false, true, kTempo);
}

void Sub_Carregar_Unidades_Permitidas(QString& lista, short& quantidade, short tipo) {
    auto rs = base().CONSULTA_Carregar(QStringLiteral("SELECT CODIGO FROM TABELA_UNIDADE_NEGOCIO"), false, false, kTempo);
    if (!rs) return;
    for (; !rs->eof(); rs->moveNext()) {
        const long unidade = static_cast<long>(rs->value(QStringLiteral("Codigo")).toInt64());
        // Unit 5 of tipo 2 gives 2*10000 + 7000000 + 5 = 7020005. The default of true means a unit
        // with no row yet is created allowed and counted.
        const long codigo = tipo * 10000L + 7000000L + unidade;
        if (Func_Verifica_Habilitacao(codigo, Sessao.Numero_Funcionario, false, true)) {
            // The comma is only added when `lista` already holds something other than blanks, so
            // an empty or blank list starts with the first unit.
            if (!Trim(lista).isEmpty()) lista += u',';
            lista += QString::number(unidade);
            ++quantidade;
        }
    }
    rs->close();
}

} // namespace nerim
