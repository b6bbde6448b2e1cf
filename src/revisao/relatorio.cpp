/*
 * Builds a tax review report from per-product comparison results. Each result given to acrescentar
 * is counted by outcome and turned into its HTML row, JSON entry and CSV lines, and these are
 * appended to one scratch file beside the HTML output; memory holds only their offsets and sizes.
 * concluir sorts those pieces into selection order and streams them into the HTML page (summary,
 * per-field bars, a compact table for pages without JavaScript, capped lists, a JSON data block
 * and an inline script), then into the CSV and the spreadsheet, each written through a save file
 * committed at the end. abrir must succeed before acrescentar is called, and concluir comes last;
 * the destructor removes a scratch file left behind.
 */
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

// Without JavaScript the page keeps its content and drops its controls: the
// class on <html> says which, set by the first script before anything shows.
const char* const kEstilo = R"(<script>document.documentElement.className='com-js'</script>
<style>
body{font-family:"DejaVu Sans",Arial,sans-serif;margin:1.5em auto;max-width:60em;padding:0 1em;color:#222}
h1{font-size:1.5em;margin-bottom:.2em}
h2{font-size:1.2em;border-bottom:2px solid #ddd;padding-bottom:.2em;margin-top:1.6em}
h3{font-size:1em;margin:0 0 .4em}
.info{color:#555;margin-top:0}
.aviso{background:#fff4d6;border:1px solid #e0b84c;padding:.5em .8em}
table{border-collapse:collapse;width:100%}
th,td{border:1px solid #ccc;padding:.25em .5em;text-align:left;vertical-align:top;overflow-wrap:anywhere}
th{background:#f2f2f2}
table.resumo{width:auto;min-width:min(24em,100%)}
table.resumo td{text-align:right;font-weight:bold}
table.comparacao td:nth-child(2),table.comparacao td:nth-child(3){text-align:right;width:22%}
tr.dif td{color:#c00000;font-weight:bold;font-style:italic}
.produto{margin:1.2em 0;break-inside:avoid}
.codigo{font-family:"DejaVu Sans Mono",monospace;white-space:nowrap;overflow-wrap:normal}
.ndifs{color:#b00;font-weight:normal;font-size:.9em}
.origem{color:#666;font-weight:normal;font-size:.85em}
.barras{display:grid;grid-template-columns:minmax(6em,max-content) minmax(6em,1fr) max-content;gap:.3em .6em;align-items:center}
.barra{display:contents}
.rotulo{text-align:right}
.trilho{border:1px solid #d9534f;height:1.1em;box-sizing:border-box}
.valor{display:block;height:0;border-top:1.1em solid #d9534f;box-sizing:border-box;print-color-adjust:exact;-webkit-print-color-adjust:exact}
.ferramentas{display:flex;gap:.6em 1em;flex-wrap:wrap;align-items:center;margin:.6em 0}
.ferramentas input{flex:1;min-width:min(16em,100%);padding:.3em}
.ferramentas select{max-width:100%}
.rolagem{overflow-x:auto}
table.compacta td:nth-last-child(-n+2){text-align:right}
table.compacta tbody th{font-family:"DejaVu Sans Mono",monospace;font-weight:normal;background:none;white-space:nowrap}
table.compacta tbody{break-inside:avoid}
.lista{content-visibility:auto;contain-intrinsic-size:auto 20em}
#mais{margin:1em 0;padding:.4em 1em}
#impressao{display:none}
.com-js table.ordenavel th{cursor:pointer}
.com-js table.ordenavel th::after{content:" \2195";color:#999}
@media (max-width:40em){
body{margin:.8em auto;padding:0 .5em}
.barras{grid-template-columns:minmax(6em,1fr) max-content}
.rotulo{grid-column:1/-1;text-align:left;margin-top:.3em}
table.comparacao td:nth-child(2),table.comparacao td:nth-child(3){width:auto}
}
@media print{
body{max-width:none;margin:0;padding:0;font-size:9pt}
h2{margin-top:1em;break-after:avoid}
.ferramentas,#produtos,#mais,.nao-impressa{display:none}
#impressao{display:block}
.lista{content-visibility:visible}
th,td{padding:.1em .3em}
a{color:inherit;text-decoration:none}
thead{display:table-header-group}
}
</style>
)";

// Runs in the page. First every list table becomes sortable by a click on a column header; then,
// only if a #dados block exists, views are built as arrays of product indices. aplicar filters a
// cached order by field and by a lowercased, accent-free search key, then draws LOTE sections at a
// time, and the view is mirrored in the URL hash. Order keys put a length character before each
// digit run, capped at 40: "a9" becomes "a19" and "a10" becomes "a210", so "a9" sorts first.
// 'revisao' is the plain index order; 'difs' re-sorts the code order by the number of differences.
const char* const kScript = R"(<script>
(function () {
  'use strict';
  var elDados = document.getElementById('dados');
  function simples(t) {
    t = (t || '').toLowerCase();
    return /[^\x00-\x7f]/.test(t) ? t.normalize('NFD').replace(/[\u0300-\u036f]/g, '') : t;
  }
  var colecao = new Intl.Collator('pt-BR', {numeric: true});
  function esc(t) {
    return String(t).replace(/[&<>"']/g, function (c) { return '&#' + c.charCodeAt(0) + ';'; });
  }
  function milhar(n) { return n.toLocaleString('pt-BR'); }

  // Lists: sorted by a click on a column's header.
  document.querySelectorAll('table.ordenavel').forEach(function (tabela) {
    tabela.querySelectorAll('th').forEach(function (th, coluna) {
      th.addEventListener('click', function () {
        var corpo = tabela.tBodies[0];
        var linhas = Array.prototype.slice.call(corpo.rows);
        var chaves = linhas.map(function (l) { return l.cells[coluna].textContent; });
        var ind = linhas.map(function (l, i) { return i; });
        var desc = th.dataset.ordem === 'asc';
        th.dataset.ordem = desc ? 'desc' : 'asc';
        ind.sort(function (a, b) { var r = colecao.compare(chaves[a], chaves[b]); return desc ? -r : r; });
        var f = document.createDocumentFragment();
        ind.forEach(function (i) { f.appendChild(linhas[i]); });
        corpo.appendChild(f);
      });
    });
  });
  if (!elDados) return;

  // Each product: [code, name, rows, kept answer]; rows in the window's
  // order: a differing one is -(field + 1), current, proposed; an equal one
  // is its value (an index into the values or the text itself), of the
  // field after the row before, or [field, value].
  var D = JSON.parse(elDados.textContent);
  var campos = D.campos, valores = D.valores, P = D.produtos, n = P.length;
  var caixa = document.getElementById('produtos');
  var busca = document.getElementById('busca');
  var selCampo = document.getElementById('campo');
  var selOrdem = document.getElementById('ordem');
  var contagem = document.getElementById('contagem');
  var mais = document.getElementById('mais');
  var impressao = document.getElementById('impressao');
  var LOTE = 15;

  var difsDe = new Array(n), nomesCampos = campos.map(function (c) { return c.trim(); });
  for (var i = 0; i < n; i++) {
    var l = P[i][2], fs = [];
    for (var j = 0; j < l.length; j++) {
      if (typeof l[j] === 'number' && l[j] < 0) { fs.push(-l[j] - 1); j += 2; }
    }
    difsDe[i] = fs;
  }
  // Keys of the search and of the orders, each made once when first needed
  // or, before that, while the page is idle (see preparar).
  var chaves = new Array(n);
  function chave(i) {
    var c = chaves[i];
    if (c === undefined)
      c = chaves[i] = simples(P[i][0] + '\n' + P[i][1] + '\n' + difsDe[i].map(function (f) { return nomesCampos[f]; }).join('\n'));
    return c;
  }
  // Orders by keys compared as plain strings: far quicker than a collator
  // over tens of thousands of products; digits compared as numbers.
  var chavesDeOrdem = [new Array(n), new Array(n)];
  function chaveDeOrdem(c, i) {
    var k = chavesDeOrdem[c][i];
    if (k === undefined)
      k = chavesDeOrdem[c][i] = simples(P[i][c]).replace(/\d+/g, function (d) { return String.fromCharCode(48 + Math.min(d.length, 40)) + d; });
    return k;
  }
  var ordens = {};
  function ordem(k) {
    if (ordens[k]) return ordens[k];
    var o = new Array(n);
    for (var i = 0; i < n; i++) o[i] = i;
    if (k === 'codigo' || k === 'nome') {
      var c = k === 'codigo' ? 0 : 1, ch = chavesDeOrdem[c];
      for (i = 0; i < n; i++) chaveDeOrdem(c, i);
      o.sort(function (a, b) { return ch[a] < ch[b] ? -1 : ch[a] > ch[b] ? 1 : a - b; });
    } else if (k === 'difs') {
      o = ordem('codigo').slice().sort(function (a, b) { return difsDe[b].length - difsDe[a].length; });
    }
    return (ordens[k] = o);
  }

  var estado = {campo: '', busca: '', ordem: 'revisao'}, visiveis = [], desenhados = 0;
  function secao(i) {
    var p = P[i], l = p[2], d = difsDe[i].length, h = '';
    h += '<section class="produto" data-codigo="' + esc(p[0]) + '"><h3><span class="codigo">' + esc(p[0]) +
      '</span> <span class="nome">' + esc(p[1]) + '</span> <span class="ndifs">' + d + (d === 1 ? ' diferença' : ' diferenças') +
      '</span>' + (p[3] ? ' <span class="origem">(resposta guardada hoje)</span>' : '') +
      '</h3><table class="comparacao"><thead><tr><th>Tributos</th><th>Nerim</th><th>Pradex</th></tr></thead><tbody>';
    for (var j = 0, f = -1; j < l.length; j++) {
      var x = l[j];
      if (typeof x === 'number' && x < 0) {
        f = -x - 1;
        h += '<tr class="dif"><td>' + esc(campos[f]) + '</td><td>' + esc(l[j + 1]) + '</td><td>' + esc(l[j + 2]) + '</td></tr>';
        j += 2;
        continue;
      }
      if (Array.isArray(x)) { f = x[0]; x = x[1]; } else f++;
      var v = typeof x === 'number' ? valores[x] : x;
      h += '<tr><td>' + esc(campos[f]) + '</td><td>' + esc(v) + '</td><td>' + esc(v) + '</td></tr>';
    }
    return h + '</tbody></table></section>';
  }
  function desenharMais() {
    var fim = Math.min(visiveis.length, desenhados + LOTE), h = '';
    for (; desenhados < fim; desenhados++) h += secao(visiveis[desenhados]);
    caixa.insertAdjacentHTML('beforeend', h);
    var resta = visiveis.length - desenhados;
    mais.hidden = resta === 0;
    mais.textContent = 'Mostrar mais ' + Math.min(LOTE, resta) + ' (faltam ' + milhar(resta) + ')';
  }
  function aplicar() {
    var t0 = performance.now();
    var q = simples(estado.busca.trim()), fi = -1;
    if (estado.campo) fi = nomesCampos.indexOf(estado.campo);
    var base = ordem(estado.ordem);
    if (!q && !estado.campo) visiveis = base;
    else visiveis = base.filter(function (i) {
      return (!estado.campo || difsDe[i].indexOf(fi) >= 0) && (!q || chave(i).indexOf(q) >= 0);
    });
    caixa.textContent = '';
    desenhados = 0;
    desenharMais();
    contagem.textContent = milhar(visiveis.length) + ' de ' + milhar(n) + ' produtos';
    void caixa.offsetHeight;
    // What a change of the view cost, drawing included: read by the benchmark.
    contagem.dataset.ms = (performance.now() - t0).toFixed(1);
  }

  function lerEndereco() {
    var pedido = {}, algum = false;
    location.hash.replace(/^#/, '').split('&').forEach(function (par) {
      var i = par.indexOf('=');
      if (i > 0) {
        try { pedido[par.slice(0, i)] = decodeURIComponent(par.slice(i + 1).replace(/\+/g, ' ')); algum = true; } catch (e) {}
      }
    });
    // An anchor of the page (a list of the summary) leaves the view as it is.
    if (!algum) return false;
    estado.campo = (pedido.campo || '').trim();
    estado.busca = pedido.busca || '';
    estado.ordem = selOrdem.querySelector('option[value="' + (pedido.ordem || '').replace(/[^a-z]/g, '') + '"]') ? pedido.ordem : 'revisao';
    return true;
  }
  function mostrarEstado() {
    busca.value = estado.busca;
    selOrdem.value = estado.ordem;
    if (estado.campo && nomesCampos.indexOf(estado.campo) < 0) {
      var o = document.createElement('option');
      o.value = o.textContent = estado.campo;
      selCampo.appendChild(o);
    }
    selCampo.value = estado.campo;
  }
  function escreverEndereco() {
    var partes = [];
    if (estado.campo) partes.push('campo=' + encodeURIComponent(estado.campo));
    if (estado.busca) partes.push('busca=' + encodeURIComponent(estado.busca));
    if (estado.ordem !== 'revisao') partes.push('ordem=' + estado.ordem);
    var h = partes.length ? '#' + partes.join('&') : location.pathname + location.search;
    try { history.replaceState(null, '', h); } catch (e) {}
  }

  // The field filter offers the fields of the chart, in its order.
  var contaCampo = campos.map(function () { return 0; });
  difsDe.forEach(function (fs) { fs.forEach(function (f) { contaCampo[f]++; }); });
  nomesCampos.forEach(function (c, f) {
    if (!contaCampo[f] || nomesCampos.indexOf(c) !== f) return;
    var o = document.createElement('option');
    o.value = c;
    o.textContent = c + ' (' + milhar(contaCampo[f]) + ')';
    selCampo.appendChild(o);
  });
  var rolar = false;
  document.querySelectorAll('.barras .rotulo').forEach(function (s) {
    var a = document.createElement('a');
    a.className = 'rotulo';
    a.textContent = s.textContent;
    a.href = '#campo=' + encodeURIComponent(s.textContent);
    a.addEventListener('click', function () { rolar = true; });
    s.replaceWith(a);
  });
  busca.addEventListener('input', function () { estado.busca = busca.value; aplicar(); escreverEndereco(); });
  selOrdem.addEventListener('change', function () { estado.ordem = selOrdem.value; aplicar(); escreverEndereco(); });
  selCampo.addEventListener('change', function () { estado.campo = selCampo.value; aplicar(); escreverEndereco(); });
  window.addEventListener('hashchange', function () {
    if (!lerEndereco()) return;
    mostrarEstado();
    aplicar();
    if (rolar) document.getElementById('diferencas').scrollIntoView();
    rolar = false;
  });
  mais.addEventListener('click', desenharMais);
  if (window.IntersectionObserver)
    new IntersectionObserver(function (e) {
      if (e[0].isIntersecting && !mais.hidden) desenharMais();
    }, {rootMargin: '600px'}).observe(mais);

  // Printed: the products of the view, their differing rows only; past
  // IMPRESSOS products a browser gives up printing (and nobody files a
  // thousand pages): the first of them, and a line saying how to get the rest.
  var IMPRESSOS = 5000;
  window.addEventListener('beforeprint', function () {
    var h = '', lista = visiveis.length > IMPRESSOS ? visiveis.slice(0, IMPRESSOS) : visiveis;
    if (visiveis.length < n)
      h += '<p>' + milhar(visiveis.length) + ' de ' + milhar(n) + ' produtos' +
        (estado.campo ? ' · campo ' + esc(estado.campo) : '') + (estado.busca ? ' · busca “' + esc(estado.busca) + '”' : '') + '</p>';
    if (lista.length < visiveis.length)
      h += '<p class="corte">Impressos os primeiros ' + milhar(lista.length) + ' de ' + milhar(visiveis.length) +
        ' produtos: escolha um campo ou faça uma busca para imprimir os outros, ou use a planilha (--planilha).</p>';
    h += '<table class="compacta"><thead><tr><th>Código</th><th>Nome</th><th>Campo</th><th>Nerim</th><th>Pradex</th></tr></thead>';
    lista.forEach(function (i) {
      var p = P[i], l = p[2], k = difsDe[i].length, primeira = true;
      h += '<tbody>';
      for (var j = 0; j < l.length; j++) {
        if (typeof l[j] !== 'number' || l[j] >= 0) continue;
        h += '<tr>' + (primeira ? '<th rowspan="' + k + '">' + esc(p[0]) + '</th><td rowspan="' + k + '">' + esc(p[1]) + '</td>' : '') +
          '<td>' + esc(campos[-l[j] - 1]) + '</td><td>' + esc(l[j + 1]) + '</td><td>' + esc(l[j + 2]) + '</td></tr>';
        primeira = false;
        j += 2;
      }
      h += '</tbody>';
    });
    impressao.innerHTML = h + '</table>';
  });
  window.addEventListener('afterprint', function () { impressao.textContent = ''; });

  // Made at the first search or order they would take a tenth of a second or
  // more with a large catalogue: made now, in slices while the page is idle,
  // so the person's first change is as quick as the next ones.
  var etapas = [
    function (i) { chave(i); },
    function (i) { chaveDeOrdem(1, i); },
    function (i) { chaveDeOrdem(0, i); },
  ], etapa = 0, feito = 0;
  var ocioso = window.requestIdleCallback || function (f) { return setTimeout(function () { f({timeRemaining: function () { return 8; }}); }, 0); };
  function preparar(prazo) {
    while (etapa < etapas.length + 2 && prazo.timeRemaining() > 1) {
      if (etapa < etapas.length) {
        for (var fim = Math.min(n, feito + 500); feito < fim; feito++) etapas[etapa](feito);
        if (feito === n) { etapa++; feito = 0; }
      } else {
        ordem(etapa === etapas.length ? 'nome' : 'codigo');
        etapa++;
      }
    }
    if (etapa < etapas.length + 2) ocioso(preparar);
    else document.documentElement.dataset.chaves = performance.now().toFixed(0);
  }

  document.querySelector('.ferramentas').hidden = false;
  lerEndereco();
  mostrarEstado();
  aplicar();
  document.documentElement.dataset.pronto = performance.now().toFixed(0);
  ocioso(preparar);
})();
</script>
)";

QString porcento(qsizetype parte, qsizetype todo) {
    if (todo <= 0) return QStringLiteral("0");
    return QString::number(100.0 * static_cast<double>(parte) / static_cast<double>(todo), 'f', 1).replace(u'.', u',');
}

// A JSON string that can sit inside <script>: no "<", so never "</script>".
void textoJson(QString& h, const QString& t) {
    // Appends to h in place rather than returning a new string, because it is called for every
    // value of every product.
    h += u'"';
    for (const QChar c : t) {
        const char16_t u = c.unicode();
        // A quote or backslash is written with a backslash before it, so the string stays closed
        // and the value parses back unchanged.
        if (u == u'"' || u == u'\\') {
            h += u'\\';
            h += c;
        } else if (u < 0x20 || u == u'<' || u == u'>' || u == u'&' || u == 0x2028 || u == 0x2029) {
            h += QStringLiteral("\\u%1").arg(static_cast<uint>(u), 4, 16, QLatin1Char('0'));
        } else {
            h += c;
        }
    }
    h += u'"';
}

// The product's differing rows, one body of the compact table (without
// JavaScript and in print); end tags the parser implies are left out (the
// row's is kept: the line break after it stays out of the last cell).
QString compacta(const ResultadoProduto& r, qsizetype diferencas) {
    // On the first differing row, a header cell with the code and a cell with the name span
    // diferencas rows. The later rows carry only field and the two values. With 3 differing rows,
    // the first row is "<tr><th rowspan=3>code<td rowspan=3>name<td>…" and the next two have three
    // cells each. diferencas must equal the number of rows with diferente set, or the table's
    // columns shift.
    QString h = QStringLiteral("<tbody>");
    // A rowspan of 1 is the default, so the attribute is written only for two or more rows.
    const QString juntas = diferencas > 1 ? QStringLiteral(" rowspan=%1").arg(diferencas) : QString();
    bool primeira = true;
    for (const LinhaComparada& l : r.linhas) {
        if (!l.diferente) continue;
        h += QStringLiteral("<tr>");
        if (primeira)
            h += QStringLiteral("<th") + juntas + u'>' + EscaparHtml(r.codigo) + QStringLiteral("<td") + juntas + u'>' +
                 EscaparHtml(r.nome);
        primeira = false;
        h += QStringLiteral("<td>") + EscaparHtml(l.campo) + QStringLiteral("<td>") + EscaparHtml(l.nerim) +
             QStringLiteral("<td>") + EscaparHtml(l.pradex) + QStringLiteral("</tr>\n");
    }
    return h;
}

// One row of a list table: code, name and the result's message, with every value escaped.
QString linhaLista(const ResultadoProduto& r) {
    return QStringLiteral("<tr><td class=\"codigo\">") + EscaparHtml(r.codigo) + QStringLiteral("<td>") + EscaparHtml(r.nome) +
           QStringLiteral("<td>") + EscaparHtml(r.mensagem) + QStringLiteral("</tr>\n");
}

// The report holds the products' values and the service's failure texts:
// like the logs, readable by the owner and group only (0640 at most; the
// umask may take more away). Set before anything is written; the final
// file is the scratch copy renamed, so it keeps this mode.
bool soDoGrupo(QFileDevice& f) {
    // Masking the current permissions with this set can only take bits away. Write for the group
    // and all bits for others are always dropped, and a bit the umask already removed is never
    // added.
    const QFileDevice::Permissions permitidas = QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ReadGroup;
    return f.setPermissions(f.permissions() & permitidas);
}

// What the spreadsheet takes of a product, kept in the scratch file until
// the products can be written in order.
QByteArray paraPlanilha(const ResultadoProduto& r) {
    // Layout: code, name, outcome as qint32, message, the count of differing rows, then field,
    // nerim and pradex for each of them. Equal rows are not stored. The count is computed first
    // because the stream needs it before the rows; dePlanilha must read the same fields in the
    // same order.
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

// Reads back what paraPlanilha wrote. r is reused between calls, so its rows are cleared and every
// other field read is overwritten. Each row read back is marked as differing, since only those
// were stored.
bool dePlanilha(const QByteArray& b, ResultadoProduto& r) {
    QDataStream s(b);
    qint32 desfecho = 0, diferentes = 0;
    s >> r.codigo >> r.nome >> desfecho >> r.mensagem >> diferentes;
    r.desfecho = static_cast<Desfecho>(desfecho);
    r.linhas.clear();
    // Stops at the first stream error, so a truncated or damaged entry never loops over a count
    // read as garbage.
    for (qint32 i = 0; i < diferentes && s.status() == QDataStream::Ok; ++i) {
        LinhaComparada l;
        l.diferente = true;
        s >> l.campo >> l.nerim >> l.pradex;
        r.linhas.push_back(std::move(l));
    }
    // False for short or damaged bytes; the caller then reports the scratch file's error.
    return s.status() == QDataStream::Ok;
}

// A CSS string: quotes and backslashes escaped, no "<" (never "</style>").
QString TextoCss(const QString& t) {
    // Wraps the text in double quotes for use as a CSS string, such as the page title in @page.
    QString r = QStringLiteral("\"");
    for (const QChar c : t) {
        if (c == u'"' || c == u'\\') r += u'\\' + QString(c);
        else if (c == u'<' || c.unicode() < 0x20) r += QStringLiteral("\\%1 ").arg(static_cast<uint>(c.unicode()), 0, 16);
        else r += c;
    }
    return r + u'"';
}

// Encodes to UTF-8 and is true only when the device took every byte, so a short write counts as a
// failure.
bool escrever(QIODevice& d, const QString& texto) {
    const QByteArray b = texto.toUtf8();
    return d.write(b) == b.size();
}

} // namespace

// Replaces the five characters that can end an element's text or a quoted attribute, whether
// single- or double-quoted. Other characters pass through unchanged; an empty input gives an empty
// string.
QString EscaparHtml(const QString& texto) {
    QString r;
    // The result is never shorter than the input, so this size is a lower bound that avoids early
    // reallocations.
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

// Turns one value into a cell for a CSV separated by ';'.
QString CampoCsv(const QString& valor) {
    QString v = valor;
    // A cell that starts like a formula would be run by the spreadsheet: the
    // service's texts are not ours to run. Plain numbers ("-1,50") stay.
    static const QRegularExpression numero(QStringLiteral("^[-+]?\\d+(,\\d+)?$"));
    // For example "=SOMA(A1)" becomes "'=SOMA(A1)", while "-1,50" and "+3" match the number
    // pattern and stay as they are. A leading tab or carriage return also gets the apostrophe.
    if (!v.isEmpty() && QStringLiteral("=+-@\t\r").contains(v.front()) && !numero.match(v).hasMatch())
        v.prepend(u'\'');
    // Quoting comes after the apostrophe, so both can apply. For example 'a;"b' becomes "a;""b"
    // with outer quotes; doubling a quote is the CSV way to keep it inside a quoted cell.
    if (v.contains(u';') || v.contains(u'"') || v.contains(u'\n') || v.contains(u'\r'))
        v = u'"' + v.replace(QStringLiteral("\""), QStringLiteral("\"\"")) + u'"';
    return v;
}

// An empty csv or planilha path means that output is skipped: acrescentar and concluir test each
// with isEmpty.
Relatorio::Relatorio(QString html, QString csv, QString planilha)
    : html_(std::move(html)), csv_(std::move(csv)), planilha_(std::move(planilha)) {}

// Removes the scratch file when concluir did not reach its own cleanup, for example after a failed
// write.
Relatorio::~Relatorio() {
    if (rascunho_.isOpen()) rascunho_.close();
    if (!rascunho_.fileName().isEmpty() && rascunho_.exists()) rascunho_.remove();
}

// Checks every non-empty output path before any work starts. The folder is created if needed, the
// path must not be a folder, and a temporary file must be creatable there. The scratch file is
// then opened in the HTML file's folder as a hidden ".<name>.partes", truncated, with permissions
// narrowed before anything is written. On failure erro names the path and false is returned.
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

// Appends dados at the end of the scratch file and returns its offset in pos. It seeks to the size
// each time, so a part always lands at the end whatever position an earlier read left.
bool Relatorio::gravarParte(const QByteArray& dados, qint64& pos) {
    pos = rascunho_.size();
    if (!rascunho_.seek(pos) || rascunho_.write(dados) != dados.size()) {
        // Marks the whole scratch file as incomplete: concluir then refuses to write any output,
        // since some pieces would be missing.
        falhouRascunho_ = true;
        return false;
    }
    return true;
}

// Gives each repeated equal value a shared index into the page's "valores" array. A known value
// returns its index; a new one gets the next index. -1 is returned once 20000 values or 2 Mi
// UTF-16 units are stored, and the caller then writes the text itself. For example the first
// "18,00" gets 0, and the next time it is asked for it returns 0 again.
qsizetype Relatorio::indiceDoValor(const QString& valor) {
    // Bounded: a catalogue of ever new values writes them where they are used.
    constexpr qsizetype kValores = 20000, kTamanho = 2 * 1024 * 1024;
    const auto it = indiceDeValor_.constFind(valor);
    if (it != indiceDeValor_.cend()) return *it;
    // valores_.size() is size_t, hence the cast of the limit. Sizes are counted in QChar units,
    // not bytes.
    if (valores_.size() >= static_cast<size_t>(kValores) || tamanhoDosValores_ + valor.size() > kTamanho) return -1;
    const qsizetype i = static_cast<qsizetype>(valores_.size());
    indiceDeValor_.insert(valor, i);
    valores_.push_back(valor);
    tamanhoDosValores_ += valor.size();
    return i;
}

// Records one result: every outcome is counted and goes to the spreadsheet. Igual and Aplicada
// stop after counting. Every other outcome gets an HTML piece, and Diferente also gets a JSON
// piece and CSV lines. The pieces are kept in arrival order and sorted later by r.ordem.
void Relatorio::acrescentar(const ResultadoProduto& r) {
    // The spreadsheet has a line for every product, equal ones too.
    if (!planilha_.isEmpty()) {
        // The spreadsheet copy is written first, so equal products, which return from the switch
        // below, are still kept.
        ParteDaPlanilha p{r.ordem, 0, 0};
        const QByteArray b = paraPlanilha(r);
        p.tam = b.size();
        if (gravarParte(b, p.pos)) partesDaPlanilha_.push_back(p);
    }
    switch (r.desfecho) {
    case Desfecho::Igual: ++contagem_.iguais; return;
    case Desfecho::Aplicada: ++contagem_.aplicadas; return;
    case Desfecho::NaoConsultado: ++contagem_.naoConsultados; break;
    case Desfecho::Diferente: ++contagem_.diferentes; break;
    case Desfecho::NaoEncontrado: ++contagem_.naoEncontrados; break;
    case Desfecho::Falhou: ++contagem_.falhas; break;
    case Desfecho::SemProposta: ++contagem_.semProposta; break;
    case Desfecho::NaoCadastrado: ++contagem_.naoCadastrados; break;
    }

    // Offsets and sizes start at zero; a part that stays empty keeps size zero and copiarPartes
    // skips it.
    Pedaco p{r.ordem, r.desfecho, 0, 0, 0, 0, 0, 0};
    QByteArray html, dados, csv;
    // Builds the page's product entry [code, name, [rows]] or [code, name, [rows], 1], in the
    // format the script decodes.
    if (r.desfecho == Desfecho::Diferente) {
        qsizetype diferencas = 0;
        QString d;
        d.reserve(1024);
        d += u'[';
        textoJson(d, r.codigo);
        d += u',';
        textoJson(d, r.nome);
        d += QStringLiteral(",[");
        bool primeira = true;
        qsizetype anterior = -1;
        for (const LinhaComparada& l : r.linhas) {
            // The chart keeps the window's order of the rows.
            auto it = std::find_if(porCampo_.begin(), porCampo_.end(), [&](const auto& c) { return c.first == l.campo; });
            if (it == porCampo_.end()) it = porCampo_.insert(porCampo_.end(), {l.campo, 0});
            const qsizetype campo = it - porCampo_.begin();
            if (!primeira) d += u',';
            primeira = false;
            // anterior starts at -1 and the script starts its field at -1 too, so a first row for
            // field 0 counts as following. For example, rows for fields 0, 1 and 2 are written as
            // bare values; an equal row for field 5 right after field 2 is written as [5, value].
            // A differing row also updates anterior, just as the script sets its field there.
            const bool seguinte = campo == anterior + 1;
            anterior = campo;
            if (!l.diferente) {
                // Rows mostly come in the chart's order: the field is then implied.
                if (!seguinte) d += u'[' + QString::number(campo) + u',';
                // Only a value equal on both sides is looked up in the shared table. Otherwise the
                // nerim text is written, and the page shows that one value in both columns.
                const qsizetype v = l.nerim == l.pradex ? indiceDoValor(l.nerim) : -1;
                if (v >= 0) d += QString::number(v);
                else textoJson(d, l.nerim);
                if (!seguinte) d += u']';
                continue;
            }
            // Counts differing rows per field for the bar chart. For products, diferencas feeds
            // the compact table's rowspan.
            ++it->second;
            ++diferencas;
            // The field is written as -(index + 1), so field 0 gives -1 and a differing row never
            // looks like value index 0. The two strings follow it.
            d += QString::number(-campo - 1) + u',';
            textoJson(d, l.nerim);
            d += u',';
            textoJson(d, l.pradex);
            csv += (CampoCsv(r.codigo) + u';' + CampoCsv(r.nome) + u';' + CampoCsv(l.campo) + u';' + CampoCsv(l.nerim) +
                    u';' + CampoCsv(l.pradex) + QStringLiteral("\r\n"))
                       .toUtf8();
        }
        // The trailing 1 marks a kept answer, which the script shows as a note beside the name.
        // The newline keeps one product per line in the page.
        d += r.guardada ? QStringLiteral("],1]\n") : QStringLiteral("]]\n");
        dados = d.toUtf8();
        html = compacta(r, diferencas).toUtf8();
    } else {
        html = linhaLista(r).toUtf8();
        // A spreadsheet of the differences must not lose the codes that could
        // not be compared at all: after the differing rows, with no values.
        if (r.desfecho == Desfecho::NaoCadastrado)
            csv = (CampoCsv(r.codigo) + QStringLiteral(";;") + CampoCsv(kNaoCadastradoCsv) + QStringLiteral(";;\r\n")).toUtf8();
    }
    // Sizes are stored before writing; offsets are filled in by gravarParte.
    p.tamHtml = html.size();
    p.tamDados = dados.size();
    p.tamCsv = csv.size();
    // If any part fails, the piece is not kept. falhouRascunho_ is already set, so concluir fails
    // rather than writing a report with gaps.
    if (!gravarParte(html, p.posHtml)) return;
    if (!dados.isEmpty() && !gravarParte(dados, p.posDados)) return;
    if (!csv.isEmpty() && !gravarParte(csv, p.posCsv)) return;
    pedacos_.push_back(p);
}

// Copies one kind of part from the scratch file into destino, in the current order of pedacos_
// (concluir sorts them first). qual, when set, keeps one outcome only. maximo below zero means no
// limit; otherwise it caps the number of matching pieces. A piece with an empty part still uses up
// one of them. separador goes between parts actually copied.
bool Relatorio::copiarPartes(QFileDevice& destino, std::optional<Desfecho> qual, Parte parte, QString& erro,
                             const QByteArray& separador, qsizetype maximo) {
    QByteArray b;
    bool primeira = true;
    for (const Pedaco& p : pedacos_) {
        if (qual && p.desfecho != *qual) continue;
        // The post-decrement checks the remaining count and then lowers it. For example, with
        // maximo 2 the third matching piece sees 0 and ends the loop.
        if (maximo >= 0 && maximo-- == 0) break;
        const qint64 pos = parte == Parte::Csv ? p.posCsv : parte == Parte::Dados ? p.posDados : p.posHtml;
        const qint64 tam = parte == Parte::Csv ? p.tamCsv : parte == Parte::Dados ? p.tamDados : p.tamHtml;
        if (tam == 0) continue;
        if (!rascunho_.seek(pos)) {
            erro = rascunho_.fileName() + QStringLiteral(": ") + rascunho_.errorString();
            return false;
        }
        b = rascunho_.read(tam);
        // If the separator cannot be written, b is emptied so the size check below fails and
        // reports destino's error.
        if (!primeira && !separador.isEmpty() && destino.write(separador) != separador.size()) b.clear();
        primeira = false;
        if (b.size() != tam || destino.write(b) != tam) {
            erro = destino.fileName() + QStringLiteral(": ") + destino.errorString();
            return false;
        }
    }
    return true;
}

// Writes the spreadsheet from the stored entries, in selection order. stable_sort keeps arrival
// order among equal ordem values. One ResultadoProduto is reused for every entry, and Planilha
// only sees the differing rows that paraPlanilha kept.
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

// Writes every output from the scratch file. The HTML page is assembled in text blocks, with
// stored parts copied between them, and is committed only if all of it was written. Then come the
// CSV and the spreadsheet, and the scratch file is removed last. Returns false with erro set at
// the first failure; any output already committed stays.
bool Relatorio::concluir(const Cabecalho& c, QString& erro) {
    // A part lost while collecting means some products would be missing, so nothing is written.
    if (falhouRascunho_) {
        erro = rascunho_.fileName() + QStringLiteral(": ") + rascunho_.errorString();
        return false;
    }
    rascunho_.flush();
    // In the order of the selection, whatever order the answers came in.
    std::stable_sort(pedacos_.begin(), pedacos_.end(), [](const Pedaco& a, const Pedaco& b) { return a.ordem < b.ordem; });

    const Contagem& n = contagem_;
    // QSaveFile writes to a temporary file and replaces html_ only on commit, so a failed run
    // leaves any earlier report in place.
    QSaveFile html(html_);
    if (!html.open(QIODevice::WriteOnly) || !soDoGrupo(html)) {
        erro = html_ + QStringLiteral(": ") + html.errorString();
        return false;
    }
    // The title goes both into <title> (HTML-escaped) and into the @page header (CSS-quoted by
    // TextoCss).
    const QString titulo = QStringLiteral("Revisão da tributação — ") + QFileInfo(c.base).fileName() +
                           QStringLiteral(" — ") + c.quando.toString(QStringLiteral("dd/MM/yyyy"));
    // Each printed page says what it is and where it stands.
    QString t = QString::fromUtf8(kCabecalhoHtml) + QStringLiteral("<title>") + EscaparHtml(titulo) +
                QStringLiteral("</title>\n") + QString::fromUtf8(kEstilo) +
                QStringLiteral("<style>@page{margin:16mm 12mm;@top-left{content:") + TextoCss(titulo) +
                QStringLiteral(";font-size:8pt;color:#555}@bottom-right{content:\"página \" counter(page) \" de \" "
                               "counter(pages);font-size:8pt;color:#555}}</style>\n</head>\n<body>\n");
    t += QStringLiteral("<h1>Revisão da tributação do catálogo</h1>\n<p class=\"info\">Base ") + EscaparHtml(c.base) +
         QStringLiteral(" · ") + EscaparHtml(c.quando.toString(QStringLiteral("dd/MM/yyyy HH:mm"))) +
         (c.cliente.isEmpty() ? QString() : QStringLiteral(" · cliente ") + EscaparHtml(c.cliente)) +
         QStringLiteral(" · funcionário ") + QString::number(c.funcionario) + QStringLiteral("<br>") +
         (c.historico ? QStringLiteral("Última proposta guardada e não aplicada de cada produto (o serviço não foi consultado).")
                      : QStringLiteral("Proposta do serviço de hoje para cada produto, comparada como na janela de consulta.")) +
         QStringLiteral("</p>\n");
    if (!c.interrupcao.isEmpty())
        t += QStringLiteral("<p class=\"aviso\">") + EscaparHtml(c.interrupcao) + QStringLiteral("</p>\n");

    // One list of products not compared: their outcome, count, the anchor the summary links to,
    // the heading and the third column's heading.
    struct Lista {
        Desfecho qual;
        qsizetype quantos;
        QString ancora, titulo, coluna;
    };
    const Lista listas[] = {
        {Desfecho::NaoEncontrado, n.naoEncontrados, QStringLiteral("lista-nao-encontrados"),
         QStringLiteral("Não encontrados no serviço"), QStringLiteral("Mensagem")},
        {Desfecho::SemProposta, n.semProposta, QStringLiteral("lista-sem-proposta"), QStringLiteral("Sem proposta guardada"),
         QStringLiteral("Observação")},
        {Desfecho::NaoCadastrado, n.naoCadastrados, QStringLiteral("lista-nao-cadastrados"),
         QStringLiteral("Não cadastrados na base"), QStringLiteral("Observação")},
        {Desfecho::Falhou, n.falhas, QStringLiteral("lista-falhas"), QStringLiteral("Falhas"), QStringLiteral("Motivo")},
        {Desfecho::NaoConsultado, n.naoConsultados, QStringLiteral("lista-nao-revisados"),
         QStringLiteral("Não revisados (a revisão parou)"), QStringLiteral("Observação")},
    };
    t += QStringLiteral("<h2>Resumo</h2>\n<table class=\"resumo\">\n");
    // A count with a list below leads to it.
    const auto linha = [&](const QString& rotulo, qsizetype v, std::optional<Desfecho> lista = std::nullopt) {
        QString valor = Contado(v);
        for (const Lista& l : listas)
            if (lista && l.qual == *lista && v > 0)
                valor = QStringLiteral("<a href=\"#") + l.ancora + QStringLiteral("\">") + valor + QStringLiteral("</a>");
        t += QStringLiteral("<tr><th>") + rotulo + QStringLiteral("</th><td>") + valor + QStringLiteral("</td></tr>\n");
    };
    linha(QStringLiteral("Produtos revisados"), n.total);
    linha(QStringLiteral("Iguais à proposta"), n.iguais);
    linha(QStringLiteral("Com diferenças"), n.diferentes);
    if (c.historico) {
        linha(QStringLiteral("Sem proposta guardada"), n.semProposta, Desfecho::SemProposta);
        linha(QStringLiteral("Proposta já aplicada"), n.aplicadas);
    } else {
        linha(QStringLiteral("Não encontrados no serviço"), n.naoEncontrados, Desfecho::NaoEncontrado);
    }
    linha(QStringLiteral("Falhas"), n.falhas, Desfecho::Falhou);
    if (n.naoCadastrados > 0)
        linha(QStringLiteral("Não cadastrados na base (não consultados)"), n.naoCadastrados, Desfecho::NaoCadastrado);
    if (n.naoConsultados > 0) linha(QStringLiteral("Não revisados (a revisão parou)"), n.naoConsultados, Desfecho::NaoConsultado);
    t += QStringLiteral("</table>\n");

    t += QStringLiteral("<h2>Produtos com diferença, por campo</h2>\n");
    // The bar chart is drawn only when some product differs.
    if (n.diferentes == 0) {
        t += QStringLiteral("<p>Nenhum campo difere da proposta.</p>\n");
    } else {
        qsizetype maior = 0;
        // The largest count fills the whole track and the others are scaled to it; the number
        // shown beside each bar is a share of the differing products. For example, fields with 40
        // and 10 rows out of 50 differing products give widths 100% and 25%, and labels "40
        // (80,0%)" and "10 (20,0%)".
        for (const auto& [campo, q] : porCampo_) maior = std::max(maior, q);
        t += QStringLiteral("<div class=\"barras\" role=\"list\">\n");
        for (const auto& [campo, q] : porCampo_) {
            // A field seen only in equal rows has a zero count and no bar.
            if (q == 0) continue;
            t += QStringLiteral("<div class=\"barra\" role=\"listitem\"><span class=\"rotulo\">") + EscaparHtml(campo.trimmed()) +
                 QStringLiteral("</span><span class=\"trilho\"><span class=\"valor\" style=\"width:") +
                 porcento(q, maior).replace(u',', u'.') + QStringLiteral("%\"></span></span><span>") + QString::number(q) +
                 QStringLiteral(" (") + porcento(q, n.diferentes) + QStringLiteral("%)</span></div>\n");
        }
        t += QStringLiteral("</div>\n");
    }

    t += QStringLiteral("<h2 id=\"diferencas\">Produtos com diferenças (") + Contado(n.diferentes) +
         QStringLiteral(")</h2>\n");
    // Without JavaScript: the compact table, shown and printed; the controls
    // stay hidden. With it: the products drawn from the data below.
    if (n.diferentes > 0)
        t += QStringLiteral("<div class=\"ferramentas\" hidden><input type=\"search\" id=\"busca\" placeholder=\"Procurar código, "
                            "nome ou campo\" aria-label=\"Procurar código, nome ou campo\"><label>Campo <select id=\"campo\">"
                            "<option value=\"\">todos</option></select></label><label>Ordenar por "
                            "<select id=\"ordem\"><option value=\"revisao\">ordem da revisão</option><option value=\"codigo\">"
                            "código</option><option value=\"nome\">nome</option><option value=\"difs\">número de diferenças"
                            "</option></select></label><span id=\"contagem\" aria-live=\"polite\"></span></div>\n"
                            "<div id=\"produtos\"></div><button type=\"button\" id=\"mais\" hidden></button>"
                            "<div id=\"impressao\"></div>\n<noscript><div class=\"rolagem\"><table class=\"compacta\"><thead>"
                            "<tr><th>Código</th><th>Nome</th><th>Campo</th><th>Nerim</th><th>Pradex</th></tr></thead>\n");
    if (!escrever(html, t)) {
        erro = html_ + QStringLiteral(": ") + html.errorString();
        return false;
    }
    // Runs even with no differences: there are then no Diferente pieces, so nothing is copied.
    if (!copiarPartes(html, Desfecho::Diferente, Parte::Html, erro)) return false;
    t.clear();
    if (n.diferentes > 0) t += QStringLiteral("</table></div></noscript>\n");

    // Each list in the page stops at kLinhasPorLista rows, so a run that
    // stopped half-way or a service that failed for a while does not make
    // the page grow with the catalogue; the spreadsheet has them all.
    for (const Lista& l : listas) {
        // Lists with no products are left out, so each anchor the summary links to exists.
        if (l.quantos == 0) continue;
        t += QStringLiteral("<section class=\"lista") +
             (l.qual == Desfecho::NaoConsultado ? QStringLiteral(" nao-impressa") : QString()) + QStringLiteral("\" id=\"") +
             l.ancora + QStringLiteral("\">\n<h2>") + l.titulo + QStringLiteral(" (") + Contado(l.quantos) +
             QStringLiteral(")</h2>\n<div class=\"rolagem\"><table class=\"ordenavel\"><thead><tr><th>Código</th><th>Nome</th><th>") +
             l.coluna + QStringLiteral("</th></tr></thead><tbody>\n");
        if (!escrever(html, t)) break;
        t.clear();
        // Copies at most kLinhasPorLista rows, without separators, since each row ends its own
        // line.
        if (!copiarPartes(html, l.qual, Parte::Html, erro, {}, kLinhasPorLista)) return false;
        t += QStringLiteral("</tbody></table></div>");
        // The note points to the spreadsheet, and its wording depends on whether one is being
        // written in this run.
        if (l.quantos > kLinhasPorLista) {
            t += QStringLiteral("<p class=\"corte\">Mostrados os primeiros ") + Contado(kLinhasPorLista) + QStringLiteral(" de ") +
                 Contado(l.quantos) + QStringLiteral(". ") +
                 (l.qual == Desfecho::NaoConsultado ? QStringLiteral("Rode a revisão de novo para revisá-los; ")
                                                     : QString()) +
                 (planilha_.isEmpty() ? QStringLiteral("a lista inteira sai na planilha (--planilha ARQ.xlsx).")
                                      : QStringLiteral("a lista inteira está na planilha, na folha “Não comparados”.")) +
                 QStringLiteral("</p>");
        }
        t += QStringLiteral("</section>\n");
    }
    // The JSON data block is written only with differences. Without it, the script only makes the
    // list tables sortable.
    if (n.diferentes > 0) {
        t += QStringLiteral("<script type=\"application/json\" id=\"dados\">{\"campos\":[");
        // Field names go in porCampo_ order, so the indices stored in each product entry pick the
        // right name.
        for (size_t i = 0; i < porCampo_.size(); ++i) {
            if (i > 0) t += u',';
            textoJson(t, porCampo_[i].first);
        }
        t += QStringLiteral("],\n\"valores\":[");
        for (size_t i = 0; i < valores_.size(); ++i) {
            if (i > 0) t += u',';
            textoJson(t, valores_[i]);
        }
        t += QStringLiteral("],\n\"produtos\":[\n");
        if (!escrever(html, t)) {
            erro = html_ + QStringLiteral(": ") + html.errorString();
            return false;
        }
        t.clear();
        // Product entries are joined with commas to form the "produtos" array.
        if (!copiarPartes(html, Desfecho::Diferente, Parte::Dados, erro, QByteArrayLiteral(","))) return false;
        t += QStringLiteral("]}</script>\n");
    }
    t += QString::fromUtf8(kScript) + QStringLiteral("</body>\n</html>\n");
    if (!escrever(html, t) || !html.commit()) {
        erro = html_ + QStringLiteral(": ") + html.errorString();
        return false;
    }

    // The CSV holds the differing rows, then the products not registered, each group in selection
    // order.
    if (!csv_.isEmpty()) {
        QSaveFile arquivo(csv_);
        // The mark tells spreadsheets the text is UTF-8.
        if (!arquivo.open(QIODevice::WriteOnly) || !soDoGrupo(arquivo) ||
            !escrever(arquivo, QStringLiteral("\uFEFFCódigo;Nome;Campo;Nerim;Pradex\r\n"))) {
            erro = csv_ + QStringLiteral(": ") + arquivo.errorString();
            return false;
        }
        // Both calls append to the same file, so the products not registered come after every
        // differing row.
        if (!copiarPartes(arquivo, Desfecho::Diferente, Parte::Csv, erro) ||
            !copiarPartes(arquivo, Desfecho::NaoCadastrado, Parte::Csv, erro))
            return false;
        if (!arquivo.commit()) {
            erro = csv_ + QStringLiteral(": ") + arquivo.errorString();
            return false;
        }
    }
    if (!planilha_.isEmpty() && !escreverPlanilha(erro)) return false;
    // The scratch file is removed only after every output succeeded; on an earlier return the
    // destructor removes it.
    rascunho_.close();
    rascunho_.remove();
    return true;
}

} // namespace nerim::revisao
