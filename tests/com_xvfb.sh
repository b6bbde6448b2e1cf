#!/usr/bin/env bash
# Runs one command on a private Xvfb (display chosen by the server itself;
# -noreset: the server would otherwise reset when its last client leaves and
# refuse a client that connects meanwhile).
set -u
tmp=$(mktemp -d)
export XDG_RUNTIME_DIR=$tmp/xdg
mkdir -m 700 "$XDG_RUNTIME_DIR"
exec 3>"$tmp/display"
Xvfb -displayfd 3 -nolisten tcp -noreset -screen 0 1280x1024x24 >"$tmp/xvfb.log" 2>&1 &
xvfb=$!
exec 3>&-
for _ in $(seq 300); do [ -s "$tmp/display" ] && break; sleep 0.1; done
if [ ! -s "$tmp/display" ]; then
  echo "Xvfb did not start" >&2
  cat "$tmp/xvfb.log" >&2
  kill "$xvfb" 2>/dev/null
  exit 1
fi
export DISPLAY=:$(head -n1 "$tmp/display")
# NERIM_FONTES_DO_PACOTE names the font packages the module's package depends
# on: the run then sees only their faces, as a bare installation would.
if [ -n "${NERIM_FONTES_DO_PACOTE:-}" ]; then
  mkdir -p "$tmp/fontes" "$tmp/fontes-cache"
  for pacote in $NERIM_FONTES_DO_PACOTE; do
    dpkg -L "$pacote" | grep -E '\.(ttf|otf)$' | while read -r f; do ln -sf "$f" "$tmp/fontes/"; done
  done
  cat >"$tmp/fonts.conf" <<FIM
<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>
  <dir>$tmp/fontes</dir>
  <cachedir>$tmp/fontes-cache</cachedir>
  <include ignore_missing="yes">/etc/fonts/conf.d</include>
</fontconfig>
FIM
  export FONTCONFIG_FILE=$tmp/fonts.conf
fi
export QT_QPA_PLATFORM=xcb
# No session bus here: without this libdbus leaks a buffer when Qt looks for one.
export DBUS_SESSION_BUS_ADDRESS=disabled:
"$@"
status=$?
kill "$xvfb" 2>/dev/null
wait "$xvfb" 2>/dev/null
rm -rf "$tmp"
exit $status
