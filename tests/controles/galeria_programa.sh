#!/usr/bin/env bash
# The gallery program's example database: made in a folder that does not exist
# yet, refused when the file exists, and a path that cannot be a folder told in
# one line with the engine's number, not an abort.
set -u
prog="$1"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
falha() { echo "FALHA: $*"; exit 1; }

out=$("$prog" --exemplo "$dir/nova/pasta/NERIM.MDB" 2>&1) || falha "criar: $out"
[[ -s "$dir/nova/pasta/NERIM.MDB" ]] || falha "o arquivo não foi criado"

out=$("$prog" --exemplo "$dir/nova/pasta/NERIM.MDB" 2>&1); rc=$?
[[ $rc == 2 && $out == *"já existe"* ]] || falha "arquivo existente: $rc $out"

: > "$dir/arquivo"
out=$("$prog" --exemplo "$dir/arquivo/x/NERIM.MDB" 2>&1); rc=$?
[[ $rc == 1 && $out == *"Ocorreu o erro 3044"* ]] || falha "caminho impossível: $rc $out"
echo ok
