#!/usr/bin/env bash
# Start-up of the real module against a floor (nerim_piso: a Qt program with
# the same kinds of widgets doing the same visible work and nothing else), on
# a private Xvfb, with the sandbox service over verified HTTPS (both trust the
# sandbox's one CA file, the cheapest verified trust):
#  (a) process start -> comparison grid filled and painted (CONSULTA-PRADEX of
#      a product not consulted today on a host file the module has used, no
#      tracing, as users run it; the module's mark "grade pintada", written
#      after it repainted the filled grid when NERIM_MARCAS_DE_INICIO names a
#      file) against nerim_piso consulta (window, one POST, 18 rows painted,
#      its line);
#  (b) process start -> first top-level window mapped (HISTORICO-PRADEX of a
#      product consulted once, no tracing) against nerim_piso janela;
#  (c) peak memory (VmHWM 500 ms after the moment of (a)) against the floor
#      that posts;
#  (d) the first consultation on a new host file (no history table, no
#      switch rows) against (a).
# Runs alternate module and floor; prints medians and spread (quartiles, and
# min-max) of N runs of each.
#   bench/modulo/inicio.sh [BUILD_DIR=build-bench] [N=20] [DATA_DIR=BUILD_DIR/dados]
# GUARDAR=DIR keeps the raw results; PISO=PROGRAM takes another floor (to run
# an older build of the module against this floor). See bench/CMakeLists.txt
# for the build.
set -u
RAIZ=$(cd "$(dirname "$0")/../.." && pwd)
BUILD=$(cd "${1:-$RAIZ/build-bench}" && pwd)
N=${2:-20}
mkdir -p "${3:-$BUILD/dados}"
TMP=$(mktemp -d "$(cd "${3:-$BUILD/dados}" && pwd)/inicio-XXXXXX")
MOD=$BUILD/bin/NerimPradex
PISO=${PISO:-$BUILD/bench/modulo/nerim_piso}
CRONO=$BUILD/bench/modulo/nerim_cronometro
CODIGO=7891000100011
OUTRO=7891000300015
. "$RAIZ/bench/modulo/ambiente.sh"

falha() { echo "inicio.sh: $*" >&2; exit 1; }
iniciar_ambiente || falha "$AMBIENTE_ERRO"

# Templates, no tracing: a new host file (never used by the module), and the
# same after one consultation of another product run to its end (history
# table made, switch rows and configuration row complete, the held-back
# writes done, so no measured run redoes them).
novo_banco modelo_novo || falha "cannot make the database"
rm -f "$TMP/modelo_novo/Dlls/Debugar.dll"
copia modelo modelo_novo
consultar modelo "$OUTRO" "" "pendentes gravados" >/dev/null || falha "the first consultation failed"
# (b): a product consulted once.
copia hist modelo
consultar hist "$CODIGO" "" "pendentes gravados" >/dev/null || falha "the history's consultation failed"

for f in a_mod a_piso d_mod b_mod b_piso; do : >"$TMP/$f"; done
for i in $(seq "$N"); do
  copia run modelo
  r=$(consultar run "$CODIGO" --hwm) || falha "module run $i: $r"
  echo "$r" >>"$TMP/a_mod"
  rm -f "$TMP/piso.log"
  r=$("$CRONO" --log "$TMP/piso.log" --padrao FIM --hwm -- "$PISO" consulta "$URL" "$CA" "$TMP/corpo.xml" "$TMP/piso.log") \
    || falha "floor run $i: $r"
  grep -q FIM "$TMP/piso.log" || falha "floor run $i got no product"
  echo "$r" >>"$TMP/a_piso"
  copia run modelo_novo
  r=$(consultar run "$CODIGO") || falha "module run $i on a new host file: $r"
  echo "$r" >>"$TMP/d_mod"
  r=$("$CRONO" --mapa --hwm -- "$MOD" "$TMP/hist/NERIM.MDB;12;0001;$CODIGO;HISTORICO-PRADEX") || falha "history run $i"
  echo "$r" >>"$TMP/b_mod"
  r=$("$CRONO" --mapa --hwm -- "$PISO" janela) || falha "floor window run $i"
  echo "$r" >>"$TMP/b_piso"
done

# median [first quartile - third quartile] (min - max) of one field
resumo() {
  sed -n "s/.*$2=\([0-9.]*\).*/\1/p" "$1" | sort -n | awk '
    function q(p,  i) { i = 1 + p * (NR - 1); return v[int(i)] + (i - int(i)) * (v[int(i) + 1] - v[int(i)]) }
    { v[NR] = $1 } END { printf "%.1f [%.1f-%.1f] (%.1f-%.1f)", q(0.5), q(0.25), q(0.75), v[1], v[NR] }'
}
mediana() { resumo "$1" "$2" | cut -d' ' -f1; }
razao() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", a/b}'; }
echo "runs: $N of each, alternating; median [quartiles] (min-max)"
echo "(a) start -> grid filled and painted: module $(resumo "$TMP/a_mod" ms) ms"
echo "                                      floor  $(resumo "$TMP/a_piso" ms) ms   ratio $(razao "$(mediana "$TMP/a_mod" ms)" "$(mediana "$TMP/a_piso" ms)") (goal <= 1.2)"
echo "(b) start -> window mapped:           module $(resumo "$TMP/b_mod" ms) ms"
echo "                                      floor  $(resumo "$TMP/b_piso" ms) ms   ratio $(razao "$(mediana "$TMP/b_mod" ms)" "$(mediana "$TMP/b_piso" ms)") (goal <= 1.15)"
echo "(c) peak memory VmHWM at (a):         module $(resumo "$TMP/a_mod" hwm_kb) kB"
echo "                                      floor  $(resumo "$TMP/a_piso" hwm_kb) kB   ratio $(razao "$(mediana "$TMP/a_mod" hwm_kb)" "$(mediana "$TMP/a_piso" hwm_kb)") (goal <= 1.10)"
echo "    at (b): module $(resumo "$TMP/b_mod" hwm_kb) kB, floor window $(resumo "$TMP/b_piso" hwm_kb) kB"
echo "(d) first consultation on a new host file: $(resumo "$TMP/d_mod" ms) ms   ratio to (a) $(razao "$(mediana "$TMP/d_mod" ms)" "$(mediana "$TMP/a_mod" ms)") (goal <= 1.3)"
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
if [ -n "${GUARDAR:-}" ]; then mkdir -p "$GUARDAR"; cp "$TMP"/a_* "$TMP"/b_* "$TMP"/d_* "$GUARDAR"/; fi
