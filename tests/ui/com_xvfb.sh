#!/usr/bin/env bash
# Runs a command on its own Xvfb (a free display chosen by the server, so
# parallel tests do not collide).
set -u
TMP=$(mktemp -d)
XVFB=
terminar() {
  [ -n "$XVFB" ] && kill "$XVFB" 2>/dev/null && wait "$XVFB" 2>/dev/null
  rm -rf "$TMP"
}
trap terminar EXIT
exec 3>"$TMP/display"
Xvfb -displayfd 3 -nolisten tcp -screen 0 1280x1024x24 >"$TMP/xvfb.log" 2>&1 &
XVFB=$!
exec 3>&-
for _ in $(seq 300); do [ -s "$TMP/display" ] && break; sleep 0.1; done
if [ ! -s "$TMP/display" ]; then
  echo "Xvfb did not start:" >&2
  cat "$TMP/xvfb.log" >&2
  exit 1
fi
export DISPLAY=:$(head -n1 "$TMP/display")
"$@"
