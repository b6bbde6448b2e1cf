#!/usr/bin/env bash
# The demo's start of the sandbox service (scripts/lib/sandbox.sh): the port
# it hands on is the running service's, never the last run's; a service that
# ends or stays silent is reported with what happened.
# Usage: demo_inicio.sh SOURCE_DIR SANDBOX_PROGRAM
set -u
FONTE=$1 SANDBOX=$2
TMP=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null; wait 2>/dev/null; rm -rf "$TMP"' EXIT
falha() { echo "FALHA (demo_inicio): $*" >&2; exit 1; }
. "$FONTE/scripts/lib/sandbox.sh"

# A stand-in PROGRAM: the real service behind a shell line.
programa() {
  printf '#!/usr/bin/env bash\nSANDBOX=%q\n%s\n' "$SANDBOX" "$1" >"$TMP/programa"
  chmod +x "$TMP/programa"
}

# The last run left its port behind: the port handed on is the one the
# running service prints. (The race it guards against, a check reading the
# old file before the service's redirection empties it, cannot be forced
# from here; the emptying before the start is what closes it.)
pasta=$TMP/velho
mkdir -p "$pasta"
printf 'PORT 1\n' >"$pasta/sandbox.out"
programa 'printf "%s\n" "$@" >"$(dirname "$0")/argumentos"; exec "$SANDBOX" "$@"'
sandbox_iniciar "$TMP/programa" "$pasta" 30 --generate 3 || falha "did not start: $SANDBOX_ERRO"
[ "$SANDBOX_PORTA" != 1 ] || falha "took the last run's port"
# The options after the seconds reach the service (the review's catalogue).
[ "$(tail -n2 "$TMP/argumentos" | tr '\n' ' ')" = "--generate 3 " ] || falha "options: $(cat "$TMP/argumentos")"
kill -0 "$SANDBOX_PID" || falha "no service running"
# It is the running service that answers on that port, over its own CA.
codigo=$(curl -s -o /dev/null -w '%{http_code}' --cacert "$pasta/sandbox/ca.pem" -X POST \
  -H 'Content-Type: text/plain' --data x "https://127.0.0.1:$SANDBOX_PORTA/webservices/wsProdutos.asmx") || falha "nothing answers on $SANDBOX_PORTA"
[ "$codigo" = 415 ] || falha "answer $codigo"
kill "$SANDBOX_PID"; wait "$SANDBOX_PID"

# Starts that fail: what happened is in the message.
casos=(
  # program line | seconds | the message holds
  'exec "$SANDBOX" --catalogue /nao/existe "$@"|30|ended at start (exit status 2): nerim-sandbox-service: '
  'exit 3|30|ended at start (exit status 3): nothing on its standard error'
  'exec sleep 600|1|printed no port within 1 s (stopped it): nothing on its standard error'
)
for caso in "${casos[@]}"; do
  IFS='|' read -r linha limite esperado <<<"$caso"
  pasta=$TMP/falha
  rm -rf "$pasta"; mkdir -p "$pasta"
  printf 'PORT 1\n' >"$pasta/sandbox.out"
  programa "$linha"
  sandbox_iniciar "$TMP/programa" "$pasta" "$limite" && falha "$linha: started on $SANDBOX_PORTA"
  [[ "$SANDBOX_ERRO" == *"$esperado"* ]] || falha "$linha: message '$SANDBOX_ERRO'"
  [ -z "$SANDBOX_PID" ] && [ -z "$SANDBOX_PORTA" ] || falha "$linha: pid '$SANDBOX_PID' port '$SANDBOX_PORTA'"
  [ -z "$(jobs -pr)" ] || falha "$linha: left running: $(jobs -pr)"
done
echo "ok: demo_inicio"
