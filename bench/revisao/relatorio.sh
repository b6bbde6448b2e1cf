#!/usr/bin/env bash
# Benchmark of the review's HTML page at a catalogue's scale, on a Release
# build in build-bench/ (made or brought up to date here): a review of a
# generated catalogue of N products against the sandbox service, then the
# page opened in Debian's chromium, headless, driven over its DevTools pipe
# (tests/revisao/navegador.py):
#
#   1. the page's size beside the catalogue's and the differences';
#   2. opening it: navigation to the load event, and the moment its script
#      has drawn the first products (performance.now(), since navigation);
#   3. changes of the view in the open page: a search, clearing it, each
#      order, a field of the chart; each timed from the change to the frame
#      after it (its drawing included);
#   4. printing it to PDF: pages, whole and with one field chosen.
#
# Usage: bench/revisao/relatorio.sh [N=100000] [RUNS=3] [CAPTURAS]
#   RUNS: times the page is opened (the median is shown);
#   CAPTURAS: a folder for screenshots of the page (desktop, a 390 px phone,
#   the first printed page), e.g. docs.
# Run it on an idle machine: its figures are wall-clock times.
set -euo pipefail
cd "$(dirname "$0")/../.."
raiz=$PWD
# shellcheck source=scripts/lib/sandbox.sh
. scripts/lib/sandbox.sh
N=${1:-100000}
RUNS=${2:-3}
CAPTURAS=${3:-}
B=$raiz/build-bench
NAV=(/usr/bin/python3 "$raiz/tests/revisao/navegador.py")

cmake -S . -B "$B" -DCMAKE_BUILD_TYPE=Release -DNERIM_SANITIZE=OFF -DNERIM_TESTS=OFF -DNERIM_BENCH=ON >/dev/null
cmake --build "$B" -j"$(nproc)" --target nerim-revisao nerim-sandbox-service nerim-base-demo >/dev/null

dir=$(mktemp -d /tmp/nerim-bench-relatorio-XXXXXX)
servico=
trap '[ -z "$servico" ] || { kill "$servico" 2>/dev/null; wait "$servico" 2>/dev/null; }; rm -rf "$dir"' EXIT

echo "review page benchmark: N=$N, runs=$RUNS, $(nproc) cores, $(chromium --version 2>/dev/null), load before: $(cut -d' ' -f1-3 /proc/loadavg)"

"$B/bin/nerim-base-demo" "$dir/NERIM.MDB" --gerado "$N" --semente 1 >/dev/null
sandbox_iniciar "$B/bin/nerim-sandbox-service" "$dir" 60 --generate "$N" --seed 1 || { echo "relatorio.sh: $SANDBOX_ERRO" >&2; exit 1; }
servico=$SANDBOX_PID
sandbox_ini "$dir/NerimPradex.ini" "$dir"
t0=$(date +%s.%N)
NERIMPRADEX_INI=$dir/NerimPradex.ini "$B/bin/nerim-revisao" "$dir/NERIM.MDB" --cliente 0001 --paralelo 4 \
  --relatorio "$dir/rel.html" --csv "$dir/rel.csv" >/dev/null 2>"$dir/erros" || { cat "$dir/erros" >&2; exit 1; }
t1=$(date +%s.%N)
kill "$servico"; wait "$servico" 2>/dev/null || true; servico=
pagina="file://$dir/rel.html"

resumo() { sed -n "s|.*<tr><th>$1</th><td>\\(<a [^>]*>\\)\\?\\([0-9.]*\\).*|\\2|p" "$dir/rel.html"; }
echo "== 1. size"
printf 'review of %s products: %.0f s; %s differing, %s equal; page %.1f MB (%d bytes per differing product)\n' \
  "$N" "$(awk "BEGIN{print $t1 - $t0}")" "$(resumo 'Com diferenças')" "$(resumo 'Iguais à proposta')" \
  "$(awk "BEGIN{print $(stat -c %s "$dir/rel.html") / 1048576}")" \
  "$(($(stat -c %s "$dir/rel.html") / $(resumo 'Com diferenças' | tr -d .)))"

mediana() { sort -n | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }
campo() { /usr/bin/python3 -c "import json,sys; d=json.load(sys.stdin); print($1)"; }

echo "== 2. opening (goal: first view <= 2000 ms)"
: >"$dir/cargas"
: >"$dir/prontos"
for ((i = 0; i < RUNS; i++)); do
  "${NAV[@]}" "$pagina" --avaliar "+document.documentElement.dataset.pronto" >"$dir/abertura.json"
  campo "d['carga']" <"$dir/abertura.json" >>"$dir/cargas"
  campo "d['avaliacoes'][0]" <"$dir/abertura.json" >>"$dir/prontos"
done
printf 'navigation to load event: median %s ms; first products drawn: median %s ms (runs: %s)\n' \
  "$(mediana <"$dir/cargas")" "$(mediana <"$dir/prontos")" "$(tr '\n' ' ' <"$dir/prontos")"

echo "== 3. changes of the view (goal <= 200 ms each)"
# Each change, then the frame after it: [ms, what the count says].
mudar() {
  printf "new Promise(function (ok) { var t = performance.now(); (function () { %s })();
    requestAnimationFrame(function () { setTimeout(function () {
      ok([Math.round(performance.now() - t), document.getElementById('contagem').textContent]); }, 0); }); })" "$1"
}
controle() { printf "var e = document.getElementById('%s'); e.value = '%s'; e.dispatchEvent(new Event('%s'));" "$1" "$2" "$3"; }
# The keys of search and order are made while the page is idle after the
# first view: the first line is when they were ready (ms since navigation);
# the changes are timed after it, as a person would make them.
chaves="new Promise(function (ok) { (function v() { var c = document.documentElement.dataset.chaves;
  if (c) ok([+c, 'ms since navigation']); else setTimeout(v, 20); })(); })"
acoes=(
  "keys ready (idle)|"
  "search 'cerveja'|$(controle busca cerveja input)"
  "search cleared|$(controle busca '' input)"
  "order by name|$(controle ordem nome change)"
  "order by differences|$(controle ordem difs change)"
  "order by code|$(controle ordem codigo change)"
  "field CEST (select)|$(controle campo CEST change)"
  "field NCM (address)|location.hash = '#campo=NCM'"
  "all fields|$(controle campo '' change)"
)
args=()
for a in "${acoes[@]}"; do
  if [ -z "${a#*|}" ]; then args+=(--avaliar "$chaves"); else args+=(--avaliar "$(mudar "${a#*|}")"); fi
done
"${NAV[@]}" "$pagina" "${args[@]}" >"$dir/acoes.json"
i=0
for a in "${acoes[@]}"; do
  quando="ms to the next frame"
  [ -z "${a#*|}" ] && quando=ms
  printf '  %-24s %s\n' "${a%%|*}:" "$(campo "'%s $quando  (%s)' % tuple(d['avaliacoes'][$i])" <"$dir/acoes.json")"
  i=$((i + 1))
done

echo "== 4. print to PDF"
if command -v pdfinfo >/dev/null; then
  for h in "" "#campo=CEST"; do
    t0=$(date +%s.%N)
    if "${NAV[@]}" "$pagina$h" --pdf "$dir/rel.pdf" --limite 1200 >/dev/null 2>"$dir/pdf.err"; then
      t1=$(date +%s.%N)
      printf '  %-14s %s pages, %.0f s\n' "${h:-whole:}" "$(pdfinfo "$dir/rel.pdf" | sed -n 's/^Pages: *//p')" \
        "$(awk "BEGIN{print $t1 - $t0}")"
    else
      printf '  %-14s failed: %s\n' "${h:-whole:}" "$(cat "$dir/pdf.err")"
    fi
  done
else
  echo "  pdfinfo (poppler-utils) is not installed: skipped"
fi

if [ -n "$CAPTURAS" ]; then
  mkdir -p "$CAPTURAS"
  "${NAV[@]}" "$pagina" --largura 1280 --altura 1400 --png "$CAPTURAS/revisao-relatorio.png" >/dev/null
  "${NAV[@]}" "$pagina" --largura 390 --altura 844 --movel --png "$CAPTURAS/revisao-relatorio-celular.png" >/dev/null
  "${NAV[@]}" "$pagina#campo=CEST" --pdf "$dir/impresso.pdf" >/dev/null
  if command -v pdftoppm >/dev/null; then
    pdftoppm -r 60 -f 1 -l 1 -png -singlefile "$dir/impresso.pdf" "$CAPTURAS/revisao-relatorio-impresso"
  fi
  echo "screenshots in $CAPTURAS"
fi
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
