#!/usr/bin/env bash
# The history window at 10, 1 000 and 10 000 stored consultations of one
# product, on a private Xvfb: process start -> history grid painted with
# every row (nerim_historico_bench: the module's own main, which writes
# "FIM" at that paint) and peak memory (VmHWM 500 ms after). The sizes
# alternate within each round; medians and spread (min-max) over N rounds.
#   bench/modulo/historico.sh [BUILD_DIR=build-bench] [N=15] [DATA_DIR=BUILD_DIR/dados]
# CALLGRIND=1 also counts the instructions from start to that paint
# (valgrind --tool=callgrind, once per size), which load does not disturb.
# Needs the targets nerim_historico_bench nerim_bench_banco nerim_cronometro.
set -u
RAIZ=$(cd "$(dirname "$0")/../.." && pwd)
BUILD=$(cd "${1:-$RAIZ/build-bench}" && pwd)
N=${2:-15}
mkdir -p "${3:-$BUILD/dados}"
TMP=$(mktemp -d "$(cd "${3:-$BUILD/dados}" && pwd)/historico-XXXXXX")
BENCH=$BUILD/bench/modulo/nerim_historico_bench
CRONO=$BUILD/bench/modulo/nerim_cronometro
CODIGO=7891000100011
TAMANHOS="10 1000 10000"
falha() { echo "historico.sh: $*" >&2; exit 1; }
. "$RAIZ/bench/modulo/ambiente.sh"
iniciar_tela || falha "$AMBIENTE_ERRO"
export NERIMPRADEX_INI=$TMP/NerimPradex.ini
cat >"$NERIMPRADEX_INI" <<FIM
[Servico]
Endereco=https://127.0.0.1:9
Namespace=http://www.pradex.com.br/servicos/
[Contas]
size=1
1\\Cliente=0001
1\\Usuario=loja0001
1\\Senha=segredo1
FIM

# One host file per size, its table brought up to date by the module.
for n in $TAMANHOS; do
  mkdir -p "$TMP/h$n/LOGs"
  "$BUILD/bench/modulo/nerim_bench_banco" "$TMP/h$n/NERIM.MDB" "$CODIGO" || falha "cannot make the database"
  "$BENCH" preparar "$TMP/h$n/NERIM.MDB" "$CODIGO" "$n" || falha "cannot add $n consultations"
done

rodar() {   # size [cronometro options]
  local n=$1; shift
  rm -f "$TMP/fim$n.log"; : >"$TMP/fim$n.log"
  NERIM_BENCH_LOG=$TMP/fim$n.log NERIM_BENCH_LINHAS=$n \
    "$CRONO" --log "$TMP/fim$n.log" --padrao FIM "$@" -- "$BENCH" "$TMP/h$n/NERIM.MDB;12;0001;$CODIGO;HISTORICO-PRADEX"
}
for n in $TAMANHOS; do rodar "$n" >/dev/null || falha "warm-up run ($n rows)"; done
for i in $(seq "$N"); do
  for n in $TAMANHOS; do
    r=$(rodar "$n" --hwm) || falha "run $i ($n rows): $r"
    echo "$r" >>"$TMP/r$n"
  done
done

valor() { sed -n "s/.*$1=\([0-9.]*\).*/\1/p"; }
estat() {   # file key -> "median (min-max)"
  valor "$2" <"$1" | sort -n | awk '{v[NR]=$1} END {m = NR%2 ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2;
    printf "%.1f (%.1f-%.1f)", m, v[1], v[NR]}'
}
echo "runs: $N per size, sizes alternating (median (min-max))"
for n in $TAMANHOS; do
  printf '%6s rows: start -> grid painted %s ms; peak memory %s kB\n' "$n" "$(estat "$TMP/r$n" ms)" "$(estat "$TMP/r$n" hwm_kb)"
done
m10=$(valor ms <"$TMP/r10" | sort -n | awk '{v[NR]=$1} END {print NR%2 ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2}')
m10k=$(valor ms <"$TMP/r10000" | sort -n | awk '{v[NR]=$1} END {print NR%2 ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2}')
h10=$(valor hwm_kb <"$TMP/r10" | sort -n | awk '{v[NR]=$1} END {print NR%2 ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2}')
h10k=$(valor hwm_kb <"$TMP/r10000" | sort -n | awk '{v[NR]=$1} END {print NR%2 ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2}')
awk -v a="$m10k" -v b="$m10" -v c="$h10k" -v d="$h10" 'BEGIN {
  printf "10 000 rows against 10: time %.2fx (goal <= 1.5), memory +%.1f MB (goal <= 10)\n", a/b, (c-d)/1024 }'

if [ -n "${CALLGRIND:-}" ]; then
  for n in $TAMANHOS; do
    NERIM_BENCH_LOG=$TMP/cg$n.log NERIM_BENCH_LINHAS=$n NERIM_BENCH_SAIR=1 \
      valgrind --tool=callgrind --callgrind-out-file="$TMP/cg$n.out" \
      "$BENCH" "$TMP/h$n/NERIM.MDB;12;0001;$CODIGO;HISTORICO-PRADEX" >/dev/null 2>"$TMP/cg$n.err" ||
      falha "callgrind run ($n rows): $(tail -n 3 "$TMP/cg$n.err")"
    grep -q FIM "$TMP/cg$n.log" || falha "callgrind run ($n rows) did not reach the painted grid"
    printf '%6s rows: %s instructions (callgrind, start -> grid painted)\n' "$n" \
      "$(sed -n 's/^summary: *//p' "$TMP/cg$n.out")"
  done
fi
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
