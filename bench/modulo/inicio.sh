#!/usr/bin/env bash
# Start-up of the real module against a minimal Qt program, on a private
# Xvfb, with the sandbox service over verified HTTPS:
#  (a) process start -> comparison grid filled (CONSULTA-PRADEX with a
#      barcode; the trace line "Botao_Consultar_Click 'F019' FIM") against
#      nerim_piso consulta (window + one POST with libcurl, then a line "FIM";
#      also with the curl program);
#  (b) process start -> first top-level window mapped (HISTORICO-PRADEX of a
#      product consulted once) against nerim_piso janela;
#  (c) peak memory (VmHWM 500 ms after the moment above) against nerim_piso janela.
# Runs alternate module and floor; medians over N runs.
#   bench/modulo/inicio.sh [BUILD_DIR=build-bench] [N=30] [DATA_DIR=BUILD_DIR/dados]
# Two experiments run in the same loop, to see where the module's time goes:
# the host file without a password (no password check when it is opened),
# and the host file in memory (/dev/shm: no disk syncs). GUARDAR=DIR keeps
# the raw results.
set -u
RAIZ=$(cd "$(dirname "$0")/../.." && pwd)
BUILD=$(cd "${1:-$RAIZ/build-bench}" && pwd)
N=${2:-30}
mkdir -p "${3:-$BUILD/dados}"
TMP=$(mktemp -d "$(cd "${3:-$BUILD/dados}" && pwd)/inicio-XXXXXX")
MOD=$BUILD/bin/NerimPradex
PISO=$BUILD/bench/modulo/nerim_piso
CRONO=$BUILD/bench/modulo/nerim_cronometro
CODIGO=7891000100011
XVFB= SANDBOX=
limpar() {
  [ -n "$SANDBOX" ] && kill "$SANDBOX" 2>/dev/null
  [ -n "${XVFB:-}" ] && kill "$XVFB" 2>/dev/null
  wait 2>/dev/null
  [ -n "${GUARDAR_TMP:-}" ] || rm -rf "$TMP"
  [ -n "${SHM:-}" ] && rm -rf "$SHM"
  return 0
}
trap limpar EXIT
falha() { echo "inicio.sh: $*" >&2; exit 1; }

# The programs run in a folder holding an installation's theme files, as
# the host starts the module (without them every start would stop at the
# theme's fallback warning).
mkdir -p "$TMP/programa"
cp -r "$RAIZ/instalacao/Dlls" "$TMP/programa/"
cd "$TMP/programa"

export XDG_RUNTIME_DIR=$TMP/xdg
mkdir -m 700 "$XDG_RUNTIME_DIR"
exec 3>"$TMP/display"
Xvfb -displayfd 3 -nolisten tcp -noreset -screen 0 1280x1024x24 >"$TMP/xvfb.log" 2>&1 &
XVFB=$!
exec 3>&-
for _ in $(seq 100); do [ -s "$TMP/display" ] && break; sleep 0.1; done
[ -s "$TMP/display" ] || falha "Xvfb did not start"
export DISPLAY=:$(head -n1 "$TMP/display")
xdpyinfo >/dev/null 2>&1 || falha "X not reachable on $DISPLAY"

"$BUILD/bin/nerim-sandbox-service" --port 0 --state-dir "$TMP/sandbox" >"$TMP/sandbox.out" 2>"$TMP/sandbox.err" &
SANDBOX=$!
for _ in $(seq 300); do grep -q '^PORT ' "$TMP/sandbox.out" 2>/dev/null && break; sleep 0.1; done
PORTA=$(sed -n 's/^PORT //p' "$TMP/sandbox.out")
[ -n "$PORTA" ] || falha "the sandbox did not start"
URL=https://127.0.0.1:$PORTA/webservices/wsProdutos.asmx
CA=$TMP/sandbox/ca.pem

export NERIMPRADEX_INI=$TMP/NerimPradex.ini
cat >"$NERIMPRADEX_INI" <<FIM
[Servico]
Endereco=https://127.0.0.1:$PORTA
Namespace=http://www.pradex.com.br/servicos/
CertificadoCA=$CA
[Contas]
size=1
1\\Cliente=0001
1\\Usuario=loja0001
1\\Senha=segredo1
FIM
# The request the module sends for the barcode, byte for byte.
printf '%s' '<?xml version="1.0" encoding="utf-8"?><soap:Envelope xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance" xmlns:xsd="http://www.w3.org/2001/XMLSchema" xmlns:soap="http://schemas.xmlsoap.org/soap/envelope/"><soap:Body><retornarInformacoesProdutoV3 xmlns="http://www.pradex.com.br/servicos/"><usuario>loja0001</usuario><senha>segredo1</senha><ean>'$CODIGO'</ean><ncm></ncm><nome></nome><uf>RS</uf><limite>100</limite></retornarInformacoesProdutoV3></soap:Body></soap:Envelope>' >"$TMP/corpo.xml"

# The template: a host file after one consultation of another product
# (history table made, configuration row completed), tracing on.
mkdir -p "$TMP/modelo/LOGs" "$TMP/modelo/Dlls"
touch "$TMP/modelo/Dlls/Debugar.dll"
"$BUILD/bench/modulo/nerim_bench_banco" "$TMP/modelo/NERIM.MDB" "$CODIGO" || falha "cannot make the database"
FIMLOG="Botao_Consultar_Click 'F019' FIM"
PRIMEIRA=$("$CRONO" --log "$TMP/modelo/LOGs/Log_Pradex.txt" --padrao "$FIMLOG" -- \
  "$MOD" "$TMP/modelo/NERIM.MDB;12;0001;7891000300015;CONSULTA-PRADEX") || falha "the first consultation failed"
rm -f "$TMP/modelo/LOGs/"*
# The same without a password.
mkdir -p "$TMP/modelo_ss/LOGs" "$TMP/modelo_ss/Dlls"
touch "$TMP/modelo_ss/Dlls/Debugar.dll"
"$BUILD/bench/modulo/nerim_bench_banco" "$TMP/modelo_ss/NERIM.MDB" "$CODIGO" --sem-senha || falha "cannot make the database"
"$CRONO" --log "$TMP/modelo_ss/LOGs/Log_Pradex.txt" --padrao "$FIMLOG" -- \
  "$MOD" "$TMP/modelo_ss/NERIM.MDB;12;0001;7891000300015;CONSULTA-PRADEX" >/dev/null || falha "the first consultation failed"
rm -f "$TMP/modelo_ss/LOGs/"*
SHM=$(mktemp -d /dev/shm/nerim-inicio-XXXXXX)

# A copy of the template where the product is consulted for the first time today.
copia() { rm -rf "$TMP/$1"; cp -a "$TMP/${2:-modelo}" "$TMP/$1"; }
valor() { sed -n "s/.*$1=\([0-9.]*\).*/\1/p"; }

: >"$TMP/a_mod" ; : >"$TMP/a_piso" ; : >"$TMP/a_pisop"; : >"$TMP/a_mod_ss"; : >"$TMP/a_mod_shm"
for i in $(seq "$N"); do
  copia run modelo_ss
  r=$("$CRONO" --log "$TMP/run/LOGs/Log_Pradex.txt" --padrao "$FIMLOG" -- \
      "$MOD" "$TMP/run/NERIM.MDB;12;0001;$CODIGO;CONSULTA-PRADEX") || falha "module run $i (no password): $r"
  echo "$r" >>"$TMP/a_mod_ss"
  rm -rf "$SHM/run"; cp -a "$TMP/modelo" "$SHM/run"
  r=$("$CRONO" --log "$SHM/run/LOGs/Log_Pradex.txt" --padrao "$FIMLOG" -- \
      "$MOD" "$SHM/run/NERIM.MDB;12;0001;$CODIGO;CONSULTA-PRADEX") || falha "module run $i (in memory): $r"
  echo "$r" >>"$TMP/a_mod_shm"
  copia run
  r=$("$CRONO" --log "$TMP/run/LOGs/Log_Pradex.txt" --padrao "$FIMLOG" --hwm -- \
      "$MOD" "$TMP/run/NERIM.MDB;12;0001;$CODIGO;CONSULTA-PRADEX") || falha "module run $i: $r"
  grep -q "F018" "$TMP/run/LOGs/Log_Pradex.txt" || falha "module run $i did not fill the grid"
  echo "$r" >>"$TMP/a_mod"
  rm -f "$TMP/piso.log"
  r=$("$CRONO" --log "$TMP/piso.log" --padrao FIM --hwm -- "$PISO" consulta "$URL" "$CA" "$TMP/corpo.xml" "$TMP/piso.log") \
    || falha "floor run $i: $r"
  echo "$r" >>"$TMP/a_piso"
  rm -f "$TMP/piso.log"
  r=$("$CRONO" --log "$TMP/piso.log" --padrao FIM -- "$PISO" consulta "$URL" "$CA" "$TMP/corpo.xml" "$TMP/piso.log" --processo) \
    || falha "floor (curl program) run $i: $r"
  echo "$r" >>"$TMP/a_pisop"
done

# (b): a product consulted once; no tracing.
for h in hist:modelo hist_ss:modelo_ss; do
  copia "${h%%:*}" "${h#*:}"
  "$CRONO" --log "$TMP/${h%%:*}/LOGs/Log_Pradex.txt" --padrao "$FIMLOG" -- \
    "$MOD" "$TMP/${h%%:*}/NERIM.MDB;12;0001;$CODIGO;CONSULTA-PRADEX" >/dev/null || falha "the history's consultation failed"
done
rm -f "$TMP/hist_ss/Dlls/Debugar.dll"
: >"$TMP/b_mod" ; : >"$TMP/b_modt" ; : >"$TMP/b_piso"; : >"$TMP/b_mod_ss"
for i in $(seq "$N"); do
  r=$("$CRONO" --mapa -- "$MOD" "$TMP/hist_ss/NERIM.MDB;12;0001;$CODIGO;HISTORICO-PRADEX") || falha "history run $i (no password)"
  echo "$r" >>"$TMP/b_mod_ss"
  rm -f "$TMP/hist/Dlls/Debugar.dll"
  r=$("$CRONO" --mapa --hwm -- "$MOD" "$TMP/hist/NERIM.MDB;12;0001;$CODIGO;HISTORICO-PRADEX") || falha "history run $i"
  echo "$r" >>"$TMP/b_mod"
  touch "$TMP/hist/Dlls/Debugar.dll"
  r=$("$CRONO" --mapa -- "$MOD" "$TMP/hist/NERIM.MDB;12;0001;$CODIGO;HISTORICO-PRADEX") || falha "history run $i (traced)"
  echo "$r" >>"$TMP/b_modt"
  r=$("$CRONO" --mapa --hwm -- "$PISO" janela) || falha "floor window run $i"
  echo "$r" >>"$TMP/b_piso"
done

mediana() { valor "$2" <"$1" | sort -n | awk '{v[NR]=$1} END {if (NR%2) print v[(NR+1)/2]; else printf "%.2f\n", (v[NR/2]+v[NR/2+1])/2}'; }
razao() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", a/b}'; }
am=$(mediana "$TMP/a_mod" ms) ap=$(mediana "$TMP/a_piso" ms) app=$(mediana "$TMP/a_pisop" ms)
ass=$(mediana "$TMP/a_mod_ss" ms) ashm=$(mediana "$TMP/a_mod_shm" ms) bss=$(mediana "$TMP/b_mod_ss" ms)
bm=$(mediana "$TMP/b_mod" ms) bmt=$(mediana "$TMP/b_modt" ms) bp=$(mediana "$TMP/b_piso" ms)
hma=$(mediana "$TMP/a_mod" hwm_kb) hpa=$(mediana "$TMP/a_piso" hwm_kb)
hmb=$(mediana "$TMP/b_mod" hwm_kb) hpb=$(mediana "$TMP/b_piso" hwm_kb)
ama=$(mediana "$TMP/a_mod" anon_kb) amf=$(mediana "$TMP/a_mod" file_kb)
bpa=$(mediana "$TMP/b_piso" anon_kb) bpf=$(mediana "$TMP/b_piso" file_kb)
apa=$(mediana "$TMP/a_piso" anon_kb) apf=$(mediana "$TMP/a_piso" file_kb)
echo "runs: $N (medians)"
echo "first consultation on the new host file (one run; writes the missing switch rows): $(valor ms <<<"$PRIMEIRA") ms"
echo "(a) start -> grid filled:   module $am ms | floor window+libcurl POST $ap ms (ratio $(razao "$am" "$ap"), goal <= 1.3)"
echo "                            floor window+curl program $app ms (ratio $(razao "$am" "$app"))"
echo "    experiments: module, host file without password $ass ms (ratio $(razao "$ass" "$ap")); host file in memory $ashm ms"
echo "(b) start -> window mapped: module HISTORICO $bm ms (traced $bmt ms) | floor window $bp ms (ratio $(razao "$bm" "$bp"), goal <= 1.2)"
echo "    experiment: module, host file without password $bss ms (ratio $(razao "$bss" "$bp"))"
echo "(c) peak memory VmHWM:      module CONSULTA $hma kB | floor window $hpb kB (ratio $(razao "$hma" "$hpb"), goal <= 1.3)"
echo "                            module HISTORICO $hmb kB (ratio $(razao "$hmb" "$hpb")); floor window+POST $hpa kB (module CONSULTA / it $(razao "$hma" "$hpa"))"
echo "    resident then, anonymous / file-backed: module CONSULTA $ama / $amf kB, floor window $bpa / $bpf kB, floor window+POST $apa / $apf kB"
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
if [ -n "${GUARDAR:-}" ]; then mkdir -p "$GUARDAR"; cp "$TMP"/a_* "$TMP"/b_* "$GUARDAR"/; fi
