#!/usr/bin/env bash
# End-to-end scenarios of the consultation and history windows: the real
# module under its own Xvfb, the sandbox service over verified HTTPS, a host
# database made by nerim-base-demo, the X clipboard read by xclip after the
# module ended. Pictures of the windows go to FOTOS (one folder per case).
# FECHAR_JANELA sends a window the close box's request (WM_DELETE_WINDOW).
# Usage: consulta.sh CASE NERIMPRADEX NERIMDB SANDBOX BASE_DEMO FOTOS FECHAR_JANELA
set -u
caso=$1 PROG=$2 NERIMDB=$3 SANDBOX=$4 BASE_DEMO=$5 FOTOS=$6/$1 FECHAR_JANELA=$7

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

iniciar_sandbox() {
  "$SANDBOX" --port 0 --state-dir "$TMP/sandbox" >"$TMP/sandbox.out" 2>"$TMP/sandbox.err" &
  SANDBOX_PID=$!
  pids+=("$SANDBOX_PID")
  esperar 'grep -q "^PORT " "$TMP/sandbox.out" 2>/dev/null' 300 || falha "sandbox did not start: $(cat "$TMP/sandbox.err")"
  local porta
  porta=$(sed -n 's/^PORT //p' "$TMP/sandbox.out")
  cat >"$NERIMPRADEX_INI" <<EOF
[Servico]
Endereco=https://127.0.0.1:$porta
Namespace=http://www.pradex.com.br/servicos/
CertificadoCA=$TMP/sandbox/ca.pem

[Contas]
size=1
1\\Cliente=0001
1\\Usuario=loja0001
1\\Senha=segredo1
EOF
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
  xdotool key --delay 60 Down Return
  echo "$menu"
}

# Exactly what the host receives for the rice of the catalogue.
TEXTO_ARROZ='ATUALIZAR PRADEX:|NCM:10063021|CEST:|ICM - Situação Tributária no estado:20|ICM - Base de Cálculo no estado:41,1765|ICM - Alíquota no estado:17,00|ICM - M.V.A. no estado:0,00|ICM - M.V.A. Outros:0,00|PIS/COFINS - Entrada - Situação Tributária:73|PIS/COFINS - Entrada - Base:100,00|PIS - Entrada - Alíquota:0,00|COFINS - Entrada - Alíquota :0,00|PIS/COFINS - Saida - Situação Tributária:06|PIS/COFINS - Saida - Base:100,00|PIS - Saida - Alíquota:0,00|COFINS - Saida - Alíquota:0,00|Base legal de ICMS (Dados Adicionais):Redução da base de cálculo: RICMS/RS, Livro I, art, 23, XV (cesta básica de alimentos), carga tributária de 7%|Código da Natureza da Receita:105|Código do Benefício Fiscal:RS020015|Codigo:7891000100011|Nome:ARROZ BRANCO TIPO 1 5KG'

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
  teclas "$JANELA" alt+a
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
  teclas "$id" Return
  id=$(esperar_outra_janela "$TITULO_CAIXA" "$id") || falha "no name-search question"
  foto "$id" pergunta_nome
  teclas "$id" Return               # Yes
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
  # (Consultar has the focus after a search; shift+Tab goes back to the box.)
  teclas "$JANELA" shift+Tab ctrl+a BackSpace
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
  teclas "$JANELA" Escape
  terminou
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
  teclas "$id" Tab Return           # No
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
  menu=$(menu_primeira_entrada "$JANELA" "$det")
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
  menu=$(menu_primeira_entrada "$JANELA" "$det")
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

*) falha "unknown case" ;;
esac
echo "ok: $caso"
