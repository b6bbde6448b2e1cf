#include "service/module_xml.h"

#include "base/registro.h"
#include "base/utilitarios.h"
#include "base/vb.h"

namespace nerim {

QString Func_Buscar_Valor_Tag_XML(const QString& tag, const QString& xml) {
    QString resultado;
    ComRegraDeFalha(QStringLiteral("ModuleWeb.Func_Buscar_Valor_Tag_XML"), [&] {
        if (Trim(xml).isEmpty()) return;
        const QString abre = u'<' + UCase(tag) + u'>';
        const QString fecha = QStringLiteral("</") + UCase(tag) + u'>';
        // Callers read many tags of one text: its capitals are made once. The
        // copy kept shares the text's data, so the same data means the same text.
        thread_local QString ultimo, ultimoMaiusculo;
        if (xml.constData() != ultimo.constData() || xml.size() != ultimo.size()) {
            ultimoMaiusculo = UCase(xml);
            ultimo = xml;
        }
        const QString& maiusculo = ultimoMaiusculo;
        const qsizetype ini = maiusculo.indexOf(abre);
        const qsizetype fim = maiusculo.indexOf(fecha);
        if (ini < 0 || fim < 0) return;
        const qsizetype inicioValor = ini + abre.size();
        if (fim < inicioValor) throw ErroVB(5);
        resultado = xml.mid(inicioValor, fim - inicioValor);
    });
    return resultado;
}

QString Func_Analiza_Resposta_WebService(const QString& resposta, QString& mensagem) {
    QString resultado;
    ComRegraDeFalha(QStringLiteral("ModuleWeb.Func_Analiza_Resposta_WebService"), [&] {
        if (Trim(resposta).isEmpty()) return;
        static const QString tagResultado = QStringLiteral("retornarInformacoesProdutoV3Result");
        if (resposta.contains(tagResultado)) {
            const QString dados = Func_Buscar_Valor_Tag_XML(tagResultado, resposta);
            if (!Trim(dados).isEmpty())
                resultado = QStringLiteral("<Pradex>") + Func_Tira_Acentos(dados, true) + QStringLiteral("</Pradex>");
            return;
        }
        mensagem = Func_Buscar_Valor_Tag_XML(QStringLiteral("faultstring"), resposta);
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
    });
    return resultado;
}

} // namespace nerim
