#!/usr/bin/env bash
# Where the module's start goes: runs the consultation of (a) of inicio.sh N
# times under strace (only the process's execve and its writes are stopped
# at, so the program runs nearly at speed) and prints, for each trace line,
# the median time since the process started and the median time since the
# line before it. NOVO=1 runs it on a new host file instead ((d) of inicio.sh).
#   bench/modulo/segmentos.sh [BUILD_DIR=build-bench] [N=10] [DATA_DIR=BUILD_DIR/dados]
# BUILD_DIR may be an older build of the same benchmarks, to compare.
set -u
RAIZ=$(cd "$(dirname "$0")/../.." && pwd)
BUILD=$(cd "${1:-$RAIZ/build-bench}" && pwd)
N=${2:-10}
mkdir -p "${3:-$BUILD/dados}"
TMP=$(mktemp -d "$(cd "${3:-$BUILD/dados}" && pwd)/segmentos-XXXXXX")
MOD=$BUILD/bin/NerimPradex
CRONO=$BUILD/bench/modulo/nerim_cronometro
CODIGO=7891000100011
FIMLOG="Botao_Consultar_Click 'F019' FIM"
. "$RAIZ/bench/modulo/ambiente.sh"
falha() { echo "segmentos.sh: $*" >&2; exit 1; }
command -v strace >/dev/null || falha "strace is needed"
iniciar_ambiente || falha "$AMBIENTE_ERRO"

novo_banco modelo || falha "cannot make the database"
if [ -z "${NOVO:-}" ]; then
  consultar modelo 7891000300015 >/dev/null || falha "the first consultation failed"
  rm -f "$TMP/modelo/LOGs/"*
fi

for i in $(seq "$N"); do
  copia run modelo
  strace --seccomp-bpf -f -ttt -e trace=execve,write -e signal=none -s 120 -o "$TMP/strace" \
    "$MOD" "$TMP/run/NERIM.MDB;12;0001;$CODIGO;CONSULTA-PRADEX" >/dev/null 2>&1 &
  st=$!
  for _ in $(seq 600); do grep -q "$FIMLOG" "$TMP/run/LOGs/Log_Pradex.txt" 2>/dev/null && break; sleep 0.05; done
  grep -q "$FIMLOG" "$TMP/run/LOGs/Log_Pradex.txt" 2>/dev/null || falha "run $i did not fill the grid"
  sleep 0.2
  pkill -TERM -P "$st"
  wait "$st" 2>/dev/null
  # the time of every trace line written, in ms since the execve
  awk 'NR == 1 { t0 = $2 }
       /write\(.*\\r\\n[0-9][0-9][0-9][0-9]\/[0-9][0-9]\/[0-9][0-9] / {
         s = $0; sub(/.*\\r\\n[0-9\/]+ [0-9:]+ /, "", s); sub(/(", [0-9]+)?\) = .*$/, "", s); sub(/"(, [0-9]+)? *<unfinished.*$/, "", s); sub(/" *\.\.\..*$/, "", s)
         sub(/ sXML_.*/, "", s); printf "%.3f\t%s\n", ($2 - t0) * 1000, s }' "$TMP/strace" >"$TMP/linhas$i"
done

# median of each line's time over the runs (lines matched by their order)
paste "$TMP"/linhas* | awk -F'\t' -v n="$N" '
  { for (i = 1; i <= n; ++i) { x = $(2 * i - 1) + 0; for (j = i; j > 1 && v[j - 1] > x; --j) v[j] = v[j - 1]; v[j] = x }
    m = (n % 2) ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2
    printf "%8.1f %7.1f  %s\n", m, m - antes, $2; antes = m }' |
  { echo "median ms since start, since the line before, trace line ($N runs under strace; load $(cut -d' ' -f1 /proc/loadavg))"; cat; }
