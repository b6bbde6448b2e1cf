/*
 * Builds the grid rows that compare a product's stored tax fields with a service's proposal.
 * Func_Ler_Linhas does all the database work: it loads the Tabela_Pro record, or TABELA_CONFIG
 * when there is none, parses the answer XML, keeps one raw value per row in LinhasLidas and closes
 * both recordsets whatever happens. Func_Montar_Linhas then walks kRegras in order, formatting
 * each current value through a per-thread cache and choosing each row's service tag. The proposal
 * of row 5 chooses the tags of rows 6 and 7. Func_Get_Obj_Linha_Grid runs both steps under one
 * failure name.
 */
#include "comparacao/linhas.h"

#include "config/configbase.h"
#include "data/camada_basedados.h"
#include "engine/engine.h"
#include "service/module_xml.h"
#include "service/produtos_resposta.h"
#include "base/registro.h"
#include "base/sessao.h"
#include "base/utilitarios.h"
#include "base/vb.h"

#include <QHash>

#include <algorithm>
#include <cstring>

namespace nerim {

// ---- ClassLinhas ------------------------------------------------------------

void ClassLinhas::Add(const ClassLinha& linha, short /*iIndex*/) {
    ComRegraDeFalha(QStringLiteral("ClassLinhas.Add"), [&] { Acrescentar(linha); });
}

void ClassLinhas::Acrescentar(ClassLinha linha) {
    // The list is created on the first append; until then Count gives 0, and Item and Remove raise
    // 9.
    if (!lista_) lista_ = std::make_unique<std::vector<std::unique_ptr<ClassLinha>>>();
    lista_->push_back(std::make_unique<ClassLinha>(std::move(linha)));
}

ClassLinha& ClassLinhas::Item(short iIndex) {
    // Positions run from 1 to Count: with three rows, 0 and 4 raise 9 and 3 gives the last
    // element.
    if (!lista_ || iIndex < 1 || iIndex > static_cast<long>(lista_->size())) throw ErroVB(9);
    return *(*lista_)[static_cast<std::size_t>(iIndex - 1)];
}

long ClassLinhas::Count() const { return lista_ ? static_cast<long>(lista_->size()) : 0; }

void ClassLinhas::Remove(short iIndex) {
    ComRegraDeFalha(QStringLiteral("ClassLinhas.Remove"), [&] {
        if (!lista_ || iIndex < 1 || iIndex > static_cast<long>(lista_->size())) throw ErroVB(9);
        // Erasing moves each later row down one position, so the row at 4 is now at 3; the other
        // rows stay where they are in memory because each has its own pointer.
        lista_->erase(lista_->begin() + (iIndex - 1));
    });
}

ClassLinha LinhaComoNaGrade(const ClassLinha& linha) {
    return {Func_Valor_Para_Host(linha.Campo), Func_Valor_Para_Host(linha.Nerim), Func_Valor_Para_Host(linha.Pradex)};
}

// ---- Formatting -------------------------------------------------------------

namespace {
// Declared here because Func_Get_Formatado wraps it under its failure rule, while tratarProposta
// further down calls it directly.
QString formatado(const QString& valor, const QString& mascara);
}

QString Func_Get_Formatado(const QString& valor, const QString& mascara) {
    QString resultado;
    ComRegraDeFalha(QStringLiteral("Module.Func_Get_Formatado"), [&] { resultado = formatado(valor, mascara); });
    return resultado;
}

// ---- The comparison ---------------------------------------------------------

namespace {

constexpr std::int16_t kTempo = 270;

// Where the current value comes from when the product is not in Tabela_Pro.
enum class Padrao { Vazio, MesmoCampo, ZeroDuasCasas };
// What is done to the proposed value after it is read.
enum class Proposta { Inalterado, F2, F4, Cest, BaseIcms, Natureza };

// One row's recipe: where its current value is read, what stands for a Null and how the proposal
// is adjusted; kRegras[n - 1] holds row n.
struct Regra {
    const char16_t* campo;   // the row label, byte for byte
    const char* fonte;       // field of Tabela_Pro (and of TABELA_CONFIG for MesmoCampo)
    Padrao padrao;
    // Shown as it is, never through the mask, when the field is Null.
    const char16_t* seNulo;
    const char* mascara;     // empty: the value as stored
    Proposta proposta;
};

// Service tags that depend on the proposed ICMS situation or on the tax
// regime are chosen where the rows are built.
QString tagFixa(int linha) {
    // Rows 6, 7, 12, 13, 16 and 17 give empty here. Rows 11 and 15 both read base_pis_cofins, so
    // the entry base and the exit base get the same proposal.
    switch (linha) {
    case 1: return QStringLiteral("NOME");
    case 2: return QStringLiteral("EAN");
    case 3: return QStringLiteral("ncm");
    case 4: return QStringLiteral("cest");
    case 5: return QStringLiteral("cst_icms");
    case 8: return QStringLiteral("perc_mva_rs");
    case 9: return QStringLiteral("perc_mva_outros");
    case 10: return QStringLiteral("cst_pis");
    case 11: return QStringLiteral("base_pis_cofins");
    case 14: return QStringLiteral("cst_cofins");
    case 15: return QStringLiteral("base_pis_cofins");
    case 18: return QStringLiteral("base_legal_icms");
    case 19: return QStringLiteral("natureza_operacao");
    case 20: return QStringLiteral("cbenef");
    case 21: return QStringLiteral("csosn_icms");
    default: return {};
    }
}

// Rows 1 to 21, in display order.
const Regra kRegras[] = {
    {u"NOME", "Descricao", Padrao::Vazio, u"", "", Proposta::Inalterado},
    {u"EAN", "Codigo", Padrao::Vazio, u"", "", Proposta::Inalterado},
    {u"NCM", "NCM", Padrao::Vazio, u"", "", Proposta::Inalterado},
    {u"CEST", "CEST", Padrao::Vazio, u"", "", Proposta::Cest},
    {u"ICM - Situação Tributária no estado", "Situacao_Tributaria_ICM_Saida_NE", Padrao::MesmoCampo, u"", "",
     Proposta::Inalterado},
    {u"ICM - Base de Cálculo no estado", "Base_ICM_Saida_NE", Padrao::MesmoCampo, u"0,0000", "0.0000",
     Proposta::BaseIcms},
    {u"ICM - Alíquota no estado", "Aliquota_ICM_Saida_NE", Padrao::MesmoCampo, u"0,00", "0.00", Proposta::F2},
    {u"ICM - M.V.A. no estado", "Margem_Valor_Agregado", Padrao::ZeroDuasCasas, u"0,00", "0.00", Proposta::F2},
    {u"ICM - M.V.A. Outros", "Margem_Valor_Agregado_FE", Padrao::ZeroDuasCasas, u"0,00", "0.00", Proposta::F2},
    {u"PIS/COFINS - Entrada - Situação Tributária", "Situacao_Tributaria_PIS_Entrada", Padrao::MesmoCampo, u"", "",
     Proposta::Inalterado},
    {u"PIS/COFINS - Entrada - Base", "Base_PIS_Entrada", Padrao::MesmoCampo, u"0,00", "0.00", Proposta::F2},
    {u"PIS - Entrada - Alíquota", "Aliquota_PIS_Entrada", Padrao::MesmoCampo, u"0,00", "0.00", Proposta::F2},
    {u"COFINS - Entrada - Alíquota ", "Aliquota_Cofins_Entrada", Padrao::MesmoCampo, u"0,00", "0.00", Proposta::F2},
    {u"PIS/COFINS - Saida - Situação Tributária", "Situacao_Tributaria_PIS", Padrao::MesmoCampo, u"", "00",
     Proposta::Inalterado},
    {u"PIS/COFINS - Saida - Base", "Base_PIS", Padrao::MesmoCampo, u"0,00", "0.00", Proposta::F2},
    {u"PIS - Saida - Alíquota", "Aliquota_PIS", Padrao::MesmoCampo, u"0,00", "0.00", Proposta::F2},
    {u"COFINS - Saida - Alíquota", "Aliquota_Cofins", Padrao::MesmoCampo, u"0,00", "0.00", Proposta::F2},
    {u"Base legal de ICMS (Dados Adicionais)", "Observacao_nf", Padrao::Vazio, u"", "0.00", Proposta::F2},
    {u"Código da Natureza da Receita", "Codigo_Natureza_Receita_PIS_Cofins", Padrao::MesmoCampo, u"", "",
     Proposta::Natureza},
    {u"Código do Benefício Fiscal", "Cod_Beneficio_Fiscal", Padrao::Vazio, u"", "", Proposta::Inalterado},
    {u"CSOSN", "CSOSN_Simples_NE", Padrao::Vazio, u"", "", Proposta::Inalterado},
};
// Row 21 (CSOSN) is built only under Simples Nacional; rows 1 to 20 are always built.
constexpr int kLinhasSimples = 21;
constexpr int kLinhasNormais = 20;

// A field's value as read: Null gives the row's text for Null; a masked
// value is formatted with the rows.
LinhasLidas::Atual valorAtual(const db::Recordset& rs, const Regra& r) {
    db::Value v = rs.value(QString::fromUtf8(r.fonte));
    // A Null rate shows its seNulo text "0,00" as written instead of going through the mask.
    if (v.isNull()) return {db::Value(QString::fromUtf16(r.seNulo)), false};
    // Any non-empty mask marks the value for formatting; with an empty mask, mostrado uses toText.
    return {std::move(v), *r.mascara != '\0'};
}

// Rates, bases and margins repeat across a catalogue: what a value gives
// under a mask is kept, per thread, by a key made of the mask and the value
// (short texts only; started again past a bound).
class Formatados {
public:
    template <typename F>
    QString obter(const QString& chave, F&& fazer) {
        // On a hit the kept text is returned and fazer is not called; on a miss fazer runs once
        // and its result is kept.
        if (const auto it = feitos_.constFind(chave); it != feitos_.constEnd()) return *it;
        // At 4096 entries every kept text is dropped, and the table starts again with this one.
        if (feitos_.size() >= 4096) feitos_.clear();
        return *feitos_.insert(chave, fazer());
    }

private:
    QHash<QString, QString> feitos_;
};

Formatados& formatados() {
    // thread_local gives each thread its own table, so calls from different threads share no cache
    // state.
    thread_local Formatados f;
    return f;
}

constexpr qsizetype kMaiorTextoLembrado = 40;

QString mostrado(const LinhasLidas::Atual& a, const Regra& r) {
    if (!a.comMascara) return a.valor.toText();
    const auto fazer = [&] { return db::formatValue(a.valor, QString::fromUtf8(r.mascara)); };
    const db::Value::Kind k = a.valor.kind();
    // Texts and Nulls skip the cache and are formatted on every call.
    if (k == db::Value::Kind::Text || k == db::Value::Kind::Null) return fazer();
    // A number by its kind and its exact bits (a currency's, its scaled integer).
    char16_t bits[4];
    if (k == db::Value::Kind::Currency) {
        const std::int64_t c = a.valor.toCurrency().scaled();
        static_assert(sizeof bits == sizeof c);
        std::memcpy(bits, &c, sizeof c);
    } else {
        const double d = a.valor.toDouble();
        static_assert(sizeof bits == sizeof d);
        std::memcpy(bits, &d, sizeof d);
    }
    QString chave = QString::fromUtf8(r.mascara);
    // The key is mask, 0x1e, kind and the four bit units: for the mask "0.00" it is 4 + 1 + 1 + 4
    // = 10 units long.
    chave += u'\x1e';
    chave += QChar(static_cast<char16_t>(k));
    chave.append(reinterpret_cast<const QChar*>(bits), 4);
    return formatados().obter(chave, fazer);
}

// Func_Get_Formatado without its own failure rule: the rows' one reports.
QString formatado(const QString& valor, const QString& mascara) {
    const auto fazer = [&] {
        // "12.5" becomes "12,5" before parseRegionalNumber checks it, and that converted text is
        // what gets formatted.
        const QString texto = Trim(QString(valor).replace(u'.', u','));
        double numero = 0;
        // A text that does not parse, "ISENTO" for example, comes back trimmed and with its points
        // kept.
        return db::parseRegionalNumber(texto, &numero) ? db::formatValue(db::Value(texto), mascara) : Trim(valor);
    };
    // A text longer than 40 units is formatted on every call and never kept.
    if (valor.size() > kMaiorTextoLembrado) return fazer();
    // The key is mask, 0x1f and value: "0.00" with "5" gives "0.00\x1f5", which is separate from
    // mostrado's 0x1e keys.
    return formatados().obter(mascara + u'\x1f' + valor, fazer);
}

QString tratarProposta(const QString& lido, Proposta p) {
    switch (p) {
    case Proposta::Inalterado: return lido;
    case Proposta::F2: return formatado(lido, QStringLiteral("0.00"));
    case Proposta::F4: return formatado(lido, QStringLiteral("0.0000"));
    case Proposta::Cest:
        // CEST has seven digits: shorter codes get their leading zeros back.
        if (Trim(lido).isEmpty()) return lido;
        // "123456" becomes "0123456"; a code longer than seven keeps only its last seven
        // characters.
        return (QStringLiteral("0000000") + lido).right(7);
    case Proposta::BaseIcms: {
        // The service writes a zero base for the full base.
        const QString f = formatado(lido, QStringLiteral("0.0000"));
        // When a proposal such as "0" formats to "0,0000", "100,0000" is shown; any other value
        // stays as formatted.
        return f == QStringLiteral("0,0000") ? QStringLiteral("100,0000") : f;
    }
    // Only points change: "101.5" becomes "101,5". No mask is applied.
    case Proposta::Natureza: return QString(lido).replace(u'.', u',');
    }
    return lido;
}

void fecharConsulta(std::unique_ptr<db::Recordset>& rs) {
    if (!rs) return;
    // Any error from close is swallowed, so one recordset that fails to close neither stops the
    // other from closing nor changes the returned result.
    try {
        rs->close();
    } catch (const std::exception&) {
    }
    rs.reset();
}

} // namespace

bool Func_Ler_Linhas(const QString& xml, const QString& codigo, LinhasLidas& lidas) {
    std::unique_ptr<db::Recordset> rsProduto;
    std::unique_ptr<db::Recordset> rsConfig;
    // The earlier contents are cleared, so after a failure lidas holds only what this call read.
    lidas = {};
    const bool ok = ComRegraDeFalha(QStringLiteral("Module.Func_Get_Obj_Linha_Grid"), [&] {
        Camada_BaseDados& base = BaseDados();
        bool temProduto = false;
        if (!Trim(codigo).isEmpty()) {
            rsProduto = base.CONSULTA_Carregar(
                QStringLiteral("Select * From Tabela_Pro WHERE CODIGO = ") + dados::EntreAspas(codigo), false, true,
                kTempo);
            // A code with no matching record counts as no product, and the configuration defaults
            // are used.
            temProduto = rsProduto && !rsProduto->eof();
        }
        // TABELA_CONFIG is opened only when the product's record is absent; when the product
        // exists, no row reads it.
        if (!temProduto) rsConfig = base.CONSULTA_Carregar(QStringLiteral("TABELA_CONFIG"), true, true, kTempo);
        lidas.temResposta = !Trim(xml).isEmpty();
        // The values are read from the answer's parsed document; one that
        // cannot be read proposes nothing.
        if (lidas.temResposta) lidas.leitura = Func_Ler_Produto(xml);
        // When the parser reports a problem, the read stops with error 5, and no rows are built
        // from an answer that was only partly read.
        if (!lidas.leitura.problema.isEmpty())
            throw ErroNumerado(5, QStringLiteral("A resposta do serviço não pôde ser lida: ") + lidas.leitura.problema);
        lidas.aliquotaReal = Sessao.Usa_Aliquota_Real;
        for (int n = 1; n <= kLinhasSimples; ++n) {
            // The configuration is loaded on its first use, here.
            if (n > kLinhasNormais && !ConfigBase().SimplesNacional) break;
            const Regra& r = kRegras[n - 1];
            if (temProduto) {
                lidas.atuais.push_back(valorAtual(*rsProduto, r));
            } else if (r.padrao == Padrao::MesmoCampo) {
                // A MesmoCampo row without a configuration recordset raises 91.
                if (!rsConfig) throw ErroVB(91);
                lidas.atuais.push_back(valorAtual(*rsConfig, r));
            } else {
                // Vazio rows show an empty text and ZeroDuasCasas rows show "0,00"; neither is
                // masked.
                const QString texto = r.padrao == Padrao::ZeroDuasCasas ? QStringLiteral("0,00") : QString();
                lidas.atuais.push_back({db::Value(texto), false});
            }
        }
    });
    // Both recordsets are closed after ComRegraDeFalha returns, whether or not the read failed.
    fecharConsulta(rsProduto);
    fecharConsulta(rsConfig);
    return ok;
}

std::unique_ptr<ClassLinhas> Func_Montar_Linhas(const LinhasLidas& lidas) {
    auto linhas = std::make_unique<ClassLinhas>();
    QString cstIcms;
    // one value per row, never more rows than there are
    const std::size_t linhasLidas = std::min(lidas.atuais.size(), std::size(kRegras));
    for (std::size_t i = 0; i < linhasLidas; ++i) {
        const int n = static_cast<int>(i) + 1;
        const Regra& r = kRegras[i];
        ClassLinha linha;
        linha.Campo = QString::fromUtf16(r.campo);
        linha.Nerim = mostrado(lidas.atuais[i], r);
        if (lidas.temResposta) {
            // ICMS already charged by substitution has its own base and rate.
            const bool st = cstIcms == QStringLiteral("60") || cstIcms == QStringLiteral("500");
            const bool real = lidas.aliquotaReal;
            QString nome;
            switch (n) {
            case 6: nome = st ? QStringLiteral("base_icms") : QStringLiteral("base_icms_varejo"); break;
            case 7: nome = st ? QStringLiteral("aliquota_icms") : QStringLiteral("aliquota_icms_varejo"); break;
            case 12:
            case 16: nome = real ? QStringLiteral("aliquota_pis_real") : QStringLiteral("aliquota_pis_presumido"); break;
            case 13:
            case 17:
                nome = real ? QStringLiteral("aliquota_cofins_real") : QStringLiteral("aliquota_cofins_presumido");
                break;
            default: nome = tagFixa(n);
            }
            // Without an answer, Pradex stays empty, so LinhaDiferente marks every row whose
            // current text is not empty.
            linha.Pradex = tratarProposta(lidas.leitura.valor(nome), r.proposta);
            if (n == 5) cstIcms = linha.Pradex;
        }
        linhas->Acrescentar(std::move(linha));
    }
    return linhas;
}

std::unique_ptr<ClassLinhas> Func_Get_Obj_Linha_Grid(const QString& xml, const QString& codigo) {
    LinhasLidas lidas;
    // A failed read has already been reported, so null is returned without a second report.
    if (!Func_Ler_Linhas(xml, codigo, lidas)) return nullptr;
    std::unique_ptr<ClassLinhas> linhas;
    // Building runs under the same failure name, so a throw from Func_Montar_Linhas is reported
    // and gives null.
    if (!ComRegraDeFalha(QStringLiteral("Module.Func_Get_Obj_Linha_Grid"), [&] { linhas = Func_Montar_Linhas(lidas); }))
        return nullptr;
    return linhas;
}

} // namespace nerim
