#!/usr/bin/env bash
# End-to-end scenarios of the start-up, each on its own Xvfb.
# Usage: cenarios.sh CASE NERIMPRADEX JANELA_TITULADA NERIMDB GERENTE_AREA
#
# Everything waits for a condition with generous limits (the machine may be
# busy). A client that the X server refused is started once more; a module
# that misbehaves is a failure.
set -u
caso=$1 PROG=$2 JANELA=$3 NERIMDB=$4 GERENTE=$5

TMP=$(mktemp -d)
export XDG_RUNTIME_DIR=$TMP/xdg
mkdir -m 700 "$XDG_RUNTIME_DIR"
export NERIMPRADEX_INI=$TMP/NerimPradex.ini
pids=()
LIMITE=${NERIM_E2E_LIMITE:-60}   # seconds for any single condition

limpar() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  [ -n "${XVFB:-}" ] && kill "$XVFB" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$TMP"
}
trap limpar EXIT

falha() {
  echo "FALHA ($caso): $*" >&2
  for f in "$TMP"/saida*.log; do [ -s "$f" ] && { echo "--- $f" >&2; tail -n 20 "$f" >&2; }; done
  exit 1
}

# Runs a check every 0.1 s until it succeeds or the limit passes.
esperar() {
  local limite=$1; shift
  local fim=$((SECONDS + limite))
  until "$@"; do
    [ "$SECONDS" -ge "$fim" ] && return 1
    sleep 0.1
  done
}

iniciar_xvfb() {
  exec 3>"$TMP/display"
  Xvfb -displayfd 3 -nolisten tcp -noreset -screen 0 1024x768x24 >"$TMP/xvfb.log" 2>&1 &
  XVFB=$!
  exec 3>&-
  esperar "$LIMITE" test -s "$TMP/display" || falha "Xvfb did not start"
  export DISPLAY=:$(head -n1 "$TMP/display")
  esperar "$LIMITE" xdpyinfo >/dev/null 2>&1 || falha "Xvfb does not accept clients"
}

# The id of a visible window with exactly this title, other than $2 if given.
janela_visivel() {
  xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | grep -vx "${2:-}" | head -n1
}
tem_janela() { [ -n "$(janela_visivel "$@")" ]; }

# Prints the id of the visible window with exactly this title, waiting for it.
esperar_janela() {
  esperar "$LIMITE" tem_janela "$1" "${2:-}" || return 1
  janela_visivel "$1" "${2:-}"
}

# Sends keys to a window the way a keyboard would.
teclas() {
  local id=$1; shift
  timeout "$LIMITE" xdotool windowfocus --sync "$id" && xdotool key --delay 50 "$@"
}

terminou() { ! kill -0 "$1" 2>/dev/null; }

# Waits for a process to end and sets rc to its exit status (not in a
# subshell: only this shell can wait for its own children).
esperar_fim() {
  local pid=$1
  esperar "$LIMITE" terminou "$pid" || return 1
  wait "$pid"
  rc=$?
}

# The clipboard holders serving this test's display.
guardioes() {
  local p
  for p in $(pgrep -f '/NerimPradex-area$'); do
    tr '\0' '\n' <"/proc/$p/environ" 2>/dev/null | grep -qx "DISPLAY=$DISPLAY" && echo "$p"
  done
}
sem_guardioes() { [ -z "$(guardioes)" ]; }

. "$(dirname "$0")/recusado.sh"

n_inicio=0
iniciar_modulo() {
  n_inicio=$((n_inicio + 1))
  SAIDA="$TMP/saida$n_inicio.log"
  (cd "$TMP/programa" && exec "$PROG" "$@") >"$SAIDA" 2>&1 &
  MOD=$!
  pids+=("$MOD")
}

# Starts the module and waits for its first window with this title, other
# than the window $EXCLUIR if set (sets MOD and ID). Started once more only
# when the X server refused it.
modulo_com_janela() {
  local titulo=$1; shift
  local tentativa rc
  for tentativa in 1 2; do
    iniciar_modulo "$@"
    if esperar "$LIMITE" janela_ou_fim "$titulo" "$MOD" "${EXCLUIR:-}"; then
      ID=$(janela_visivel "$titulo" "${EXCLUIR:-}")
      [ -n "$ID" ] && return 0
      wait "$MOD"; rc=$?
      if [ "$tentativa" = 1 ] && recusado_pelo_x "$SAIDA" "$rc"; then
        echo "note ($caso): the X server refused the module (status $rc); starting it again" >&2
        continue
      fi
      falha "the module ended with status $rc before showing '$titulo'"
    fi
    falha "no '$titulo' window within ${LIMITE}s"
  done
}
janela_ou_fim() { tem_janela "$1" "${3:-}" || terminou "$2"; }
# Another question box than $1 is shown, or the module $2 ended.
janela_ou_fim_outra() { tem_janela NerimPradex "$1" || terminou "$2"; }

# A helper window standing in for another copy's window (sets OUTRA).
janela_auxiliar() {
  local titulo=$1 tentativa rc
  for tentativa in 1 2; do
    "$JANELA" "$titulo" >"$TMP/auxiliar$tentativa.log" 2>&1 &
    OUTRA=$!
    pids+=("$OUTRA")
    esperar "$LIMITE" janela_ou_fim "$titulo" "$OUTRA" || falha "helper window did not show"
    tem_janela "$titulo" && return 0
    wait "$OUTRA"; rc=$?
    [ "$tentativa" = 1 ] && recusado_pelo_x "$TMP/auxiliar$tentativa.log" "$rc" && continue
    falha "helper window ended with status $rc"
  done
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
  modulo_com_janela NerimPradex
  teclas "$ID" Return
  esperar_fim "$MOD" || falha "module still running after the message"
  [ "$rc" = 0 ] || falha "exit status $rc"
  [ ! -e "$TMP/dados/LOGs" ] || falha "a log folder was made"
  ;;

configurar)
  iniciar_xvfb
  modulo_com_janela NerimPradex "$BASE;12;X;7891;configurar-pradex"
  # The hidden form is loaded but never shown.
  xdotool search --name '^Objetos do Pradex$' >/dev/null || falha "hidden form not findable"
  xdotool search --onlyvisible --name '^Objetos do Pradex$' >/dev/null && falha "hidden form is visible"
  teclas "$ID" Return
  esperar_fim "$MOD" || falha "module still running"
  pgrep -f "$BASE" >/dev/null && falha "a process was left behind"
  ;;

ja_aberto)
  iniciar_xvfb
  janela_auxiliar "Seleciona Produto"
  modulo_com_janela NerimPradex "$BASE;12;X;7891;CONSULTA-PRADEX"
  # OK while the other window is still open asks again: a new question
  # appears and the module keeps running.
  teclas "$ID" shift+Tab space
  esperar "$LIMITE" janela_ou_fim_outra "$ID" "$MOD" || falha "the question was not asked again"
  terminou "$MOD" && falha "module ended after OK"
  id=$(janela_visivel NerimPradex "$ID")
  # Cancel (the default button) gives up and tells the host.
  teclas "$id" Return
  esperar_fim "$MOD" || falha "module still running after Cancel"
  [ "$rc" = 0 ] || falha "exit status $rc"
  texto=$(xclip -o -selection clipboard 2>&1) || falha "clipboard unreadable: $texto"
  [ "$texto" = "FECHAR PRADEX:" ] || falha "clipboard holds '$texto'"
  # The database opened ahead while the question waited is closed again.
  [ ! -e "$TMP/dados/NERIM.LDB" ] || falha "the lock file of the database opened ahead was left"
  # The holder gives way when another program takes the clipboard.
  [ -n "$(guardioes)" ] || falha "no clipboard holder"
  printf 'outro' | xclip -i -selection clipboard
  esperar "$LIMITE" sem_guardioes || falha "the holder did not give way"
  ;;

gerente_area)
  # With a clipboard manager running, the holder hands the text over and ends.
  iniciar_xvfb
  "$GERENTE" >"$TMP/gerente.out" & pids+=("$!")
  esperar "$LIMITE" grep -q pronto "$TMP/gerente.out" || falha "manager did not start"
  janela_auxiliar "Seleciona Produto"
  modulo_com_janela NerimPradex "$BASE;12;X;7891;CONSULTA-PRADEX"
  teclas "$ID" Return
  esperar_fim "$MOD" || falha "module still running after Cancel"
  esperar "$LIMITE" sem_guardioes || falha "the holder did not hand over to the manager"
  texto=$(xclip -o -selection clipboard 2>&1) || falha "clipboard unreadable: $texto"
  [ "$texto" = "FECHAR PRADEX:" ] || falha "clipboard holds '$texto'"
  ;;

area_sem_guardiao)
  # An installation without a working holder: the host will not hear the
  # close message, and the error log says why.
  iniciar_xvfb
  mkdir -p "$TMP/inst"
  cp "$PROG" "$TMP/inst/NerimPradex"
  PROG=$TMP/inst/NerimPradex
  janela_auxiliar "Seleciona Produto"
  # Before the command line is read the log goes to the working folder
  # (the module runs in the folder that holds its theme files).
  log="$TMP/programa/LOGs/Log_Err.txt"
  for guardiao in ausente calado; do
    rm -f "$log" "$TMP/inst/NerimPradex-area"
    if [ "$guardiao" = calado ]; then
      printf '#!/bin/sh\nexec cat >/dev/null\n' >"$TMP/inst/NerimPradex-area"
      chmod 755 "$TMP/inst/NerimPradex-area"
    fi
    modulo_com_janela NerimPradex "$BASE;12;X;7891;CONSULTA-PRADEX"
    teclas "$ID" Return
    esperar_fim "$MOD" || falha "module still running after Cancel ($guardiao)"
    [ "$rc" = 0 ] || falha "exit status $rc ($guardiao)"
    [ -f "$log" ] || falha "no error log ($guardiao)"
    case $guardiao in
    ausente) causa="o programa não foi encontrado" ;;
    calado) causa="o programa terminou sem responder" ;;
    esac
    grep -qF "O texto da área de transferência \"FECHAR PRADEX:\" não foi entregue a $TMP/inst/NerimPradex-area: $causa." "$log" \
      || falha "log holds: $(cat "$log")"
  done
  ;;

janela_oculta_encontrada)
  # A copy waiting at its message box has only its hidden form loaded; a
  # second copy must still find it.
  iniciar_xvfb
  modulo_com_janela NerimPradex "$BASE;12;X;7891;CONFIGURAR-PRADEX"
  primeira=$MOD id=$ID
  EXCLUIR=$id modulo_com_janela NerimPradex "$BASE;12;X;7891;CONFIGURAR-PRADEX"
  segunda=$MOD novo=$ID
  teclas "$novo" Escape
  esperar_fim "$segunda" || falha "second copy still running"
  teclas "$id" Return
  esperar_fim "$primeira" || falha "first copy still running"
  [ "$(xclip -o -selection clipboard 2>/dev/null)" = "FECHAR PRADEX:" ] || falha "clipboard"
  ;;

erro_funcionario)
  iniciar_xvfb
  modulo_com_janela NerimPradex "$BASE;doze;X;7891;CONSULTA-PRADEX"
  teclas "$ID" Return
  esperar_fim "$MOD" || falha "module still running"
  log="$TMP/dados/LOGs/Log_Err.txt"
  [ -f "$log" ] || falha "no error log"
  grep -q "^[0-9]\{4\}/[0-9][0-9]/[0-9][0-9] [0-9][0-9]:[0-9][0-9]:[0-9][0-9] Ocorreu o erro 13 - Tipos incompatíveis! (NerimPradex:Module.main)" "$log" \
    || falha "log holds: $(cat "$log")"
  ;;

base_ausente)
  # The data layer reports a database it cannot open and ends the module.
  iniciar_xvfb
  modulo_com_janela NerimPradex "$TMP/nada/NERIM.MDB;12;X;7891;CONFIGURAR-PRADEX"
  teclas "$ID" Return
  esperar_fim "$MOD" || falha "module still running after the error"
  [ "$rc" = 0 ] || falha "exit status $rc"
  ;;

base_nao_arquivo)
  # A FIFO or a device where the database should be: the module reports a
  # file it cannot open and ends, instead of waiting for a writer for ever.
  iniciar_xvfb
  mkdir -p "$TMP/estranha"
  mkfifo "$TMP/estranha/FILA.MDB"
  ln -s /dev/null "$TMP/estranha/NULO.MDB"
  for alvo in FILA NULO; do
    modulo_com_janela NerimPradex "$TMP/estranha/$alvo.MDB;12;X;7891;CONSULTA-PRADEX"
    # The data layer's box, the only window: no consultation window behind it.
    tem_janela "Consultar da Tributação do Produto" && falha "$alvo: the consultation window opened"
    teclas "$ID" Return
    esperar_fim "$MOD" || falha "$alvo: module still running after the error"
    [ "$rc" = 0 ] || falha "$alvo: exit status $rc"
    [ ! -e "$TMP/estranha/$alvo.LDB" ] || falha "$alvo: a lock file was left"
  done
  [ -p "$TMP/estranha/FILA.MDB" ] || falha "the FIFO was replaced"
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
