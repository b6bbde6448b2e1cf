#!/usr/bin/env bash
# The bash completion of nerimdb (packaging/bash-completion/nerimdb) through
# Debian's bash-completion: the commands and each command's options are the
# ones nerimdb's help lists; the database file and the password files.
# Usage: nerimdb_completar.sh SOURCE_DIR NERIMDB
set -u
FONTE=$1 NERIMDB=$2
TMP=$(mktemp -d)
trap 'rm -rf "$TMP"' EXIT
. "$(dirname "$0")/completar_apoio.sh"
. "$FONTE/packaging/bash-completion/nerimdb"
completar() { completar_com _nerimdb "$1"; }

# The commands, and each one's options, as nerimdb's own help gives them.
comandos=$("$NERIMDB" --help | sed -n '/^Comandos:/,/^$/s/^  \([a-z]*\) .*/\1/p' | lista)
[ -n "$comandos" ] || falha "no commands in nerimdb --help"
[ "$(completar 'nerimdb ')" = "$comandos" ] || falha "commands: '$(completar 'nerimdb ')', help: '$comandos'"
[ "$(completar 'nerimdb --')" = "$(lista <<<'--help --version')" ] || falha "before a command: $(completar 'nerimdb --')"
for c in $comandos; do
  opcoes=$("$NERIMDB" "$c" --help | sed -n '/^Opções:/,$ s/^  \(-h, \)\{0,1\}\(--[a-z-]*\).*/\2/p' | lista)
  [ "$(completar "nerimdb $c --")" = "$opcoes" ] || falha "$c: completion '$(completar "nerimdb $c --")', help '$opcoes'"
  # Options before the command, and their values, do not make the command.
  [ "$(completar "nerimdb --pwd x $c --")" = "$opcoes" ] || falha "$c after --pwd x: $(completar "nerimdb --pwd x $c --")"
done

# Files: the database (any letter case of .mdb) after the command; any file
# after a password file option; nothing for the SQL or an option's value.
cd "$TMP" || falha "cd"
mkdir Dados
: >NERIM.MDB; : >velho.mdb; : >senha.txt
casos=(
  "nerimdb sql |Dados NERIM.MDB velho.mdb"
  "nerimdb --pwd-file senha.txt tables |Dados NERIM.MDB velho.mdb"
  "nerimdb sql NERIM.MDB |"
  "nerimdb sql --pwd-file |Dados NERIM.MDB senha.txt velho.mdb"
  "nerimdb password NERIM.MDB --new-file=s|senha.txt"
  "nerimdb sql --pwd |"
  "nerimdb link NERIM.MDB T --connect |"
)
conferir "${casos[@]}"
echo "ok: nerimdb_completar"
