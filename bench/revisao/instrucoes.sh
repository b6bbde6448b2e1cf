#!/usr/bin/env bash
# Instructions the catalogue review spends per product (callgrind, all
# threads), on a Release build in build-bench/, against the sandbox service
# with a generated catalogue: the database thread (the one that runs SQLite's
# statements) and the whole process. Instruction counts do not depend on
# the machine's load, so this can run while other work goes on.
#
# Each review runs twice: with the engine's literals bound as parameters (as
# shipped) and the plain way (NERIM_ENGINE_LITERALS=plain), the same binary;
# and for N and N/10 products: the figures per product are the difference
# between the two over the products between them, so the start and the
# report's fixed work do not count.
#
# Usage: bench/revisao/instrucoes.sh [N=2000]
# Needs valgrind. Takes a few minutes (callgrind runs about 50 times slower).
set -euo pipefail
cd "$(dirname "$0")/../.."
raiz=$PWD
# shellcheck source=scripts/lib/sandbox.sh
. scripts/lib/sandbox.sh
N=${1:-2000}
B=$raiz/build-bench
command -v valgrind >/dev/null || { echo "instrucoes.sh: valgrind is needed" >&2; exit 1; }

cmake -S . -B "$B" -DCMAKE_BUILD_TYPE=Release -DNERIM_SANITIZE=OFF -DNERIM_TESTS=OFF -DNERIM_BENCH=ON >/dev/null
cmake --build "$B" -j"$(nproc)" --target nerim-revisao nerim-sandbox-service nerim-base-demo >/dev/null

dir=$(mktemp -d /tmp/nerim-bench-instrucoes-XXXXXX)
servico=
trap '[ -n "$servico" ] && kill "$servico" 2>/dev/null; [ -n "${MANTER:-}" ] || rm -rf "$dir"' EXIT

P=$((N / 10))
"$B/bin/nerim-base-demo" "$dir/limpa-$N.MDB" --gerado "$N" --semente 1 >/dev/null
"$B/bin/nerim-base-demo" "$dir/limpa-$P.MDB" --gerado "$P" --semente 1 >/dev/null
sandbox_iniciar "$B/bin/nerim-sandbox-service" "$dir" 30 --generate "$N" --seed 1 \
  || { echo "instrucoes.sh: $SANDBOX_ERRO" >&2; exit 1; }
servico=$SANDBOX_PID
sandbox_ini "$dir/NerimPradex.ini" "$dir"
export NERIMPRADEX_INI=$dir/NerimPradex.ini

# Prints "database-thread total" instructions of one review of `$2` products.
medir() {
  local modo=$1 n=$2 saida=$dir/cg-$1-$2
  rm -rf "$saida" "$dir/rodada" && mkdir -p "$saida" "$dir/rodada"
  cp "$dir/limpa-$n.MDB" "$dir/rodada/NERIM.MDB"
  env ${modo:+NERIM_ENGINE_LITERALS=$modo} valgrind --tool=callgrind --separate-threads=yes \
    --callgrind-out-file="$saida/cg.out" "$B/bin/nerim-revisao" "$dir/rodada/NERIM.MDB" --cliente 0001 \
    --paralelo 4 --relatorio "$dir/rodada/rel.html" >/dev/null 2>"$dir/rodada/erros" \
    || { echo "instrucoes.sh: the review failed:" >&2; tail -n 20 "$dir/rodada/erros" >&2; exit 1; }
  local total=0 banco=0 melhor=0 f ir passos
  for f in "$saida"/cg.out-*; do
    ir=$(sed -n 's/^totals: *\([0-9]*\).*/\1/p; s/^summary: *\([0-9]*\).*/\1/p' "$f" | head -n1 || true)
    total=$((total + ${ir:-0}))
    # the thread that steps SQLite's statements the most is the database's
    passos=$(callgrind_annotate --inclusive=yes "$f" 2>/dev/null | awk '/sqlite3_step/ { gsub(",", "", $1); print $1; exit }' || true)
    if [ "${passos:-0}" -gt "$melhor" ]; then melhor=${passos:-0}; banco=$ir; fi
  done
  echo "$banco $total"
}

printf 'nerim-revisao, instructions per product (callgrind), products %d to %d\n' "$P" "$N"
for modo in plain ""; do
  read -r banco total < <(medir "$modo" "$N")
  read -r banco0 total0 < <(medir "$modo" "$P")
  printf '  %-34s database thread %6.2f M   whole process %6.2f M\n' "${modo:-literals bound as parameters}:" \
    "$(awk "BEGIN { print ($banco - $banco0) / ($N - $P) / 1e6 }")" "$(awk "BEGIN { print ($total - $total0) / ($N - $P) / 1e6 }")"
done
