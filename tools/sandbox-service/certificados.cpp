/*
 * Builds a throwaway certificate setup with OpenSSL and writes it out as PEM files.
 * criarCredenciais makes a self-signed CA, a server key and certificate signed by that CA, and a
 * second self-signed CA that signs nothing. certificado does the shared work: serial, validity,
 * subject, issuer, extensions and signature. Every OpenSSL check goes through exigir, which turns
 * a failure into std::runtime_error carrying OpenSSL's queued reasons. gravarArquivo writes each
 * PEM beside its destination and renames it into place, and ca.pem is written last.
 */
#include "certificados.h"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509v3.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace sandbox {
namespace {

// Drains the whole thread-local OpenSSL error queue, joining entries with "; ", so the message
// carries every reason and the queue starts empty for the next call. With nothing queued, the
// message is just `oque`.
[[noreturn]] void falhaOpenSSL(const std::string &oque) {
    std::string motivo;
    char buf[256];
    while (unsigned long e = ERR_get_error()) {
        ERR_error_string_n(e, buf, sizeof buf);
        if (!motivo.empty()) motivo += "; ";
        motivo += buf;
    }
    throw std::runtime_error(oque + (motivo.empty() ? std::string() : ": " + motivo));
}

// Keeps each OpenSSL check to one line, and returns normally only when ok is true.
void exigir(bool ok, const char *oque) {
    if (!ok) falhaOpenSSL(oque);
}

ChavePtr novaChave() {
    // P-256: quick to make at every start and accepted by every TLS client.
    ChavePtr k(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
    exigir(k != nullptr, "could not make a key");
    return k;
}

// Draws 16 random bytes for a 128-bit serial. Clearing the top bit keeps the integer positive, and
// setting the low bit keeps the first byte non-zero, so BN_bin2bn keeps all 16 bytes. For example,
// a first byte of 0x80 becomes 0x00 and then 0x01.
void numeroSerieAleatorio(X509 *c) {
    unsigned char bytes[16];
    exigir(RAND_bytes(bytes, sizeof bytes) == 1, "could not draw a serial number");
    bytes[0] &= 0x7f; // positive
    bytes[0] |= 0x01; // and without a leading zero byte
    // The BIGNUM is only a bridge into the serial the certificate already holds, and the
    // unique_ptr frees it on every path, the throw included.
    std::unique_ptr<BIGNUM, decltype(&BN_free)> bn(BN_bin2bn(bytes, sizeof bytes, nullptr), BN_free);
    exigir(bn != nullptr && BN_to_ASN1_INTEGER(bn.get(), X509_get_serialNumber(c)) != nullptr,
           "could not set the serial number");
}

// Builds one v3 extension from its config-string form, such as "critical,CA:FALSE". The context
// names both certificates: "hash" takes the subject's public key, and "keyid:always" reads the
// issuer, so the public key must be set before this runs.
void extensao(X509 *c, X509 *emissor, int nid, const char *valor) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, emissor, c, nullptr, nullptr, 0);
    X509_EXTENSION *ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, valor);
    exigir(ext != nullptr, "could not build a certificate extension");
    // The extension is freed before the check, so it is released on both outcomes.
    const bool ok = X509_add_ext(c, ext, -1) == 1;
    X509_EXTENSION_free(ext);
    exigir(ok, "could not add a certificate extension");
}

// A certificate for `chave`; self-signed when `emissor` is null.
X509Ptr certificado(const char *nomeComum, EVP_PKEY *chave, bool autoridade, X509 *emissor,
                    EVP_PKEY *chaveEmissor) {
    X509Ptr c(X509_new());
    exigir(c != nullptr, "could not make a certificate");
    // Version 3 is needed for the extensions added below.
    exigir(X509_set_version(c.get(), X509_VERSION_3) == 1, "could not set the certificate version");
    numeroSerieAleatorio(c.get());
    // An hour back, for clocks slightly apart; a year ahead, longer than any run.
    exigir(X509_gmtime_adj(X509_getm_notBefore(c.get()), -3600) != nullptr &&
               X509_gmtime_adj(X509_getm_notAfter(c.get()), 365L * 24 * 3600) != nullptr,
           "could not set the validity");
    // Set before any extension, because the subject key identifier hash is taken from this key.
    exigir(X509_set_pubkey(c.get(), chave) == 1, "could not set the public key");

    X509_NAME *nome = X509_get_subject_name(c.get());
    exigir(X509_NAME_add_entry_by_txt(nome, "O", MBSTRING_ASC,
                                      reinterpret_cast<const unsigned char *>("NerimPradex sandbox"), -1, -1,
                                      0) == 1 &&
               X509_NAME_add_entry_by_txt(nome, "CN", MBSTRING_ASC,
                                          reinterpret_cast<const unsigned char *>(nomeComum), -1, -1, 0) == 1,
           "could not set the subject");
    // When self-signed, the certificate is its own issuer: the issuer name copies the subject just
    // set, and the authority key identifier resolves to its own key.
    X509 *assinante = emissor ? emissor : c.get();
    exigir(X509_set_issuer_name(c.get(), X509_get_subject_name(assinante)) == 1, "could not set the issuer");

    extensao(c.get(), assinante, NID_subject_key_identifier, "hash");
    extensao(c.get(), assinante, NID_authority_key_identifier, "keyid:always");
    if (autoridade) {
        extensao(c.get(), assinante, NID_basic_constraints, "critical,CA:TRUE,pathlen:0");
        extensao(c.get(), assinante, NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        extensao(c.get(), assinante, NID_basic_constraints, "critical,CA:FALSE");
        extensao(c.get(), assinante, NID_key_usage, "critical,digitalSignature");
        extensao(c.get(), assinante, NID_ext_key_usage, "serverAuth");
        extensao(c.get(), assinante, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
    }
    // The signing key follows the same choice as assinante: the issuer's key when there is an
    // issuer, otherwise the certificate's own key.
    exigir(X509_sign(c.get(), emissor ? chaveEmissor : chave, EVP_sha256()) > 0, "could not sign the certificate");
    return c;
}

// The pointer from BIO_get_mem_data is valid only while the BIO lives, so the bytes are copied
// into the string before the BIO is freed.
std::string emPEM(X509 *c) {
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), BIO_free);
    exigir(bio && PEM_write_bio_X509(bio.get(), c) == 1, "could not write a certificate");
    char *dados = nullptr;
    const long n = BIO_get_mem_data(bio.get(), &dados);
    return std::string(dados, static_cast<size_t>(n));
}

// The key is written unencrypted, with no cipher and no passphrase, which is why its file is
// written with privado set.
std::string emPEM(EVP_PKEY *k) {
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), BIO_free);
    exigir(bio && PEM_write_bio_PrivateKey(bio.get(), k, nullptr, nullptr, 0, nullptr, nullptr) == 1,
           "could not write the private key");
    char *dados = nullptr;
    const long n = BIO_get_mem_data(bio.get(), &dados);
    return std::string(dados, static_cast<size_t>(n));
}

} // namespace

// The temporary file sits beside the destination, so the rename stays within one directory and
// replaces the old file in one step.
void gravarArquivo(const std::filesystem::path &destino, const std::string &texto, bool privado) {
    const std::filesystem::path temp = destino.string() + ".tmp";
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, privado ? 0600 : 0644);
    if (fd < 0) throw std::runtime_error("cannot write " + temp.string() + ": " + std::strerror(errno));
    size_t feito = 0;
    // write may take fewer bytes than asked, so the loop advances by what was written, and EINTR
    // retries the same slice.
    while (feito < texto.size()) {
        const ssize_t n = ::write(fd, texto.data() + feito, texto.size() - feito);
        if (n < 0) {
            if (errno == EINTR) continue;
            // errno is saved first, because close may overwrite it.
            const int e = errno;
            ::close(fd);
            throw std::runtime_error("cannot write " + temp.string() + ": " + std::strerror(e));
        }
        feito += static_cast<size_t>(n);
    }
    if (::close(fd) != 0) throw std::runtime_error("cannot write " + temp.string() + ": " + std::strerror(errno));
    // std::filesystem::rename reports failure as filesystem_error, itself a std::runtime_error, so
    // callers catching that see it too.
    std::filesystem::rename(temp, destino);
}

// Keys are new on every call, so each run has a new CA and clients must reread ca.pem. The CA key
// never leaves this function; only the server key and certificate are returned.
Credenciais criarCredenciais(const std::filesystem::path &pasta) {
    ChavePtr chaveCA = novaChave();
    X509Ptr ca = certificado("NerimPradex sandbox CA", chaveCA.get(), true, nullptr, nullptr);

    Credenciais r;
    r.chaveServidor = novaChave();
    r.certificadoServidor = certificado("127.0.0.1", r.chaveServidor.get(), false, ca.get(), chaveCA.get());

    // The unrelated CA has its own key, so verifying the server certificate against it fails.
    ChavePtr chaveOutra = novaChave();
    X509Ptr outra = certificado("Unrelated CA", chaveOutra.get(), true, nullptr, nullptr);

    gravarArquivo(pasta / "server-key.pem", emPEM(r.chaveServidor.get()), true);
    gravarArquivo(pasta / "server-cert.pem", emPEM(r.certificadoServidor.get()));
    gravarArquivo(pasta / "other-ca.pem", emPEM(outra.get()));
    // Last, so a client that finds ca.pem finds a server certificate matching it.
    gravarArquivo(pasta / "ca.pem", emPEM(ca.get()));
    return r;
}

} // namespace sandbox
