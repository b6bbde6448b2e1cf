#!/usr/bin/env bash
# Benchmarks of the catalogue review (nerim-revisao), on a Release build in
# build-bench/ (made or brought up to date here), against the sandbox service
# with a generated catalogue:
#
#   1. wall time of N products at 4 in parallel, beside the floor: the same N
#      requests (same bodies and headers) made by the curl program with
#      --parallel --parallel-max 4; without latency and with 20 ms per answer;
#   2. peak memory (max RSS) of a review of N products and of 1 000 products;
#   3. kill -9 at ten random moments, each time run again (it resumes), then
#      once to the end: exactly one history row per product for the day,
#      none half-written, the report complete.
#
# Usage: bench/revisao/revisao.sh [N=10000] [RUNS=3]
#   RUNS: repetitions of each timing without latency (the median is shown);
#   the 20 ms case runs once (it takes about N/4 x 20 ms).
#   SEM_LATENCIA=1: only the timing without latency and the memory (a large
#   N in minutes).
# Run it on an idle machine: its figures are wall-clock times. It prints the
# load average before and after.
set -euo pipefail
cd "$(dirname "$0")/../.."
raiz=$PWD
# shellcheck source=scripts/lib/sandbox.sh
. scripts/lib/sandbox.sh
N=${1:-10000}
RUNS=${2:-3}
B=$raiz/build-bench

cmake -S . -B "$B" -DCMAKE_BUILD_TYPE=Release -DNERIM_SANITIZE=OFF -DNERIM_TESTS=OFF -DNERIM_BENCH=ON >/dev/null
cmake --build "$B" -j"$(nproc)" --target nerim-revisao nerim-sandbox-service nerim-base-demo nerimdb >/dev/null

dir=$(mktemp -d /tmp/nerim-bench-revisao-XXXXXX)
servico=
parar_servico() {
  if [ -n "$servico" ]; then
    kill "$servico" 2>/dev/null || true
    wait "$servico" 2>/dev/null || true
    servico=
  fi
}
trap 'parar_servico; rm -rf "$dir"' EXIT

echo "nerim-revisao benchmarks: N=$N, runs=$RUNS, $(nproc) cores, load before: $(cut -d' ' -f1-3 /proc/loadavg)"

# ---- Databases and the service
"$B/bin/nerim-base-demo" "$dir/limpa-$N.MDB" --gerado "$N" --semente 1
"$B/bin/nerim-base-demo" "$dir/limpa-1000.MDB" --gerado 1000 --semente 1

# Starts the sandbox with the generated catalogue and `$1` ms of latency,
# writes the settings file for it.
iniciar_servico() {
  parar_servico
  rm -rf "$dir/sandbox"
  sandbox_iniciar "$B/bin/nerim-sandbox-service" "$dir" 30 --generate "$N" --seed 1 --delay-ms "$1" \
    || { echo "revisao.sh: $SANDBOX_ERRO" >&2; exit 1; }
  servico=$SANDBOX_PID
  porta=$SANDBOX_PORTA
  sandbox_ini "$dir/NerimPradex.ini" "$dir"
}
export NERIMPRADEX_INI=$dir/NerimPradex.ini

# The N requests for curl: the bodies nerim-revisao sends, barcodes 1 to N.
ean13() {
  local d=$1 s=0 i
  for ((i = 0; i < 12; i++)); do s=$((s + ${d:i:1} * (i % 2 ? 3 : 1))); done
  echo "$d$(((10 - s % 10) % 10))"
}
config_curl() {
  local i ean
  : >"$dir/curl.cfg"
  for ((i = 1; i <= N; i++)); do
    ean=$(ean13 "$(printf '7895%08d' "$i")")
    {
      printf 'url = "https://127.0.0.1:%s/webservices/wsProdutos.asmx"\n' "$porta"
      printf 'data-binary = "<?xml version=\\"1.0\\" encoding=\\"utf-8\\"?><soap:Envelope xmlns:xsi=\\"http://www.w3.org/2001/XMLSchema-instance\\" xmlns:xsd=\\"http://www.w3.org/2001/XMLSchema\\" xmlns:soap=\\"http://schemas.xmlsoap.org/soap/envelope/\\"><soap:Body><retornarInformacoesProdutoV3 xmlns=\\"http://www.pradex.com.br/servicos/\\"><usuario>loja0001</usuario><senha>segredo1</senha><ean>%s</ean><ncm></ncm><nome></nome><uf>RS</uf><limite>100</limite></retornarInformacoesProdutoV3></soap:Body></soap:Envelope>"\n' "$ean"
      printf 'cacert = "%s"\noutput = "/dev/null"\nsilent\n' "$dir/sandbox/ca.pem"
      printf 'header = "Content-Type: text/xml; charset=utf-8"\nheader = "SOAPAction: http://www.pradex.com.br/servicos/retornarInformacoesProdutoV3"\n'
      if [ "$i" -lt "$N" ]; then printf 'next\n'; fi
    } >>"$dir/curl.cfg"
  done
}

agora() { date +%s.%N; }
calc() { awk "BEGIN { printf \"%.6f\\n\", $1 }"; }
mediana() { sort -n | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }

# Floor: curl's wall time for the N requests.
piso() {
  local t0 t1
  t0=$(agora)
  curl --parallel --parallel-max 4 -K "$dir/curl.cfg" >/dev/null 2>&1
  t1=$(agora)
  calc "$t1 - $t0"
}

# One review on a fresh copy of the database with `$1` products: prints
# "seconds max_rss_kb status".
revisar() {
  local n=$1
  rm -rf "$dir/rodada"
  mkdir -p "$dir/rodada"
  cp "$dir/limpa-$n.MDB" "$dir/rodada/NERIM.MDB"
  local status=0
  /usr/bin/time -f '%e %M' -o "$dir/tempo" "$B/bin/nerim-revisao" "$dir/rodada/NERIM.MDB" --cliente 0001 \
    --paralelo 4 --relatorio "$dir/rodada/rel.html" --csv "$dir/rodada/rel.csv" >/dev/null 2>"$dir/rodada/erros" || status=$?
  echo "$(tail -n1 "$dir/tempo") $status"
}

medir() {
  local atraso=$1 vezes=$2 i
  iniciar_servico "$atraso"
  config_curl
  : >"$dir/pisos"
  : >"$dir/revisoes"
  for ((i = 0; i < vezes; i++)); do
    piso >>"$dir/pisos"
    read -r seg mem status < <(revisar "$N")
    [ "$status" = 0 ] || { echo "nerim-revisao ended with $status:" >&2; cat "$dir/rodada/erros" >&2; exit 1; }
    echo "$seg" >>"$dir/revisoes"
  done
  local p r
  p=$(mediana <"$dir/pisos")
  r=$(mediana <"$dir/revisoes")
  local meta="goal <= 1.5, stretch 1.2"
  [ "$atraso" = 0 ] || meta="goal <= 1.05"
  printf '%-28s curl %8.2f s   nerim-revisao %8.2f s   ratio %5.2f (%s)\n' \
    "$N products, ${atraso} ms latency:" "$p" "$r" "$(calc "$r / $p")" "$meta"
  ultima_revisao=$r
}

echo "== 1. wall time against curl --parallel --parallel-max 4"
medir 0 "$RUNS"
if [ -z "${SEM_LATENCIA:-}" ]; then
  medir 20 1
  com_latencia=$ultima_revisao
fi

echo "== 2. peak memory"
iniciar_servico 0
read -r _ mem1000 _ < <(revisar 1000)
read -r _ memN _ < <(revisar "$N")
printf '1000 products: %d KB; %d products: %d KB; difference %.1f MB (goal <= 20 MB)\n' \
  "$mem1000" "$N" "$memN" "$(calc "($memN - $mem1000) / 1024")"
if [ -n "${SEM_LATENCIA:-}" ]; then
  echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
  exit 0
fi

echo "== 3. kill -9 ten times, then to the end (20 ms latency, so every kill cuts a run)"
rm -rf "$dir/rodada" && mkdir -p "$dir/rodada"
cp "$dir/limpa-$N.MDB" "$dir/rodada/NERIM.MDB"
iniciar_servico 20
linhas() {
  "$B/src/engine/nerimdb" sql "$dir/rodada/NERIM.MDB" "SELECT COUNT(*) FROM Tabela_Pradex_Hist" --pwd quintaxe 2>/dev/null |
    tail -n1 || echo 0
}
for i in $(seq 10); do
  # A moment within what a resumed run still has to do (what it stored
  # before is compared meanwhile).
  feitos=$(linhas)
  [[ "$feitos" =~ ^[0-9]+$ ]] || feitos=0
  momento=$(calc "0.2 + 0.8 * $com_latencia * ($N - $feitos) / $N * $RANDOM / 32768")
  "$B/bin/nerim-revisao" "$dir/rodada/NERIM.MDB" --cliente 0001 --relatorio "$dir/rodada/rel.html" >/dev/null 2>&1 &
  pid=$!
  sleep "$momento"
  if kill -9 "$pid" 2>/dev/null; then estado=killed; else estado="had ended"; fi
  wait "$pid" 2>/dev/null || true
  printf '  kill %2d at %6.2f s: %s, %s history rows\n' "$i" "$momento" "$estado" "$(linhas)"
done
status=0
"$B/bin/nerim-revisao" "$dir/rodada/NERIM.MDB" --cliente 0001 --relatorio "$dir/rodada/rel.html" >/dev/null \
  2>"$dir/rodada/erros" || status=$?
total=$(linhas)
duplos=$("$B/src/engine/nerimdb" sql "$dir/rodada/NERIM.MDB" \
  "SELECT Codigo, COUNT(*) FROM Tabela_Pradex_Hist GROUP BY Codigo HAVING COUNT(*) <> 1" --pwd quintaxe | tail -n +2 | wc -l)
inteiras=$("$B/src/engine/nerimdb" sql "$dir/rodada/NERIM.MDB" \
  "SELECT COUNT(*) FROM Tabela_Pradex_Hist WHERE (XML_Trib LIKE '<Pradex>*</Pradex>' AND ISNULL(MSG)) OR MSG = 'EAN ou Nome não localizado.'" \
  --pwd quintaxe | tail -n1)
pedidos=$(grep -c '^----- request ' "$dir/sandbox/requests.log")
completo=no
# counts are written in Brazilian form (10.000)
n_br=$(echo "$N" | sed ':a;s/\B[0-9]\{3\}\>/.&/;ta')
grep -q "<tr><th>Produtos revisados</th><td>$n_br</td></tr>" "$dir/rodada/rel.html" && ! grep -q 'Não revisados' "$dir/rodada/rel.html" \
  && completo=yes
echo "  last run status $status; history rows $total for $N products; codes without exactly one row: $duplos;"
echo "  whole rows (an answer or the not-found text): $inteiras; report complete: $completo;"
echo "  requests to the service over the eleven runs: $pedidos ($((pedidos - N)) asked again: answers a kill cut before their batch was committed)"
ok=yes
[ "$status" = 0 ] && [ "$total" = "$N" ] && [ "$duplos" = 0 ] && [ "$inteiras" = "$N" ] && [ "$completo" = yes ] || ok=no
echo "  kill -9 check: $ok"
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
[ "$ok" = yes ]
