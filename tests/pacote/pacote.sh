#!/usr/bin/env bash
# Builds the Debian package (scripts/package), checks its contents, lintian's
# verdict and the programs' hardening, installs it, runs nerimdb and the
# module's CONFIGURAR-PRADEX path from the installed files under a private
# Xvfb, reinstalls over an edited settings file and purges it (and once more
# with a user in its group, which then stays).
#
# As root with apt-get and no nerimpradex installed: into this machine (what
# CI does). Otherwise the files are unpacked into a scratch folder and run
# from there, without the maintainer scripts (the install checks are skipped).
# Usage: pacote.sh SOURCE_DIR [BUILD_DIR]
set -u
FONTE=$1
CONSTRUCAO=${2:-$FONTE/build-pkg}

TMP=$(mktemp -d)
export XDG_RUNTIME_DIR=$TMP/xdg
mkdir -m 700 "$XDG_RUNTIME_DIR"
unset NERIMPRADEX_INI
export DBUS_SESSION_BUS_ADDRESS=disabled:
INSTALADO=0
pids=()

GRUPO_NOSSO=0
limpar() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  [ -n "${XVFB:-}" ] && kill "$XVFB" 2>/dev/null
  wait 2>/dev/null
  # Never leave the machine with our package on it after a failure.
  [ "$INSTALADO" = 1 ] && dpkg --purge nerimpradex >/dev/null 2>&1
  # The group that the last purge had to leave (root was put in it).
  [ "$GRUPO_NOSSO" = 1 ] && delgroup --quiet nerimpradex >/dev/null 2>&1
  rm -rf "$TMP"
}
trap limpar EXIT

falha() { echo "FALHA (pacote): $*" >&2; exit 1; }
. "$FONTE/tests/e2e/recusado.sh"
passo() { echo "-- $*"; }

iniciar_xvfb() {
  exec 3>"$TMP/display"
  # -noreset: a client connecting while the server resets (after xdpyinfo
  # leaves) would be turned away.
  Xvfb -displayfd 3 -nolisten tcp -noreset -screen 0 1024x768x24 >"$TMP/xvfb.log" 2>&1 &
  XVFB=$!
  exec 3>&-
  for _ in $(seq 300); do [ -s "$TMP/display" ] && break; sleep 0.1; done
  [ -s "$TMP/display" ] || falha "Xvfb did not start"
  export DISPLAY=:$(head -n1 "$TMP/display")
  for _ in $(seq 300); do xdpyinfo >/dev/null 2>&1 && return 0; sleep 0.1; done
  falha "Xvfb does not answer on $DISPLAY"
}

# Waits while the process $1 runs for a visible "NerimPradex" box other than
# the window $2; prints its id.
esperar_caixa_de() {
  local pid=$1 exceto=${2:-} id
  for _ in $(seq 600); do
    id=$(xdotool search --onlyvisible --name '^NerimPradex$' 2>/dev/null | grep -vx "${exceto:-none}" | head -n1)
    [ -n "$id" ] && { echo "$id"; return 0; }
    kill -0 "$pid" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}

# Starts the installed module (CONFIGURAR-PRADEX) and waits for a new box
# (not the window $2); sets MODULO and CAIXA. A start the X server turned
# away is made once more; any other failure to show the box fails the test.
abrir_modulo() {
  local log=$1 exceto=${2:-} tentativa rc
  for tentativa in 1 2; do
    "$PROG" "$BASE;12;X;7891;CONFIGURAR-PRADEX" >"$log" 2>&1 &
    MODULO=$!
    pids+=("$MODULO")
    CAIXA=$(esperar_caixa_de "$MODULO" "$exceto") && return 0
    kill -0 "$MODULO" 2>/dev/null && return 1
    wait "$MODULO"
    rc=$?
    [ "$tentativa" = 1 ] && recusado_pelo_x "$log" "$rc" || return 1
    echo "   X server refused the module; starting it again"
  done
  return 1
}

esperar_fim() {
  local pid=$1
  for _ in $(seq 300); do
    kill -0 "$pid" 2>/dev/null || { wait "$pid"; echo $?; return 0; }
    sleep 0.1
  done
  return 1
}

guardioes() {
  local p
  for p in $(pgrep -f '/NerimPradex-area$'); do
    tr '\0' '\n' 2>/dev/null <"/proc/$p/environ" | grep -qx "DISPLAY=$DISPLAY" && echo "$p"
  done
}

# ---- Build
passo "building the package (Release, $CONSTRUCAO)"
DEB=$(bash "$FONTE/scripts/package" "$CONSTRUCAO" | tail -n1) || falha "scripts/package failed"
[ -f "$DEB" ] || falha "no package at '$DEB'"
VERSAO=$(dpkg-deb -f "$DEB" Version)
[ "$(basename "$DEB")" = "nerimpradex_${VERSAO}_amd64.deb" ] || falha "file name $(basename "$DEB")"
VERSAO_PROJETO=$(sed -n 's/^project(NerimPradex VERSION \([0-9.]*\).*/\1/p' "$FONTE/CMakeLists.txt")
[ "$VERSAO" = "$VERSAO_PROJETO" ] || falha "package version $VERSAO, project $VERSAO_PROJETO"

# Packing again from the same build gives the same bytes (time stamps from
# SOURCE_DATE_EPOCH, not the clock).
cp "$DEB" "$TMP/primeiro.deb"
bash "$FONTE/scripts/package" "$CONSTRUCAO" >/dev/null 2>&1 || falha "scripts/package (again) failed"
cmp -s "$DEB" "$TMP/primeiro.deb" || falha "packing twice gave different bytes"

# The programs of the package: the hardening check and the contents below.
PROGRAMAS=(usr/bin/nerimdb usr/bin/nerim-revisao usr/lib/nerimpradex/NerimPradex usr/lib/nerimpradex/NerimPradex-area)

# ---- Debian's checks
passo "lintian"
command -v lintian >/dev/null && command -v hardening-check >/dev/null \
  || falha "lintian or hardening-check (devscripts) missing: run scripts/setup as root"
lintian -EvIL +pedantic --color never "$DEB" >"$TMP/lintian" 2>&1
# Errors and warnings fail; so does an override that no longer matches.
if grep -E '^[EW]: |unused-override|mismatched-override' "$TMP/lintian" >"$TMP/lintian-falhas"; then
  falha "lintian: $(cat "$TMP/lintian-falhas")"
fi
# Every override says why, in a comment right above it.
dpkg-deb --fsys-tarfile "$DEB" | tar -xO ./usr/share/lintian/overrides/nerimpradex >"$TMP/overrides" \
  || falha "no lintian overrides in the package"
sem_motivo=$(awk '/^#/ {c = 1; next} /^[[:space:]]*$/ {c = 0; next} !c {print} {c = 1}' "$TMP/overrides")
[ -z "$sem_motivo" ] || falha "lintian overrides without a comment: $sem_motivo"

passo "hardening-check"
mkdir -p "$TMP/extraido"
dpkg-deb -x "$DEB" "$TMP/extraido" || falha "dpkg-deb -x"
for programa in "${PROGRAMAS[@]}"; do
  # Control flow protection cannot be had on Debian 12: its C start files
  # (crt1.o, crti.o) carry no IBT/SHSTK property, so no program linked there
  # has it, Debian's own included.
  dispensa=(--nocfprotection)
  # The clipboard holder has no call that fortification could check (see
  # the package's lintian overrides).
  [ "$(basename "$programa")" = NerimPradex-area ] && dispensa+=(--nofortify)
  hardening-check "${dispensa[@]}" "$TMP/extraido/$programa" >"$TMP/hardening" 2>&1 \
    || falha "hardening-check $programa: $(cat "$TMP/hardening")"
done

# ---- Contents
passo "contents"
dpkg-deb --contents "$DEB" >"$TMP/conteudo" || falha "dpkg-deb --contents"
linha() { grep -E "$1" "$TMP/conteudo" >/dev/null || falha "not in the package: $1"; }
linha '^-rwxr-xr-x root/root .* \./usr/lib/nerimpradex/NerimPradex$'
linha '^-rwxr-xr-x root/root .* \./usr/lib/nerimpradex/NerimPradex-area$'
linha '^-rwxr-xr-x root/root .* \./usr/bin/nerimdb$'
linha '^-rwxr-xr-x root/root .* \./usr/bin/nerim-revisao$'
linha '^-rw-r--r-- root/root .* \./usr/share/man/man1/nerim-revisao\.1\.gz$'
linha '^-rw-r--r-- root/root .* \./usr/share/man/pt_BR/man1/nerim-revisao\.1\.gz$'
linha '^lrwxrwxrwx root/root .* \./usr/bin/NerimPradex -> \.\./lib/nerimpradex/NerimPradex$'
linha '^-rw-r----- root/root .* \./etc/nerimpradex/NerimPradex\.ini$'
linha '^-rw-r--r-- root/root .* \./usr/share/man/man1/nerimdb\.1\.gz$'
for tema in "$FONTE"/instalacao/Dlls/*; do
  linha "^-rw-r--r-- root/root .* \./usr/lib/nerimpradex/Dlls/$(basename "$tema")\$"
done
linha '^-rw-r--r-- root/root .* \./usr/share/man/man1/NerimPradex\.1\.gz$'
linha '^-rw-r--r-- root/root .* \./usr/share/doc/nerimpradex/copyright$'
linha '^-rw-r--r-- root/root .* \./usr/share/doc/nerimpradex/changelog\.gz$'
linha '^-rw-r--r-- root/root .* \./usr/share/bash-completion/completions/nerimdb$'
linha '^-rw-r--r-- root/root .* \./usr/share/bash-completion/completions/nerim-revisao$'
linha '^-rw-r--r-- root/root .* \./usr/share/lintian/overrides/nerimpradex$'
for t in 16 24 32 48 64 128 256; do
  linha "^-rw-r--r-- root/root .* \./usr/share/icons/hicolor/${t}x${t}/apps/nerimpradex\.png\$"
done
linha '^-rw-r--r-- root/root .* \./usr/share/pixmaps/nerimpradex\.png$'
# The programs listed above and no other: no sandbox service, no test program.
programas=$(grep -E '^-..x' "$TMP/conteudo" | awk '{print $NF}' | sort | tr '\n' ' ')
esperados=$(printf './%s\n' "${PROGRAMAS[@]}" | sort | tr '\n' ' ')
[ "$programas" = "$esperados" ] || falha "programs in the package: $programas"
# The changelog's newest entry is this version.
dpkg-deb --fsys-tarfile "$DEB" | tar -xO ./usr/share/doc/nerimpradex/changelog.gz | gzip -dc >"$TMP/changelog"
[ "$(dpkg-parsechangelog -l "$TMP/changelog" -S Version)" = "$VERSAO" ] \
  || falha "changelog's version: $(dpkg-parsechangelog -l "$TMP/changelog" -S Version)"
depende=$(dpkg-deb -f "$DEB" Depends)
for lib in adduser fonts-dejavu-core libqt6widgets6 libsqlite3-0 libodbc2 libxcb1 libssl3 libxlsxwriter4; do
  grep -q "$lib" <<<"$depende" || falha "Depends lacks $lib: $depende"
done
dpkg-deb --ctrl-tarfile "$DEB" | tar -xO ./conffiles 2>/dev/null | grep -qx /etc/nerimpradex/NerimPradex.ini \
  || falha "the settings file is not a conffile"
# The sample holds placeholders, every key commented out.
dpkg-deb --fsys-tarfile "$DEB" | tar -xO ./etc/nerimpradex/NerimPradex.ini >"$TMP/amostra.ini"
if grep -vE '^\s*(;|\[|$)' "$TMP/amostra.ini" >/dev/null; then falha "sample has active keys: $(grep -vE '^\s*(;|\[|$)' "$TMP/amostra.ini")"; fi
for pagina in nerimdb NerimPradex nerim-revisao; do
  dpkg-deb --fsys-tarfile "$DEB" | tar -xO "./usr/share/man/man1/$pagina.1.gz" | gzip -dc | grep -q '^\.SH EXIT STATUS' \
    || falha "man page $pagina has no EXIT STATUS"
done
dpkg-deb --fsys-tarfile "$DEB" | tar -xO ./usr/share/man/pt_BR/man1/nerim-revisao.1.gz | gzip -dc \
  | grep -q '^\.SH STATUS DE SAÍDA' || falha "the Portuguese page of nerim-revisao has no STATUS DE SAÍDA"

# ---- Install
if [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null && ! dpkg-query -W -f='${Status}' nerimpradex 2>/dev/null | grep -q installed; then
  MODO=maquina
  RAIZ=
  passo "installing with apt-get"
  INSTALADO=1
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends -o DPkg::Lock::Timeout=300 "$DEB" \
    >"$TMP/apt.log" 2>&1 || { cat "$TMP/apt.log" >&2; falha "apt-get install"; }
  getent group nerimpradex >/dev/null || falha "no group nerimpradex"
  [ "$(stat -c '%a %U %G' /etc/nerimpradex/NerimPradex.ini)" = "640 root nerimpradex" ] \
    || falha "settings file is $(stat -c '%a %U %G' /etc/nerimpradex/NerimPradex.ini)"
  [ "$(command -v NerimPradex)" = /usr/bin/NerimPradex ] || falha "NerimPradex not on PATH"
else
  MODO=pasta
  RAIZ=$TMP/raiz
  echo "-- not root, no apt-get or nerimpradex already installed: unpacking into $RAIZ (install checks skipped)"
  dpkg-deb -x "$DEB" "$RAIZ" || falha "dpkg-deb -x"
fi
NERIMDB=$RAIZ/usr/bin/nerimdb
PROG=$RAIZ/usr/bin/NerimPradex

# ---- The installed programs
passo "nerimdb and the module's command line"
saida=$("$NERIMDB" --help 2>"$TMP/err"); rc=$?
[ "$rc" = 0 ] && [[ "$saida" == "uso: nerimdb "* ]] && [ ! -s "$TMP/err" ] || falha "nerimdb --help: $rc '$saida'"
"$NERIMDB" bogus >/dev/null 2>"$TMP/err"; rc=$?
[ "$rc" = 2 ] && grep -q '^uso: nerimdb ' "$TMP/err" || falha "nerimdb bogus: $rc"
saida=$("$PROG" --version); rc=$?
[ "$rc" = 0 ] && [ "$saida" = "NerimPradex $VERSAO" ] || falha "NerimPradex --version: $rc '$saida'"
saida=$(env -u DISPLAY "$RAIZ/usr/bin/nerim-revisao" --version); rc=$?
[ "$rc" = 0 ] && [ "$saida" = "nerim-revisao $VERSAO" ] || falha "nerim-revisao --version: $rc '$saida'"
env -u DISPLAY "$RAIZ/usr/bin/nerim-revisao" >/dev/null 2>"$TMP/err"; rc=$?
[ "$rc" = 2 ] && grep -q '^uso: nerim-revisao ' "$TMP/err" || falha "nerim-revisao without a database: $rc"

# The trace switch: the log shows how far the module got.
mkdir -p "$TMP/dados/Dlls"
: >"$TMP/dados/Dlls/Debugar.dll"
BASE=$TMP/dados/NERIM.MDB
"$NERIMDB" create "$BASE" --pwd segredo-de-teste >/dev/null || falha "nerimdb create"
"$NERIMDB" sql "$BASE" "CREATE TABLE TABELA_HABILITA (CODIGO LONG, FUNCIONARIO LONG, HABILITADO YESNO)" \
  --pwd segredo-de-teste >/dev/null || falha "nerimdb sql"
"$NERIMDB" sql "$BASE" "CREATE TABLE Tabela_Fun (Codigo LONG, Nome TEXT(50), TemaNerim LONG)" \
  --pwd segredo-de-teste >/dev/null || falha "nerimdb sql"

# The module opens the database with the password of the settings it finds:
# in the machine, /etc/nerimpradex's, edited as an administrator would and
# kept when the package is installed again.
if [ "$MODO" = maquina ]; then
  passo "edited settings kept on reinstall"
  sed -i 's/^;SenhaPadrao=.*/SenhaPadrao=segredo-de-teste/' /etc/nerimpradex/NerimPradex.ini
  dpkg -i "$DEB" </dev/null >"$TMP/dpkg.log" 2>&1 || { cat "$TMP/dpkg.log" >&2; falha "reinstall"; }
  grep -qx 'SenhaPadrao=segredo-de-teste' /etc/nerimpradex/NerimPradex.ini || falha "the edit was lost on reinstall"
  [ "$(stat -c '%a %U %G' /etc/nerimpradex/NerimPradex.ini)" = "640 root nerimpradex" ] \
    || falha "after reinstall the settings file is $(stat -c '%a %U %G' /etc/nerimpradex/NerimPradex.ini)"
else
  export NERIMPRADEX_INI=$TMP/NerimPradex.ini
  printf '[Banco]\nSenhaPadrao=segredo-de-teste\n' >"$NERIMPRADEX_INI"
fi

passo "CONFIGURAR-PRADEX under Xvfb"
iniciar_xvfb
# Started in a folder without Dlls/: the theme files must come from beside
# the executable, or a fallback warning would come before the message.
mkdir -p "$TMP/inicio"
cd "$TMP/inicio" || falha "cd"
abrir_modulo "$TMP/saida1.log" || falha "no message box; module said: $(cat "$TMP/saida1.log")"
primeira=$MODULO
id=$CAIXA
# The trace is written just before the message box: any other box is wrong.
for _ in $(seq 100); do grep -q "Main 'A09'" "$TMP/dados/LOGs/Log_Pradex.txt" 2>/dev/null && break; sleep 0.1; done
grep -q "Main 'A09'" "$TMP/dados/LOGs/Log_Pradex.txt" 2>/dev/null \
  || falha "a box before the message (theme fallback?); trace: $(cat "$TMP/dados/LOGs/Log_Pradex.txt" 2>&1)"
# A second copy finds the first and is told to give up: its answer to the
# host goes through the installed clipboard holder.
abrir_modulo "$TMP/saida2.log" "$id" || falha "the second copy did not ask; it said: $(cat "$TMP/saida2.log")"
segunda=$MODULO
novo=$CAIXA
xdotool windowfocus --sync "$novo" && xdotool key --delay 50 Escape
esperar_fim "$segunda" >/dev/null || falha "second copy still running"
xdotool windowfocus --sync "$id" && xdotool key --delay 50 Return
rc=$(esperar_fim "$primeira") || falha "module still running"
[ "$rc" = 0 ] || falha "module exit status $rc"
[ ! -e "$TMP/dados/LOGs/Log_Err.txt" ] || falha "errors logged: $(cat "$TMP/dados/LOGs/Log_Err.txt")"
# Past the database (A05) to the message (A10): the password came from the settings.
grep -q "Main 'A10'" "$TMP/dados/LOGs/Log_Pradex.txt" 2>/dev/null \
  || falha "the module did not open the database; trace: $(cat "$TMP/dados/LOGs/Log_Pradex.txt" 2>&1)"
[ "$(xclip -o -selection clipboard 2>/dev/null)" = "FECHAR PRADEX:" ] || falha "clipboard"
guardiao=$(guardioes | head -n1)
[ -n "$guardiao" ] || falha "no clipboard holder"
[ "$(readlink "/proc/$guardiao/exe")" = "$RAIZ/usr/lib/nerimpradex/NerimPradex-area" ] \
  || falha "holder runs from $(readlink "/proc/$guardiao/exe")"
printf 'outro' | xclip -i -selection clipboard 2>/dev/null
for _ in $(seq 100); do [ -z "$(guardioes)" ] && break; sleep 0.1; done
[ -z "$(guardioes)" ] || falha "the holder did not give way"

# ---- Purge
if [ "$MODO" = maquina ]; then
  passo "purge"
  dpkg --purge nerimpradex >"$TMP/dpkg.log" 2>&1 || { cat "$TMP/dpkg.log" >&2; falha "dpkg --purge"; }
  INSTALADO=0
  grep -i 'group' "$TMP/dpkg.log" && falha "purge talked about the group: $(cat "$TMP/dpkg.log")"
  dpkg-query -W -f='${Status}' nerimpradex 2>/dev/null | grep -q installed && falha "still installed"
  # Every file and link; of the folders, those named after the package (the
  # others, /usr/share/doc and the like, belong to other packages too).
  for caminho in $(awk '$1 !~ /^d/ {print $6}' "$TMP/conteudo" | sed 's|^\.||'); do
    [ -e "$caminho" ] || [ -L "$caminho" ] && falha "left behind: $caminho"
  done
  for caminho in /etc/nerimpradex /usr/lib/nerimpradex /usr/share/nerimpradex /usr/share/doc/nerimpradex; do
    [ -e "$caminho" ] && falha "left behind: $caminho"
  done
  getent group nerimpradex >/dev/null && falha "group nerimpradex left behind"
  dpkg-statoverride --list /etc/nerimpradex/NerimPradex.ini >/dev/null && falha "stat override left behind"

  # A group an administrator put a user in stays, and the purge says nothing
  # about it.
  passo "purge with a user in the group"
  INSTALADO=1
  dpkg -i "$DEB" </dev/null >"$TMP/dpkg.log" 2>&1 || { cat "$TMP/dpkg.log" >&2; falha "install again"; }
  GRUPO_NOSSO=1
  adduser --quiet root nerimpradex || falha "adduser root nerimpradex"
  dpkg --purge nerimpradex >"$TMP/dpkg.log" 2>&1 || { cat "$TMP/dpkg.log" >&2; falha "dpkg --purge"; }
  INSTALADO=0
  grep -i 'group' "$TMP/dpkg.log" && falha "purge talked about the group: $(cat "$TMP/dpkg.log")"
  getent group nerimpradex | grep -q ':root$' || falha "the group with a user in it was removed"
  [ -e /etc/nerimpradex ] && falha "left behind: /etc/nerimpradex"
  delgroup --quiet nerimpradex >/dev/null || falha "delgroup"
  GRUPO_NOSSO=0
fi
# What the user made stays.
[ -f "$BASE" ] || falha "the user's database is gone"
echo "ok: pacote ($MODO, $(basename "$DEB"), $(stat -c %s "$DEB") bytes)"
