/*
 * Builds, in one call, a new database file for the module benchmarks, with or without a password.
 * The columns of TABELA_CONFIG come from configBASE::Campos(), each typed from the C++ type of the
 * member it maps to, plus one column that is changed by hand and a Senha column. The other tables
 * the module opens are created with their minimal columns, some left empty and some given one row.
 * The product row takes the caller's barcode, and the file is closed before returning.
 */
#pragma once
// A host database for the benchmarks, password "quintaxe": the tables the
// module reads (TABELA_CONFIG typed from the configuration's own field table,
// one row), one product in Tabela_Pro whose tax fields differ from the
// sandbox's answer, one employee.
#include "config/configbase.h"
#include "engine/engine.h"

#include <QStringList>

namespace nerim::bench {

// Without a password the file is opened without the password check (for
// measuring what that check costs).
inline void criarBancoHost(const QString& caminho, const QString& codigo, bool comSenha = true) {
    db::DBEngine motor;
    auto banco = comSenha ? motor.createDatabase(caminho, QStringLiteral("quintaxe")) : motor.createDatabase(caminho);
    QStringList colunas;
    // std::visit hands the lambda the member pointer held in c.membro; dereferencing it through a
    // configBASE gives the member's type, e.g. a qint32 member becomes "<campo> LONG" and any type
    // not listed becomes TEXT(255).
    for (const auto& c : configBASE::Campos()) {
        const QString tipo = std::visit(
            [](auto m) -> QString {
                using T = std::remove_reference_t<decltype(std::declval<configBASE&>().*m)>;
                if constexpr (std::is_same_v<T, qint16>) return QStringLiteral("INTEGER");
                else if constexpr (std::is_same_v<T, qint32>) return QStringLiteral("LONG");
                else if constexpr (std::is_same_v<T, Moeda>) return QStringLiteral("CURRENCY");
                else return QStringLiteral("TEXT(255)");
            },
            c.membro);
        colunas << QString::fromUtf8(c.campo) + u' ' + tipo;
    }
    // This takes effect only when that field came out as INTEGER; the column is then TEXT(3), the
    // same type as the column of that name in Tabela_Pro.
    colunas.replaceInStrings(QStringLiteral("Situacao_Tributaria_ICM_Saida_NE INTEGER"),
                             QStringLiteral("Situacao_Tributaria_ICM_Saida_NE TEXT(3)"));
    colunas << QStringLiteral("Senha TEXT(20)");
    banco->execute(QStringLiteral("CREATE TABLE TABELA_CONFIG (") + colunas.join(u',') + u')');
    // Only MINHA_UN is set (3, the code of the business unit row added below); the other
    // configuration columns stay null.
    banco->execute(QStringLiteral("INSERT INTO TABELA_CONFIG (MINHA_UN) VALUES (3)"));
    banco->execute(QStringLiteral("CREATE TABLE TABELA_HABILITA (CODIGO LONG, FUNCIONARIO LONG, HABILITADO YESNO)"));
    banco->execute(QStringLiteral("CREATE TABLE TABELA_GRADE (CODIGO LONG)"));
    banco->execute(QStringLiteral("CREATE TABLE Tabela_Nota1 (NUMERO LONG, DIA DATETIME)"));
    banco->execute(QStringLiteral("CREATE TABLE TABELA_UNIDADE_NEGOCIO (CODIGO LONG, NOME TEXT(30))"));
    banco->execute(QStringLiteral("INSERT INTO TABELA_UNIDADE_NEGOCIO VALUES (3, 'Loja')"));
    banco->execute(QStringLiteral("CREATE TABLE Tabela_Fun (Codigo LONG, Nome TEXT(50), TemaNerim LONG)"));
    banco->execute(QStringLiteral("INSERT INTO Tabela_Fun VALUES (12, 'Fulano de Tal', 0)"));
    banco->execute(QStringLiteral(
        "CREATE TABLE Tabela_Pro (CODIGO TEXT(20), Descricao TEXT(50), NCM TEXT(10), CEST TEXT(9), "
        "Situacao_Tributaria_ICM_Saida_NE TEXT(3), Base_ICM_Saida_NE DOUBLE, Aliquota_ICM_Saida_NE CURRENCY, "
        "Margem_Valor_Agregado CURRENCY, Margem_Valor_Agregado_FE CURRENCY, Situacao_Tributaria_PIS_Entrada TEXT(3), "
        "Base_PIS_Entrada CURRENCY, Aliquota_PIS_Entrada DOUBLE, Aliquota_Cofins_Entrada DOUBLE, "
        "Situacao_Tributaria_PIS TEXT(3), Base_PIS CURRENCY, Aliquota_PIS DOUBLE, Aliquota_Cofins DOUBLE, "
        "Observacao_nf MEMO, Codigo_Natureza_Receita_PIS_Cofins TEXT(10), Cod_Beneficio_Fiscal TEXT(10), "
        "CSOSN_Simples_NE TEXT(3))"));
    // Single quotes in the barcode are doubled so they stay inside the SQL literal; the copy keeps
    // the caller's string unchanged, and the 21 values follow the column order of CREATE TABLE,
    // since no column list is given.
    banco->execute(QStringLiteral("INSERT INTO Tabela_Pro VALUES ('") + QString(codigo).replace(u'\'', QStringLiteral("''")) +
                   QStringLiteral("', 'Arroz Branco 5kg', '10063021', '', '000', 100, 18, 0, 0, '50', 100, 1.65, 7.6, "
                                  "'01', 100, 1.65, 7.6, '', '', '', '102')"));
    banco->close();
}

} // namespace nerim::bench
