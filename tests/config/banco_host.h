#pragma once
// A host database file with the tables the configuration reads, typed from
// the configuration's own field table. Used by the tests and the benchmark.
#include "config/configbase.h"
#include "engine/engine.h"

#include <QStringList>

namespace nerim::teste {

inline void criarBancoHost(const QString& caminho) {
    db::DBEngine motor;
    auto banco = motor.createDatabase(caminho);
    QStringList colunas;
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
    // The host keeps the tax situation as text ("00").
    colunas.replaceInStrings(QStringLiteral("Situacao_Tributaria_ICM_Saida_NE INTEGER"),
                             QStringLiteral("Situacao_Tributaria_ICM_Saida_NE TEXT(3)"));
    colunas << QStringLiteral("Senha TEXT(20)");
    banco->execute(QStringLiteral("CREATE TABLE TABELA_CONFIG (") + colunas.join(u',') + u')');
    banco->execute(QStringLiteral("CREATE TABLE TABELA_HABILITA (CODIGO LONG, FUNCIONARIO LONG, HABILITADO YESNO)"));
    banco->execute(QStringLiteral("CREATE TABLE TABELA_GRADE (CODIGO LONG)"));
    banco->execute(QStringLiteral("CREATE TABLE Tabela_Fun (Codigo LONG, Nome TEXT(50), TemaNerim LONG)"));
    banco->execute(QStringLiteral("CREATE TABLE Tabela_Nota1 (NUMERO LONG, DIA DATETIME)"));
    banco->execute(QStringLiteral("CREATE TABLE TABELA_UNIDADE_NEGOCIO (CODIGO LONG, NOME TEXT(30))"));
    banco->close();
}

} // namespace nerim::teste
