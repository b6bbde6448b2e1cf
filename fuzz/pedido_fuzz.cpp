// The request to the tax service and its masked copy: built from the
// account's user name and password, the barcode, the name and the
// settings' namespace, it is one document whose values read back as given,
// and the copy that goes to logs and saved files holds no password.
//
// Input: user name, password, barcode, name and namespace, separated by
// the byte FF (which UTF-8 never holds).
#include "servico.h"

#include "service/module_web.h"
#include "base/instalacao.h"
#include "base/utilitarios.h"
#include "base/vb.h"

#include <QFile>

#include <pugixml.hpp>

using namespace nerim;

namespace {

// What an XML reader gives back of a value: line ends as one line feed, and
// in an attribute every white space character a blank.
QString comoLido(QString v, bool atributo)
{
    v.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    if (atributo) v.replace(u'\n', u' ').replace(u'\t', u' ');
    return v;
}

QString texto(pugi::xml_node n) { return QString::fromUtf8(n.text().get()); }

// The elements under the request's operation, by name, in order.
QStringList filhos(pugi::xml_node n)
{
    QStringList nomes;
    for (pugi::xml_node f = n.first_child(); f; f = f.next_sibling()) nomes << QString::fromUtf8(f.name());
    return nomes;
}

pugi::xml_node operacao(const pugi::xml_document& d)
{
    return d.child("soap:Envelope").child("soap:Body").child("retornarInformacoesProdutoV3");
}

bool ler(pugi::xml_document& d, const QString& xml)
{
    const QByteArray b = xml.toUtf8();
    return bool(d.load_buffer(b.constData(), std::size_t(b.size()), pugi::parse_default | pugi::parse_ws_pcdata | pugi::parse_declaration,
                              pugi::encoding_utf8));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static fuzz::Servico servico;
    static const QString ini = qEnvironmentVariable("NERIMPRADEX_INI");
    servico.reiniciar();
    QStringList v;
    for (const QByteArray& parte : QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)).split('\xff'))
        v << QString::fromUtf8(parte);
    while (v.size() < 5) v << QString();
    const QString &usuario = v[0], &senha = v[1], &ean = v[2], &nome = v[3];
    // The namespace is an ini value: one line, no line break.
    const QString ns = QString(v[4]).remove(u'\n').remove(u'\r');
    {
        QFile f(ini);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) fuzz::fail("cannot write the settings", ini);
        f.write("[Servico]\nNamespace=" + ns.toUtf8() + "\n");
    }
    recarregarInstalacao();
    fuzz::check(instalacao().problema.isEmpty() && instalacao().servicoNamespace == ns, "the namespace is read", ns);

    const long caixas = servico.msgs->mostradas;
    const QString pedido = Func_Monta_XML_Para_Post_Pradex(usuario, senha, ean, nome);
    const QString detalhe = v.join(QStringLiteral(" | ")) + QStringLiteral("\n=> ") + pedido;
    fuzz::check(servico.msgs->mostradas == caixas, "the request is built without an error", detalhe);

    // One document of a fixed shape, every value read back as given.
    pugi::xml_document doc;
    if (!ler(doc, pedido)) {
        // only a NUL, which the text of a document cannot hold, may stop it
        fuzz::check(v.join(QString()).contains(QChar(0)), "the request is a well-formed document", detalhe);
        return 0;
    }
    const pugi::xml_node op = operacao(doc);
    fuzz::check(filhos(op) == QStringList{"usuario", "senha", "ean", "ncm", "nome", "uf", "limite"} &&
                    filhos(doc.child("soap:Envelope")) == QStringList{"soap:Body"},
                "no value adds or removes an element", detalhe);
    fuzz::check(texto(op.child("usuario")) == comoLido(usuario, false) && texto(op.child("senha")) == comoLido(senha, false) &&
                    texto(op.child("ean")) == comoLido(ean, false) && texto(op.child("nome")) == comoLido(nome, false),
                "the values read back as given", detalhe);
    fuzz::check(QString::fromUtf8(op.attribute("xmlns").value()) == comoLido(ns, true), "the namespace reads back", detalhe);

    // The copy for logs and saved files: the password element gives way to
    // ten "#", nothing else changes.
    const QString mascarado = Func_Mascarar_Senha(pedido);
    if (Trim(senha).isEmpty()) {
        fuzz::check(mascarado == pedido, "a blank password leaves the request as it is", detalhe);
        return 0;
    }
    const qsizetype ini0 = pedido.indexOf(QStringLiteral("<senha>")), fim = pedido.indexOf(QStringLiteral("</senha>"));
    const QString esperado = pedido.left(ini0) + QString(10, u'#') + pedido.mid(fim + 8);
    fuzz::check(mascarado == esperado, "the password element, and only it, is masked",
                detalhe + QStringLiteral("\n=> ") + mascarado);
    return 0;
}
