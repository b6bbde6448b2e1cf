# Shell helpers of the end-to-end scenarios (sourced). The caller sets
# `caso` and `TMP` (a private scratch folder) before sourcing.
export XDG_RUNTIME_DIR=$TMP/xdg
mkdir -p -m 700 "$XDG_RUNTIME_DIR"
pids=()
. "$(dirname "${BASH_SOURCE[0]}")/recusado.sh"

limpar() {
  local p
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  [ -n "${XVFB:-}" ] && kill "$XVFB" 2>/dev/null
  wait 2>/dev/null
  [ -n "${E2E_MANTER:-}" ] && echo "kept: $TMP" >&2 || rm -rf "$TMP"
}
trap limpar EXIT

falha() {
  echo "FALHA ($caso): $*" >&2
  [ -f "${TMP}/saida.log" ] && { echo "--- saída do módulo:" >&2; tail -n 30 "$TMP/saida.log" >&2; }
  exit 1
}

# Waits (up to about 15 s, or $2 tenths of a second) for a shell condition.
esperar() {
  local cond=$1 limite=${2:-150}
  for _ in $(seq "$limite"); do eval "$cond" && return 0; sleep 0.1; done
  return 1
}

# -noreset: without it the server resets whenever its last client leaves
# (each xdotool or xclip call here is a client), and a client connecting
# during the reset is refused ("could not connect to display").
iniciar_xvfb() {
  exec 3>"$TMP/display"
  Xvfb -displayfd 3 -nolisten tcp -noreset -screen 0 "${NERIM_TELA:-1024x768}x24" >"$TMP/xvfb.log" 2>&1 &
  XVFB=$!
  exec 3>&-
  esperar '[ -s "$TMP/display" ]' 100 || falha "Xvfb did not start"
  export DISPLAY=:$(head -n1 "$TMP/display")
}

# Ids of the visible windows whose title matches the regular expression.
janelas() { xdotool search --onlyvisible --name "$1" 2>/dev/null; }

# Prints the id of a visible window whose title matches, waiting for it.
esperar_janela() {
  local titulo=$1 id
  for _ in $(seq "${2:-300}"); do
    id=$(janelas "$titulo" | head -n1)
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.1
  done
  return 1
}

# Waits for a visible window matching the title that is not one of the ids
# given. The title "--classe NAME" looks the class up instead (Qt leaves the
# WM_NAME of pop-up menus empty).
esperar_outra_janela() {
  local titulo=$1 id; shift
  local busca=(--name "$titulo")
  [ "$titulo" = --classe ] && { busca=(--classname "$1"); shift; }
  for _ in $(seq 300); do
    for id in $(xdotool search --onlyvisible "${busca[@]}" 2>/dev/null); do
      case " $* " in *" $id "*) ;; *) echo "$id"; return 0 ;; esac
    done
    sleep 0.1
  done
  return 1
}

# Sends keys to a window the way a keyboard would.
teclas() {
  local id=$1; shift
  xdotool windowfocus --sync "$id" && xdotool key --delay 60 "$@"
}

# Types text into the focused control of a window.
digitar() {
  local id=$1; shift
  xdotool windowfocus --sync "$id" && xdotool type --delay 60 "$@"
}

# Waits for a child process to end (its status is then read with `wait`).
# Not to be called in a subshell: a subshell cannot read a status of its
# parent's child, and `wait` there gives -1 when the child ends meanwhile.
esperar_fim() {
  local pid=$1
  for _ in $(seq 300); do
    kill -0 "$pid" 2>/dev/null || return 0
    sleep 0.1
  done
  return 1
}

# Saves a picture of one window (PNG) for a person to look at. The window
# itself is read (a capture of the root window came out black while a modal
# dialog of the module was open). A window just mapped or just filled may not
# be painted yet: the picture is taken again until two in a row, half a
# second apart, are the same and hold more than a few colours, and, when a
# condition on the file ($3, with $F for the file) is given, until it holds.
fotografar() {
  local id=$1 arquivo=$2 condicao=${3:-true} anterior=""
  mkdir -p "$(dirname "$arquivo")"
  for _ in $(seq 60); do
    xwd -id "$id" -silent 2>/dev/null | convert xwd:- "$arquivo" 2>/dev/null || { sleep 0.25; continue; }
    local atual
    atual=$(convert "$arquivo" rgb:- | md5sum)
    if [ "$atual" = "$anterior" ] && [ "$(convert "$arquivo" -format %k info:)" -gt 8 ] &&
       F=$arquivo eval "$condicao"; then
      return 0
    fi
    anterior=$atual
    sleep 0.5
  done
  return 0
}

# Number of strongly red pixels in a picture (the highlight of differing rows).
pixels_vermelhos() {
  convert "$1" -format %c histogram:info:- |
    sed -n 's/^ *\([0-9]*\): *( *\([0-9.]*\), *\([0-9.]*\), *\([0-9.]*\).*/\1 \2 \3 \4/p' |
    awk '$2 > 180 && $3 < 90 && $4 < 90 { n += $1 } END { print n + 0 }'
}
