#!/usr/bin/env bash
# End-to-end scenarios of the consultation and history windows: the real
# module under its own Xvfb, the sandbox service over verified HTTPS, a host
# database made by nerim-base-demo, the X clipboard read by xclip after the
# module ended. Pictures of the windows go to FOTOS (one folder per case).
# FECHAR_JANELA sends a window the close box's request (WM_DELETE_WINDOW);
# HOSTIL is the misbehaving service (tests/hostil), TRAVAR another program
# that holds the host file locked; REVISAO the catalogue review.
# Usage: consulta.sh CASE NERIMPRADEX NERIMDB SANDBOX BASE_DEMO FOTOS FECHAR_JANELA HOSTIL TRAVAR REVISAO
set -u
# The cases that read the window as a screen reader run on a session bus of
# their own.
if { [ "$1" = leitor_de_tela ] || [ "$1" = proposta_de_outro ]; } && [ -z "${NERIM_BARRAMENTO_PROPRIO:-}" ]; then
  exec dbus-run-session -- env NERIM_BARRAMENTO_PROPRIO=1 bash "$0" "$@"
fi
caso=$1 PROG=$2 NERIMDB=$3 SANDBOX=$4 BASE_DEMO=$5 FOTOS=$6/$1${NERIM_UI_DPI:+_dpi$NERIM_UI_DPI} FECHAR_JANELA=$7 HOSTIL=$8 TRAVAR=$9 REVISAO=${10}

TMP=$(mktemp -d)
. "$(dirname "$0")/comum.sh"
export NERIMPRADEX_INI=$TMP/NerimPradex.ini
rm -rf "$FOTOS"

DADOS=$TMP/dados
BASE=$DADOS/NERIM.MDB
RASTRO=$DADOS/LOGs/Log_Pradex.txt
PEDIDOS=$TMP/sandbox/requests.log
ARROZ=7891000100011

TITULO_CONSULTA='^Consultar da Tributa.* - Vers'
TITULO_HISTORICO='^Hist.*rico da Tributa.* - Vers'
TITULO_DETALHE='^Detalhes do Hist.*rico - Vers'
TITULO_SELECAO='^Seleciona Produto - Vers'
TITULO_CAIXA='^NerimPradex$'

# ---- set-up -------------------------------------------------------------------

preparar_base() {
  mkdir -p "$DADOS/Dlls"
  # The module runs in a folder holding the theme files, as installed.
  mkdir -p "$TMP/programa"
  cp -r "$(dirname "$0")/../../instalacao/Dlls" "$TMP/programa/"
  "$BASE_DEMO" "$BASE" "$@" || falha "nerim-base-demo failed"
  # Every trace point goes to LOGs/Log_Pradex.txt.
  : >"$DADOS/Dlls/Debugar.dll"
}

# The settings: the service at 127.0.0.1:PORT trusted through the CA file,
# any further [Servico] lines, the sandbox's account.
escrever_ini() {
  cat >"$NERIMPRADEX_INI" <<EOF
[Servico]
Endereco=https://127.0.0.1:$1
Namespace=http://www.pradex.com.br/servicos/
CertificadoCA=$2
${3:-}

[Contas]
size=1
1\\Cliente=0001
1\\Usuario=loja0001
1\\Senha=segredo1
EOF
}

# Further arguments, and SANDBOX_ARGS, go to the sandbox (--delay-ms N).
iniciar_sandbox() {
  "$SANDBOX" --port 0 --state-dir "$TMP/sandbox" ${SANDBOX_ARGS:-} "$@" >"$TMP/sandbox.out" 2>"$TMP/sandbox.err" &
  SANDBOX_PID=$!
  pids+=("$SANDBOX_PID")
  esperar 'grep -q "^PORT " "$TMP/sandbox.out" 2>/dev/null' 300 || falha "sandbox did not start: $(cat "$TMP/sandbox.err")"
  escrever_ini "$(sed -n 's/^PORT //p' "$TMP/sandbox.out")" "$TMP/sandbox/ca.pem"
}

# The misbehaving service in the sandbox's place, answering every request
# with the bad answer CASE; $2: further [Servico] lines, $3: --tamanho.
iniciar_hostil() {
  if [ -n "${HOSTIL_PID:-}" ]; then kill "$HOSTIL_PID"; wait "$HOSTIL_PID" 2>/dev/null; fi
  rm -rf "$TMP/hostil" "$TMP/hostil.out"
  "$HOSTIL" --state-dir "$TMP/hostil" --caso "$1" ${3:+--tamanho "$3"} >"$TMP/hostil.out" 2>"$TMP/hostil.err" &
  HOSTIL_PID=$!
  pids+=("$HOSTIL_PID")
  esperar 'grep -q "^PORT " "$TMP/hostil.out" 2>/dev/null' 300 || falha "hostile service did not start: $(cat "$TMP/hostil.err")"
  escrever_ini "$(sed -n 's/^PORT //p' "$TMP/hostil.out")" "$TMP/hostil/ca.pem" "${2:-}"
}

# Another program locks the whole host file (BEGIN EXCLUSIVE) until destravar.
travar() {
  local linha
  coproc TRAVA { exec "$TRAVAR" "$BASE"; }
  TRAVA_PID=$!
  pids+=("$TRAVA_PID")
  TRAVA_ENTRADA=${TRAVA[1]}
  read -r -t 60 linha <&"${TRAVA[0]}" && [ "$linha" = travado ] || falha "could not lock the host file"
}
destravar() {
  eval "exec $TRAVA_ENTRADA>&-"
  wait "$TRAVA_PID" 2>/dev/null
}

preparar() {
  preparar_base "$@"
  iniciar_sandbox
  iniciar_xvfb
}

# ---- the module -----------------------------------------------------------------

# Starts the module with a host command line and waits for the first window
# whose title matches; sets MOD and JANELA. A start that the X server
# refused is tried once more; any other end before a window is a failure.
iniciar_modulo() {
  local linha=$1 titulo=$2 tentativa rc
  rm -f "$RASTRO"
  RASTRO_DESDE=0
  for tentativa in 1 2; do
    (cd "$TMP/programa" && exec "$PROG" "$linha") >"$TMP/saida.log" 2>&1 &
    MOD=$!
    pids+=("$MOD")
    for _ in $(seq 300); do
      JANELA=$(janelas "$titulo" | head -n1)
      [ -n "$JANELA" ] && return 0
      kill -0 "$MOD" 2>/dev/null || break
      sleep 0.1
    done
    kill -0 "$MOD" 2>/dev/null && falha "no window '$titulo'"
    wait "$MOD"
    rc=$?
    [ -n "$(janelas .)" ] && falha "the module ended (status $rc) leaving a window"
    { [ "$tentativa" = 1 ] && recusado_pelo_x "$TMP/saida.log" "$rc"; } \
      || falha "the module ended (status $rc) before any window '$titulo'"
    echo "the X server refused the module (status $rc); starting it again. Its output:" >&2
    tail -n 20 "$TMP/saida.log" >&2
  done
  falha "the module was refused twice by the X server"
}

consultar() { iniciar_modulo "$BASE;12;0001;$1;CONSULTA-PRADEX" "$TITULO_CONSULTA"; }

# Trace points are looked for after the mark. Each entry of the trace begins
# with its line break, so the file holds one line more than line breaks and
# the newest entry has none after it: the entries after the mark start at
# line (line breaks at the mark) + 2.
RASTRO_DESDE=0
marcar_rastro() { RASTRO_DESDE=$( [ -f "$RASTRO" ] && wc -l <"$RASTRO" || echo 0); }
no_rastro() { [ -f "$RASTRO" ] && tail -n +$((RASTRO_DESDE + 2)) "$RASTRO" | grep -qF "$1"; }
esperar_rastro() { esperar "no_rastro \"$1\"" 300 || falha "trace point '$1' not reached"; }

# The consultation ended (grid filled or not).
esperar_consulta() { esperar_rastro "Botao_Consultar_Click 'F019' FIM"; }

terminou() {
  local rc
  esperar_fim "$MOD" || falha "the module is still running: $(ps -o stat=,etime=,time= -p "$MOD"; xwininfo -root -children | grep -c '0x'; xdotool search --onlyvisible --classname NerimPradex | while read -r w; do xdotool getwindowname "$w"; done)"
  wait "$MOD"
  rc=$?
  [ "$rc" = 0 ] || falha "exit status $rc"
}

area() { xclip -o -selection clipboard 2>/dev/null; }

pedidos() { [ -f "$PEDIDOS" ] && grep -c '^----- request ' "$PEDIDOS" || echo 0; }

sql() { "$NERIMDB" sql "$BASE" "$1" --pwd quintaxe; }

# History rows of a code, oldest first: "Atualizado" of each, one a line.
marcas() { sql "SELECT Atualizado FROM Tabela_Pradex_Hist WHERE Codigo = '$1' ORDER BY Contador" | tail -n +2; }
linhas_hoje() {
  sql "SELECT COUNT(*) AS n FROM Tabela_Pradex_Hist WHERE Format(Dia, 'yyyymmdd') = '$(date +%Y%m%d)'" | tail -n 1
}

foto() { fotografar "$1" "$FOTOS/$2.png" "${3:-true}"; }
# A picture in which differing rows are highlighted (waits for them).
foto_vermelha() { foto "$1" "$2" '[ "$(pixels_vermelhos "$F")" -gt 200 ]'; }

# Waits for the grid's pop-up menu (a window of the module that is none of
# the ids given) and chooses its first entry; the menu holds the keyboard
# while it is open. Prints the menu's id.
menu_primeira_entrada() {
  local menu
  menu=$(esperar_outra_janela --classe '^NerimPradex$' "$@") || falha "no pop-up menu"
  [ -n "${FOTO_MENU:-}" ] && foto "$menu" "$FOTO_MENU"
  # Opened from the keyboard the menu starts on its first entry.
  if [ -n "${MENU_TECLADO:-}" ]; then xdotool key Return; else xdotool key --delay 60 Down Return; fi
  echo "$menu"
}

# Exactly what the host receives for the rice of the catalogue.
TEXTO_ARROZ='ATUALIZAR PRADEX:|NCM:10063021|CEST:|ICM - Situação Tributária no estado:20|ICM - Base de Cálculo no estado:41,1765|ICM - Alíquota no estado:17,00|ICM - M.V.A. no estado:0,00|ICM - M.V.A. Outros:0,00|PIS/COFINS - Entrada - Situação Tributária:73|PIS/COFINS - Entrada - Base:100,00|PIS - Entrada - Alíquota:0,00|COFINS - Entrada - Alíquota :0,00|PIS/COFINS - Saida - Situação Tributária:06|PIS/COFINS - Saida - Base:100,00|PIS - Saida - Alíquota:0,00|COFINS - Saida - Alíquota:0,00|Base legal de ICMS (Dados Adicionais):Redução da base de cálculo: RICMS/RS, Livro I, art. 23, XV (cesta básica de alimentos), carga tributária de 7%|Código da Natureza da Receita:105|Código do Benefício Fiscal:RS020015|Codigo:7891000100011|Nome:ARROZ BRANCO TIPO 1 5KG'


# ---- under a window manager -------------------------------------------------------

# openbox with its own defaults (new windows take the focus, focus follows
# clicks, windows framed and moved by it), as a desktop gives the module.
iniciar_gestor() {
  openbox --sm-disable >"$TMP/openbox.log" 2>&1 &
  pids+=("$!")
  esperar 'xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"' 300 ||
    falha "openbox did not start: $(cat "$TMP/openbox.log")"
}

# Waits until the window manager has made the window the active one, the
# one the keyboard writes to.
ativa() {
  local quer=$1
  esperar '[ "$(xdotool getactivewindow 2>/dev/null)" = "$quer" ]' 100 ||
    falha "$2 is not the active window (active: $(xdotool getactivewindow getwindowname 2>/dev/null))"
}

# Keys as a keyboard types them, to whatever window has the focus.
teclado() { xdotool key --delay 60 "$@"; }

# ---- the cases ------------------------------------------------------------------

case "$caso" in
aplicar)
  # Barcode with differences; Atualizar hands the proposal to the host and
  # marks exactly the newest history row.
  preparar --historico
  consultar $ARROZ
  esperar_consulta
  foto_vermelha "$JANELA" consultar
  [ "$(pixels_vermelhos "$FOTOS/consultar.png")" -gt 200 ] || falha "no differing row is highlighted"
  # the row is written once the grid is painted
  esperar '[ "$(linhas_hoje)" = 1 ]' || falha "the day's counter would read $(linhas_hoje)"
  [ "$(pedidos)" = 1 ] || falha "$(pedidos) requests reached the service"
  grep -q "<ean>$ARROZ</ean>" "$PEDIDOS" || falha "the barcode was not sent"
  no_rastro "sXML_Post: " || falha "no traced request"
  grep -q 'segredo1' "$RASTRO" && falha "the password is in the trace"
  grep -qF '##########' "$RASTRO" || falha "the traced request has no masked password"
  # The password check that starts beside Qt's start-up makes no QObject
  # before the application object (Qt would take its thread for the main one).
  grep -q "main() thread" "$TMP/saida.log" && falha "Qt took another thread for the main one"
  # The window carries the module's icon for the window manager.
  xprop -id "$JANELA" _NET_WM_ICON | grep -q 'Icon (48 x 48)' || falha "no 48x48 window icon"
  # The last rows, the legal basis wrapped whole (Atualizar has the focus;
  # the grid is just before it).
  teclas "$JANELA" shift+Tab End
  foto_vermelha "$JANELA" consultar_fim
  # Back on Atualizar: Enter presses it.
  teclas "$JANELA" Tab Return
  terminou
  texto=$(area) || falha "clipboard unreadable"
  [ "$texto" = "$TEXTO_ARROZ" ] || falha "clipboard holds: $texto"
  # The three stored rows keep their marks; the new one is marked.
  m=$(marcas $ARROZ | tr '\n' ' ')
  [ "$m" = "-1 0 0 -1 " ] ||
    falha "history marks: $m"
  ;;

fechar)
  # Sair, the close box: "FECHAR PRADEX:", also over a text that only looks
  # like the apply prefix in another letter case.
  preparar
  consultar $ARROZ
  esperar_consulta
  printf 'atualizar pradex:|NCM:1' | xclip -i -selection clipboard
  teclas "$JANELA" alt+s
  terminou
  [ "$(area)" = "FECHAR PRADEX:" ] || falha "after Sair the clipboard holds '$(area)'"
  # Closed as soon as the grid showed: the consultation's row is stored all the same.
  [ "$(linhas_hoje)" = 1 ] || falha "history rows of today: $(linhas_hoje)"
  consultar $ARROZ
  id=$(esperar_janela "$TITULO_CAIXA") || falha "no already-consulted question"
  teclas "$id" shift+Tab Return   # No: the stored answer
  esperar_consulta
  "$FECHAR_JANELA" "$JANELA" || falha "cannot send the close request"
  terminou
  [ "$(area)" = "FECHAR PRADEX:" ] || falha "after the close box the clipboard holds '$(area)'"
  ;;

pedido_fechar)
  # The host asks the module to close: the message, then the end; also while
  # a message of the consultation is open.
  preparar
  consultar $ARROZ
  esperar_consulta
  printf 'fecharnerimpradex' | xclip -i -selection clipboard
  id=$(esperar_janela "$TITULO_CAIXA") || falha "no message after the close request"
  foto "$id" cancelado
  teclas "$id" Return
  terminou
  [ "$(area)" != "fecharnerimpradex" ] || falha "the close request was left on the clipboard"
  [ "$(linhas_hoje)" = 1 ] || falha "history rows of today: $(linhas_hoje)"

  # Again: the already-consulted question is open when the request comes.
  consultar $ARROZ
  primeira=$(esperar_janela "$TITULO_CAIXA") || falha "no already-consulted question"
  printf 'FecharNerimPradex' | xclip -i -selection clipboard
  segunda=$(esperar_outra_janela "$TITULO_CAIXA" "$primeira") || falha "no message over the question"
  teclas "$segunda" Return
  terminou
  for p in "'F04'" "'F06'" "'F07'"; do no_rastro "$p" && falha "the question was answered ($p)"; done
  [ "$(area)" != "FecharNerimPradex" ] || falha "the close request was left on the clipboard"
  ;;

ja_consultado)
  # Consulted earlier today: the question; No uses the stored answer without
  # asking the service; Cancel (the default) closes; Yes asks again.
  preparar
  consultar $ARROZ
  esperar_consulta
  teclas "$JANELA" Escape
  terminou
  [ "$(area)" = "FECHAR PRADEX:" ] || falha "after Escape the clipboard holds '$(area)'"
  [ "$(pedidos)" = 1 ] || falha "first consultation: $(pedidos) requests"

  consultar $ARROZ
  id=$(esperar_janela "$TITULO_CAIXA") || falha "no already-consulted question"
  foto "$id" pergunta_ja_consultado
  teclas "$id" shift+Tab Return
  esperar_consulta
  no_rastro "'F06'" || falha "No did not take the stored answer"
  no_rastro "'F017'" || falha "the grid was not filled from the stored answer"
  foto_vermelha "$JANELA" consultar_guardada
  [ "$(pixels_vermelhos "$FOTOS/consultar_guardada.png")" -gt 200 ] || falha "no differing row is highlighted"
  [ "$(pedidos)" = 1 ] || falha "No sent a request to the service"
  [ "$(linhas_hoje)" = 1 ] || falha "No stored a history row"
  teclas "$JANELA" Escape
  terminou

  consultar $ARROZ
  id=$(esperar_janela "$TITULO_CAIXA") || falha "no already-consulted question"
  teclas "$id" Return               # Cancel
  terminou
  no_rastro "'F04'" || falha "Return did not answer Cancel"
  [ "$(area)" = "FECHAR PRADEX:" ] || falha "Cancel left '$(area)'"
  [ "$(pedidos)" = 1 ] || falha "Cancel sent a request"

  consultar $ARROZ
  id=$(esperar_janela "$TITULO_CAIXA") || falha "no already-consulted question"
  teclas "$id" shift+Tab shift+Tab Return   # Yes
  esperar_consulta
  no_rastro "'F07'" || falha "Yes was not taken"
  [ "$(pedidos)" = 2 ] || falha "Yes did not ask the service again ($(pedidos) requests)"
  esperar '[ "$(linhas_hoje)" = 2 ]' || falha "Yes did not store a row"
  teclas "$JANELA" alt+a
  terminou
  [ "$(area)" = "$TEXTO_ARROZ" ] || falha "clipboard holds: $(area)"
  ;;

nao_localizado)
  # A barcode the service does not know: the message, the name-search
  # question; Yes searches by the product's name without "&".
  preparar
  consultar 7899999000018
  id=$(esperar_janela "$TITULO_CAIXA") || falha "no not-found message"
  foto "$id" nao_localizado
  teclas "$id" Escape               # a message's only button takes Escape
  id=$(esperar_outra_janela "$TITULO_CAIXA" "$id") || falha "no name-search question"
  foto "$id" pergunta_nome
  teclas "$id" Escape Return        # Escape answers nothing; Return: Yes
  esperar_rastro "'F015'"
  esperar_consulta
  foto "$JANELA" modo_nome
  marcar_rastro
  teclas "$JANELA" Return           # Enter in the search box consults
  esperar '[ "$(pedidos)" = 2 ]' 300 || falha "the name search did not reach the service"
  tail -c 2000 "$PEDIDOS" | grep -qF '<nome>ACHOCOLATADO LEITE  CACAU 400G</nome>' ||
    falha "name sent: $(tail -c 2000 "$PEDIDOS" | grep -o '<nome>[^<]*</nome>')"
  id=$(esperar_janela "$TITULO_CAIXA") || falha "no not-found message for the name"
  teclas "$id" Return
  esperar_consulta
  no_rastro "'F016'" && falha "a failed name search closed the window"
  kill -0 "$MOD" || falha "the module ended after a failed name search"
  # Another name finds one product: the grid is filled, back in code mode.
  # (After the message the typing is back in the search box.)
  teclas "$JANELA" ctrl+a BackSpace
  digitar "$JANELA" 'leite em p'
  marcar_rastro
  teclas "$JANELA" Return
  esperar_consulta
  no_rastro "'F017'" || falha "the name search did not fill the grid"
  foto "$JANELA" consultar_por_nome
  teclas "$JANELA" Escape
  terminou

  # Again today: the failed consultation counts as consulted; No shows its
  # stored message, then the name-search question, whose No closes the window.
  consultar 7899999000018
  id=$(esperar_janela "$TITULO_CAIXA") || falha "no already-consulted question"
  teclas "$id" shift+Tab Return     # No
  id=$(esperar_outra_janela "$TITULO_CAIXA" "$id") || falha "no stored message"
  teclas "$id" Return
  id=$(esperar_outra_janela "$TITULO_CAIXA" "$id") || falha "no name-search question"
  teclas "$id" Tab Return           # No
  terminou
  no_rastro "'F016'" || falha "No was not taken"
  [ "$(area)" = "FECHAR PRADEX:" ] || falha "No left '$(area)'"
  [ "$(pedidos)" = 3 ] || falha "the stored message was asked for again"
  ;;

proposta_de_outro)
  # A barcode the service does not know, then a search by name and another
  # product chosen: the boxes keep the host's product, and the window says
  # whose proposal the grid shows, as the host will get it.
  preparar
  /usr/libexec/at-spi-bus-launcher --launch-immediately >"$TMP/atspi.log" 2>&1 &
  pids+=("$!")
  export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
  consultar 7899999000018
  id=$(esperar_janela "$TITULO_CAIXA") || falha "no not-found message"
  teclas "$id" Return
  id=$(esperar_outra_janela "$TITULO_CAIXA" "$id") || falha "no name-search question"
  teclas "$id" Return               # Yes
  esperar_rastro "'F015'"
  esperar_consulta
  teclas "$JANELA" ctrl+a BackSpace
  digitar "$JANELA" 'leite'
  marcar_rastro
  teclas "$JANELA" Return
  id=$(esperar_janela "$TITULO_SELECAO") || falha "no choice window"
  teclas "$id" Down Return          # the second product
  esperar_consulta
  no_rastro "'F017'" || falha "the choice did not fill the grid"
  foto "$JANELA" proposta_de_outro
  /usr/bin/python3 "$(dirname "$0")/leitor_de_tela.py" "$TITULO_CONSULTA" frame \
    --caixas "7899999000018,ACHOCOLATADO LEITE & CACAU 400G,7891000400029 – LEITE UHT DESNATADO 1L" ||
    falha "the window does not say whose proposal it shows"
  teclas "$JANELA" alt+a
  terminou
  case "$(area)" in
  'ATUALIZAR PRADEX:|NCM:04011010|'*'|Codigo:7891000400029|Nome:LEITE UHT DESNATADO 1L') ;;
  *) falha "clipboard holds: $(area)" ;;
  esac
  ;;

sem_produto)
  # Started without a product: name mode; Consultar from the fifth
  # character; "&" cannot be typed; several products: the choice window.
  preparar
  iniciar_modulo "$BASE;12;0001;;CONSULTA-PRADEX" "$TITULO_CONSULTA"
  esperar_rastro "'E03'"
  digitar "$JANELA" 'leit'
  teclas "$JANELA" Return           # four characters: nothing happens
  digitar "$JANELA" 'e&'
  foto "$JANELA" consultar_sem_produto
  teclas "$JANELA" Return
  id=$(esperar_janela "$TITULO_SELECAO") || falha "no choice window"
  [ "$(pedidos)" = 1 ] || falha "$(pedidos) requests (the fourth character consulted?)"
  grep -qF '<nome>leite</nome>' "$PEDIDOS" || falha "name sent: $(grep -o '<nome>[^<]*</nome>' "$PEDIDOS")"
  foto "$id" seleciona_produto
  teclas "$id" Down Return          # the second product
  esperar_consulta
  no_rastro "'F017'" || falha "the choice did not fill the grid"
  foto "$JANELA" consultar_escolhido
  teclas "$JANELA" alt+a
  terminou
  texto=$(area)
  case "$texto" in
  'ATUALIZAR PRADEX:|NCM:04011010|'*'|Codigo:7891000400029|Nome:LEITE UHT DESNATADO 1L') ;;
  *) falha "clipboard holds: $texto" ;;
  esac
  [ "$(sql "SELECT Codigo FROM Tabela_Pradex_Hist" | tail -n 1)" = 7891000400029 ] || falha "history row not stored"
  ;;

salvar_xml)
  # Save XML from the grid's pop-up menu (right button), into the XML/Pradex
  # folder found in another letter case.
  preparar
  mkdir -p "$DADOS/xml/pradex"
  consultar $ARROZ
  esperar_consulta
  xdotool mousemove --window "$JANELA" 150 110 click 3
  menu=$(FOTO_MENU=menu menu_primeira_entrada "$JANELA")
  id=$(esperar_outra_janela "$TITULO_CAIXA" "$menu") || falha "no saved message"
  foto "$id" xml_salvo
  teclas "$id" Return
  arquivo="$DADOS/xml/pradex/$ARROZ.XML"
  [ -f "$arquivo" ] || falha "no file: $(find "$DADOS" -iname '*.xml')"
  [ -z "$(find "$DADOS" -maxdepth 1 -name XML)" ] || falha "a second XML folder was made"
  grep -q "<ean>$ARROZ</ean>" "$arquivo" || falha "file content: $(head -c 300 "$arquivo")"
  grep -q 'segredo1' "$arquivo" && falha "the password is in the saved XML"
  kill -0 "$MOD" || falha "the module ended after saving"
  # Back from the message the window is active again: each activation is
  # traced, not only the first.
  xdotool windowfocus --sync "$JANELA"
  esperar '[ "$(grep -c "Form_Activate '"'E01'"'" "$RASTRO")" -ge 2 ]' ||
    falha "activations traced: $(grep -c "Form_Activate 'E01'" "$RASTRO")"
  teclas "$JANELA" Escape
  terminou
  [ "$(grep -c "Form_Activate 'E01'" "$RASTRO")" = "$(grep -c "Form_Activate 'E06' FIM" "$RASTRO")" ] ||
    falha "an activation without its end trace"
  ;;

iguais)
  # Every row equals the proposal: nothing highlighted, Atualizar disabled
  # (alt+a does nothing; the Escape after it closes).
  preparar
  consultar 7891000400036
  esperar_consulta
  no_rastro "'F017'" || falha "the grid was not filled"
  foto "$JANELA" consultar_iguais
  [ "$(pixels_vermelhos "$FOTOS/consultar_iguais.png")" -lt 20 ] || falha "a row is highlighted"
  teclas "$JANELA" alt+a Escape
  terminou
  no_rastro "'G01'" && falha "Atualizar was enabled"
  [ "$(area)" = "FECHAR PRADEX:" ] || falha "clipboard holds '$(area)'"
  ;;

cest)
  # The proposal leaves the CEST blank and the product has one: the question;
  # Yes keeps the product's CEST in the text for the host.
  preparar
  consultar 7891000100028
  esperar_consulta
  teclas "$JANELA" alt+a
  id=$(esperar_janela '^Aten.*o$') || falha "no CEST question"
  foto "$id" pergunta_cest
  # A yes/no question takes neither Escape nor its close box (either used to
  # answer No and wipe the product's CEST in the host).
  teclas "$id" Escape
  "$FECHAR_JANELA" "$id" || falha "cannot send the close request"
  teclas "$id" Return               # Yes
  terminou
  texto=$(area)
  case "$texto" in
  'ATUALIZAR PRADEX:|NCM:10063011|CEST:1709900|ICM - Situação Tributária no estado:20|'*'|Codigo:7891000100028|Nome:ARROZ PARBOILIZADO TIPO 1 5KG') ;;
  *) falha "clipboard holds: $texto" ;;
  esac
  # No keeps the blank proposal.
  consultar 7891000100028
  id=$(esperar_janela "$TITULO_CAIXA") || falha "no already-consulted question"
  teclas "$id" shift+Tab Return
  esperar_consulta
  teclas "$JANELA" alt+a
  id=$(esperar_janela '^Aten.*o$') || falha "no CEST question"
  teclas "$id" alt+n                # No, by its mnemonic
  terminou
  case "$(area)" in *'|NCM:10063011|CEST:|'*) ;; *) falha "clipboard holds: $(area)" ;; esac
  ;;

historico)
  # Three stored consultations oldest first; Enter or a double click opens
  # the detail of a row with XML, a message-only row opens nothing, closing
  # the detail (Sair, close box) keeps the history open, closing the history
  # (close box) ends the module. Which row the detail shows is read back
  # through its Save XML.
  preparar --historico
  iniciar_modulo "$BASE;12;0001;$ARROZ;HISTORICO-PRADEX" "$TITULO_HISTORICO"
  foto "$JANELA" historico
  teclas "$JANELA" Return           # the oldest row
  det=$(esperar_janela "$TITULO_DETALHE") || falha "no detail window"
  foto_vermelha "$det" detalhe
  [ "$(pixels_vermelhos "$FOTOS/detalhe.png")" -gt 200 ] || falha "no difference highlighted in the detail"
  teclas "$det" Menu
  menu=$(MENU_TECLADO=1 menu_primeira_entrada "$JANELA" "$det")
  id=$(esperar_outra_janela "$TITULO_CAIXA" "$menu") || falha "no saved message"
  teclas "$id" Return
  grep -q '<aliquota_icms>18.00</aliquota_icms>' "$DADOS/XML/Pradex/$ARROZ.XML" || falha "the detail is not the oldest row"
  teclas "$det" alt+s
  esperar '[ -z "$(janelas "$TITULO_DETALHE")" ]' || falha "the detail did not close"
  kill -0 "$MOD" || falha "closing the detail ended the module"
  [ -n "$(janelas "$TITULO_HISTORICO")" ] || falha "the history window is gone"
  # The message-only row opens nothing; a double click on the newest opens
  # its own answer.
  rm -f "$DADOS/XML/Pradex/$ARROZ.XML"
  teclas "$JANELA" Down Return
  # The third row: header and two rows of the theme's height (18 px at 96 DPI) above it.
  xdotool mousemove --window "$JANELA" 60 122 click --repeat 2 --delay 80 1
  det=$(esperar_janela "$TITULO_DETALHE") || falha "no detail window for the newest row"
  [ "$(janelas "$TITULO_DETALHE" | wc -l)" = 1 ] || falha "more than one detail window"
  xdotool mousemove --window "$det" 150 110 click 3
  menu=$(menu_primeira_entrada "$JANELA" "$det")
  id=$(esperar_outra_janela "$TITULO_CAIXA" "$menu") || falha "no saved message"
  teclas "$id" Return
  grep -q '<aliquota_icms>17.00</aliquota_icms>' "$DADOS/XML/Pradex/$ARROZ.XML" ||
    falha "the detail is not the newest row"
  "$FECHAR_JANELA" "$det" || falha "cannot send the close request"
  esperar '[ -z "$(janelas "$TITULO_DETALHE")" ]' || falha "the detail did not close"
  kill -0 "$MOD" || falha "closing the detail ended the module"
  "$FECHAR_JANELA" "$JANELA" || falha "cannot send the close request"
  terminou
  ;;

historico_barra)
  # A stored answer whose barcode holds "/": Save XML refuses it.
  preparar --historico
  sql "UPDATE Tabela_Pradex_Hist SET XML_Trib = Replace(XML_Trib, '<ean>$ARROZ</ean>', '<ean>../7891</ean>')" >/dev/null ||
    falha "cannot change the stored answer"
  iniciar_modulo "$BASE;12;0001;$ARROZ;HISTORICO-PRADEX" "$TITULO_HISTORICO"
  teclas "$JANELA" Return
  det=$(esperar_janela "$TITULO_DETALHE") || falha "no detail window"
  teclas "$det" Menu
  menu=$(MENU_TECLADO=1 menu_primeira_entrada "$JANELA" "$det")
  id=$(esperar_outra_janela "$TITULO_CAIXA" "$menu") || falha "no refusal message"
  foto "$id" xml_recusado
  teclas "$id" Return
  [ -z "$(find "$TMP" -iname '7891.XML')" ] || falha "a file was written outside the folder"
  teclas "$det" Escape
  esperar '[ -z "$(janelas "$TITULO_DETALHE")" ]' || falha "the detail did not close"
  teclas "$JANELA" Escape
  terminou
  ;;

aspas)
  # A code with an apostrophe is looked up, not a broken statement: the
  # consultation ends in the service's not-found message, the history opens
  # empty; no error is reported.
  preparar --historico
  consultar "12'3"
  id=$(esperar_janela "$TITULO_CAIXA") || falha "no not-found message"
  teclas "$id" Return
  id=$(esperar_outra_janela "$TITULO_CAIXA" "$id") || falha "no name-search question"
  teclas "$id" Tab Return           # No
  terminou
  grep -qF "<ean>12'3</ean>" "$PEDIDOS" || grep -qF "<ean>12&apos;3</ean>" "$PEDIDOS" ||
    falha "barcode sent: $(grep -o '<ean>[^<]*</ean>' "$PEDIDOS")"
  [ "$(sql "SELECT Codigo FROM Tabela_Pradex_Hist WHERE Codigo = '12''3'" | tail -n +2)" = "12'3" ] ||
    falha "the consultation was not stored under its code"
  iniciar_modulo "$BASE;12;0001;12'3;HISTORICO-PRADEX" "$TITULO_HISTORICO"
  foto "$JANELA" historico_aspas
  "$FECHAR_JANELA" "$JANELA" || falha "cannot send the close request"
  terminou
  [ ! -s "$DADOS/LOGs/Log_Err.txt" ] || falha "errors: $(cat "$DADOS/LOGs/Log_Err.txt")"
  ;;

aplicar_de_novo)
  # After an Apply the clipboard holder still serves "ATUALIZAR PRADEX:" for
  # the host; the next consultation closed without applying (Cancel in the
  # already-consulted question, Escape on the window, Sair) must answer
  # "FECHAR PRADEX:", not leave the old text.
  preparar
  consultar $ARROZ
  esperar_consulta
  teclas "$JANELA" alt+a
  terminou
  [ "$(area)" = "$TEXTO_ARROZ" ] || falha "clipboard holds: $(area)"
  consultar $ARROZ
  id=$(esperar_janela "$TITULO_CAIXA") || falha "no already-consulted question"
  teclas "$id" Escape               # Cancel
  terminou
  no_rastro "'F04'" || falha "Escape did not answer Cancel"
  [ "$(area)" = "FECHAR PRADEX:" ] || falha "after Cancel the clipboard holds '$(area)'"
  for fim in Escape alt+s; do
    printf '%s' "$TEXTO_ARROZ" | xclip -i -selection clipboard
    consultar $ARROZ
    id=$(esperar_janela "$TITULO_CAIXA") || falha "no already-consulted question"
    teclas "$id" alt+n              # No: the stored answer
    esperar_consulta
    teclas "$JANELA" "$fim"
    terminou
    [ "$(area)" = "FECHAR PRADEX:" ] || falha "after $fim the clipboard holds '$(area)'"
  done
  ;;

pedido_durante_consulta)
  # The host's close request while the service is still answering waits
  # until the answer is stored, then ends the module.
  SANDBOX_ARGS="--delay-ms 3000" preparar
  consultar $ARROZ
  esperar_rastro "'F011'"
  printf 'FECHARNERIMPRADEX' | xclip -i -selection clipboard
  id=$(esperar_janela "$TITULO_CAIXA") || falha "no message after the close request"
  [ "$(linhas_hoje)" = 1 ] || falha "the answer was not stored before the message ($(linhas_hoje) rows)"
  teclas "$id" Return
  terminou
  [ "$(area)" != "FECHARNERIMPRADEX" ] || falha "the close request was left on the clipboard"
  no_rastro "'F017'" && falha "the grid was filled after the close request"
  [ "$(linhas_hoje)" = 1 ] || falha "$(linhas_hoje) history rows"
  ;;

pedido_na_escolha)
  # The host's close request while the product choice window waits for a
  # choice nobody may make: the choice window closes as its Sair would, then
  # the request is served as always.
  preparar
  iniciar_modulo "$BASE;12;0001;;CONSULTA-PRADEX" "$TITULO_CONSULTA"
  esperar_rastro "'E03'"
  digitar "$JANELA" 'leite'
  teclas "$JANELA" Return
  esperar_janela "$TITULO_SELECAO" >/dev/null || falha "no choice window"
  printf 'FECHARNERIMPRADEX' | xclip -i -selection clipboard
  esperar '[ -z "$(janelas "$TITULO_SELECAO")" ]' 300 || falha "the choice window stayed open"
  id=$(esperar_janela "$TITULO_CAIXA") || falha "no message after the close request"
  foto "$id" cancelado_na_escolha
  teclas "$id" Return
  terminou
  [ "$(area)" != "FECHARNERIMPRADEX" ] || falha "the close request was left on the clipboard"
  no_rastro "'F017'" && falha "the grid was filled after the close request"
  ;;

entidades)
  # A name the service writes with "&amp;" reaches the host as "&", from the
  # live answer and from the stored one; the stored XML keeps the entity.
  preparar
  consultar 7891000600023
  esperar_consulta
  teclas "$JANELA" alt+a
  terminou
  case "$(area)" in
  *'|Base legal de ICMS (Dados Adicionais):ICMS retido por substituição tributária: RICMS/RS, Livro III, art. 102|'*'|Codigo:7891000600023|Nome:BISCOITO RECHEADO MORANGO & CHOCOLATE 130G') ;;
  *) falha "clipboard holds: $(area)" ;;
  esac
  sql "SELECT XML_Trib FROM Tabela_Pradex_Hist" | grep -qF 'MORANGO &amp; CHOCOLATE' || falha "the stored XML lost its entity"
  consultar 7891000600023
  id=$(esperar_janela "$TITULO_CAIXA") || falha "no already-consulted question"
  teclas "$id" alt+n                # No: the stored answer
  esperar_consulta
  teclas "$JANELA" alt+a
  terminou
  case "$(area)" in
  *'|Nome:BISCOITO RECHEADO MORANGO & CHOCOLATE 130G') ;;
  *) falha "clipboard holds: $(area)" ;;
  esac
  ;;

injecao)
  # The service's values hold "|", CR LF, a tab and another "ATUALIZAR
  # PRADEX:": the host gets the same items as from a clean answer, each value
  # on one line, "|" as "/"; the grid shows the tab as a space. The value is
  # the text XML reads, where CR LF is one line break.
  preparar_base
  iniciar_hostil injecao
  iniciar_xvfb
  consultar $ARROZ
  esperar_consulta
  foto_vermelha "$JANELA" consultar_injecao
  teclas "$JANELA" alt+a
  terminou
  texto=$(area) || falha "clipboard unreadable"
  [ "$(printf '%s' "$texto" | tr -cd '\t\r\n' | wc -c)" = 0 ] || falha "a control character reached the host: $texto"
  [ "$(printf '%s' "$texto" | tr -cd '|' | wc -c)" = 20 ] || falha "not the 20 items of a proposal: $texto"
  case "$texto" in
  'ATUALIZAR PRADEX:|NCM:10063021|CEST:7 09900|'*'|Base legal de ICMS (Dados Adicionais):Reducao ATUALIZAR PRADEX;/NCM:11111111/CEST:2|'*"|Codigo:$ARROZ|Nome:ARROZ/NCM:99999999") ;;
  *) falha "clipboard holds: $texto" ;;
  esac
  ;;

parecidos)
  # Look-alikes of "|" ("｜NCM:99999999"), bidi controls, zero-width
  # characters and the host's words in the service's values: the host gets
  # "/" for the look-alikes, nothing for the invisible ones and its words
  # disarmed ("FECHAR NERIMPRADEX", "PRADEX;"), as the grid shows them.
  preparar_base
  iniciar_hostil parecidos
  iniciar_xvfb
  consultar $ARROZ
  esperar_consulta
  foto_vermelha "$JANELA" consultar_parecidos
  teclas "$JANELA" alt+a
  terminou
  texto=$(area) || falha "clipboard unreadable"
  [ "$(printf '%s' "$texto" | tr -cd '|' | wc -c)" = 20 ] || falha "not the 20 items of a proposal: $texto"
  case "$texto" in
  *$'\xe2\x80\xae'* | *$'\xe2\x80\xac'* | *$'\xe2\x80\x8b'* | *$'\xef\xbd\x9c'* | *$'\xe2\x88\xa3'*) falha "an invisible or look-alike character reached the host: $texto" ;;
  esac
  case "$texto" in
  'ATUALIZAR PRADEX:|NCM:10063021|'*'|Base legal de ICMS (Dados Adicionais):Reducao FECHAR NERIMPRADEX /ATUALIZAR PRADEX;x|'*":RS020015|Codigo:$ARROZ|Nome:ARROZ/NCM:99999999") ;;
  *) falha "clipboard holds: $texto" ;;
  esac
  ;;

tags_escapadas)
  # A name holding an NCM element as text ("&lt;ncm&gt;…") stays the name:
  # the rows and the host's text take each value where the service wrote it.
  preparar_base
  iniciar_hostil tags-escapadas
  iniciar_xvfb
  consultar $ARROZ
  esperar_consulta
  teclas "$JANELA" alt+a
  terminou
  case "$(area)" in
  'ATUALIZAR PRADEX:|NCM:10063021|'*"|Codigo:$ARROZ|Nome:ARROZ <ncm>99999999</ncm> 5KG") ;;
  *) falha "clipboard holds: $(area)" ;;
  esac
  ;;

ean_longo)
  # The answer's barcode is longer than the history's 20 characters: the
  # consultation is stored under its first 20, the cut logged, no box;
  # Atualizar marks that row, not an older consultation of the product; the
  # barcode reaches the host whole, as one item.
  preparar_base --historico
  iniciar_hostil ean-longo
  iniciar_xvfb
  cortado=$(printf '%s' "$ARROZ|NCM:99999999" | cut -c1-20)
  antes=$(marcas $ARROZ | tr '\n' ' ')
  hoje_antes=$(linhas_hoje)
  consultar $ARROZ
  esperar_consulta
  teclas "$JANELA" alt+a
  terminou
  case "$(area)" in
  *"|Codigo:$ARROZ/NCM:99999999|Nome:ARROZ BRANCO TIPO 1 5KG") ;;
  *) falha "clipboard holds: $(area)" ;;
  esac
  [ "$(marcas $ARROZ | tr '\n' ' ')" = "$antes" ] || falha "history marks went from '$antes' to '$(marcas $ARROZ | tr '\n' ' ')'"
  [ "$(marcas "$cortado")" = "-1" ] || falha "the row under '$cortado': '$(marcas "$cortado")'"
  [ "$(linhas_hoje)" = $((hoje_antes + 1)) ] || falha "today's rows went from $hoje_antes to $(linhas_hoje)"
  log=$DADOS/LOGs/Log_Err.txt
  grep -qF "gravado como $cortado (o XML guardado tem o código inteiro: $ARROZ|NCM:99999999)" "$log" \
    || falha "the cut was not logged: $(cat "$log" 2>&1)"
  grep -q 3163 "$log" && falha "error log: $(cat "$log")"
  ;;

resposta_recusada)
  # A cut answer, one that is not the UTF-8 it declares, one with a NUL, one
  # past the size cap, one whose name holds NCM and CEST elements and one
  # with a DTD are failed exchanges: nothing offered, nothing stored, a line
  # in the error log each. An ISO-8859-1 answer is read as such.
  preparar_base
  iniciar_xvfb
  log=$DADOS/LOGs/Log_Err.txt
  n=0
  for c in truncada utf8-invalido nul enorme campo-aninhado dtd; do
    iniciar_hostil "$c" "RespostaMaximaKB=64" 300000
    consultar $ARROZ
    esperar_consulta
    no_rastro "'F017'" && falha "$c: the answer was offered"
    teclas "$JANELA" alt+a Escape
    terminou
    no_rastro "'G01'" && falha "$c: Atualizar was enabled"
    [ "$(area)" = "FECHAR PRADEX:" ] || falha "$c: clipboard holds '$(area)'"
    n=$((n + 1))
    [ "$(grep -c ':ModuleWeb.Func_Post_WebService)' "$log")" = $n ] || falha "$c: error log holds $(cat "$log")"
  done
  grep -qF 'passou do limite de 64 KB' "$log" || falha "the cap is not named: $(cat "$log")"
  [ "$(linhas_hoje)" = 0 ] || falha "a refused answer was stored"
  iniciar_hostil latin1
  consultar $ARROZ
  esperar_consulta
  teclas "$JANELA" alt+a
  terminou
  case "$(area)" in
  *'|Base legal de ICMS (Dados Adicionais):Redução da base de cálculo: RICMS/RS, Livro I, art'*'|Nome:AÇÚCAR CRISTAL 5KG') ;;
  *) falha "clipboard holds: $(area)" ;;
  esac
  ;;

aplicar_ao_lado_da_revisao)
  # A review of 5000 products writes the same file in batches (at least 50 s
  # of requests): three times the module consults the rice (not among them),
  # Atualizar hands the host its text and marks the newest row, written or
  # held under the review's locks.
  preparar_base --gerado 5000
  iniciar_sandbox --generate 5000 --delay-ms 40
  iniciar_xvfb
  ("$REVISAO" "$BASE" --cliente 0001 --relatorio "$TMP/revisao.html" >"$TMP/revisao.out" 2>&1) &
  REV=$!
  pids+=("$REV")
  esperar '[ "$(pedidos)" -ge 30 ]' 300 || falha "the review did not start: $(cat "$TMP/revisao.out")"
  esperado=""
  for vez in 1 2 3; do
    kill -0 "$REV" 2>/dev/null || falha "round $vez: the review had already ended"
    consultar $ARROZ
    if [ "$vez" -gt 1 ]; then
      # Consulted today: asked again (Sim).
      caixa=$(esperar_janela "$TITULO_CAIXA") || falha "round $vez: no question"
      teclas "$caixa" alt+s
    fi
    esperar_consulta
    teclas "$JANELA" alt+a
    terminou
    case "$(area)" in
    'ATUALIZAR PRADEX:|NCM:10063021|'*"|Codigo:$ARROZ|Nome:ARROZ BRANCO TIPO 1 5KG") ;;
    *) falha "round $vez: clipboard holds: $(area)" ;;
    esac
    no_rastro "'G01'" || falha "round $vez: no 'G01' in the trace"
    esperado="$esperado-1 "
    [ "$(marcas $ARROZ | tr '\n' ' ')" = "$esperado" ] || falha "round $vez: marks $(marcas $ARROZ | tr '\n' ' ')"
  done
  # Stopped as a person would (Ctrl+C).
  kill -INT "$REV" 2>/dev/null
  wait "$REV"
  ;;

reservada_por_outro)
  # Another program (a review) holds today's claim of the rice: the module
  # asks the service nothing, waits for that program's row and shows it;
  # Atualizar marks that row.
  preparar
  sql "CREATE TABLE Tabela_Pradex_Reserva (Codigo TEXT(50), Dia TEXT(10), Dono TEXT(120), Momento TEXT(19))" >/dev/null
  sql "CREATE UNIQUE INDEX CodigoDia ON Tabela_Pradex_Reserva (Codigo, Dia)" >/dev/null
  sql "INSERT INTO Tabela_Pradex_Reserva VALUES ('$ARROZ', '$(date +%F)', 'caixa-02:1:1', '$(date -u +%FT%T)')" >/dev/null
  consultar $ARROZ
  esperar_rastro "aguardando a consulta de outro programa"
  xml="<Pradex><Produto><ean>$ARROZ</ean><nome>ARROZ BRANCO TIPO 1 5KG</nome><ncm>10063021</ncm>"
  xml="$xml<cst_icms>20</cst_icms><natureza_operacao>105</natureza_operacao></Produto></Pradex>"
  sql "INSERT INTO Tabela_Pradex_Hist (Codigo, funcionario, Dia, Atualizado, XML_Trib) VALUES ('$ARROZ', 5, Now(), False, '$xml')" >/dev/null
  sql "DELETE FROM Tabela_Pradex_Reserva" >/dev/null
  esperar_consulta
  [ "$(pedidos | tail -n 1)" = 0 ] || falha "$(pedidos | tail -n 1) requests reached the service"
  [ "$(linhas_hoje)" = 1 ] || falha "$(linhas_hoje) rows today"
  teclas "$JANELA" alt+a
  terminou
  case "$(area)" in
  'ATUALIZAR PRADEX:|NCM:10063021|'*"|Codigo:$ARROZ|Nome:ARROZ BRANCO TIPO 1 5KG") ;;
  *) falha "clipboard holds: $(area)" ;;
  esac
  [ "$(marcas $ARROZ | tr '\n' ' ')" = "-1 " ] || falha "marks: $(marcas $ARROZ | tr '\n' ' ')"
  ;;

historico_travado)
  # Another program locks the host file while the service answers: one clear
  # message, the answer shown once the product can be read, the row stored
  # when the lock goes; Atualizar then marks that row.
  preparar_base
  iniciar_sandbox --delay-ms 4000
  iniciar_xvfb
  consultar $ARROZ
  esperar '[ "$(pedidos)" = 1 ]' 300 || falha "the request did not reach the service"
  travar
  esperar_rastro "'F017'"
  destravar
  id=$(esperar_janela "$TITULO_CAIXA") || falha "no message about the locked history"
  foto "$id" historico_travado
  teclas "$id" Return
  esperar_consulta
  no_rastro "'F018'" || falha "the answer was not shown"
  esperar '[ "$(linhas_hoje)" = 1 ]' 300 || falha "the row was not stored after the lock went"
  log=$DADOS/LOGs/Log_Err.txt
  grep -qF 'O histórico de consultas está bloqueado por outro programa' "$log" || falha "the lock is not in the error log"
  grep -qF 'Ocorreu o erro' "$log" && falha "errors were reported: $(cat "$log")"
  teclas "$JANELA" alt+a
  terminou
  [ "$(area)" = "$TEXTO_ARROZ" ] || falha "clipboard holds: $(area)"
  [ "$(marcas $ARROZ | tr '\n' ' ')" = "-1 " ] || falha "history marks: $(marcas $ARROZ | tr '\n' ' ')"
  ;;

matar_entre)
  # Atualizar hands the text over before it marks the row: a module killed
  # while the mark waits for a lock leaves the host its text and the row
  # unmarked. A module left alone marks the row once the lock goes, then ends.
  preparar
  consultar $ARROZ
  esperar_consulta
  travar
  teclas "$JANELA" alt+a
  esperar '[ "$(area)" = "$TEXTO_ARROZ" ]' 300 || falha "the text was not handed over before the mark: '$(area)'"
  kill -KILL "$MOD"
  wait "$MOD" 2>/dev/null
  destravar
  [ "$(area)" = "$TEXTO_ARROZ" ] || falha "the text did not outlive the module: '$(area)'"
  [ "$(marcas $ARROZ | tr '\n' ' ')" = "0 " ] || falha "history marks: $(marcas $ARROZ | tr '\n' ' ')"

  consultar $ARROZ
  id=$(esperar_janela "$TITULO_CAIXA") || falha "no already-consulted question"
  teclas "$id" shift+Tab Return   # No: the stored answer, its own row
  esperar_consulta
  travar
  marcar_rastro
  teclas "$JANELA" alt+a
  esperar_rastro "'G02'"
  destravar
  terminou
  [ "$(marcas $ARROZ | tr '\n' ' ')" = "-1 " ] || falha "history marks: $(marcas $ARROZ | tr '\n' ' ')"
  ;;

espera_do_historico)
  # Atualizar while another program locks the history: the end waits for the
  # lock, but not forever. The host's close request ends the wait; else it
  # ends at Historico/EsperaMaxima. Either way the mark not made is logged.
  preparar
  consultar $ARROZ
  esperar_consulta
  travar
  marcar_rastro
  teclas "$JANELA" alt+a
  esperar_rastro "'G01'"
  printf 'FECHARNERIMPRADEX' | xclip -i -selection clipboard
  terminou
  [ "$(area)" != "FECHARNERIMPRADEX" ] || falha "the close request was left on the clipboard"
  log=$DADOS/LOGs/Log_Err.txt
  grep -qF 'A espera pelo histórico terminou: o sistema principal pediu o fechamento do módulo' "$log" \
    || falha "error log: $(cat "$log")"
  grep -qF 'foi aplicada, mas não foi marcada no histórico (bloqueado por outro programa)' "$log" \
    || falha "the mark given up is not in the error log: $(cat "$log")"
  destravar
  [ "$(marcas $ARROZ | tr '\n' ' ')" = "0 " ] || falha "history marks: $(marcas $ARROZ | tr '\n' ' ')"

  # Nobody asks: the wait ends by itself at the limit the settings give.
  printf '\n[Historico]\nEsperaMaxima=2\n' >>"$NERIMPRADEX_INI"
  rm -f "$log"
  consultar $ARROZ
  id=$(esperar_janela "$TITULO_CAIXA") || falha "no already-consulted question"
  teclas "$id" shift+Tab Return   # No: the stored answer, its own row
  esperar_consulta
  travar
  teclas "$JANELA" alt+a
  terminou
  case "$(area)" in
  'ATUALIZAR PRADEX:|NCM:10063021|'*"|Codigo:$ARROZ|Nome:ARROZ BRANCO TIPO 1 5KG") ;;
  *) falha "clipboard holds: $(area)" ;;
  esac
  grep -qF 'durante a espera máxima de 2 s (Historico/EsperaMaxima)' "$log" || falha "error log: $(cat "$log")"
  grep -qF 'foi aplicada, mas não foi marcada no histórico' "$log" || falha "error log: $(cat "$log")"
  destravar
  ;;

entrega_falha)
  # Without the clipboard holder the host cannot get the text: Atualizar says
  # so, logs it and marks nothing; the window stays.
  preparar
  mkdir -p "$TMP/inst"
  cp "$PROG" "$TMP/inst/NerimPradex"
  PROG=$TMP/inst/NerimPradex
  consultar $ARROZ
  esperar_consulta
  teclas "$JANELA" alt+a
  id=$(esperar_janela "$TITULO_CAIXA") || falha "no message about the text not handed over"
  foto "$id" entrega_falha
  teclas "$id" Return
  kill -0 "$MOD" || falha "the module ended"
  grep -qF 'não pôde ser entregue: o programa não foi encontrado. A consulta não foi marcada como aplicada.' \
    "$DADOS/LOGs/Log_Err.txt" || falha "error log: $(cat "$DADOS/LOGs/Log_Err.txt")"
  [ "$(marcas $ARROZ | tr '\n' ' ')" = "0 " ] || falha "history marks: $(marcas $ARROZ | tr '\n' ' ')"
  ;;

gestor_de_janelas)
  # Under a window manager, with the host's window holding the focus when
  # the module starts: each window of the module takes the keyboard when it
  # appears and gives it back to the one under it when it closes. No key here
  # is sent with the focus given by hand. The product has a code and a name
  # at their full lengths and a long legal basis. Run at 96 and 192 DPI.
  CHEIO=78910001000110000123
  NOME_CHEIO='ACHOCOLATADO EM PO SABOR CHOCOLATE C/VITAMINAS 1KG'
  BASE_LEGAL='Substituição tributária: RICMS/RS, Livro III, art. 102 e seguintes, Apêndice II, Seção III, item XXXI (produtos alimentícios); o imposto é retido pelo fabricante ou importador na saída para estabelecimento varejista, calculado sobre a base de cálculo do art. 107 com a margem de valor agregado do Apêndice II, dispensado o recolhimento na saída subsequente, nos termos do art. 25, I, do Livro III, salvo disposição em contrário'
  catalogo=$TMP/catalogo.xml
  sed '/<\/catalogo>/d' "$(dirname "$0")/../../tools/sandbox-service/catalogo.xml" >"$catalogo"
  cat >>"$catalogo" <<FIM
  <Produto>
    <ean>$CHEIO</ean><nome>$NOME_CHEIO</nome><ncm>18069000</ncm><cest>1700500</cest>
    <cst_icms>60</cst_icms><base_icms>100.00</base_icms><aliquota_icms>17.00</aliquota_icms>
    <base_icms_varejo>100.00</base_icms_varejo><aliquota_icms_varejo>17.00</aliquota_icms_varejo>
    <perc_mva_rs>35.55</perc_mva_rs><perc_mva_outros>42.48</perc_mva_outros>
    <cst_pis>01</cst_pis><cst_cofins>01</cst_cofins><base_pis_cofins>100.00</base_pis_cofins>
    <aliquota_pis_real>1.65</aliquota_pis_real><aliquota_cofins_real>7.60</aliquota_cofins_real>
    <aliquota_pis_presumido>0.65</aliquota_pis_presumido><aliquota_cofins_presumido>3.00</aliquota_cofins_presumido>
    <natureza_operacao>999</natureza_operacao><cbenef>RS052001</cbenef><csosn_icms>500</csosn_icms>
    <base_legal_icms>$BASE_LEGAL</base_legal_icms>
  </Produto>
</catalogo>
FIM
  [ "${#CHEIO}" = 20 ] && [ "${#NOME_CHEIO}" = 50 ] && [ "${#BASE_LEGAL}" -gt 380 ] || falha "the fixture's lengths"
  preparar_base --historico
  sql "INSERT INTO Tabela_Pro (CODIGO, Descricao, NCM, Situacao_Tributaria_ICM_Saida_NE, Observacao_nf) VALUES ('$CHEIO', '$NOME_CHEIO', '18063210', '00', 'Tributação normal')" >/dev/null ||
    falha "could not add the product"
  iniciar_sandbox --catalogue "$catalogo"
  iniciar_xvfb
  iniciar_gestor
  xmessage -name nerim-anfitriao -title 'Nerim (anfitriao)' 'Nerim' >/dev/null 2>&1 &
  pids+=("$!")
  anfitriao=$(esperar_janela '^Nerim \(anfitriao\)$') || falha "no host window"
  ativa "$anfitriao" "the host's window"
  # the person's last click was on the host
  xdotool mousemove --window "$anfitriao" 10 10 click 1
  consultar $CHEIO
  ativa "$JANELA" "the consultation window"
  esperar_consulta
  foto_vermelha "$JANELA" consultar
  # The legal basis (three rows from the end) read whole in its own window,
  # copied from there by keyboard; Escape gives the keyboard back.
  teclado shift+Tab End Up Up F2
  inteira=$(esperar_janela '^Linha Inteira') || falha "no whole-row window"
  ativa "$inteira" "the whole-row window"
  foto "$inteira" linha_inteira
  teclado ctrl+a ctrl+c
  esperar 'area | grep -qF "salvo disposição em contrário"' 50 || falha "the whole row copied: $(area)"
  area | grep -qF "$BASE_LEGAL" || falha "the whole row copied: $(area)"
  teclado Escape
  esperar '[ -z "$(janelas "^Linha Inteira")" ]' || falha "the whole-row window did not close"
  ativa "$JANELA" "the consultation window after the whole row"
  # The grid's menu from the keyboard, Save XML, its message, and back.
  teclado Menu
  menu=$(esperar_outra_janela --classe '^NerimPradex$' "$JANELA") || falha "no pop-up menu"
  teclado Return
  id=$(esperar_outra_janela "$TITULO_CAIXA" "$menu") || falha "no saved message"
  ativa "$id" "the saved message"
  foto "$id" xml_salvo
  teclado Return
  esperar '[ -z "$(janelas "$TITULO_CAIXA")" ]' || falha "the saved message did not close"
  ativa "$JANELA" "the consultation window after the message"
  [ -f "$DADOS/XML/Pradex/$CHEIO.XML" ] || falha "the XML was not saved"
  # Atualizar by its mnemonic: the host gets the proposal, code and name whole.
  teclado alt+a
  terminou
  case "$(area)" in
  "ATUALIZAR PRADEX:|NCM:18069000|CEST:1700500|"*"|Base legal de ICMS (Dados Adicionais):$BASE_LEGAL|"*"|Codigo:$CHEIO|Nome:$NOME_CHEIO") ;;
  *) falha "clipboard holds: $(area)" ;;
  esac

  # A name search and the choice window.
  xdotool mousemove --window "$anfitriao" 10 10 click 1
  ativa "$anfitriao" "the host's window again"
  iniciar_modulo "$BASE;12;0001;;CONSULTA-PRADEX" "$TITULO_CONSULTA"
  ativa "$JANELA" "the consultation window opened for a name"
  esperar_rastro "'E03'"
  xdotool type --delay 60 'leite'
  marcar_rastro
  teclado Return
  id=$(esperar_janela "$TITULO_SELECAO") || falha "no choice window"
  ativa "$id" "the choice window"
  foto "$id" selecao
  teclado Down Return
  esperar '[ -z "$(janelas "$TITULO_SELECAO")" ]' || falha "the choice window did not close"
  esperar_consulta
  ativa "$JANELA" "the consultation window after the choice"
  foto "$JANELA" proposta_de_outro
  teclado Escape
  terminou

  # The history, a detail and back.
  xdotool mousemove --window "$anfitriao" 10 10 click 1
  iniciar_modulo "$BASE;12;0001;$CHEIO;HISTORICO-PRADEX" "$TITULO_HISTORICO"
  ativa "$JANELA" "the history window"
  foto "$JANELA" historico
  teclado Return
  det=$(esperar_janela "$TITULO_DETALHE") || falha "no detail window"
  ativa "$det" "the detail window"
  foto_vermelha "$det" detalhe
  teclado Escape
  esperar '[ -z "$(janelas "$TITULO_DETALHE")" ]' || falha "the detail did not close"
  ativa "$JANELA" "the history window after the detail"
  teclado Escape
  terminou
  ;;

leitor_de_tela)
  # What a screen reader is told, read over the accessibility bus by an
  # AT-SPI client: each window's role, a name for everything a user reaches
  # and no nameless decoration, the read-only boxes not editable, the
  # differing rows said to differ, the history's hidden columns not there.
  # Under a window manager: the focus the reader is told of is the one it gives.
  preparar --historico
  iniciar_gestor
  /usr/libexec/at-spi-bus-launcher --launch-immediately >"$TMP/atspi.log" 2>&1 &
  pids+=("$!")
  export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
  leitor() { /usr/bin/python3 "$(dirname "$0")/leitor_de_tela.py" "$@"; }
  consultar $ARROZ
  esperar_consulta
  leitor "$TITULO_CONSULTA" frame --diferencas --caixas "$ARROZ,ARROZ BRANCO TIPO 1 5KG" ||
    falha "the consultation window, read by a screen reader"
  # The grid's menu from the keyboard (Menu, Shift+F10): a menu at the
  # current row, its first item focused; closed, the focus back in the grid.
  teclas "$JANELA" shift+Tab Home
  leitor "$TITULO_CONSULTA" frame || falha "the consultation window with the focus in the grid"
  xdotool key Menu
  leitor --menu "$TITULO_CONSULTA" 0 "Salvar Arquivo XML" || falha "the grid's menu (Menu key)"
  menu=$(esperar_outra_janela --classe '^NerimPradex$' "$JANELA") || falha "no pop-up menu window"
  foto "$JANELA" consultar_menu_do_teclado
  foto "$menu" menu_do_teclado
  xdotool key Escape
  leitor --foco-na-grade "$TITULO_CONSULTA" 0 || falha "the grid's menu closed"
  teclas "$JANELA" Down Down shift+F10
  leitor --menu "$TITULO_CONSULTA" 2 "Salvar Arquivo XML" || falha "the grid's menu (Shift+F10)"
  xdotool key Return
  id=$(esperar_janela "$TITULO_CAIXA") || falha "no saved message"
  leitor "$TITULO_CAIXA" alert || falha "the message box, read by a screen reader"
  teclado Return
  ativa "$JANELA" "the consultation window after the message"
  leitor --foco-na-grade "$TITULO_CONSULTA" 2 || falha "the message box closed"
  # Out of the grid, its current cell no longer says it has the focus.
  teclas "$JANELA" Tab
  leitor "$TITULO_CONSULTA" frame || falha "the consultation window with the focus on Atualizar"
  teclas "$JANELA" Escape
  terminou

  # The history without the trace switch: its XML and Linha columns are hidden.
  rm -f "$DADOS/Dlls/Debugar.dll"
  iniciar_modulo "$BASE;12;0001;$ARROZ;HISTORICO-PRADEX" "$TITULO_HISTORICO"
  leitor "$TITULO_HISTORICO" frame --sem-colunas XML,Linha --caixas "$ARROZ,ARROZ BRANCO TIPO 1 5KG" ||
    falha "the history window, read by a screen reader"
  teclas "$JANELA" Return
  det=$(esperar_janela "$TITULO_DETALHE") || falha "no detail window"
  leitor "$TITULO_DETALHE" dialog --diferencas || falha "the detail window, read by a screen reader"
  teclas "$det" Escape
  esperar '[ -z "$(janelas "$TITULO_DETALHE")" ]' || falha "the detail did not close"
  "$FECHAR_JANELA" "$JANELA" || falha "cannot send the close request"
  terminou

  # The choice among the products a name finds.
  : >"$DADOS/Dlls/Debugar.dll"
  iniciar_modulo "$BASE;12;0001;;CONSULTA-PRADEX" "$TITULO_CONSULTA"
  esperar_rastro "'E03'"
  digitar "$JANELA" 'leite'
  teclas "$JANELA" Return
  id=$(esperar_janela "$TITULO_SELECAO") || falha "no choice window"
  leitor "$TITULO_SELECAO" dialog || falha "the choice window, read by a screen reader"
  teclas "$id" Escape
  esperar '[ -z "$(janelas "$TITULO_SELECAO")" ]' || falha "the choice window did not close"
  teclas "$JANELA" Escape
  terminou
  ;;

*) falha "unknown case" ;;
esac
echo "ok: $caso"
