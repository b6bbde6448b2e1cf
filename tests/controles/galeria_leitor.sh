#!/usr/bin/env bash
# The gallery's two controls read as a screen reader does (AT-SPI, on a
# session bus of its own under the caller's Xvfb): the table combo's refresh
# button, the unit check combo closed, focused by its label's mnemonic and
# open. Usage: galeria_leitor.sh NERIM-GALERIA
set -u
if [ -z "${NERIM_BARRAMENTO_PROPRIO:-}" ]; then
  exec dbus-run-session -- env NERIM_BARRAMENTO_PROPRIO=1 bash "$0" "$@"
fi
prog=$1
dir=$(mktemp -d)
pids=()
limpar() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done; wait 2>/dev/null; rm -rf "$dir"; }
trap limpar EXIT
falha() { echo "FALHA: $*"; [ -f "$dir/saida.log" ] && tail -n 20 "$dir/saida.log"; exit 1; }
leitor() { /usr/bin/python3 "$(dirname "$0")/galeria_leitor.py" "$@"; }

/usr/libexec/at-spi-bus-launcher --launch-immediately >"$dir/atspi.log" 2>&1 &
pids+=("$!")
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
"$prog" --exemplo "$dir/NERIM.MDB" >/dev/null || falha "no example database"
"$prog" "$dir/NERIM.MDB" 2 >"$dir/saida.log" 2>&1 &
pids+=("$!")
janela=""
for _ in $(seq 300); do
  janela=$(xdotool search --onlyvisible --name '^Galeria de controles' 2>/dev/null | head -n1)
  [ -n "$janela" ] && break
  sleep 0.1
done
[ -n "$janela" ] || falha "no gallery window"
xdotool windowfocus --sync "$janela" || falha "cannot focus the gallery"

leitor fechado || falha "the controls, closed"
xdotool key alt+v
leitor foco || falha "the unit combo, focused by its label's mnemonic"
xdotool key Down
leitor aberto || falha "the unit combo, open"
xdotool key Escape
leitor foco || falha "the unit combo, closed again"
echo ok
