// The sandbox's answers to retornarInformacoesProdutoV3: the request read
// with pugixml, the catalogue searched, the answer or fault written the way an
// ASP.NET web service writes them.
#pragma once

#include <filesystem>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace sandbox {

inline constexpr const char *kNamespaceServico = "http://www.pradex.com.br/servicos/";
inline constexpr const char *kOperacao = "retornarInformacoesProdutoV3";
inline constexpr const char *kCaminho = "/webservices/wsProdutos.asmx";

// Barcodes with a fixed behaviour instead of a catalogue search.
inline constexpr const char *kEanRespostaVazia = "0000000000200"; // 200, result without products
inline constexpr const char *kEanErro500Vazio = "0000000000500";  // 500, empty body
inline constexpr const char *kEanPaginaHtml = "0000000000503";    // 503, the web server's HTML error page
inline constexpr const char *kEanMuitos = "0000000000100";        // `limite` products (100 when none)
inline constexpr const char *kEanSemResposta = "0000000000999";   // no answer until the server stops

struct Conta {
    std::string usuario;
    std::string senha;
};

struct Produto {
    std::string ean;
    std::string nome;
    std::string ncm;
    std::string nomeDobrado; // for searching: lower case, accents off
    std::vector<std::pair<std::string, std::string>> campos; // tag, value (decoded), in file order
};

class Catalogo {
public:
    // Throws std::runtime_error with a readable reason.
    static Catalogo carregar(const std::filesystem::path &arquivo);

    // Adds products 1 to `quantos` of the generated catalogue of `semente`
    // (those the service knows). Throws when a barcode is already there.
    void gerar(std::uint64_t quantos, std::uint64_t semente);

    const std::vector<Produto> &produtos() const { return produtos_; }
    // The product with that barcode, or nullptr.
    const Produto *porEan(const std::string &ean) const;

private:
    void adicionar(Produto p, const std::string &origem);

    std::vector<Produto> produtos_;
    std::unordered_map<std::string, size_t> indiceEan_;
};

struct Pedido {
    std::string contentType;               // empty when absent
    std::optional<std::string> soapAction; // as sent, quotes included
    std::string corpo;
};

struct Resposta {
    int status = 200;
    std::string corpo;
    std::string tipo; // Content-Type; only with a body
    bool semResposta = false; // hold the request until the server stops
};

struct Configuracao {
    std::string namespaceServico = kNamespaceServico;
    std::vector<Conta> contas;
};

Resposta atender(const Catalogo &catalogo, const Configuracao &config, const Pedido &pedido);

// The web server's own page when the service is down (status 503).
Resposta paginaIndisponivel();

// Lower case and without the accents of Latin-1 letters, for searching by name.
std::string dobrar(const std::string &texto);

} // namespace sandbox
