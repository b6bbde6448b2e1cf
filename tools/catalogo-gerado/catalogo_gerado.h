// A catalogue of any size made from a seed: what the tax service says of
// each product and what a host database holds for it, mostly the same, now
// and then one to three fields behind. The sandbox answers from it and
// nerim-base-demo makes the matching host database, so the catalogue review
// can be tried and measured at scale. Same index and seed, same product.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace catalogo_gerado {

using Campos = std::vector<std::pair<std::string, std::string>>;

struct ProdutoGerado {
    // The service's elements in the catalogue's order (ean, nome, ncm ...),
    // values as the service writes them (decimal point).
    Campos servico;
    // Columns of the host's Tabela_Pro (CODIGO, Descricao, NCM ...), values
    // as text with a decimal point; an empty value is a Null.
    Campos loja;
    // The service does not know this product ("EAN ou Nome não localizado.").
    bool desconhecido = false;
    // Host columns that differ from the service's proposal.
    std::vector<std::string> alterados;
};

// Product `indice` (from 1) of the catalogue of `semente`.
ProdutoGerado gerar(std::uint64_t indice, std::uint64_t semente);

// Its barcode alone (EAN-13, prefix 7895, the index in the next eight digits).
std::string codigoDe(std::uint64_t indice);

} // namespace catalogo_gerado
