// Reading the tax service's answers: tag extraction, fault analysis and
// accent removal on any text.
//
// Input: the tag name, a line break, the answer.
#include "servico.h"

#include "service/module_xml.h"
#include "base/utilitarios.h"
#include "base/vb.h"

#include <pugixml.hpp>

using namespace nerim;

namespace {

// Returns false as soon as any character is one of the accented Portuguese letters listed, so an
// empty string counts as having no accents; the result checks and both accent-removal modes below
// rely on it.
bool semAcentos(const QString& s)
{
    // Static, so the list of accented letters is built once and shared by every input.
    static const QString acentos = QStringLiteral("ÁÃÂÀáãâàÉÊÈéêèÍÌÎíìîÓÔÕÒóôõòÚÙÛÜúùûüÑñÇç");
    for (QChar c : s)
        if (acentos.contains(c)) return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Static, so the message hook, the ending hook and the settings path are installed once;
    // reiniciar() then gives each input a fresh session and an empty list of shown texts.
    static fuzz::Servico servico;
    servico.reiniciar();
    const QString input = fuzz::text(data, size);
    // Without a line break the whole input is the answer and the tag is empty.
    const qsizetype nl = input.indexOf(QLatin1Char('\n'));
    const QString tag = nl < 0 ? QString() : input.left(nl);
    const QString xml = nl < 0 ? input : input.mid(nl + 1);

    // the value stands between the tag's opening and its closing
    const QString valor = Func_Buscar_Valor_Tag_XML(tag, xml);
    // Both sides go through UCase, so a value found under a tag written in another letter case
    // still passes.
    if (!valor.isEmpty())
        fuzz::check(UCase(xml).contains(UCase(u'<' + tag + u'>' + valor + QStringLiteral("</") + tag + u'>')),
                    "the value is what stands between the tags", input);

    QString mensagem;
    const QString resultado = Func_Analiza_Resposta_WebService(xml, mensagem);
    if (!resultado.isEmpty()) {
        fuzz::check(resultado.startsWith(QLatin1String("<Pradex>")) && resultado.endsWith(QLatin1String("</Pradex>")),
                    "the product data is wrapped in <Pradex>", input);
        fuzz::check(semAcentos(resultado), "the product data carries no accents", input);
        // the result element's content is written again from the document
        if (Func_Texto_Do_Elemento(xml, u"retornarInformacoesProdutoV3Result")) {
            const QByteArray utf8 = resultado.toUtf8();
            pugi::xml_document lido;
            fuzz::check(lido.load_buffer(utf8.constData(), static_cast<size_t>(utf8.size())) &&
                            !lido.first_child().next_sibling(),
                        "the result's markup is one well-formed element", input);
        }
    }

    // Each mode must keep the length, so every accented letter becomes exactly one character and
    // nothing is dropped or expanded.
    for (bool manterCaixa : {true, false}) {
        const QString sem = Func_Tira_Acentos(xml, manterCaixa);
        fuzz::check(sem.size() == xml.size() && semAcentos(sem), "accent removal keeps the length and leaves no accent", input);
        if (!manterCaixa) fuzz::check(sem == UCase(sem), "accent removal in capitals gives capitals", input);
    }
    return 0;
}
