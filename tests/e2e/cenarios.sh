#!/usr/bin/env bash
# End-to-end scenarios of the start-up, each on its own Xvfb.
# Usage: cenarios.sh CASE NERIMPRADEX JANELA_TITULADA NERIMDB GERENTE_AREA
set -u
caso=$1 PROG=$2 JANELA=$3 NERIMDB=$4 GERENTE=$5

TMP=$(mktemp -d)
export XDG_RUNTIME_DIR=$TMP/xdg
mkdir -m 700 "$XDG_RUNTIME_DIR"
export NERIMPRADEX_INI=$TMP/NerimPradex.ini
pids=()

limpar() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  [ -n "${XVFB:-}" ] && kill "$XVFB" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$TMP"
}
trap limpar EXIT

falha() { echo "FALHA ($caso): $*" >&2; exit 1; }

iniciar_xvfb() {
  exec 3>"$TMP/display"
  Xvfb -displayfd 3 -nolisten tcp -screen 0 1024x768x24 >"$TMP/xvfb.log" 2>&1 &
  XVFB=$!
  exec 3>&-
  for _ in $(seq 100); do [ -s "$TMP/display" ] && break; sleep 0.1; done
  [ -s "$TMP/display" ] || falha "Xvfb did not start"
  export DISPLAY=:$(head -n1 "$TMP/display")
}

# Prints the id of the visible window with exactly this title, waiting for it.
esperar_janela() {
  local titulo=$1 id
  for _ in $(seq 150); do
    id=$(xdotool search --onlyvisible --name "^${titulo}\$" 2>/dev/null | head -n1)
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.1
  done
  return 1
}

# Sends keys to a window the way a keyboard would.
teclas() {
  local id=$1; shift
  xdotool windowfocus --sync "$id" && xdotool key --delay 50 "$@"
}

# Waits for a process to end; prints its exit status.
esperar_fim() {
  local pid=$1
  for _ in $(seq 150); do
    kill -0 "$pid" 2>/dev/null || { wait "$pid"; echo $?; return 0; }
    sleep 0.1
  done
  return 1
}

# The clipboard holders serving this test's display.
guardioes() {
  local p
  for p in $(pgrep -f '/NerimPradex-area$'); do
    tr '\0' '\n' <"/proc/$p/environ" 2>/dev/null | grep -qx "DISPLAY=$DISPLAY" && echo "$p"
  done
}

iniciar_modulo() {
  (cd "$TMP/programa" && exec "$PROG" "$@") >"$TMP/saida.log" 2>&1 &
  MOD=$!
  pids+=("$MOD")
}

# A host database with the one table the start-up reads.
mkdir -p "$TMP/dados"
BASE="$TMP/dados/NERIM.MDB"
"$NERIMDB" create "$BASE" >/dev/null || falha "cannot make the database"
"$NERIMDB" sql "$BASE" "CREATE TABLE TABELA_HABILITA (CODIGO LONG, FUNCIONARIO LONG, HABILITADO YESNO)" >/dev/null \
  || falha "cannot make TABELA_HABILITA"
"$NERIMDB" sql "$BASE" "CREATE TABLE Tabela_Fun (Codigo LONG, Nome TEXT(50), TemaNerim LONG)" >/dev/null \
  || falha "cannot make Tabela_Fun"
# The module starts in a folder holding the theme files of an installation.
mkdir -p "$TMP/programa"
cp -r "$(dirname "$0")/../../instalacao/Dlls" "$TMP/programa/"

case "$caso" in
linha_vazia)
  iniciar_xvfb
  iniciar_modulo
  id=$(esperar_janela NerimPradex) || falha "no message box"
  teclas "$id" Return
  rc=$(esperar_fim "$MOD") || falha "module still running after the message"
  [ "$rc" = 0 ] || falha "exit status $rc"
  [ ! -e "$TMP/dados/LOGs" ] || falha "a log folder was made"
  ;;

configurar)
  iniciar_xvfb
  iniciar_modulo "$BASE;12;X;7891;configurar-pradex"
  id=$(esperar_janela NerimPradex) || falha "no message box"
  # The hidden form is loaded but never shown.
  xdotool search --name '^Objetos do Pradex$' >/dev/null || falha "hidden form not findable"
  xdotool search --onlyvisible --name '^Objetos do Pradex$' >/dev/null && falha "hidden form is visible"
  teclas "$id" Return
  esperar_fim "$MOD" >/dev/null || falha "module still running"
  pgrep -f "$BASE" >/dev/null && falha "a process was left behind"
  ;;

ja_aberto)
  iniciar_xvfb
  "$JANELA" "Seleciona Produto" & outra=$!
  pids+=("$outra")
  esperar_janela "Seleciona Produto" >/dev/null || falha "helper window did not show"
  iniciar_modulo "$BASE;12;X;7891;CONSULTA-PRADEX"
  id=$(esperar_janela NerimPradex) || falha "no question"
  # OK while the other window is still open asks again.
  teclas "$id" shift+Tab space
  sleep 0.5
  kill -0 "$MOD" 2>/dev/null || falha "module ended after OK"
  id=$(esperar_janela NerimPradex) || falha "the question was not asked again"
  # Cancel (the default button) gives up and tells the host.
  teclas "$id" Return
  rc=$(esperar_fim "$MOD") || falha "module still running after Cancel"
  [ "$rc" = 0 ] || falha "exit status $rc"
  texto=$(xclip -o -selection clipboard 2>&1) || falha "clipboard unreadable: $texto"
  [ "$texto" = "FECHAR PRADEX:" ] || falha "clipboard holds '$texto'"
  # The holder gives way when another program takes the clipboard.
  [ -n "$(guardioes)" ] || falha "no clipboard holder"
  printf 'outro' | xclip -i -selection clipboard
  for _ in $(seq 50); do [ -z "$(guardioes)" ] && break; sleep 0.1; done
  [ -z "$(guardioes)" ] || falha "the holder did not give way"
  ;;

gerente_area)
  # With a clipboard manager running, the holder hands the text over and ends.
  iniciar_xvfb
  "$GERENTE" >"$TMP/gerente.out" & pids+=("$!")
  for _ in $(seq 50); do grep -q pronto "$TMP/gerente.out" 2>/dev/null && break; sleep 0.1; done
  grep -q pronto "$TMP/gerente.out" || falha "manager did not start"
  "$JANELA" "Seleciona Produto" & pids+=("$!")
  esperar_janela "Seleciona Produto" >/dev/null || falha "helper window did not show"
  iniciar_modulo "$BASE;12;X;7891;CONSULTA-PRADEX"
  id=$(esperar_janela NerimPradex) || falha "no question"
  teclas "$id" Return
  esperar_fim "$MOD" >/dev/null || falha "module still running after Cancel"
  for _ in $(seq 50); do [ -z "$(guardioes)" ] && break; sleep 0.1; done
  [ -z "$(guardioes)" ] || falha "the holder did not hand over to the manager"
  texto=$(xclip -o -selection clipboard 2>&1) || falha "clipboard unreadable: $texto"
  [ "$texto" = "FECHAR PRADEX:" ] || falha "clipboard holds '$texto'"
  ;;

janela_oculta_encontrada)
  # A copy waiting at its message box has only its hidden form loaded; a
  # second copy must still find it.
  iniciar_xvfb
  iniciar_modulo "$BASE;12;X;7891;CONFIGURAR-PRADEX"
  primeira=$MOD
  id=$(esperar_janela NerimPradex) || falha "no message box"
  iniciar_modulo "$BASE;12;X;7891;CONFIGURAR-PRADEX"
  segunda=$MOD
  for _ in $(seq 100); do
    [ "$(xdotool search --onlyvisible --name '^NerimPradex$' 2>/dev/null | wc -l)" -ge 2 ] && break
    sleep 0.1
  done
  [ "$(xdotool search --onlyvisible --name '^NerimPradex$' | wc -l)" -ge 2 ] || falha "the second copy did not ask"
  novo=$(xdotool search --onlyvisible --name '^NerimPradex$' | grep -v "^$id\$" | head -n1)
  teclas "$novo" Escape
  esperar_fim "$segunda" >/dev/null || falha "second copy still running"
  teclas "$id" Return
  esperar_fim "$primeira" >/dev/null || falha "first copy still running"
  [ "$(xclip -o -selection clipboard 2>/dev/null)" = "FECHAR PRADEX:" ] || falha "clipboard"
  ;;

erro_funcionario)
  iniciar_xvfb
  iniciar_modulo "$BASE;doze;X;7891;CONSULTA-PRADEX"
  id=$(esperar_janela NerimPradex) || falha "no error box"
  teclas "$id" Return
  esperar_fim "$MOD" >/dev/null || falha "module still running"
  log="$TMP/dados/LOGs/Log_Err.txt"
  [ -f "$log" ] || falha "no error log"
  grep -q "^[0-9]\{4\}/[0-9][0-9]/[0-9][0-9] [0-9][0-9]:[0-9][0-9]:[0-9][0-9] Ocorreu o erro 13 - Tipos incompatíveis! (NerimPradex:Module.main)" "$log" \
    || falha "log holds: $(cat "$log")"
  ;;

base_ausente)
  # The data layer reports a database it cannot open and ends the module.
  iniciar_xvfb
  iniciar_modulo "$TMP/nada/NERIM.MDB;12;X;7891;CONFIGURAR-PRADEX"
  id=$(esperar_janela NerimPradex) || falha "no error box"
  teclas "$id" Return
  rc=$(esperar_fim "$MOD") || falha "module still running after the error"
  [ "$rc" = 0 ] || falha "exit status $rc"
  ;;

sem_tela)
  unset DISPLAY
  "$PROG" "$BASE;1;X;2;CONSULTA-PRADEX" >"$TMP/out" 2>"$TMP/err"
  rc=$?
  [ "$rc" -ne 0 ] || falha "exit status 0 without a display"
  [ "$rc" -lt 128 ] || falha "crashed with status $rc"
  [ "$(wc -l <"$TMP/err")" = 1 ] || falha "stderr: $(cat "$TMP/err")"
  ;;

*) falha "unknown case" ;;
esac
echo "ok: $caso"
