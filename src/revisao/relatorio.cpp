#include "revisao/relatorio.h"

#include "revisao/painel.h"
#include "revisao/planilha.h"

#include <QDataStream>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>
#include <QRegularExpression>
#include <QSaveFile>

#include <algorithm>

namespace nerim::revisao {

namespace {

// Only inline style and script: the page must open anywhere, offline, and
// never reach out (a value from the service cannot load anything either).
const char* const kCabecalhoHtml = R"(<!DOCTYPE html>
<html lang="pt-BR">
<head>
<meta charset="utf-8">
<meta http-equiv="Content-Security-Policy" content="default-src 'none'; style-src 'unsafe-inline'; script-src 'unsafe-inline'">
<meta name="viewport" content="width=device-width, initial-scale=1">
)";

const char* const kEstilo = R"(<style>
body{font-family:"DejaVu Sans",Arial,sans-serif;margin:1.5em auto;max-width:60em;padding:0 1em;color:#222}
h1{font-size:1.5em;margin-bottom:.2em}
h2{font-size:1.2em;border-bottom:2px solid #ddd;padding-bottom:.2em;margin-top:1.6em}
h3{font-size:1em;margin:0 0 .4em}
.info{color:#555;margin-top:0}
.aviso{background:#fff4d6;border:1px solid #e0b84c;padding:.5em .8em}
table{border-collapse:collapse;width:100%}
th,td{border:1px solid #ccc;padding:.25em .5em;text-align:left;vertical-align:top}
th{background:#f2f2f2}
table.resumo{width:auto;min-width:24em}
table.resumo td{text-align:right;font-weight:bold}
table.comparacao td:nth-child(2),table.comparacao td:nth-child(3){text-align:right;width:22%}
tr.dif td{color:#c00000;font-weight:bold;font-style:italic}
.produto{margin:1.2em 0;page-break-inside:avoid}
.codigo{font-family:"DejaVu Sans Mono",monospace}
.ndifs{color:#b00;font-weight:normal;font-size:.9em}
.origem{color:#666;font-weight:normal;font-size:.85em}
.barras{display:grid;grid-template-columns:max-content 1fr max-content;gap:.3em .6em;align-items:center}
.barra{display:contents;cursor:pointer}
.barra .rotulo{text-align:right;background:none;border:0;padding:0;font:inherit;color:#0645ad;cursor:pointer;text-decoration:underline}
.trilho{background:#eee;height:1.1em}
.valor{display:block;background:#d9534f;height:100%}
.ferramentas{display:flex;gap:1em;flex-wrap:wrap;align-items:center;margin:.6em 0}
.ferramentas input{flex:1;min-width:16em;padding:.3em}
table.ordenavel th{cursor:pointer}
table.ordenavel th::after{content:" \2195";color:#999}
@media print{.ferramentas{display:none}}
</style>
)";

const char* const kScript = R"(<script>
(function () {
  function simples(t) { return (t || '').normalize('NFD').replace(/[\u0300-\u036f]/g, '').toLowerCase(); }
  function comparar(a, b) { return a.localeCompare(b, 'pt-BR', {numeric: true}); }
  var caixa = document.getElementById('produtos');
  var busca = document.getElementById('busca');
  var ordem = document.getElementById('ordem');
  var contagem = document.getElementById('contagem');
  var secoes = caixa ? Array.prototype.slice.call(caixa.children) : [];
  secoes.forEach(function (s) {
    s.chave = simples(s.dataset.codigo + ' ' + s.dataset.nome + ' ' + s.dataset.campos);
  });
  function filtrar() {
    var q = simples(busca.value.trim()), n = 0;
    secoes.forEach(function (s) {
      var v = !q || s.chave.indexOf(q) >= 0;
      s.hidden = !v;
      if (v) n++;
    });
    contagem.textContent = n + ' de ' + secoes.length + ' produtos';
  }
  function ordenar() {
    var k = ordem.value;
    secoes.sort(function (a, b) {
      if (k === 'difs') return (+b.dataset.difs) - (+a.dataset.difs) || comparar(a.dataset.codigo, b.dataset.codigo);
      return comparar(a.dataset[k], b.dataset[k]);
    });
    secoes.forEach(function (s) { caixa.appendChild(s); });
  }
  if (busca) {
    busca.addEventListener('input', filtrar);
    ordem.addEventListener('change', ordenar);
    // A link can carry a search and an order: rel.html#busca=CEST&ordem=difs
    var pedido = {};
    location.hash.replace(/^#/, '').split('&').forEach(function (par) {
      var i = par.indexOf('=');
      if (i > 0) { try { pedido[par.slice(0, i)] = decodeURIComponent(par.slice(i + 1)); } catch (e) {} }
    });
    if (pedido.busca) busca.value = pedido.busca;
    if (pedido.ordem && ordem.querySelector('option[value="' + pedido.ordem.replace(/[^a-z]/g, '') + '"]')) {
      ordem.value = pedido.ordem;
      ordenar();
    }
    filtrar();
  }
  document.querySelectorAll('.barra .rotulo').forEach(function (b) {
    b.addEventListener('click', function () {
      if (!busca) return;
      busca.value = b.textContent;
      filtrar();
      document.getElementById('diferencas').scrollIntoView();
    });
  });
  document.querySelectorAll('table.ordenavel').forEach(function (tabela) {
    tabela.querySelectorAll('th').forEach(function (th, coluna) {
      th.addEventListener('click', function () {
        var corpo = tabela.tBodies[0];
        var linhas = Array.prototype.slice.call(corpo.rows);
        var desc = th.dataset.ordem === 'asc';
        th.dataset.ordem = desc ? 'desc' : 'asc';
        linhas.sort(function (a, b) {
          var r = comparar(a.cells[coluna].textContent, b.cells[coluna].textContent);
          return desc ? -r : r;
        });
        linhas.forEach(function (l) { corpo.appendChild(l); });
      });
    });
  });
})();
</script>
)";

QString porcento(qsizetype parte, qsizetype todo) {
    if (todo <= 0) return QStringLiteral("0");
    return QString::number(100.0 * static_cast<double>(parte) / static_cast<double>(todo), 'f', 1).replace(u'.', u',');
}

QString secaoProduto(const ResultadoProduto& r, qsizetype diferencas, const QString& campos, bool historico) {
    QString h;
    h.reserve(4096);
    h += QStringLiteral("<section class=\"produto\" data-codigo=\"") + EscaparHtml(r.codigo) +
         QStringLiteral("\" data-nome=\"") + EscaparHtml(r.nome) + QStringLiteral("\" data-difs=\"") +
         QString::number(diferencas) + QStringLiteral("\" data-campos=\"") + EscaparHtml(campos) + QStringLiteral("\">\n");
    h += QStringLiteral("<h3><span class=\"codigo\">") + EscaparHtml(r.codigo) + QStringLiteral("</span> <span class=\"nome\">") +
         EscaparHtml(r.nome) + QStringLiteral("</span> <span class=\"ndifs\">") + QString::number(diferencas) +
         (diferencas == 1 ? QStringLiteral(" diferença") : QStringLiteral(" diferenças")) + QStringLiteral("</span>");
    if (r.guardada && !historico) h += QStringLiteral(" <span class=\"origem\">(resposta guardada hoje)</span>");
    h += QStringLiteral("</h3>\n<table class=\"comparacao\"><thead><tr><th>Tributos</th><th>Nerim</th><th>Pradex</th>"
                        "</tr></thead><tbody>\n");
    for (const LinhaComparada& l : r.linhas) {
        h += l.diferente ? QStringLiteral("<tr class=\"dif\"><td>") : QStringLiteral("<tr><td>");
        h += EscaparHtml(l.campo) + QStringLiteral("</td><td>") + EscaparHtml(l.nerim) + QStringLiteral("</td><td>") +
             EscaparHtml(l.pradex) + QStringLiteral("</td></tr>\n");
    }
    h += QStringLiteral("</tbody></table></section>\n");
    return h;
}

QString linhaLista(const ResultadoProduto& r) {
    return QStringLiteral("<tr><td class=\"codigo\">") + EscaparHtml(r.codigo) + QStringLiteral("</td><td>") +
           EscaparHtml(r.nome) + QStringLiteral("</td><td>") + EscaparHtml(r.mensagem) + QStringLiteral("</td></tr>\n");
}

// The report holds the products' values and the service's failure texts:
// like the logs, readable by the owner and group only (0640 at most; the
// umask may take more away). Set before anything is written; the final
// file is the scratch copy renamed, so it keeps this mode.
bool soDoGrupo(QFileDevice& f) {
    const QFileDevice::Permissions permitidas = QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ReadGroup;
    return f.setPermissions(f.permissions() & permitidas);
}

// What the spreadsheet takes of a product, kept in the scratch file until
// the products can be written in order.
QByteArray paraPlanilha(const ResultadoProduto& r) {
    QByteArray b;
    QDataStream s(&b, QIODevice::WriteOnly);
    s << r.codigo << r.nome << static_cast<qint32>(r.desfecho) << r.mensagem;
    qint32 diferentes = 0;
    for (const LinhaComparada& l : r.linhas) diferentes += l.diferente ? 1 : 0;
    s << diferentes;
    for (const LinhaComparada& l : r.linhas)
        if (l.diferente) s << l.campo << l.nerim << l.pradex;
    return b;
}

bool dePlanilha(const QByteArray& b, ResultadoProduto& r) {
    QDataStream s(b);
    qint32 desfecho = 0, diferentes = 0;
    s >> r.codigo >> r.nome >> desfecho >> r.mensagem >> diferentes;
    r.desfecho = static_cast<Desfecho>(desfecho);
    r.linhas.clear();
    for (qint32 i = 0; i < diferentes && s.status() == QDataStream::Ok; ++i) {
        LinhaComparada l;
        l.diferente = true;
        s >> l.campo >> l.nerim >> l.pradex;
        r.linhas.push_back(std::move(l));
    }
    return s.status() == QDataStream::Ok;
}

bool escrever(QIODevice& d, const QString& texto) {
    const QByteArray b = texto.toUtf8();
    return d.write(b) == b.size();
}

} // namespace

QString EscaparHtml(const QString& texto) {
    QString r;
    r.reserve(texto.size());
    for (const QChar c : texto) {
        switch (c.unicode()) {
        case u'&': r += QStringLiteral("&amp;"); break;
        case u'<': r += QStringLiteral("&lt;"); break;
        case u'>': r += QStringLiteral("&gt;"); break;
        case u'"': r += QStringLiteral("&quot;"); break;
        case u'\'': r += QStringLiteral("&#39;"); break;
        default: r += c;
        }
    }
    return r;
}

QString CampoCsv(const QString& valor) {
    QString v = valor;
    // A cell that starts like a formula would be run by the spreadsheet: the
    // service's texts are not ours to run. Plain numbers ("-1,50") stay.
    static const QRegularExpression numero(QStringLiteral("^[-+]?\\d+(,\\d+)?$"));
    if (!v.isEmpty() && QStringLiteral("=+-@\t\r").contains(v.front()) && !numero.match(v).hasMatch())
        v.prepend(u'\'');
    if (v.contains(u';') || v.contains(u'"') || v.contains(u'\n') || v.contains(u'\r'))
        v = u'"' + v.replace(QStringLiteral("\""), QStringLiteral("\"\"")) + u'"';
    return v;
}

Relatorio::Relatorio(QString html, QString csv, QString planilha)
    : html_(std::move(html)), csv_(std::move(csv)), planilha_(std::move(planilha)) {}

Relatorio::~Relatorio() {
    if (rascunho_.isOpen()) rascunho_.close();
    if (!rascunho_.fileName().isEmpty() && rascunho_.exists()) rascunho_.remove();
}

bool Relatorio::abrir(QString& erro) {
    for (const QString& arquivo : {html_, csv_, planilha_}) {
        if (arquivo.isEmpty()) continue;
        const QString pasta = QFileInfo(arquivo).absolutePath();
        if (!QDir().mkpath(pasta)) {
            erro = QStringLiteral("a pasta ") + pasta + QStringLiteral(" não pôde ser criada.");
            return false;
        }
        if (QFileInfo(arquivo).isDir()) {
            erro = arquivo + QStringLiteral(" é uma pasta.");
            return false;
        }
        // Each output is a scratch file beside it, renamed at the end: found
        // now if its folder takes no file, not after the whole run.
        QTemporaryFile prova(pasta + QStringLiteral("/.nerim-revisao-XXXXXX"));
        if (!prova.open()) {
            erro = arquivo + QStringLiteral(": a pasta ") + pasta + QStringLiteral(" não aceita arquivos novos (") +
                   prova.errorString() + u')';
            return false;
        }
    }
    const QFileInfo info(html_);
    rascunho_.setFileName(info.absolutePath() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".partes"));
    if (!rascunho_.open(QIODevice::ReadWrite | QIODevice::Truncate) || !soDoGrupo(rascunho_)) {
        erro = rascunho_.fileName() + QStringLiteral(": ") + rascunho_.errorString();
        return false;
    }
    return true;
}

bool Relatorio::gravarParte(const QByteArray& dados, qint64& pos) {
    pos = rascunho_.size();
    if (!rascunho_.seek(pos) || rascunho_.write(dados) != dados.size()) {
        falhouRascunho_ = true;
        return false;
    }
    return true;
}

void Relatorio::acrescentar(const ResultadoProduto& r) {
    // The spreadsheet has a line for every product, equal ones too.
    if (!planilha_.isEmpty()) {
        ParteDaPlanilha p{r.ordem, 0, 0};
        const QByteArray b = paraPlanilha(r);
        p.tam = b.size();
        if (gravarParte(b, p.pos)) partesDaPlanilha_.push_back(p);
    }
    switch (r.desfecho) {
    case Desfecho::Igual: ++contagem_.iguais; return;
    case Desfecho::Aplicada: ++contagem_.aplicadas; return;
    case Desfecho::NaoConsultado: ++contagem_.naoConsultados; return;
    case Desfecho::Diferente: ++contagem_.diferentes; break;
    case Desfecho::NaoEncontrado: ++contagem_.naoEncontrados; break;
    case Desfecho::Falhou: ++contagem_.falhas; break;
    case Desfecho::SemProposta: ++contagem_.semProposta; break;
    case Desfecho::NaoCadastrado: ++contagem_.naoCadastrados; break;
    }

    Pedaco p{r.ordem, r.desfecho, 0, 0, 0, 0};
    QByteArray html, csv;
    if (r.desfecho == Desfecho::Diferente) {
        qsizetype diferencas = 0;
        QStringList campos;
        for (const LinhaComparada& l : r.linhas) {
            // The chart keeps the window's order of the rows.
            auto it = std::find_if(porCampo_.begin(), porCampo_.end(), [&](const auto& c) { return c.first == l.campo; });
            if (it == porCampo_.end()) it = porCampo_.insert(porCampo_.end(), {l.campo, 0});
            if (!l.diferente) continue;
            ++it->second;
            ++diferencas;
            campos << l.campo.trimmed();
            csv += (CampoCsv(r.codigo) + u';' + CampoCsv(r.nome) + u';' + CampoCsv(l.campo) + u';' + CampoCsv(l.nerim) +
                    u';' + CampoCsv(l.pradex) + QStringLiteral("\r\n"))
                       .toUtf8();
        }
        html = secaoProduto(r, diferencas, campos.join(QStringLiteral(" | ")), false).toUtf8();
    } else {
        html = linhaLista(r).toUtf8();
        // A spreadsheet of the differences must not lose the codes that could
        // not be compared at all: after the differing rows, with no values.
        if (r.desfecho == Desfecho::NaoCadastrado)
            csv = (CampoCsv(r.codigo) + QStringLiteral(";;") + CampoCsv(kNaoCadastradoCsv) + QStringLiteral(";;\r\n")).toUtf8();
    }
    p.tamHtml = html.size();
    p.tamCsv = csv.size();
    if (!gravarParte(html, p.posHtml)) return;
    if (!csv.isEmpty() && !gravarParte(csv, p.posCsv)) return;
    pedacos_.push_back(p);
}

bool Relatorio::copiarPartes(QFileDevice& destino, std::optional<Desfecho> qual, bool csv, QString& erro) {
    QByteArray b;
    for (const Pedaco& p : pedacos_) {
        if (qual && p.desfecho != *qual) continue;
        const qint64 pos = csv ? p.posCsv : p.posHtml;
        const qint64 tam = csv ? p.tamCsv : p.tamHtml;
        if (tam == 0) continue;
        if (!rascunho_.seek(pos)) {
            erro = rascunho_.fileName() + QStringLiteral(": ") + rascunho_.errorString();
            return false;
        }
        b = rascunho_.read(tam);
        if (b.size() != tam || destino.write(b) != tam) {
            erro = destino.fileName() + QStringLiteral(": ") + destino.errorString();
            return false;
        }
    }
    return true;
}

bool Relatorio::escreverPlanilha(QString& erro) {
    std::stable_sort(partesDaPlanilha_.begin(), partesDaPlanilha_.end(),
                     [](const ParteDaPlanilha& a, const ParteDaPlanilha& b) { return a.ordem < b.ordem; });
    Planilha planilha(planilha_);
    if (!planilha.abrir(erro)) return false;
    ResultadoProduto r;
    for (const ParteDaPlanilha& p : partesDaPlanilha_) {
        if (!rascunho_.seek(p.pos) || !dePlanilha(rascunho_.read(p.tam), r)) {
            erro = rascunho_.fileName() + QStringLiteral(": ") + rascunho_.errorString();
            return false;
        }
        planilha.acrescentar(r);
    }
    return planilha.concluir(erro);
}

bool Relatorio::concluir(const Cabecalho& c, QString& erro) {
    if (falhouRascunho_) {
        erro = rascunho_.fileName() + QStringLiteral(": ") + rascunho_.errorString();
        return false;
    }
    rascunho_.flush();
    // In the order of the selection, whatever order the answers came in.
    std::stable_sort(pedacos_.begin(), pedacos_.end(), [](const Pedaco& a, const Pedaco& b) { return a.ordem < b.ordem; });

    const Contagem& n = contagem_;
    QSaveFile html(html_);
    if (!html.open(QIODevice::WriteOnly) || !soDoGrupo(html)) {
        erro = html_ + QStringLiteral(": ") + html.errorString();
        return false;
    }
    const QString titulo = QStringLiteral("Revisão da tributação — ") + QFileInfo(c.base).fileName() +
                           QStringLiteral(" — ") + c.quando.toString(QStringLiteral("dd/MM/yyyy"));
    QString t = QString::fromUtf8(kCabecalhoHtml) + QStringLiteral("<title>") + EscaparHtml(titulo) +
                QStringLiteral("</title>\n") + QString::fromUtf8(kEstilo) + QStringLiteral("</head>\n<body>\n");
    t += QStringLiteral("<h1>Revisão da tributação do catálogo</h1>\n<p class=\"info\">Base ") + EscaparHtml(c.base) +
         QStringLiteral(" · ") + EscaparHtml(c.quando.toString(QStringLiteral("dd/MM/yyyy HH:mm"))) +
         (c.cliente.isEmpty() ? QString() : QStringLiteral(" · cliente ") + EscaparHtml(c.cliente)) +
         QStringLiteral(" · funcionário ") + QString::number(c.funcionario) + QStringLiteral("<br>") +
         (c.historico ? QStringLiteral("Última proposta guardada e não aplicada de cada produto (o serviço não foi consultado).")
                      : QStringLiteral("Proposta do serviço de hoje para cada produto, comparada como na janela de consulta.")) +
         QStringLiteral("</p>\n");
    if (!c.interrupcao.isEmpty())
        t += QStringLiteral("<p class=\"aviso\">") + EscaparHtml(c.interrupcao) + QStringLiteral("</p>\n");

    t += QStringLiteral("<h2>Resumo</h2>\n<table class=\"resumo\">\n");
    const auto linha = [&](const QString& rotulo, qsizetype v) {
        t += QStringLiteral("<tr><th>") + rotulo + QStringLiteral("</th><td>") + Contado(v) +
             QStringLiteral("</td></tr>\n");
    };
    linha(QStringLiteral("Produtos revisados"), n.total);
    linha(QStringLiteral("Iguais à proposta"), n.iguais);
    linha(QStringLiteral("Com diferenças"), n.diferentes);
    if (c.historico) {
        linha(QStringLiteral("Sem proposta guardada"), n.semProposta);
        linha(QStringLiteral("Proposta já aplicada"), n.aplicadas);
    } else {
        linha(QStringLiteral("Não encontrados no serviço"), n.naoEncontrados);
    }
    linha(QStringLiteral("Falhas"), n.falhas);
    if (n.naoCadastrados > 0) linha(QStringLiteral("Não cadastrados na base (não consultados)"), n.naoCadastrados);
    if (n.naoConsultados > 0) linha(QStringLiteral("Não revisados (a revisão parou)"), n.naoConsultados);
    t += QStringLiteral("</table>\n");

    t += QStringLiteral("<h2>Produtos com diferença, por campo</h2>\n");
    if (n.diferentes == 0) {
        t += QStringLiteral("<p>Nenhum campo difere da proposta.</p>\n");
    } else {
        qsizetype maior = 0;
        for (const auto& [campo, q] : porCampo_) maior = std::max(maior, q);
        t += QStringLiteral("<div class=\"barras\" role=\"list\">\n");
        for (const auto& [campo, q] : porCampo_) {
            if (q == 0) continue;
            t += QStringLiteral("<div class=\"barra\" role=\"listitem\"><button class=\"rotulo\" type=\"button\">") +
                 EscaparHtml(campo.trimmed()) + QStringLiteral("</button><span class=\"trilho\"><span class=\"valor\" style=\"width:") +
                 porcento(q, maior).replace(u',', u'.') + QStringLiteral("%\"></span></span><span>") + QString::number(q) +
                 QStringLiteral(" (") + porcento(q, n.diferentes) + QStringLiteral("%)</span></div>\n");
        }
        t += QStringLiteral("</div>\n");
    }

    t += QStringLiteral("<h2 id=\"diferencas\">Produtos com diferenças (") + Contado(n.diferentes) +
         QStringLiteral(")</h2>\n");
    if (n.diferentes > 0)
        t += QStringLiteral("<div class=\"ferramentas\"><input type=\"search\" id=\"busca\" placeholder=\"Procurar código, "
                            "nome ou campo\" aria-label=\"Procurar código, nome ou campo\"><label>Ordenar por "
                            "<select id=\"ordem\"><option value=\"codigo\">código</option><option value=\"nome\">nome"
                            "</option><option value=\"difs\">número de diferenças</option></select></label>"
                            "<span id=\"contagem\" aria-live=\"polite\"></span></div>\n<div id=\"produtos\">\n");
    if (!escrever(html, t)) {
        erro = html_ + QStringLiteral(": ") + html.errorString();
        return false;
    }
    if (!copiarPartes(html, Desfecho::Diferente, false, erro)) return false;
    t.clear();
    if (n.diferentes > 0) t += QStringLiteral("</div>\n");

    struct Lista {
        Desfecho qual;
        QString titulo, coluna;
    };
    const Lista listas[] = {
        {Desfecho::NaoEncontrado, QStringLiteral("Não encontrados no serviço"), QStringLiteral("Mensagem")},
        {Desfecho::SemProposta, QStringLiteral("Sem proposta guardada"), QStringLiteral("Observação")},
        {Desfecho::NaoCadastrado, QStringLiteral("Não cadastrados na base"), QStringLiteral("Observação")},
        {Desfecho::Falhou, QStringLiteral("Falhas"), QStringLiteral("Motivo")},
    };
    for (const Lista& l : listas) {
        const qsizetype q = l.qual == Desfecho::NaoEncontrado   ? n.naoEncontrados
                            : l.qual == Desfecho::SemProposta   ? n.semProposta
                            : l.qual == Desfecho::NaoCadastrado ? n.naoCadastrados
                                                                : n.falhas;
        if (q == 0) continue;
        t += QStringLiteral("<h2>") + l.titulo + QStringLiteral(" (") + QString::number(q) +
             QStringLiteral(")</h2>\n<table class=\"ordenavel\"><thead><tr><th>Código</th><th>Nome</th><th>") + l.coluna +
             QStringLiteral("</th></tr></thead><tbody>\n");
        if (!escrever(html, t)) break;
        t.clear();
        if (!copiarPartes(html, l.qual, false, erro)) return false;
        t += QStringLiteral("</tbody></table>\n");
    }
    t += QString::fromUtf8(kScript) + QStringLiteral("</body>\n</html>\n");
    if (!escrever(html, t) || !html.commit()) {
        erro = html_ + QStringLiteral(": ") + html.errorString();
        return false;
    }

    if (!csv_.isEmpty()) {
        QSaveFile arquivo(csv_);
        // The mark tells spreadsheets the text is UTF-8.
        if (!arquivo.open(QIODevice::WriteOnly) || !soDoGrupo(arquivo) ||
            !escrever(arquivo, QStringLiteral("\uFEFFCódigo;Nome;Campo;Nerim;Pradex\r\n"))) {
            erro = csv_ + QStringLiteral(": ") + arquivo.errorString();
            return false;
        }
        if (!copiarPartes(arquivo, Desfecho::Diferente, true, erro) ||
            !copiarPartes(arquivo, Desfecho::NaoCadastrado, true, erro))
            return false;
        if (!arquivo.commit()) {
            erro = csv_ + QStringLiteral(": ") + arquivo.errorString();
            return false;
        }
    }
    if (!planilha_.isEmpty() && !escreverPlanilha(erro)) return false;
    rascunho_.close();
    rascunho_.remove();
    return true;
}

} // namespace nerim::revisao
