#!/usr/bin/env bash
# The bash completion of nerim-revisao (packaging/bash-completion/nerim-revisao)
# through Debian's bash-completion: the options are the ones its help lists;
# the database, the list of codes and the report files.
# Usage: revisao_completar.sh SOURCE_DIR NERIM_REVISAO
set -u
FONTE=$1 REVISAO=$2
TMP=$(mktemp -d)
trap 'rm -rf "$TMP"' EXIT
. "$(dirname "$0")/completar_apoio.sh"
. "$FONTE/packaging/bash-completion/nerim-revisao"
completar() { completar_com _nerim_revisao "$1"; }

opcoes=$( (env -u DISPLAY "$REVISAO" --help | sed -n 's/^  \(--[a-z]*\).*/\1/p'; echo --help --version) | lista)
[ "$(wc -w <<<"$opcoes")" -gt 2 ] || falha "no options in nerim-revisao --help"
[ "$(completar 'nerim-revisao --')" = "$opcoes" ] || falha "options: '$(completar 'nerim-revisao --')', help: '$opcoes'"

cd "$TMP" || falha "cd"
mkdir Dados
: >NERIM.MDB; : >codigos.txt; : >antigo.html; : >linhas.csv; : >revisao.xlsx
casos=(
  "nerim-revisao |Dados NERIM.MDB"
  "nerim-revisao --cliente 7 |Dados NERIM.MDB"
  "nerim-revisao NERIM.MDB |"
  "nerim-revisao NERIM.MDB --codigos |- Dados NERIM.MDB antigo.html codigos.txt linhas.csv revisao.xlsx"
  "nerim-revisao NERIM.MDB --relatorio |Dados antigo.html"
  "nerim-revisao NERIM.MDB --csv |Dados linhas.csv"
  "nerim-revisao NERIM.MDB --planilha |Dados revisao.xlsx"
  "nerim-revisao --planilha revisao.xlsx |Dados NERIM.MDB"
  "nerim-revisao NERIM.MDB --cliente |"
  "nerim-revisao NERIM.MDB --desde |"
)
conferir "${casos[@]}"
echo "ok: revisao_completar"
