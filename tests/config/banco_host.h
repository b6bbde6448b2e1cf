/*
 * Sets up the schema the configuration tests load against. colunasConfigHost supplies the
 * TABELA_CONFIG column definitions, and criarBancoHost creates a new file through db::DBEngine,
 * adds that table plus the switch, grid, employee, invoice and business-unit tables, and closes
 * the file again. Every table is left empty, so each test inserts only the rows it needs.
 * kTabelaProHost is only the text of a CREATE statement: criarBancoHost never runs it, so a caller
 * executes it where the product table is wanted.
 */
#pragma once
// A host database file with the tables the configuration reads. The columns
// of TABELA_CONFIG are written out as the host's schema has them (not taken
// from the loader's own field table), with the host's short text widths:
// UF 2, the tax situation 3 (kept as text, "00"), SerieNFE 3, IDToken 6,
// Token 36; texts of unknown width get 255. Used by the tests and the
// benchmark.
#include "engine/engine.h"

#include <QStringList>

namespace nerim::teste {

// Returns a reference to a function-local static list that is built on the first call and shared
// by every caller. A test that needs a different schema copies the list before editing it, as the
// text-column zero test does, so later tests still see the host's types.
inline const QStringList& colunasConfigHost() {
    // Each entry is "name TYPE" so the list can be joined with commas straight into a CREATE
    // TABLE. Order only sets the column order, since the tests select by name. A TEXT(n) width,
    // however, is the most the saver may store in that column.
    static const QStringList colunas{
        "MargemLucro CURRENCY", "UF TEXT(2)", "Tamanho_codigo LONG", "Desconto CURRENCY", "Margem_Fixa CURRENCY",
        "UltimoCodPro LONG", "TaxaJuros CURRENCY", "imposto TEXT(255)", "DigitosInicio INTEGER", "DigitosCodigo INTEGER",
        "DigitosPreco INTEGER", "Percent1 CURRENCY", "Percent2 CURRENCY", "Percent3 CURRENCY", "TabPreco1 LONG",
        "TabPreco2 LONG", "TabPreco3 LONG", "TabPreWeb LONG", "Men_CupomTroca TEXT(255)", "validade_troca INTEGER",
        "ICM_Frete CURRENCY", "Men_nota1 TEXT(255)", "Men_nota2 TEXT(255)", "Men_nota3 TEXT(255)",
        "LeiRetencao TEXT(255)", "Versao TEXT(255)", "Dias_Folga LONG", "DiasJuros LONG", "Vencendo LONG",
        "Vencidos LONG", "LimiteCaixaPDV CURRENCY", "Limite_Credito CURRENCY",
        "Situacao_Tributaria_ICM_Saida_NE TEXT(3)", "Situacao_Tributaria_ICM_Saida_FE INTEGER",
        "Situacao_Tributaria_ICM_Entrada INTEGER", "Base_ICM_Saida_NE CURRENCY", "Base_ICM_Saida_FE CURRENCY",
        "Aliquota_ICM_Saida_NE CURRENCY", "Modelo_Determinacao_ICM INTEGER", "Modelo_Determinacao_ICM_ST INTEGER",
        "Margem_Valor_Agregado CURRENCY", "NCM TEXT(255)", "Situacao_Tributaria_IPI INTEGER", "Calculo_IPI TEXT(255)",
        "Base_IPI CURRENCY", "Aliquota_IPI_Saida CURRENCY", "Valor_IPI CURRENCY", "Situacao_Tributaria_PIS INTEGER",
        "Calculo_PIS TEXT(255)", "Base_PIS CURRENCY", "Aliquota_PIS CURRENCY", "Valor_PIS CURRENCY",
        "Situacao_Tributaria_PIS_Entrada INTEGER", "Calculo_PIS_Entrada TEXT(255)", "Base_PIS_Entrada CURRENCY",
        "Aliquota_PIS_Entrada CURRENCY", "Valor_PIS_Entrada CURRENCY", "Situacao_Tributaria_Cofins INTEGER",
        "Calculo_Cofins TEXT(255)", "Base_Cofins CURRENCY", "Aliquota_Cofins CURRENCY", "Valor_Cofins CURRENCY",
        "Situacao_Tributaria_Cofins_Entrada INTEGER", "Calculo_Cofins_Entrada TEXT(255)", "Base_Cofins_Entrada CURRENCY",
        "Aliquota_Cofins_Entrada CURRENCY", "Valor_Cofins_Entrada CURRENCY",
        "CODIGO_NATUREZA_RECEITA_PIS_COFINS INTEGER", "Grupo_Natureza_Receita_PIS_Cofins INTEGER",
        "Lista_Servico INTEGER", "Base_ISS CURRENCY", "Aliquota_ISS CURRENCY", "CSOSN_Ent_Simples INTEGER",
        "CSOSN_Simples_NE INTEGER", "CSOSN_Geral_NE INTEGER", "CSOSN_Simples_FE INTEGER", "CSOSN_Geral_FE INTEGER",
        "Multa CURRENCY", "DescricaoAplicacao TEXT(255)", "Legenda_Gerente TEXT(255)", "Legenda_Agrupamento TEXT(255)",
        "MINHA_UN LONG", "Coletor_Arquivo TEXT(255)", "Coletor_Codigo INTEGER", "Coletor_Quantidade INTEGER",
        "BACKUP_QuandoFoiUltimo TEXT(255)", "BACKUP_Onde TEXT(255)", "ARREDONDAMENTO CURRENCY", "SerieNFE TEXT(3)",
        "IDToken TEXT(6)", "Token TEXT(36)", "Taxa_Boleto CURRENCY", "Limite_Taxa_Boleto CURRENCY",
        "Men_Boleto_Recibo TEXT(255)", "Men_Boleto_Ficha TEXT(255)", "Aliquota_ICM_Simples CURRENCY",
        "TAMANHO_Maximo INTEGER", "TAMANHO_Email TEXT(255)", "TAMANHO_DataAviso LONG", "DiasVenceCertificado INTEGER",
        "Hvinicio TEXT(255)", "Hvfinal TEXT(255)",
        "Senha TEXT(20)",
    };
    return colunas;
}

// The host's product table with the fields the comparison reads, in their types.
inline const QString kTabelaProHost = QStringLiteral(
    "CREATE TABLE Tabela_Pro (CODIGO TEXT(20), Descricao TEXT(50), NCM TEXT(10), CEST TEXT(9), "
    "Situacao_Tributaria_ICM_Saida_NE TEXT(3), Base_ICM_Saida_NE DOUBLE, Aliquota_ICM_Saida_NE CURRENCY, "
    "Margem_Valor_Agregado CURRENCY, Margem_Valor_Agregado_FE CURRENCY, Situacao_Tributaria_PIS_Entrada TEXT(3), "
    "Base_PIS_Entrada CURRENCY, Aliquota_PIS_Entrada DOUBLE, Aliquota_Cofins_Entrada DOUBLE, "
    "Situacao_Tributaria_PIS TEXT(3), Base_PIS CURRENCY, Aliquota_PIS DOUBLE, Aliquota_Cofins DOUBLE, "
    "Observacao_nf MEMO, Codigo_Natureza_Receita_PIS_Cofins TEXT(10), Cod_Beneficio_Fiscal TEXT(10), "
    "CSOSN_Simples_NE TEXT(3))");

// Tables are created empty, so the configuration loader finds no row until a test inserts one.
// Each statement runs as its own execute call on the new file.
inline void criarBancoHost(const QString& caminho) {
    db::DBEngine motor;
    auto banco = motor.createDatabase(caminho);
    // The joined text reads "CREATE TABLE TABELA_CONFIG (MargemLucro CURRENCY,UF TEXT(2),...)",
    // with no blank after the commas.
    banco->execute(QStringLiteral("CREATE TABLE TABELA_CONFIG (") + colunasConfigHost().join(u',') + u')');
    // HABILITADO is YESNO, in which the engine keeps no Null; the permissions test has to drop the
    // engine's triggers to store one.
    banco->execute(QStringLiteral("CREATE TABLE TABELA_HABILITA (CODIGO LONG, FUNCIONARIO LONG, HABILITADO YESNO)"));
    banco->execute(QStringLiteral("CREATE TABLE TABELA_GRADE (CODIGO LONG)"));
    banco->execute(QStringLiteral("CREATE TABLE Tabela_Fun (Codigo LONG, Nome TEXT(50), TemaNerim LONG)"));
    // DIA is a DATETIME so the last-sale tests can insert dated invoices; one test drops the whole
    // table to see the empty result.
    banco->execute(QStringLiteral("CREATE TABLE Tabela_Nota1 (NUMERO LONG, DIA DATETIME)"));
    banco->execute(QStringLiteral("CREATE TABLE TABELA_UNIDADE_NEGOCIO (CODIGO LONG, NOME TEXT(30))"));
    // Closing here releases the file, so the fixture's own connections and the data layer can open
    // it afterwards.
    banco->close();
}

} // namespace nerim::teste
