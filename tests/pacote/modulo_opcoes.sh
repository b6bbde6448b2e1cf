#!/usr/bin/env bash
# The module's own options, on the test build: help and version on standard
# output; an argument starting with "--" that is no option gets the usage on
# standard error and status 2 before any display is looked for.
# Usage: modulo_opcoes.sh NERIMPRADEX VERSION
set -u
PROG=$1 VERSAO=$2
TMP=$(mktemp -d)
trap 'rm -rf "$TMP"' EXIT
falha() { echo "FALHA (modulo_opcoes): $*" >&2; exit 1; }

casos=(
  # arguments | status | standard output begins | standard error begins
  "--version|0|NerimPradex $VERSAO|"
  "--help|0|uso: NerimPradex |"
  "-h|0|uso: NerimPradex |"
  "--bogus|2||NerimPradex: opção desconhecida: --bogus"
  "--pwd=x|2||NerimPradex: opção desconhecida: --pwd=x"
  "--|2||NerimPradex: opção desconhecida: --"
)
for caso in "${casos[@]}"; do
  IFS='|' read -r arg esperado saida erro <<<"$caso"
  # No display: a start that reached the window code would say so instead.
  env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM= "$PROG" "$arg" >"$TMP/out" 2>"$TMP/err"
  rc=$?
  [ "$rc" = "$esperado" ] || falha "$arg: status $rc: $(cat "$TMP/err")"
  if [ -n "$saida" ]; then
    [[ "$(cat "$TMP/out")" == "$saida"* ]] || falha "$arg: output '$(cat "$TMP/out")'"
  else
    [ ! -s "$TMP/out" ] || falha "$arg: output '$(cat "$TMP/out")'"
  fi
  if [ -n "$erro" ]; then
    [ "$(head -n1 "$TMP/err")" = "$erro" ] || falha "$arg: error '$(cat "$TMP/err")'"
    grep -q '^uso: NerimPradex ' "$TMP/err" || falha "$arg: no usage on standard error"
  else
    [ ! -s "$TMP/err" ] || falha "$arg: error '$(cat "$TMP/err")'"
  fi
done
echo "ok: modulo_opcoes"
