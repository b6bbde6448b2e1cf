# Shared by the completion tests: Debian's bash-completion loaded, and the
# words a completion function offers for a command line typed up to its end.
# Usage: . completar_apoio.sh; completar_com FUNCTION 'program args '
#        conferir 'LINE|WORDS' ...   (with a function completar LINE defined)
falha() { echo "FALHA ($(basename "$0" .sh)): $*" >&2; exit 1; }
[ -r /usr/share/bash-completion/bash_completion ] || falha "bash-completion is not installed (scripts/setup)"
. /usr/share/bash-completion/bash_completion

completar_com() {
  local funcao=$1
  COMP_LINE=$2 COMP_POINT=${#2}
  read -r -a COMP_WORDS <<<"$2"
  [[ $2 == *' ' ]] && COMP_WORDS+=('')
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  "$funcao" "${COMP_WORDS[0]}" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
  printf "%s\n" "${COMPREPLY[@]}" | lista
}
lista() { tr ' ' '\n' | grep -v '^$' | sort | tr '\n' ' '; }

# Each case: a command line, "|", the words expected (any order).
conferir() {
  local caso linha esperado
  for caso in "$@"; do
    linha=${caso%%|*} esperado=$(lista <<<"${caso#*|}")
    [ "$(completar "$linha")" = "$esperado" ] || falha "'$linha': '$(completar "$linha")', expected '$esperado'"
  done
}
