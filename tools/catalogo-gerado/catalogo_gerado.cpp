/*
 * Builds one synthetic product at a time from an index and a seed. A mixing function turns the
 * pair into a state, and each later draw advances that state to pick a family from a fixed table
 * of goods, then a size and a brand. The family's strings fill the service's fields and, after a
 * few conversions, the host's columns. Further draws may mark the product unknown and pick zero to
 * three host columns to push out of step with alterar, listing them in alterados. No state
 * outlives a call, so an index and seed always give the same product while the tables and the
 * order of draws stay unchanged.
 */
#include "catalogo_gerado.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace catalogo_gerado {
namespace {

// Rio Grande do Sul's rates for a few kinds of goods, as the sandbox's
// shipped catalogue has them. Legal texts carry no "." or accents, so the
// comparison reads them the same live and from the stored history.
struct Familia {
    // Upper-case display name; gerar adds a size and a brand to it to make the product name.
    const char *nome;
    const char *ncm;
    // Empty when the family has no CEST; otherwise gerar left-pads it to seven digits for the
    // host.
    const char *cest;
    // ICMS situation with the base and rate for substitution, then the base and rate used for the
    // other situations (the retail pair).
    const char *cstIcms, *baseIcms, *aliquotaIcms, *baseVarejo, *aliquotaVarejo;
    // MVA percentages; the first goes to Margem_Valor_Agregado and the second to
    // Margem_Valor_Agregado_FE.
    const char *mvaRs, *mvaOutros;
    const char *cstPis, *cstCofins, *basePisCofins;
    // Rates for the real and presumed regimes; only the real ones reach the host columns.
    const char *pisReal, *cofinsReal, *pisPresumido, *cofinsPresumido;
    const char *natureza, *cbenef, *csosn, *baseLegal;
    // Exactly three sizes, drawn with equal weight.
    std::array<const char *, 3> tamanhos;
};

constexpr const char *kCesta = "Reducao da base de calculo RICMS/RS Livro I art 23 XV cesta basica de alimentos";
constexpr const char *kSt = "ICMS retido por substituicao tributaria RICMS/RS Livro III art 102";
constexpr const char *kStBebida = "ICMS retido por substituicao tributaria RICMS/RS Livro III art 95 Apendice II Secao II";
constexpr const char *kStHigiene = "ICMS-ST RICMS/RS Livro III art 95 Apendice II Secao III item XIX";

// gerar picks a row by its position, so reordering, adding or removing rows changes every product
// of every seed. The same holds for kMarcas and kAlteraveis.
const Familia kFamilias[] = {
    {"ARROZ BRANCO TIPO 1", "10063021", "", "20", "41.1765", "17.00", "41.1765", "17.00", "0.00", "0.00", "73", "06",
     "100.00", "0.00", "0.00", "0.00", "0.00", "105", "RS020015", "102", kCesta, {"1KG", "2KG", "5KG"}},
    {"ARROZ PARBOILIZADO TIPO 1", "10063011", "", "20", "41.1765", "17.00", "41.1765", "17.00", "0.00", "0.00", "73",
     "06", "100.00", "0.00", "0.00", "0.00", "0.00", "105", "RS020015", "102", kCesta, {"1KG", "2KG", "5KG"}},
    {"FEIJÃO PRETO TIPO 1", "07133319", "", "20", "41.1765", "17.00", "41.1765", "17.00", "0.00", "0.00", "73", "06",
     "100.00", "0.00", "0.00", "0.00", "0.00", "106", "RS020015", "102", kCesta, {"500G", "1KG", "2KG"}},
    {"FEIJÃO CARIOCA TIPO 1", "07133399", "", "20", "41.1765", "17.00", "41.1765", "17.00", "0.00", "0.00", "73", "06",
     "100.00", "0.00", "0.00", "0.00", "0.00", "106", "RS020015", "102", kCesta, {"500G", "1KG", "2KG"}},
    {"LEITE UHT INTEGRAL", "04012010", "", "20", "41.1765", "17.00", "41.1765", "17.00", "0.00", "0.00", "73", "06",
     "100.00", "0.00", "0.00", "0.00", "0.00", "110", "RS020015", "102", kCesta, {"1L", "1L CX 12", "200ML"}},
    {"CAFÉ TORRADO E MOÍDO", "09012100", "", "20", "41.1765", "17.00", "41.1765", "17.00", "0.00", "0.00", "73", "06",
     "100.00", "0.00", "0.00", "0.00", "0.00", "103", "RS020015", "102", kCesta, {"250G", "500G", "1KG"}},
    {"ÓLEO DE SOJA REFINADO", "15079011", "", "20", "41.1765", "17.00", "41.1765", "17.00", "0.00", "0.00", "73", "06",
     "100.00", "0.00", "0.00", "0.00", "0.00", "108", "RS020015", "102", kCesta, {"900ML", "1,5L", "5L"}},
    {"AÇÚCAR CRISTAL", "17019900", "", "20", "41.1765", "17.00", "41.1765", "17.00", "0.00", "0.00", "50", "01",
     "100.00", "1.65", "7.60", "0.65", "3.00", "", "RS020015", "102", kCesta, {"1KG", "2KG", "5KG"}},
    {"BISCOITO RECHEADO CHOCOLATE", "19053100", "1705600", "60", "100.0000", "17.00", "0.0000", "0.00", "42.73",
     "55.02", "50", "01", "100.00", "1.65", "7.60", "0.65", "3.00", "", "", "500", kSt, {"100G", "130G", "140G"}},
    {"BISCOITO CREAM CRACKER", "19059020", "1705700", "60", "0", "17.00", "0.0000", "0.00", "42.73", "55.02", "50",
     "01", "100.00", "1.65", "7.60", "0.65", "3.00", "", "", "500", kSt, {"200G", "350G", "400G"}},
    {"CHOCOLATE AO LEITE", "18063210", "1700100", "60", "100.0000", "17.00", "0.0000", "0.00", "38.11", "50.06", "50",
     "01", "100.00", "1.65", "7.60", "0.65", "3.00", "", "", "500", kSt, {"25G", "90G", "150G"}},
    {"REFRIGERANTE COLA", "22021000", "300700", "60", "100.0000", "17.00", "0.0000", "0.00", "40.00", "52.10", "70",
     "04", "100.00", "0.00", "0.00", "0.00", "0.00", "401", "", "500", kStBebida, {"LATA 350ML", "PET 2L", "PET 600ML"}},
    {"CERVEJA PILSEN", "22030000", "0302100", "60", "100.0000", "17.00", "0.0000", "0.00", "70.00", "84.78", "70", "04",
     "100.00", "0.00", "0.00", "0.00", "0.00", "401", "", "500", kStBebida, {"LATA 350ML", "LONG NECK 355ML", "600ML"}},
    {"CREME DENTAL MENTA", "33061000", "2002800", "60", "100.0000", "17.00", "0.0000", "0.00", "31.84", "43.29", "70",
     "04", "100.00", "0.00", "0.00", "0.00", "0.00", "402", "", "500", kStHigiene, {"50G", "90G", "180G"}},
    {"SHAMPOO CABELOS NORMAIS", "33051000", "2003000", "60", "100.0000", "17.00", "0.0000", "0.00", "31.84", "43.29",
     "70", "04", "100.00", "0.00", "0.00", "0.00", "0.00", "402", "", "500", kStHigiene, {"200ML", "350ML", "1L"}},
    {"SABÃO EM PÓ", "34025000", "", "00", "100.0000", "17.00", "100.0000", "17.00", "0.00", "0.00", "50", "01", "100.00",
     "1.65", "7.60", "0.65", "3.00", "", "", "102", "", {"500G", "1KG", "2KG"}},
    {"DETERGENTE LÍQUIDO NEUTRO", "34022000", "", "00", "100.0000", "17.00", "100.0000", "17.00", "0.00", "0.00", "50",
     "01", "100.00", "1.65", "7.60", "0.65", "3.00", "", "", "102", "", {"500ML", "1L", "5L"}},
    {"PAPEL HIGIÊNICO FOLHA DUPLA", "48181000", "", "00", "100.0000", "17.00", "100.0000", "17.00", "0.00", "0.00",
     "50", "01", "100.00", "1.65", "7.60", "0.65", "3.00", "", "", "102", "", {"4 ROLOS", "12 ROLOS", "16 ROLOS"}},
    {"LEITE EM PÓ INTEGRAL", "04022110", "", "00", "100.0000", "17.00", "100.0000", "17.00", "0.00", "0.00", "73",
     "06", "100.00", "0.00", "0.00", "0.00", "0.00", "111", "", "102", "", {"200G", "400G", "800G"}},
};

// Sixteen brands, indexed by a draw, so their order is part of what a seed produces.
const char *const kMarcas[] = {"SUL",     "PAMPA",       "GAÚCHA",    "SERRA",   "CAMPEIRA", "PRIMAVERA",
                               "BOA MESA", "DA FAZENDA", "TRÊS RIOS", "LITORAL", "VALE VERDE", "CORONEL",
                               "SANTA LUZIA", "GUAÍBA",  "ESTRELA",   "MINUANO"};

// Advances and scrambles a 64-bit state. gerar uses it both to seed from the index and seed and to
// step between draws.
std::uint64_t misturar(std::uint64_t x) {
    // splitmix64
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

// Expects exactly twelve ASCII digits. Digits at even positions weigh 1 and those at odd positions
// weigh 3. For "789500000001" the sum is 7+24+9+15+3 = 58, so the check digit is (10-8)%10 = 2,
// giving "7895000000012".
std::string digitoEan13(const std::string &doze) {
    int soma = 0;
    for (size_t i = 0; i < doze.size(); ++i) soma += (doze[i] - '0') * (i % 2 ? 3 : 1);
    return doze + static_cast<char>('0' + (10 - soma % 10) % 10);
}

// The first `n` bytes of a UTF-8 text, never cutting a character.
std::string cortar(const std::string &s, size_t caracteres) {
    // i walks bytes and n counts characters, so the cut falls after `caracteres` characters rather
    // than after that many bytes.
    size_t i = 0, n = 0;
    while (i < s.size() && n < caracteres) {
        const auto c = static_cast<unsigned char>(s[i]);
        // The lead byte sets the character's length: below 0x80 one byte, below 0xE0 two, below
        // 0xF0 three, otherwise four.
        i += c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        ++n;
    }
    // The min keeps the cut inside the string when a truncated multi-byte sequence would push i
    // past the end.
    return s.substr(0, std::min(i, s.size()));
}

// Linear search by column name. A missing column is appended empty. The returned reference stays
// valid only until the vector next grows.
std::string &valor(Campos &c, const std::string &nome) {
    for (auto &[k, v] : c)
        if (k == nome) return v;
    c.emplace_back(nome, std::string());
    return c.back().second;
}

// A value the host still holds from before: each column changes in the way
// it changes in a shop whose rules moved on.
void alterar(Campos &loja, const std::string &coluna) {
    // Each branch maps the current value to one of two fixed values, and whatever it was, the
    // result always differs from it. So every column in alterados truly disagrees with the
    // service. Columns without a branch are left as they are.
    std::string &v = valor(loja, coluna);
    if (coluna == "NCM") {
        // Replaces the last two digits: "10063021" becomes "10063099", and a code already ending
        // in 99 gets 00.
        v = v.substr(0, 6) + (v.substr(6) == "99" ? "00" : "99");
    } else if (coluna == "CEST") {
        v = v.empty() ? "1709900" : "";
    } else if (coluna == "Situacao_Tributaria_ICM_Saida_NE") {
        v = v == "00" ? "20" : "00";
    } else if (coluna == "Base_ICM_Saida_NE") {
        v = v == "100.0000" ? "70.5900" : "100.0000";
    } else if (coluna == "Aliquota_ICM_Saida_NE") {
        v = v == "17.00" ? "18.00" : "17.00";
    } else if (coluna == "Margem_Valor_Agregado") {
        v = v == "0.00" ? "35.00" : "0.00";
    } else if (coluna == "Situacao_Tributaria_PIS_Entrada") {
        v = v == "50" ? "70" : "50";
    } else if (coluna == "Aliquota_PIS" || coluna == "Aliquota_PIS_Entrada") {
        v = v == "0.00" ? "1.65" : "0.00";
    } else if (coluna == "Aliquota_Cofins" || coluna == "Aliquota_Cofins_Entrada") {
        v = v == "0.00" ? "7.60" : "0.00";
    } else if (coluna == "Codigo_Natureza_Receita_PIS_Cofins") {
        v = v.empty() ? "999" : "";
    } else if (coluna == "Cod_Beneficio_Fiscal") {
        v = v.empty() ? "RS052000" : "";
    } else if (coluna == "Observacao_nf") {
        v = v.empty() ? "Tributacao integral" : "";
    }
}

// Thirteen candidates for gerar's changes. Any name added here needs a branch in alterar, or the
// drawn column is listed without being changed.
const char *const kAlteraveis[] = {
    "NCM",           "CEST",          "Situacao_Tributaria_ICM_Saida_NE", "Base_ICM_Saida_NE",
    "Aliquota_ICM_Saida_NE", "Margem_Valor_Agregado", "Situacao_Tributaria_PIS_Entrada", "Aliquota_PIS",
    "Aliquota_Cofins", "Aliquota_PIS_Entrada", "Codigo_Natureza_Receita_PIS_Cofins", "Cod_Beneficio_Fiscal",
    "Observacao_nf",
};

} // namespace

// Only the index modulo 100000000 is used, so indices that differ by that amount share a barcode.
// The buffer holds the twelve digits plus the terminator.
std::string codigoDe(std::uint64_t indice) {
    char doze[24];
    std::snprintf(doze, sizeof doze, "7895%08llu", static_cast<unsigned long long>(indice % 100000000ull));
    return digitoEan13(doze);
}

ProdutoGerado gerar(std::uint64_t indice, std::uint64_t semente) {
    // The index is mixed on its own before the seed is combined in, so nearby indices under one
    // seed start from unrelated states.
    std::uint64_t estado = misturar(semente * 0x100000001B3ull ^ misturar(indice));
    // Each call advances the shared state. The order of draws (family, size, brand, unknown,
    // count, then columns) is therefore fixed, and moving or adding a draw changes every product
    // that follows from it.
    auto sortear = [&](std::uint64_t n) {
        estado = misturar(estado);
        return estado % n;
    };
    const Familia &f = kFamilias[sortear(std::size(kFamilias))];
    // Depends only on the index, not the seed, so a product keeps its barcode across seeds.
    const std::string ean = codigoDe(indice);
    // For example: "ARROZ BRANCO TIPO 1 1KG SUL". The same name goes to both sides.
    const std::string nome = cortar(std::string(f.nome) + " " + f.tamanhos[sortear(f.tamanhos.size())] + " " +
                                        kMarcas[sortear(std::size(kMarcas))],
                                    50);

    ProdutoGerado p;
    p.servico = {{"ean", ean},
                 {"nome", nome},
                 {"ncm", f.ncm},
                 {"cest", f.cest},
                 {"cst_icms", f.cstIcms},
                 {"base_icms", f.baseIcms},
                 {"aliquota_icms", f.aliquotaIcms},
                 {"base_icms_varejo", f.baseVarejo},
                 {"aliquota_icms_varejo", f.aliquotaVarejo},
                 {"perc_mva_rs", f.mvaRs},
                 {"perc_mva_outros", f.mvaOutros},
                 {"cst_pis", f.cstPis},
                 {"cst_cofins", f.cstCofins},
                 {"base_pis_cofins", f.basePisCofins},
                 {"aliquota_pis_real", f.pisReal},
                 {"aliquota_cofins_real", f.cofinsReal},
                 {"aliquota_pis_presumido", f.pisPresumido},
                 {"aliquota_cofins_presumido", f.cofinsPresumido},
                 {"natureza_operacao", f.natureza},
                 {"cbenef", f.cbenef},
                 {"csosn_icms", f.csosn},
                 {"base_legal_icms", f.baseLegal}};

    // What the comparison shows as equal for a company under Lucro Real:
    // the CEST with its seven digits, the base and rate of the ICMS the
    // situation calls for (a zero base is the full one), the real PIS and
    // COFINS rates.
    const std::string cst = f.cstIcms;
    // Substitution cases take the ICMS base and rate; every other situation takes the retail pair.
    const bool st = cst == "60" || cst == "500";
    std::string base = st ? f.baseIcms : f.baseVarejo;
    // CREAM CRACKER has base "0" under CST 60, so its host base becomes "100.0000".
    if (base == "0" || base == "0.0000" || base == "0.0") base = "100.0000";
    std::string cest = f.cest;
    // Left-pads with zeros up to seven digits: "300700" becomes "0300700", while a seven-digit
    // CEST is kept as is.
    if (!cest.empty()) cest = std::string(7 - std::min<size_t>(7, cest.size()), '0') + cest;
    // Unchanged host values are copied from the same family fields as the service's, so apart from
    // the listed changes the two sides agree.
    p.loja = {{"CODIGO", ean},
              {"Descricao", nome},
              {"NCM", f.ncm},
              {"CEST", cest},
              {"Situacao_Tributaria_ICM_Saida_NE", cst},
              {"Base_ICM_Saida_NE", base},
              {"Aliquota_ICM_Saida_NE", st ? f.aliquotaIcms : f.aliquotaVarejo},
              {"Margem_Valor_Agregado", f.mvaRs},
              {"Margem_Valor_Agregado_FE", f.mvaOutros},
              {"Situacao_Tributaria_PIS_Entrada", f.cstPis},
              {"Base_PIS_Entrada", f.basePisCofins},
              {"Aliquota_PIS_Entrada", f.pisReal},
              {"Aliquota_Cofins_Entrada", f.cofinsReal},
              {"Situacao_Tributaria_PIS", f.cstCofins},
              {"Base_PIS", f.basePisCofins},
              {"Aliquota_PIS", f.pisReal},
              {"Aliquota_Cofins", f.cofinsReal},
              {"Observacao_nf", f.baseLegal},
              {"Codigo_Natureza_Receita_PIS_Cofins", f.natureza},
              {"Cod_Beneficio_Fiscal", f.cbenef},
              {"CSOSN_Simples_NE", f.csosn}};

    // One product in fifty is unknown to the service; about a third of the
    // others are behind in one to three fields.
    p.desconhecido = sortear(50) == 0;
    // Thresholds give 0 changes for 0–64 (65%), 1 for 65–84 (20%), 2 for 85–94 (10%) and 3 for
    // 95–99 (5%). This draw happens even when the product is unknown.
    const std::uint64_t sorte = sortear(100);
    const int quantos = sorte < 65 ? 0 : sorte < 85 ? 1 : sorte < 95 ? 2 : 3;
    // With thirteen candidates and at most three wanted, the loop ends. A repeated pick is skipped
    // and drawn again, which uses up extra draws from the state.
    while (static_cast<int>(p.alterados.size()) < quantos) {
        const std::string coluna = kAlteraveis[sortear(std::size(kAlteraveis))];
        if (std::find(p.alterados.begin(), p.alterados.end(), coluna) != p.alterados.end()) continue;
        alterar(p.loja, coluna);
        p.alterados.push_back(coluna);
    }
    return p;
}

} // namespace catalogo_gerado
