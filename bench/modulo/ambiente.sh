# Sourced by the start-up benchmarks (inicio.sh, segmentos.sh, historico.sh);
# needs RAIZ, BUILD, TMP (and MOD, CRONO, CODIGO for the rest).
# iniciar_tela starts a private Xvfb; iniciar_ambiente also the sandbox
# service (both stopped on exit) and writes the settings; the
# programs run in a folder holding an installation's theme files, as the host
# starts the module (without them every start would stop at the theme's
# fallback warning).
XVFB= SANDBOX=
limpar_ambiente() {
  [ -n "$SANDBOX" ] && kill "$SANDBOX" 2>/dev/null
  [ -n "$XVFB" ] && kill "$XVFB" 2>/dev/null
  wait 2>/dev/null
  [ -n "${GUARDAR_TMP:-}" ] || rm -rf "$TMP"
  return 0
}
trap limpar_ambiente EXIT

iniciar_tela() {
  AMBIENTE_ERRO=
  mkdir -p "$TMP/programa"
  cp -r "$RAIZ/instalacao/Dlls" "$TMP/programa/"
  cd "$TMP/programa" || return 1
  export XDG_RUNTIME_DIR=$TMP/xdg
  mkdir -m 700 "$XDG_RUNTIME_DIR"
  exec 3>"$TMP/display"
  Xvfb -displayfd 3 -nolisten tcp -noreset -screen 0 1280x1024x24 >"$TMP/xvfb.log" 2>&1 &
  XVFB=$!
  exec 3>&-
  for _ in $(seq 100); do [ -s "$TMP/display" ] && break; sleep 0.1; done
  [ -s "$TMP/display" ] || { AMBIENTE_ERRO="Xvfb did not start"; return 1; }
  export DISPLAY=:$(head -n1 "$TMP/display")
  xdpyinfo >/dev/null 2>&1 || { AMBIENTE_ERRO="X not reachable on $DISPLAY"; return 1; }
}

iniciar_ambiente() {
  iniciar_tela || return 1
  "$BUILD/bin/nerim-sandbox-service" --port 0 --state-dir "$TMP/sandbox" >"$TMP/sandbox.out" 2>"$TMP/sandbox.err" &
  SANDBOX=$!
  for _ in $(seq 300); do grep -q '^PORT ' "$TMP/sandbox.out" 2>/dev/null && break; sleep 0.1; done
  PORTA=$(sed -n 's/^PORT //p' "$TMP/sandbox.out")
  [ -n "$PORTA" ] || { AMBIENTE_ERRO="the sandbox did not start"; return 1; }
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
  printf '%s' '<?xml version="1.0" encoding="utf-8"?><soap:Envelope xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance" xmlns:xsd="http://www.w3.org/2001/XMLSchema" xmlns:soap="http://schemas.xmlsoap.org/soap/envelope/"><soap:Body><retornarInformacoesProdutoV3 xmlns="http://www.pradex.com.br/servicos/"><usuario>loja0001</usuario><senha>segredo1</senha><ean>'"$CODIGO"'</ean><ncm></ncm><nome></nome><uf>RS</uf><limite>100</limite></retornarInformacoesProdutoV3></soap:Body></soap:Envelope>' >"$TMP/corpo.xml"
}

# novo_banco NAME: a host file the module never used, tracing on.
novo_banco() {
  mkdir -p "$TMP/$1/LOGs" "$TMP/$1/Dlls"
  touch "$TMP/$1/Dlls/Debugar.dll"
  "$BUILD/bench/modulo/nerim_bench_banco" "$TMP/$1/NERIM.MDB" "$CODIGO"
}

# copia NAME FROM: a fresh copy of a template.
copia() { rm -rf "${TMP:?}/$1"; cp -a "$TMP/$2" "$TMP/$1"; }

# consultar NAME BARCODE [--hwm] [MARK]: one consultation, timed to the
# module's mark (NERIM_MARCAS_DE_INICIO, written with or without a trace):
# "grade pintada" (the grid filled and painted, by default) or "pendentes
# gravados" (the history row and configuration writes held back for the
# paint done); a grid left empty fails.
consultar() {
  local marcas=$TMP/$1/marcas.txt
  rm -f "$marcas"
  NERIM_MARCAS_DE_INICIO=$marcas "$CRONO" --log "$marcas" --padrao "${4:-grade pintada}" ${3:-} -- \
    "$MOD" "$TMP/$1/NERIM.MDB;12;0001;$2;CONSULTA-PRADEX" || return 1
  grep -q "grade pintada: [1-9]" "$marcas"
}
