#include "service/produtos_resposta.h"

#include <vector>

#include "service/module_xml.h"

#include <QSet>

#include <pugixml.hpp>

#include <cstring>

namespace nerim {

namespace {

const QString kMarca = QStringLiteral("<Produto>");

bool ehProduto(pugi::xml_node n) { return n.type() == pugi::node_element && std::strcmp(n.name(), "Produto") == 0; }

QString lerProduto(pugi::xml_node produto, int ordem, ProdutoResposta& p) {
    const QString qual = QStringLiteral(" do produto ") + QString::number(ordem);
    QSet<QString> vistos;   // the fields' names, case folded
    for (pugi::xml_node campo : produto.children()) {
        if (campo.type() != pugi::node_element) continue;
        const QString nome = QString::fromUtf8(campo.name());
        QString valor;
        for (pugi::xml_node parte : campo.children()) {
            switch (parte.type()) {
            case pugi::node_pcdata:
                if (!Func_Decodificar_Referencias(QString::fromUtf8(parte.value()), valor))
                    return QStringLiteral("o campo <") + nome + u'>' + qual +
                           QStringLiteral(" tem uma referência que o XML não define");
                break;
            case pugi::node_cdata: valor += QString::fromUtf8(parte.value()); break;
            case pugi::node_element:
                return QStringLiteral("o campo <") + nome + u'>' + qual + QStringLiteral(" tem um elemento dentro (<") +
                       QString::fromUtf8(parte.name()) + QStringLiteral(">)");
            default: break;
            }
        }
        const qsizetype antes = vistos.size();
        vistos.insert(nome.toCaseFolded());
        if (vistos.size() == antes)
            return QStringLiteral("o campo <") + nome + u'>' + qual + QStringLiteral(" aparece mais de uma vez");
        p.campos.append({nome, valor});
    }
    return {};
}

// The document's products, without looking at the text they came from.
LeituraResposta lerDocumento(const QString& texto) {
    LeituraResposta r;
    // pugixml ends the document at a NUL; the text read after it would still
    // be read (a "<Produto>" there would be offered).
    if (const qsizetype nul = texto.indexOf(QChar(0)); nul >= 0) {
        r.problema = QStringLiteral("a resposta tem um caractere NUL (posição ") + QString::number(nul) + u')';
        return r;
    }
    const QByteArray utf8 = texto.toUtf8();
    pugi::xml_document documento;
    // References stay as written (they are resolved above, strictly); text of
    // blanks is kept, as a value may be one.
    const pugi::xml_parse_result analise = documento.load_buffer(
        utf8.constData(), static_cast<size_t>(utf8.size()),
        (pugi::parse_default | pugi::parse_declaration | pugi::parse_doctype | pugi::parse_ws_pcdata) &
            ~pugi::parse_escapes,
        pugi::encoding_utf8);
    if (!analise) {
        r.problema = QString::fromUtf8(analise.description()) + QStringLiteral(" (byte ") +
                     QString::number(static_cast<qlonglong>(analise.offset)) + u')';
        return r;
    }
    int raizes = 0;
    for (pugi::xml_node n = documento.first_child(); n; n = n.next_sibling()) {
        if (n.type() == pugi::node_element) ++raizes;
        // SOAP forbids it, and it could declare entities of its own.
        if (n.type() == pugi::node_doctype) {
            r.problema = QStringLiteral("a resposta traz uma declaração de tipo de documento (<!DOCTYPE>)");
            return r;
        }
    }
    if (raizes != 1) {
        r.problema = QStringLiteral("o documento tem %1 elementos na raiz, e não um").arg(raizes);
        return r;
    }
    struct Percurso : pugi::xml_tree_walker {
        QString problema;
        QList<ProdutoResposta> produtos;
        bool for_each(pugi::xml_node& n) override {
            // XML allows no "<" in an attribute's value, but pugixml takes it.
            for (pugi::xml_attribute a : n.attributes())
                if (std::strchr(a.value(), '<')) {
                    problema = QStringLiteral("um atributo tem \"<\" no valor (elemento no byte ") +
                               QString::number(static_cast<qlonglong>(n.offset_debug())) + u')';
                    return false;
                }
            if (!ehProduto(n)) return true;
            for (pugi::xml_node acima = n.parent(); acima; acima = acima.parent())
                if (ehProduto(acima)) {
                    problema = QStringLiteral("um produto está dentro de outro");
                    return false;
                }
            ProdutoResposta p;
            problema = lerProduto(n, static_cast<int>(produtos.size()) + 1, p);
            if (!problema.isEmpty()) return false;
            produtos.append(std::move(p));
            return true;
        }
    } percurso;
    documento.traverse(percurso);
    r.problema = percurso.problema;
    if (r.problema.isEmpty()) r.produtos = std::move(percurso.produtos);
    return r;
}

} // namespace

QString ProdutoResposta::valor(const QString& campo) const {
    // Letter case changes no length: only names of the same length compared.
    for (const auto& [nome, v] : campos)
        if (nome.size() == campo.size() && nome.compare(campo, Qt::CaseInsensitive) == 0) return v;
    return {};
}

QStringList Func_Fragmentos_Produto(const QString& texto) {
    QStringList fragmentos;
    QStringList pedacos = texto.split(kMarca);
    pedacos.removeFirst();
    for (const QString& pedaco : pedacos) {
        const qsizetype fim = pedaco.indexOf(QStringLiteral("</Produto>"), 0, Qt::CaseInsensitive);
        fragmentos.append(kMarca + (fim < 0 ? QString() : pedaco.left(fim)) + QStringLiteral("</Produto>"));
    }
    return fragmentos;
}

namespace {
struct Lida {
    QString texto;
    LeituraResposta leitura;
};
thread_local int abertas = 0;   // LeiturasDaTroca alive on this thread
thread_local std::vector<Lida> lidas;

// Kept while a LeiturasDaTroca lives on this thread.
void lembrar(const QString& texto, const LeituraResposta& leitura) {
    // an answer has a few products: a longer list is another use
    if (lidas.size() >= 16) lidas.clear();
    lidas.push_back({texto, leitura});
}

const LeituraResposta* lembrada(const QString& texto) {
    // The same text, whether it shares the data or was cut again from the
    // answer (the chosen product is).
    for (const Lida& l : lidas)
        if (l.texto.size() == texto.size() && (l.texto.constData() == texto.constData() || l.texto == texto))
            return &l.leitura;
    return nullptr;
}
} // namespace

LeituraResposta Func_Ler_Resposta(const QString& texto) {
    LeituraResposta r = lerDocumento(texto);
    if (!r.problema.isEmpty()) return r;
    // What is stored and chosen is the text: each piece must be its product.
    const QStringList fragmentos = Func_Fragmentos_Produto(texto);
    const auto recusar = [&r](const QString& problema) {
        r.produtos.clear();
        r.problema = problema;
        return r;
    };
    if (fragmentos.size() != r.produtos.size())
        return recusar(QStringLiteral("o texto tem %1 marcas <Produto> e o documento %2 produtos")
                           .arg(fragmentos.size())
                           .arg(r.produtos.size()));
    for (qsizetype i = 0; i < fragmentos.size(); ++i) {
        const LeituraResposta sozinho = lerDocumento(fragmentos[i]);
        if (!sozinho.problema.isEmpty() || sozinho.produtos.size() != 1 ||
            sozinho.produtos[0].campos != r.produtos[i].campos)
            return recusar(QStringLiteral("o produto ") + QString::number(i + 1) +
                           QStringLiteral(" não se lê no texto como no documento"));
        r.produtos[i].fragmento = fragmentos[i];
    }
    // The chosen product is read again by the steps after this one.
    Func_Lembrar_Leitura(r);
    return r;
}

void Func_Lembrar_Leitura(const LeituraResposta& resposta) {
    if (abertas == 0 || !resposta.problema.isEmpty()) return;
    // A fragment alone reads as its product in the whole answer (checked
    // there): the same fields, no fragment of its own.
    for (const ProdutoResposta& p : resposta.produtos) {
        LeituraResposta sozinho;
        sozinho.produtos.append(ProdutoResposta{{}, p.campos});
        lembrar(p.fragmento, sozinho);
    }
}

LeiturasDaTroca::LeiturasDaTroca() { ++abertas; }

LeiturasDaTroca::~LeiturasDaTroca() {
    if (--abertas == 0) lidas = {};   // the memory too: nothing of an answer stays
}

LeituraResposta Func_Ler_Produto(const QString& xml) {
    if (xml.trimmed().isEmpty()) return {};
    if (abertas == 0) return lerDocumento(xml);
    if (const LeituraResposta* l = lembrada(xml)) return *l;
    lembrar(xml, lerDocumento(xml));
    return lidas.back().leitura;
}

QString LeituraResposta::valor(const QString& campo) const {
    if (!problema.isEmpty() || produtos.isEmpty()) return {};
    return produtos.first().valor(campo);
}

QString Func_Valor_Produto(const QString& campo, const QString& xml) { return Func_Ler_Produto(xml).valor(campo); }

QString Func_Problema_Produto(const QString& xml) { return Func_Ler_Produto(xml).problema; }

} // namespace nerim
