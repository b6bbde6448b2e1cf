#pragma once
// The data-access layer of the module and of the host programs that share
// its database: one object over the engine, in Access mode (the file's own
// tables) or SQL Server mode (ODBC links, pass-through queries, a private
// local copy of the file).
//
// Methods that take vRotinaQueChamaTemTratamentoErro let the engine's error
// (nerim::db::EngineError, a nerim::ErroNumerado) reach the caller when it is
// true; when false they report it themselves and return their neutral value.

#include "engine/engine.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

namespace nerim {

// One queued schema request, or one field/value pair of a record being
// written.
class Camada_BaseDados_Estrutura {
public:
    std::int32_t TipoOperacao = 0;
    QString Tabela;
    QString Campo;
    QString Indice;
    QString TabelaDestino;
    QString CampoDestino;
    QString IndiceDestino;
    QString ValorPadrao;
    bool CampoTexto = false;
    QString CamposSeparadosPorVirgula;
    bool Unico = false;
    bool Primario = false;
    bool IgnorarErro = false;
    bool Criado = false;
    QString comCampo;
    QString comValor;

    void AddTabela(std::int32_t newTipoOperacao, const QString& newTabela, const QString& newCamposSeparadosPorVirgula,
                   const QString& newTabelaDestino, bool newIgnorarErro);
    void AddCampo(std::int32_t newTipoOperacao, const QString& newTabela, const QString& newCampo,
                  const QString& newCampoDestino, const QString& newValorPadrao, bool newCampoTexto,
                  bool newIgnorarErro);
    void AddIndice(std::int32_t newTipoOperacao, const QString& newTabela, const QString& newIndice,
                   const QString& newCamposSeparadosPorVirgula, bool newUnico, bool newPrimario,
                   const QString& newIndiceDestino, bool newIgnorarErro);
    void AddCampoValor(const QString& newCampo, const QString& newValor);
};

using ColecaoEstrutura = std::vector<Camada_BaseDados_Estrutura>;

class Camada_BaseDados {
public:
    Camada_BaseDados();    // Class_Initialize
    ~Camada_BaseDados();   // Class_Terminate
    Camada_BaseDados(const Camada_BaseDados&) = delete;
    Camada_BaseDados& operator=(const Camada_BaseDados&) = delete;

    // ---- State ------------------------------------------------------------
    // The open database; null before the first successful opening.
    db::Database* BancoDados() const { return banco_.get(); }
    QString BancoDados_Local;
    QString BancoDados_Senha;
    std::int32_t TipoBancoDados = 0;          // 0 = Access, 1 = SQL Server
    QString vBancoOriginal_Conexao;
    QString SQL_Servidor;
    QString SQL_User;
    QString SQL_Base;
    QString SQL_Password;
    std::int16_t MinhaUN = 0;
    QString MinhaMaquina;
    QString VersaoCompletaBase;
    QString VersaoBase;
    bool EmTransacao = false;
    std::int32_t RegistrosAfetados = 0;
    // SQL Server mode: the key an INSERT gave, read in its own batch
    // (SCOPE_IDENTITY(): a trigger's inserts elsewhere do not change it);
    // 0 when it gave none.
    std::int64_t UltimaIdentidade = 0;
    std::int32_t ErroNumero = 0;
    QString ErroDescricao;
    QString cConsultaExecutar;
    QString cConsultaPadrao;
    ColecaoEstrutura EstruturaTabela;
    ColecaoEstrutura EstruturaCampo;
    ColecaoEstrutura EstruturaIndice;
    ColecaoEstrutura EditarCampoValor;
    QString CodigoFluxoTemp;
    QString CodigoMovTemp;
    QString CodigoMovBancariaTemp;
    QString CodigoChequeTemp;
    QString CodigoCreditoTemp;
    QString CodigoSenhaTemp;
    QString CodigoCupomTemp;

    // ---- Opening ----------------------------------------------------------
    void BASE_Definir(QString& vLocal, const QString& vSenha, bool vRotinaQueChamaTemTratamentoErro,
                      bool vCopiarSQLParaTemp, bool vTenhoDadosBancoOriginal, bool vTrocarSenha,
                      bool vSQLServerNaoExcluirTemporario, bool vForcarUtilizacaoSQLServerLocal);
    void BASE_Refresh();
    bool Outros_Buscar_Dados_CFG();
    QString Outros_BuscarNumeroMaquinas();
    bool Outros_Arquivos_ExisteArquivo(const QString& vPath);
    bool Outros_Arquivos_ExisteDiretorio(const QString& vDiretorio);
    QString Outros_Arquivos_RetornaBanco(const QString& vLocalBanco);
    void pExcluirArquivoLocal(const QString& vArquivo);
    void Atualizar_6x7(const QString& vBase);

    // ---- Queries and commands ---------------------------------------------
    std::unique_ptr<db::Recordset> CONSULTA_Carregar(const QString& vSQL, bool vEdit,
                                                     bool vRotinaQueChamaTemTratamentoErro, std::int16_t vTimeOut);
    void COMANDO_Executar(QString& vSQL, bool vRotinaQueChamaTemTratamentoErro, bool vRodarComoAccess,
                          bool vDefinirIdioma, std::int16_t vTimeOut);
    bool CONSULTA_Seek(std::unique_ptr<db::Recordset>& vRecordset, const QString& vTabela, const QString& vIndex,
                       const QString& vCampos, const QString& vValores, const QString& vFormato,
                       bool vRotinaQueChamaTemTratamentoErro);
    void CONSULTA_CriarConsultaPassagem(bool vExecutar);
    void CONSULTA_Refresh(db::Recordset* vRecordset, bool vNoAccess, bool vNoSQLServer);
    void CONSULTA_Limpar();
    long CONSULTA_TamanhoCampo(const QString& vTabela, const QString& vCampo);

    // ---- Record editing ---------------------------------------------------
    // vTipo: 0 text, 1 and 6 as written, 2 currency, 3 date, 4 date and time,
    // 5 boolean, 7 text into a Unicode column (N'…' in SQL Server mode, where
    // '…' would turn characters outside the server's code page into "?").
    void EDITAR_CampoValor(const QString& vCampo, const db::Value& vValor, std::int32_t vTipo);
    void EDITAR_Limpar();
    void EDITAR_Executar_INSERT(const QString& vTabela, bool vRotinaQueChamaTemTratamentoErro, bool vCopiandoRegistro,
                                bool bInsert_Key_Unidade_Negocio);
    void EDITAR_Executar_UPDATE(const QString& vTabela, const QString& vWhere, bool vRotinaQueChamaTemTratamentoErro,
                                bool vRodarComoAccess, std::int16_t vTimeOut);
    bool EDITAR_CopiarRegistros(db::Recordset& RSTabelaOrigem, const QString& vRestricoes, const QString& vNaoNulos,
                                const QString& vTabelaRecebidaDireto);

    QString Editar_Buscar_CodigoFluxo();
    QString Editar_Buscar_CodigoMov();
    QString Editar_Buscar_CodigoMovBancaria();
    QString Editar_Buscar_CodigoCheque();
    QString Editar_Buscar_CodigoCredito();
    QString Editar_Buscar_CodigoSenha();
    QString Editar_Buscar_CodigoCupom();
    void Editar_Trocar_CodigoFluxo();
    void Editar_Trocar_CodigoMov();
    void Editar_Trocar_CodigoMovBancaria();
    void Editar_Trocar_CodigoCheque();
    void Editar_Trocar_CodigoCredito();
    void Editar_Trocar_CodigoSenha();
    void Editar_Trocar_CodigoCupom();

    // ---- SQL dialect ------------------------------------------------------
    QString Con_Boolean(bool vTrue) const;
    QString Con_Not(const QString& vCampo) const;
    QString Con_IsNull(const QString& vExpressao, bool vNot) const;
    QString Con_IIf(const QString& vExpressao, const QString& vParteVerdadeira, const QString& vParteFalsa,
                    bool vNaoFinalizar) const;
    QString Con_DataHora(const QString& vExpressao, bool vComHora, bool vComFormatacao, bool vComApostrofe,
                         bool vSoHora) const;
    QString Con_Data(const QString& vExpressao, const QString& vAlias) const;
    QString Con_IsDate(const QString& vExpressao) const;
    QString Con_Valor(QString& vValor, bool vDivisao) const;
    QString Con_Texto(const QString& vExpressao) const;
    QString Con_Inteiro(const QString& vExpressao) const;
    QString Con_Val(const QString& vExpressao) const;
    QString Con_ASC(const QString& vExpressao) const;
    QString Con_Trim(const QString& vExpressao) const;
    QString Con_Ucase(const QString& vExpressao) const;
    QString Con_Str(const QString& vExpressao) const;
    QString Con_Money(const QString& vExpressao) const;
    QString Con_CaracterEspecial(const QString& vExpressao) const;
    QString Con_Mid(const QString& vExpressao, const QString& vStart, const QString& vLength) const;
    QString Con_InStr(const QString& vExpressao, const QString& vProcurarPor, std::int16_t vStart) const;
    QString Con_IsNumeric(const QString& vExpressao, bool vNumerico) const;
    QString Con_DateDiff(std::int32_t vTipoDiferenca, const QString& vData1, const QString& vData2) const;
    QString Con_DateAdd(std::int32_t vTipoDiferenca, const QString& vData1, const QString& vData2) const;
    QString Con_Now() const;
    QString Con_Idioma() const;
    QString Con_Format(const QString& vExpressao, std::int32_t vTipoFormatacao) const;
    QString Con_FormatZero(const QString& vExpressao, std::int16_t vQtdZeros) const;
    QString Con_FormatCasasDecimais(const QString& vExpressao, std::int16_t vQtdCasas) const;
    QString Con_FormatTextoEmValor(const QString& vExpressao, bool vMonetario, std::int16_t vDivisor) const;

    // ---- Schema maintenance -----------------------------------------------
    void Est_Tabela_Criar(const QString& vTabela, const QString& vCamposSeparadosPorVirgula, bool vIgnorarErro);
    void Est_Tabela_Deletar(const QString& vTabela, bool vIgnorarErro);
    void Est_Tabela_AlterarNome(const QString& vTabela, const QString& vTabelaDestino, bool vIgnorarErro);
    void Est_Campo_Criar(const QString& vTabela, const QString& vCampo, bool vIgnorarErro);
    void Est_Campo_Deletar(const QString& vTabela, const QString& vCampo, bool vIgnorarErro);
    void Est_Campo_AlterarNome(const QString& vTabela, const QString& vCampoOrigem, const QString& vCampoDestino,
                               bool vIgnorarErro);
    void Est_Campo_AlterarValorPadrao(const QString& vTabela, const QString& vCampo, const QString& vValorPadrao,
                                      bool vCampoTexto, bool vIgnorarErro);
    void Est_Campo_AlterarTamanho(const QString& vTabela, const QString& vCampo, std::int16_t vTamanho,
                                  bool vIgnorarErro);
    void Est_Indice_Criar(const QString& vTabela, const QString& vCamposSeparadosPorVirgula, const QString& vIndice,
                          bool vUnico, bool vPrimario, bool vIgnorarErro);
    void Est_Indice_Deletar(const QString& vTabela, const QString& vIndice, bool vIgnorarErro);
    void Est_Indice_AlterarNome(const QString& vTabela, const QString& vIndiceOrigem, const QString& vIndiceDestino,
                                bool vIgnorarErro);

    void ESTRUTURA_Executar(bool vMostrarErro);
    void Est_Tabela_Vincular(const QString& vTabela);
    void Est_Tabela_AtualizarVinculos();
    bool Est_Campo_Criado(std::int32_t vTipoOperacao, const QString& vTabela, const QString& vCampo) const;
    bool Est_Indice_Criado(std::int32_t vTipoOperacao, const QString& vTabela, const QString& vIndice) const;
    QString Est_TrocarTipoCampo(const QString& vCampo) const;

    bool Existe_Tabela(const QString& vTabela);
    bool Existe_Campo(const QString& vTabela, const QString& vCampo);
    bool Existe_Indice(const QString& vTabela, const QString& vIndice);
    bool Existe_Indice_PrimarioExclusivo(const QString& vTabela, const QString& vIndice);
    long Tipo_Campo_Tabela(const QString& vTabela, const QString& vCampo);
    long Tamanho_Campo(const QString& vTabela, const QString& vCampo);
    bool Func_Tabela_tem_este_Indice(const QString& vTabela, const QString& vIndice, QString& vTexto, bool vPrimario,
                                     bool vUnico, bool vIgnoraNulos);
    void Sub_Verifica_Se_Indice_do_DB_E_o_mesmo_que_estou_tentando_criar(QString& vTexto);

    // ---- Errors -----------------------------------------------------------
    void Erro_Limpar();
    // Copies the error being handled (call it inside a catch block).
    void Erro_Carregar();
    std::int16_t Erro_Tratar(bool vMostrarErro, const QString& vRotinaErro, const QString& vDetalhe,
                             bool vAtualizacao, bool vLinkDuplicado, bool vMsgMovimentacao, const QString& sSql);
    QString Func_Get_Error_DAO();

private:
    friend struct AcessoTeste;

    QString Outros_Buscar_Parametro_Conexao(const QString& vConexao, const QString& vChave) const;
    void BASE_TrocarSenha(const QString& vLocal, const QString& vSenha);
    bool Existe_Consulta(const QString& vNome);
    void Outros_Aguardar(double vSegundos);
    QString Outros_SQL_Consulta(const QString& vNome);
    bool Est_Indice_DeletarPrimario(const QString& vComando);

    void fecharBanco();
    QString conexaoTabelaConfig();
    QString buscarCodigo(QString& destino);
    void trocarCodigo(int membro);
    bool executarFilas(bool vMostrarErro);
    bool executarFilasEmLote();

    std::unique_ptr<db::Database> banco_;
    bool emLote_ = false;        // the schema queues run in one transaction
    QString vBancoOriginal_Local;
    QString vBancoCopiaLocal;
    QString vConexaoEsperada;
    bool vinculosSoNaCopia_ = false;   // links made in the copy, not yet in the shared file
};

// The engine of the process (DAO's DBEngine).
db::DBEngine& MotorDAO();

// A text value between apostrophes, its own apostrophes doubled (the rule of
// Con_Texto without its blanks, so statements keep their exact spacing).
namespace dados {
inline QString EntreAspas(const QString& valor) {
    return QLatin1Char('\'') + QString(valor).replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\'');
}
} // namespace dados

// The process-wide instance, created on first use.
Camada_BaseDados& BaseDados();
bool BaseDadosCriada();
// Releases the process-wide instance (closing its database).
void LiberarBaseDados();

// The executable's name without extension (pass-through query names, the
// local folder).
QString NomeExecutavel();
// The user's profile folder: USERPROFILE when set, else HOME.
QString PastaPerfilUsuario();
// Whether the file lies inside the profile folder, both compared as
// canonical paths folder by folder. Raises 76 when there is no profile folder.
bool SobPastaDoPerfil(const QString& caminho, const QString& perfil);
// The folder of the local working copy in SQL Server mode, ending in "/".
QString PastaLocalSQLServer();
// The engine's lock file name for a database file name.
QString NomeArquivoTrava(const QString& nomeArquivo);
// Puts a copy of `origem` in place of `destino` (copied beside it, flushed,
// renamed over it): a failed copy leaves `destino` as it was. Refuses with
// 3045 while the engine's lock file shows `destino` open by anyone. Raises
// the runtime's file errors (53, 57, 61, 70, 75) otherwise.
void SubstituirArquivo(const QString& origem, const QString& destino);

} // namespace nerim
