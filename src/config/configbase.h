/*
 * Declares the configuration object, whose members mirror stored switches and row columns, with
 * the tables that drive its loading and saving. Chaves ties each switch code to a bool member, a
 * default rule and a follow-up action. Campos does the same for row columns, through the Membro
 * variant and a Regra for Null or blank values. The constructor walks both tables in order, and
 * GravacaoGeral walks them again to write the values back. Adiamento is a scope guard that counts
 * nested deferrals, and GravarPendentes flushes the writes queued meanwhile.
 */
#pragma once
// The host's installation configuration as one object: the row of
// TABELA_CONFIG, the installation switches of TABELA_HABILITA (employee 0)
// and a few derived values. One process-wide instance, loaded when it is
// first used; the savers write it back.
#include "engine/engine.h"

#include <QString>
#include <QtGlobal>

#include <variant>
#include <vector>

namespace nerim {

using Moeda = db::Currency;

// The process-wide version text; this module never sets it.
extern QString VersaoDoPrograma;

class configBASE {
public:
    // Loads everything; each step on its own (a failing step only loses its
    // property). The one stop is a business unit of zero.
    configBASE();
    // Only closes a row left open by a load that ended early.
    ~configBASE();
    // Copies are forbidden, so every caller works on the one instance returned by ConfigBase.
    configBASE(const configBASE&) = delete;
    configBASE& operator=(const configBASE&) = delete;

    // Installation switches (TABELA_HABILITA, employee 0), in load order.
    bool Crediario = false, GeraCodigoAutomatico = false, PermiteTickets = false, PermiteDepositoPagamento = false;
    // Each switch stays false when its read step fails, and it is false when the switch query
    // itself fails.
    bool PermiteVale = false, LucroPorPrecoCompra = false, PermiteVenderSemEstoque = false, PermiteVendaSomentePorValorMaior = false;
    bool SolicitaDadosCheque = false, SolicitaAutorizado = false, ObrigaConsultarDevolvidos = false, UtilizaSaldo = false;
    bool Balanca = false, DeletarGrade = false, PD_Restaurante = false, ExplodirComposicao = false;
    bool SomenteDiaUtil = false, CaixaCego = false, UsaIPI = false, UsaIPIValor = false;
    bool FiltrarPorCategoriaF4 = false, FiltrarPorGrupoF4 = false, FiltrarPorSubGrupoF4 = false, FiltrarPorFornecedorPrF3F4 = false;
    bool FiltrarPorObsF4 = false, FiltrarPorLocalizacaoF4 = false, FiltrarPorCadastroF4 = false, MostrarUnidadeF3F4 = false;
    bool MostrarLocalizacaoF3F4 = false, MostrarCodFornF3F4 = false, MostrarPrecoCompraF3F4 = false, MostrarDataUltimaCompraF3F4 = false;
    bool MostrarAplicacaoF3F4 = false, MostrarPrecoPromocaoF3F4 = false, MostrarEncomendadosF3F4 = false, MostrarEncomendadosDtEntregaF3F4 = false;
    bool MostrarObsF3F4 = false, MostrarFornecedorF3F4 = false, MostrarFornecedorUltimaCompraF3F4 = false, MostrarQtdOSF3F4 = false;
    bool MostrarImagemProF3F4 = false, MostrarMinMaxF3F4 = false, MostraUltQtdCompF3F4 = false, MostraPrecReposicaoF3F4 = false;
    bool MostraEmbalagemMinF3F4 = false, MostraDataUltVendaF3F4 = false, MostraDataPrecoF3F4 = false, MostrarUnidadeF3F4_PDV = false;
    bool MostrarLocalizacaoF3F4_PDV = false, MostrarCodFornF3F4_PDV = false, MostrarPrecoCompraF3F4_PDV = false, MostrarDataUltimaCompraF3F4_PDV = false;
    bool MostrarAplicacaoF3F4_PDV = false, MostrarPrecoPromocaoF3F4_PDV = false, MostrarEncomendadosF3F4_PDV = false, MostrarEncomendadosDtEntregaF3F4_PDV = false;
    bool MostrarObsF3F4_PDV = false, MostrarCustoMargemF3F4_PDV = false, MostrarFornecedorF3F4_PDV = false, MostrarFornecedorUltimaCompraF3F4_PDV = false;
    bool MostrarQtdOSF3F4_PDV = false, MostrarImagemProF3F4_PDV = false, MostrarMinMaxF3F4_PDV = false, MostraUltQtdCompF3F4_PDV = false;
    bool MostraPrecReposicaoF3F4_PDV = false, MostraEmbalagemMinF3F4_PDV = false, MostraDataUltVendaF3F4_PDV = false, MostraDataPrecoF3F4_PDV = false;
    bool TrocoEmDinPgtoDin = false, TrocoEmValPgtoDin = false, TrocoEmDinPgtoChe = false, TrocoEmValPgtoChe = false;
    bool TrocoEmDinPgtoTic = false, TrocoEmValPgtoTic = false, TrocoEmDinPgtoVal = false, TrocoEmValPgtoVal = false;
    bool TrocoEmCrePgtoDin = false, TrocoEmCrePgtoChe = false, TrocoEmCrePgtoTic = false, TrocoEmCrePgtoVal = false;
    bool TrocoEmCrePgtoChePre = false, TrocoEmCrePgtoCar = false, TrocoEmCrePgtoDig = false, AbreGavetaSomenteDin = false;
    bool MantemPrecos = false, UsaUN = false, Bloqueto = false, UsaFrete = false;
    bool FreteSomaComissao = false, IpiSTSomaComissao = false, PreSelecionarFormasPgto = false, VerificarEstoqueOrcamentos = false;
    bool VerificarEstoqueOrcamentosNotas = false, UsoProprioComoPadrao = false, OperadorBaixa = false, ExportaComprasFluxo = false;
    bool ExportaCaderno = false, ImportaPromocao = false, NerimOnLine = false, PDV_DarDesconto = false;
    bool PDV_TrocaMercadorias = false, PDV_TrocaMercadoriasAlterarValor = false, PDV_CancelarItemVenda = false, PDV_CancelarTodaVenda = false;
    bool PDV_CancelarUltimoCupom = false, PDV_CancelarNotaAnterior = false, PDV_LiberaVendaSemEstoque = false, PDV_LiberaQuantidadeAlemLimite = false;
    bool PDV_VenderProdutoInativo = false, PDV_AcessoF3F4 = false, PDV_ApagarOrcamentos = false, PDV_SuprimentoCaixa = false;
    bool PDV_SangriaCaixa = false, PDV_ImportarOffline = false, PDV_ExportarOffline = false, PDV_LimparBaseOffline = false;
    bool PDV_AlterarPrecoOfline = false, PDV_LiberarCrediarioClientePassouLimite = false, PDV_LiberarCrediarioClienteAtrasado = false, PDV_PagamentoParcelas = false;
    bool PDV_AlterarVencimentoParcelas = false, PDV_LiberarLimiteDesconto = false, PDV_TrocaOperador = false, PDV_AbrirGaveta = false;
    bool PDV_MudarStatus = false, PDV_UltimoPrecoVenda = false, PDV_AlterarJurosAMaior = false, PDV_AlterarJurosAMenor = false;
    bool PDV_Pagamento_Parcial = false, PDV_VendaPorValor = false, PDV_ConsultarChequesDevolvidos = false, PDV_ManterPrecosOrcamento = false;
    bool PDV_TrabalharPrecoCompra = false, PDV_TrabalharTabelaPrecos = false, PDV_LiberarClienteOutroVendedor = false, PDV_DevolucaoMercadorias = false;
    bool PDV_DesmembrarOrcamento = false, PDV_CriarNovoOrcamento = false, PDV_DevolucaoVasilhames = false, PDV_SelecionarCliente = false;
    bool PDV_SenhaGerenciaBarras = false, PDV_SenhaGerenciaTrocarTema = false, PDV_SenhaGerenciaReimpressaoCupomCFE = false, PDV_SenhaGerenciaResumoOutrosDias = false;
    bool PDV_RetirarPromocoes = false, PDV_VendaEmQuantidades = false, PDV_LiberarMargemMinima = false, PDV_NotaEmEspera = false;
    bool UsarCustoCadastroNoPedido = false, ImpForm_Vendedor = false, ImpForm_FormaPgto = false, ImpForm_FormaPgtoAVista = false;
    bool ImpForm_Orcamento = false, ImpForm_OS = false, Produtos_CopiarCustos = false, Produtos_CopiarPromocao = false;
    // ExcessoSublimite and FlagSimplesNacional feed SimplesNacional through Sub_Ajusta_CRT.
    bool ExcessoSublimite = false, FlagSimplesNacional = false, Geral = false, Geral_Lucro_Real = false;
    bool Geral_Lucro_Presumida = false, RetiraICMS_PISCOFINS = false, Contribuinte_IPI = false, DevoVerificarCSOSNNulos = false;
    bool UtilizaNFE = false, UtilizaNFS = false, AmbienteNacionalNFSe = false, DiscriminarDesconto = false;
    bool SolicitaSempreCertificado = false, DiscriminarDesconto_CFe = false, Cupom_Reduzido_CFe = false, Solicita_NSU_Cartao = false;
    // Contingencia_FS_DA is also written on its own by Sub_Grava_Contingencia.
    bool Utiliza_Calculo_IBPT = false, Contingencia_FS_DA = false, TrabalhaComVariosVendedores = false, TrabalhaComCredito = false;
    // UNPadraoTodas is read before MinhaUN, and the RegraZero action combines the two into
    // MinhaUNPadrao.
    bool PDOTrabalhandoComoCartaoConsumo = false, PDVPermiteDescontoPDO = false, GuardarPDOSdeletados = false, UNPadraoTodas = false;
    bool AlterarClientePDO = false, NaoUsarCFPDO = false, DeletarAoAgruparPDO = false, NaoPermiteDescontoProdutoPromocao = false;
    // TrabalharPreco4Casas decides whether Mascara_Preco ends in two or four decimals.
    bool TabelaPrecoPrioritaria = false, TrabalharPreco4Casas = false, CarregarPedido = false, Fornecedor_Ultima_Compra_Principal = false;
    bool Atualizar_CST_ICMS_pela_Compra = false, Sugerir_PrVenda_e_UN_da_Compra = false, MostrarFantasia = false, UtilizaFilaPrecos = false;
    bool DefaultFilaPrecos = false, COLETOR_PossuiEnter = false, COLETOR_ManterQtdIguais = false, PermitePagamentoOutrasUN = false;
    bool TAMANHO_Avisar = false, TAMANHO_EnviaDireto = false, LimiteCaixa_TodasEspecies = false, Copia_XML_ADV_Online = false;
    bool NaoPermiteClientesDuplos = false, ObrigatoriaCpfCnpjCadCliente = false, ANIVERSARIO_Cliente = false, ANIVERSARIO_Cliente_MES = false;
    bool UltimaOperacaoVenda = false, RestritoPgtoNovoCliente = false, PDV_AcrescentaItensAposLerPDO = false, Soma_Taxa_nas_vendas = false;
    bool Soma_Taxa_nas_renegociacoes = false, Replicar_Descricao_prod_Desc_Red = false, Soma_Diff_ICMS_FE = false, Soma_Diff_ICMS_NE = false;
    bool SoTributosLiberados = false, ROT_ST = false, Utiliza_CST_Trib_Monofasica = false, Verificar_Rest_Qtd_Lim_Vend_Prom = false;
    bool Soma_Diff_PisCofins = false, LiberarCrediarioClientePassouLimite = false, Mostrar_Todos_Vendedores = false;

    // Fields of TABELA_CONFIG, in load order.
    Moeda MargemLucroPadrao;
    QString UFLocal;
    // Text columns under a Padrao rule take their default when stored Null; ComoGravado keeps the
    // value exactly as stored.
    qint32 TamanhoCodigo = 0;
    Moeda DescontoGeral;
    Moeda Margem_Fixa;
    // Also saved alone, to column UltimoCodPro, by GravacaoUltimoCodigoProduto.
    qint32 UltimoCodigoProduto = 0;
    Moeda TaxaJuros;
    QString ImpostoGeral;
    // qint16 members reject stored numbers outside -32768 to 32767 and keep their previous value.
    qint16 DigitoInicial = 0;
    qint16 DigitosCodigo = 0;
    qint16 DigitosPreco = 0;
    Moeda ListaPercent1;
    Moeda ListaPercent2;
    Moeda ListaPercent3;
    qint32 ListaTabela1 = 0;
    qint32 ListaTabela2 = 0;
    qint32 ListaTabela3 = 0;
    qint32 ListaTabelaInternet = 0;
    QString Men_CupomTroca;
    qint16 Dias_Validade_Cupom_Troca = 0;
    Moeda AliquotaFrete;
    QString MensagemNota1;
    QString MensagemNota2;
    QString MensagemNota3;
    QString LeiRetencao;
    // Only the first five characters of VersaoDoPrograma are stored in a newly added row.
    QString Versao;
    qint32 DiasFolga = 0;
    qint32 DiasCobrarJuros = 0;
    qint32 Vencendo = 0;
    qint32 Vencidos = 0;
    Moeda LimiteCaixaPDV;
    Moeda ValorPadrao_LimiteCreditoCli;
    qint16 SituacaoPadraoICMsaidaNE = 0;
    qint16 SituacaoPadraoICMsaidaFE = 0;
    qint16 SituacaoPadraoICMentrada = 0;
    Moeda BasePadraoICMsaidaNE;
    Moeda BasePadraoICMsaidaFE;
    Moeda AliquotaPadraoICMsaidaNE;
    qint16 ModeloDeterminacaoICM = 0;
    qint16 ModeloDeterminacaoICMst = 0;
    Moeda MargemPadraoValorAgregado;
    QString NCMPadrao;
    qint16 SituacaoPadraoIPISaida = 0;
    QString CalculoPadraoIPISaida;
    Moeda BasePadraoIPISaida;
    Moeda AliquotaPadraoIPISaida;
    Moeda ValorPadraoIPISaida;
    qint16 SituacaoPadraoPISSaida = 0;
    QString CalculoPadraoPISSaida;
    Moeda BasePadraoPISSaida;
    Moeda AliquotaPadraoPISSaida;
    Moeda ValorPadraoPISSaida;
    qint16 SituacaoPadraoPISEntrada = 0;
    QString CalculoPadraoPISEntrada;
    Moeda BasePadraoPISEntrada;
    Moeda AliquotaPadraoPISEntrada;
    Moeda ValorPadraoPISEntrada;
    qint16 SituacaoPadraoCOFINSSaida = 0;
    QString CalculoPadraoCOFINSSaida;
    Moeda BasePadraoCOFINSSaida;
    Moeda AliquotaPadraoCOFINSSaida;
    Moeda ValorPadraoCOFINSSaida;
    qint16 SituacaoPadraoCOFINSEntrada = 0;
    QString CalculoPadraoCOFINSEntrada;
    Moeda BasePadraoCOFINSEntrada;
    Moeda AliquotaPadraoCOFINSEntrada;
    Moeda ValorPadraoCOFINSEntrada;
    qint16 Produtos_CodigoNaturezaPISCOFINS = 0;
    qint16 Produtos_GrupoNaturezaPISCOFINS = 0;
    qint16 ListaPadraoISS = 0;
    Moeda BasePadraoISS;
    Moeda AliquotaPadraoISS;
    qint16 PadraoPro_CSOSN_Simples_Entrada = 0;
    qint16 PadraoPro_CSOSN_Simples_NE = 0;
    qint16 PadraoPro_CSOSN_Geral_NE = 0;
    qint16 PadraoPro_CSOSN_Simples_FE = 0;
    qint16 PadraoPro_CSOSN_Geral_FE = 0;
    Moeda Multa;
    QString DescricaoAplicacao;
    QString NomeGerente;
    QString AgrupamentoPDO;
    // A value of zero after reading stops the program when a database is open. Without a database
    // it becomes 1.
    qint32 MinhaUN = 0;
    QString COLETOR_NomeArquivo;
    qint16 COLETOR_CaracteresCodigo = 0;
    qint16 COLETOR_CaracteresQtd = 0;
    // Skipped by GravacaoGeral; only GravacaoBackup writes these two.
    QString BACKUP_QuandoFoiUltimo;
    QString BACKUP_Onde;
    Moeda ArredondamentoCrediarioChequePre;
    // GravacaoGeral stores these three trimmed and cut to 3, 6 and 36 characters.
    QString SerieNFE;
    QString IDToken;
    QString Token;
    Moeda Taxa_Boleto;
    Moeda Limite_Taxa_Boleto;
    QString Men_Boleto_Recibo;
    QString Men_Boleto_Ficha;
    Moeda Aliquota_ICM_Simples;
    qint16 TAMANHO_Maximo = 0;
    QString TAMANHO_Email;
    // Also saved alone by SalvarTamanhoDataAviso.
    qint32 TAMANHO_DataAviso = 0;
    qint16 DiasVenceCertificado = 0;
    // Date text, parsed only when checked. Skipped by GravacaoGeral; Gravacao_Horario_Verao writes
    // both and refreshes Estou_em_HV.
    QString Hvinicio;
    QString Hvfinal;

    // Derived values, set while loading.
    bool SimplesNacional = false;
    // Set by the MascaraPreco action and never stored.
    QString Mascara_Preco;
    // True when DescricaoAplicacao, in capitals and without accents, reads FAMILIA.
    bool bAplicacao_Familia = false;
    // -1 when UNPadraoTodas is set, otherwise MinhaUN.
    qint32 MinhaUNPadrao = 0;
    // Always "," once its action has run.
    QString COLETOR_Separador;
    // True only when both IDToken and Token are non-blank.
    bool UtilizaCFE = false;
    // Refreshed at load and after Gravacao_Horario_Verao, and not otherwise.
    bool Estou_em_HV = false;
    // "Ticket" when PermiteTickets is set, otherwise "Depósito".
    QString LegendaTicket;
    // True when TABELA_GRADE holds at least one code.
    bool TemProduto_Grade = false;
    bool UtilizaSPED = false;
    bool TemBaseOS = false;
    bool SoClientesDaMinhaUN = false;
    // dd/MM/yyyy text of the later of today and the newest day in Tabela_Nota1.
    QString DataUltimaVenda;

    // Static: it touches no member, so callers need no instance.
    static QString SemAcentos(const QString& texto);
    void Sub_Ajusta_CRT();
    // Reads Hvinicio, Hvfinal and UFLocal as they stand, so it can run again after they change.
    bool Func_Estou_Agora_Em_Horario_Verao();
    void Sub_Carregar_Data_Ultima_Nota();

    // Savers; none catches errors.
    void GravacaoGeral();
    void GravacaoUltimoCodigoProduto();
    void SalvarTamanhoDataAviso();
    void GravacaoBackup();
    void Gravacao_Horario_Verao();
    void Sub_Grava_Contingencia(bool Temp_Contingencia_FS_DA);

    // What the loader and the savers walk.
    enum class Padrao { Falso, Verdadeiro, IgualA, ContrarioDe };
    // Follow-up run by the loader right after an entry is read; Nada does nothing.
    enum class Depois { Nada, AjustarCRT, MascaraPreco, AplicacaoFamilia, RegraZero, Separador, UtilizaCFE, HorarioVerao };
    struct Chave {
        // Switch code in TABELA_HABILITA and the key into the map that Func_Ler_Habilitacoes
        // returns.
        long codigo;
        const char* propriedade;
        // Member that receives the stored or default value.
        bool configBASE::*membro;
        Padrao padrao;
        bool configBASE::*fonte; // the switch read earlier that IgualA/ContrarioDe follow
        Depois depois;
    };
    // How a read value is replaced: ComoGravado never replaces it, Padrao replaces only Null, and
    // the other rules also replace blank, empty or zero values.
    enum class Regra { ComoGravado, Padrao, PadraoTambemSeBranco, PadraoTambemSeVazio, PadraoTambemSeZero };
    using Membro = std::variant<qint16 configBASE::*, qint32 configBASE::*, Moeda configBASE::*, QString configBASE::*>;
    struct Campo {
        // Column name, matched exactly by the loader and by the savers' lookup.
        const char* campo;
        Membro membro;
        // Applied to the value read before it is assigned to membro.
        Regra regra;
        const char16_t* padrao; // the value taken for Null, as text
        // Runs after this column is assigned, even when the assignment failed.
        Depois depois;
    };
    // Order matters: a switch whose default follows fonte must come after that switch.
    static const std::vector<Chave>& Chaves();
    // Every column that GravacaoGeral writes in its first loop, except the ones it skips, comes
    // from this table.
    static const std::vector<Campo>& Campos();

    // While one lives, a loading keeps its writes waiting (the missing
    // switch rows, the default manager password of a row that has none):
    // the properties take their values as if written. GravarPendentes makes
    // them later, each in its own savepoint of one transaction; a switch row
    // that cannot be written then only stays unwritten (the next loading
    // tries again).
    class Adiamento {
    public:
        // Counts itself in; nested guards are allowed.
        Adiamento();
        // The last guard to end runs GravarPendentes.
        ~Adiamento();
        Adiamento(const Adiamento&) = delete;
        Adiamento& operator=(const Adiamento&) = delete;
    };
    // Also callable directly; with nothing queued it returns at once.
    static void GravarPendentes();

private:
    // Called only by the constructor; every step catches its own std::exception failures.
    void carregar();
    void executarDepois(Depois d);
    bool padraoDe(const Chave& c) const;
    // Open only while carregar runs; empty afterwards.
    std::unique_ptr<db::Recordset> rsConfig_;
};

// The one instance of the process, created (and loaded) on first use.
configBASE& ConfigBase();

} // namespace nerim
