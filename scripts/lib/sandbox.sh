# Starts the sandbox tax service for a script (sourced by scripts/demo).
#
# sandbox_iniciar PROGRAM FOLDER [SECONDS [OPTION...]]
#   Runs PROGRAM (nerim-sandbox-service) on a free port of 127.0.0.1 with its
#   state in FOLDER/sandbox, its output in FOLDER/sandbox.out and .err, and
#   the OPTIONs given (a generated catalogue, say); waits up to SECONDS (30)
#   for the port it prints. Sets SANDBOX_PID and
#   SANDBOX_PORTA and returns 0; otherwise sets SANDBOX_ERRO to what
#   happened, leaves no service running and returns 1.

sandbox_iniciar() {
  local programa=$1 pasta=$2 limite=${3:-30} saida=$2/sandbox.out erros=$2/sandbox.err rc inicio
  shift $(($# < 3 ? $# : 3))
  SANDBOX_PID= SANDBOX_PORTA= SANDBOX_ERRO=
  # Emptied here, before the fork: the redirections below truncate only in
  # the child, and a check that ran first would read the last run's port.
  : >"$saida"
  : >"$erros"
  "$programa" --port 0 --state-dir "$pasta/sandbox" "$@" >"$saida" 2>"$erros" &
  SANDBOX_PID=$!
  inicio=$SECONDS
  while :; do
    SANDBOX_PORTA=$(sed -n 's/^PORT \([0-9][0-9]*\)$/\1/p' "$saida")
    [ -n "$SANDBOX_PORTA" ] && return 0
    if ! kill -0 "$SANDBOX_PID" 2>/dev/null; then
      rc=0
      wait "$SANDBOX_PID" || rc=$?
      SANDBOX_ERRO="the sandbox service ended at start (exit status $rc): $(_sandbox_erros "$erros")"
      SANDBOX_PID=
      return 1
    fi
    if [ $((SECONDS - inicio)) -ge "$limite" ]; then
      kill "$SANDBOX_PID" 2>/dev/null
      wait "$SANDBOX_PID" 2>/dev/null || true
      SANDBOX_ERRO="the sandbox service printed no port within $limite s (stopped it): $(_sandbox_erros "$erros")"
      SANDBOX_PID=
      return 1
    fi
    sleep 0.1
  done
}

_sandbox_erros() {
  if [ -s "$1" ]; then cat "$1"; else echo "nothing on its standard error"; fi
}

# sandbox_ini FILE FOLDER: the module's settings file for the sandbox started
# in FOLDER (its port, its CA) with the demo account of customer 0001.
sandbox_ini() {
  cat >"$1" <<EOF
[Servico]
Endereco=https://127.0.0.1:$SANDBOX_PORTA
Namespace=http://www.pradex.com.br/servicos/
CertificadoCA=$2/sandbox/ca.pem
[Contas]
size=1
1\\Cliente=0001
1\\Usuario=loja0001
1\\Senha=segredo1
EOF
}
