// The clipboard holder's input: the bytes it reads on its standard input
// become the text it serves as UTF8_STRING (as given) and as STRING (Latin-1).
//
// Input: a mode byte, then
//   0 (even): the bytes the holder reads, as they come (any bytes);
//   1 (odd):  the text the module hands over, as UTF-16 code units (two
//             bytes each, lone surrogates too), sent the way the module
//             sends it (UTF-8).
#include "fuzz_input.h"

#include "platform/texto_guardiao.h"

#include <QByteArray>
#include <QList>
#include <QStringDecoder>

#include <string>

using nerim::plataforma::textoLatin1;

namespace {

// What the Latin-1 form may not change: every ASCII byte but "?" stays, in
// order, and none is made up ("|" or a line break would add an item or a
// line to the host's text).
std::string asciiSemInterrogacao(const std::string& s)
{
    std::string r;
    for (char c : s)
        if (static_cast<unsigned char>(c) < 0x80 && c != '?') r += c;
    return r;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) return 0;
    std::string entrada;
    QString texto;   // the text a reader must get, when the bytes are UTF-8
    bool utf8 = false;
    if (data[0] % 2 == 0) {
        entrada.assign(reinterpret_cast<const char*>(data + 1), size - 1);
        // a byte order mark is a character of the text here
        QStringDecoder d(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
        texto = d.decode(QByteArrayView(entrada.data(), qsizetype(entrada.size())));
        utf8 = !d.hasError();
    } else {
        const std::size_t unidades = (size - 1) / 2;
        for (std::size_t i = 0; i < unidades; ++i)
            texto += QChar(char16_t(data[1 + 2 * i] | data[2 + 2 * i] << 8));
        const QByteArray b = texto.toUtf8();
        entrada.assign(b.constData(), std::size_t(b.size()));
        // what survives the module's own encoding (a lone surrogate does not)
        QStringDecoder d(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
        texto = d.decode(b);
        utf8 = true;
        nerim::fuzz::check(!d.hasError(), "the module hands over UTF-8", texto);
    }

    const std::string latin1 = textoLatin1(entrada);
    const QString detalhe = QString::fromLatin1(QByteArray::fromStdString(entrada).toHex(' '));
    nerim::fuzz::check(latin1.size() <= entrada.size(), "the Latin-1 form is never longer", detalhe);
    nerim::fuzz::check(asciiSemInterrogacao(latin1) == asciiSemInterrogacao(entrada),
                       "the Latin-1 form keeps every ASCII byte and adds none", detalhe);
    if (utf8) {
        // one byte a character, "?" for those Latin-1 lacks
        std::string esperado;
        for (char32_t cp : texto.toUcs4()) esperado += cp < 0x100 ? char(cp) : '?';
        nerim::fuzz::check(latin1 == esperado, "the Latin-1 form of UTF-8 is its characters", detalhe);
    }
    return 0;
}
