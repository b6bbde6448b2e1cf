// Certificates of the sandbox: a CA made at every start and a server
// certificate for 127.0.0.1 signed by it, so clients keep TLS verification on
// and trust only the CA file written to the state folder.
#pragma once

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <filesystem>
#include <memory>
#include <string>

namespace sandbox {

struct LiberaX509 {
    void operator()(X509 *c) const { X509_free(c); }
};
struct LiberaChave {
    void operator()(EVP_PKEY *k) const { EVP_PKEY_free(k); }
};
using X509Ptr = std::unique_ptr<X509, LiberaX509>;
using ChavePtr = std::unique_ptr<EVP_PKEY, LiberaChave>;

struct Credenciais {
    X509Ptr certificadoServidor;
    ChavePtr chaveServidor;
};

// Makes the CA, the server certificate (SAN IP:127.0.0.1 and DNS:localhost)
// and a second CA that signed nothing, and writes into `pasta`:
//   ca.pem          the CA certificate the client names as its CA bundle
//   server-cert.pem the server certificate
//   server-key.pem  its private key (mode 0600)
//   other-ca.pem    the unrelated CA, for tests of a certificate that does not verify
// Throws std::runtime_error with OpenSSL's reason on failure.
Credenciais criarCredenciais(const std::filesystem::path &pasta);

// Writes `texto` to `destino` through a temporary file and a rename, so a
// reader never sees half a file.
void gravarArquivo(const std::filesystem::path &destino, const std::string &texto, bool privado = false);

} // namespace sandbox
