# Sourced by the scenario scripts.
# Whether a client that ended without a window was turned away by the X
# server (the only case worth a second start): its output names the refusal
# and it ended by a signal or with the module's "no display" status.
recusado_pelo_x() {
  local log=$1 rc=$2
  grep -qiE "could not connect to display|cannot open display|no Qt platform plugin could be initialized|Maximum number of clients|nenhuma tela disponível" "$log" \
    && { [ "$rc" -ge 128 ] || [ "$rc" = 2 ]; }
}
