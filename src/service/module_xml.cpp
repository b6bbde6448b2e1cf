#include "service/module_xml.h"

#include "service/escrita_xml.h"
#include "base/instalacao.h"
#include "base/registro.h"
#include "base/utilitarios.h"
#include "base/vb.h"

#include <pugixml.hpp>

#include <cstring>

namespace nerim {

namespace {
// xml.indexOf(marca, 0, Qt::CaseInsensitive) for a mark that starts with
// "<", which no other character folds to: only where a "<" stands is the
// rest compared (folding every character of a whole answer costs far more).
qsizetype marcaSemCaixa(const QString& xml, const QString& marca) {
    const QStringView texto(xml);
    for (qsizetype p = texto.indexOf(u'<'); p >= 0 && p + marca.size() <= texto.size(); p = texto.indexOf(u'<', p + 1))
        if (texto.mid(p, marca.size()).compare(marca, Qt::CaseInsensitive) == 0) return p;
    return -1;
}
} // namespace

QString Func_Buscar_Valor_Tag_XML(const QString& tag, const QString& xml) {
    QString resultado;
    ComRegraDeFalha(QStringLiteral("ModuleWeb.Func_Buscar_Valor_Tag_XML"), [&] {
        if (Trim(xml).isEmpty()) return;
        // Found without case in the text itself: no copy of it in capitals is
        // made, nor kept past the call (it may be a whole answer).
        const QString abre = u'<' + tag + u'>';
        const QString fecha = QStringLiteral("</") + tag + u'>';
        const qsizetype ini = marcaSemCaixa(xml, abre);
        const qsizetype fim = marcaSemCaixa(xml, fecha);
        if (ini < 0 || fim < 0) return;
        const qsizetype inicioValor = ini + abre.size();
        if (fim < inicioValor) throw ErroVB(5);
        resultado = xml.mid(inicioValor, fim - inicioValor);
    });
    return resultado;
}

namespace {

// One pass over the references; `estrito`: anything after "&" that is no
// reference XML defines makes the text no XML (false), else it stays as written.
bool decodificar(const QString& valor, QString& saida, bool estrito) {
    if (!valor.contains(u'&')) {
        saida += valor;
        return true;
    }
    static const std::pair<QLatin1String, char16_t> nomeadas[] = {
        {QLatin1String("amp"), u'&'}, {QLatin1String("lt"), u'<'}, {QLatin1String("gt"), u'>'},
        {QLatin1String("quot"), u'"'}, {QLatin1String("apos"), u'\''},
    };
    saida.reserve(saida.size() + valor.size());
    const qsizetype n = valor.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = valor[i];
        // References are short; a lone "&" far from any ";" is text. Looking
        // only that far keeps a value of many "&" linear.
        const qsizetype perto = c == u'&' ? QStringView(valor).mid(i + 1, 10).indexOf(u';') : -1;
        const qsizetype fim = perto < 0 ? -1 : i + 1 + perto;
        if (fim < 0) {
            if (estrito && c == u'&') return false;
            saida += c;
            continue;
        }
        const QStringView nome = QStringView(valor).mid(i + 1, fim - i - 1);
        bool feito = false;
        if (nome.startsWith(u'#')) {
            const bool hexa = nome.size() > 1 && (nome[1] == u'x' || nome[1] == u'X');
            const QStringView digitos = nome.mid(hexa ? 2 : 1);
            bool ok = !digitos.isEmpty();
            for (QChar d : digitos) {
                const char16_t u = d.unicode();
                if (!((u >= u'0' && u <= u'9') || (hexa && ((u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F')))))
                    ok = false;
            }
            const uint cp = ok ? digitos.toUInt(&ok, hexa ? 16 : 10) : 0;
            // Only characters XML allows: no NUL, no surrogate, nothing past U+10FFFF.
            const bool valido = ok && (cp == 0x9 || cp == 0xA || cp == 0xD || (cp >= 0x20 && cp <= 0xD7FF) ||
                                       (cp >= 0xE000 && cp <= 0xFFFD) || (cp >= 0x10000 && cp <= 0x10FFFF));
            if (valido) {
                const char32_t u = cp;
                saida += QString::fromUcs4(&u, 1);
                feito = true;
            }
        } else {
            for (const auto& [entidade, caractere] : nomeadas)
                if (nome == entidade) {
                    saida += QChar(caractere);
                    feito = true;
                    break;
                }
        }
        if (feito) i = fim;
        else if (estrito) return false;
        else saida += c;
    }
    return true;
}

} // namespace

QString Func_Decodificar_Entidades(const QString& valor) {
    QString saida;
    decodificar(valor, saida, false);
    return saida;
}

bool Func_Decodificar_Referencias(const QString& valor, QString& saida) { return decodificar(valor, saida, true); }

namespace {

// The first element of that local name (any prefix, any letter case) of
// `texto` read as one whole XML document with one root element; none when it
// is no such document. Values' references are left as written unless
// `decodificar`; line ends are kept.
pugi::xml_node elementoDoDocumento(const QString& texto, pugi::xml_document& documento, bool decodificar,
                                   QStringView nome) {
    // pugixml would end the document at a NUL
    if (texto.contains(QChar(0))) return {};
    const QByteArray utf8 = texto.toUtf8();
    unsigned opcoes = (pugi::parse_default | pugi::parse_ws_pcdata) & ~pugi::parse_eol;
    if (!decodificar) opcoes &= ~pugi::parse_escapes;
    if (!documento.load_buffer(utf8.constData(), static_cast<size_t>(utf8.size()), opcoes, pugi::encoding_utf8))
        return {};
    int raizes = 0;
    for (pugi::xml_node n = documento.first_child(); n; n = n.next_sibling())
        if (n.type() == pugi::node_element) ++raizes;
    if (raizes != 1) return {};
    return documento.find_node([nome](const pugi::xml_node& n) {
        if (n.type() != pugi::node_element) return false;
        const char* local = std::strrchr(n.name(), ':');
        return QString::fromUtf8(local ? local + 1 : n.name()).compare(nome, Qt::CaseInsensitive) == 0;
    });
}

// What an element holds, as markup written again from the document: values
// decoded on reading and escaped on writing, so the markup is well formed
// whatever quotes or references the service used; comments are no data.
std::optional<QString> conteudoDoElemento(const QString& texto, QStringView nome) {
    pugi::xml_document documento;
    const pugi::xml_node achado = elementoDoDocumento(texto, documento, true, nome);
    if (!achado) return std::nullopt;
    EscritaTexto escrita;
    for (pugi::xml_node n = achado.first_child(); n; n = n.next_sibling())
        n.print(escrita, "", pugi::format_raw | pugi::format_no_empty_element_tags, pugi::encoding_utf8);
    return QString::fromStdString(escrita.texto);
}

} // namespace

std::optional<QString> Func_Texto_Do_Elemento(const QString& texto, QStringView nome) {
    pugi::xml_document documento;
    // References are decoded below, as the text's values always were; line
    // ends stay as the service wrote them (a fault's first line is cut at one).
    const pugi::xml_node achado = elementoDoDocumento(texto, documento, false, nome);
    if (!achado) return std::nullopt;
    // In document order, without recursion: an answer may nest elements
    // as deep as its size allows.
    QString valor;
    pugi::xml_node n = achado.first_child();
    while (n) {
        if (n.type() == pugi::node_pcdata) valor += Func_Decodificar_Entidades(QString::fromUtf8(n.value()));
        else if (n.type() == pugi::node_cdata) valor += QString::fromUtf8(n.value());
        if (n.first_child()) {
            n = n.first_child();
            continue;
        }
        while (n != achado && !n.next_sibling()) n = n.parent();
        n = n == achado ? pugi::xml_node() : n.next_sibling();
    }
    return valor;
}

QString Func_Analiza_Resposta_WebService(const QString& resposta, QString& mensagem) {
    QString resultado;
    ComRegraDeFalha(QStringLiteral("ModuleWeb.Func_Analiza_Resposta_WebService"), [&] {
        if (Trim(resposta).isEmpty()) return;
        static const QString tagResultado = QStringLiteral("retornarInformacoesProdutoV3Result");
        // The result and the fault are elements of the document, never a
        // tag found in its text (a comment or a value may hold one).
        if (const std::optional<QString> dados = conteudoDoElemento(resposta, tagResultado)) {
            if (!Trim(*dados).isEmpty())
                resultado = QStringLiteral("<Pradex>") + Func_Tira_Acentos(*dados, true) + QStringLiteral("</Pradex>");
            return;
        }
        mensagem = Func_Texto_Do_Elemento(resposta, u"faultstring").value_or(QString());
        QString marcador;
        if (!Trim(mensagem).isEmpty()) {
            const QString m = UCase(mensagem);
            if (m.contains(QStringLiteral("SYSTEM.EXCEPTION:"))) marcador = QStringLiteral("SYSTEM.EXCEPTION:");
            else if (m.contains(QStringLiteral("PROTOCOLS.SOAPEXCEPTION:")))
                marcador = QStringLiteral("PROTOCOLS.SOAPEXCEPTION:");
        }
        if (mensagem.isEmpty()) {
            mensagem = Func_Buscar_Valor_Tag_XML(QStringLiteral("BODY"), resposta);
            mensagem.remove(QStringLiteral("\r\n"));
        }
        if (!marcador.isEmpty()) {
            // Positions are plain sizes here: a long fault string must not overflow.
            const qsizetype inicio = UCase(mensagem).indexOf(marcador) + marcador.size();
            const qsizetype parada = mensagem.indexOf(QStringLiteral("\r\n"), inicio);
            if (parada >= 0) mensagem = Trim(mensagem.mid(inicio, parada - inicio));
        }
        if (Trim(mensagem).isEmpty())
            resultado = QStringLiteral("<Pradex>") + Func_Tira_Acentos(resposta, true) + QStringLiteral("</Pradex>");
        // Decoded, a fault may show a password the answer wrote as references.
        else mensagem = Func_Mascarar_Segredos(mensagem);
    });
    return resultado;
}

} // namespace nerim
