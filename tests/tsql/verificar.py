#!/usr/bin/python3
"""Every statement the module and the review sent in SQL Server mode, read
as T-SQL (sqlglot's tsql dialect). A batch is cut into its statements (the
data layer writes one a line); a statement the parser refuses fails, unless
a line of the accepted list matches it and says why it is valid T-SQL.

Usage: verificar.py ACEITOS FILE...   (files written through NERIM_TSQL_REGISTRO)
"""
import re
import sys

import sqlglot

INICIO = re.compile(
    r"^\s*(SELECT|INSERT|UPDATE|DELETE|SET|CREATE|ALTER|DROP|EXEC|EXECUTE|IF|DECLARE|WITH|BEGIN|COMMIT|ROLLBACK|TRUNCATE)\b",
    re.IGNORECASE)


def instrucoes(lote):
    """The batch's statements: a line that starts with a statement keyword
    starts one; other lines continue the one before."""
    partes = []
    for linha in lote.split("\n"):
        if not linha.strip():
            continue
        if INICIO.match(linha) or not partes:
            partes.append(linha)
        else:
            partes[-1] += "\n" + linha
    return [p.strip() for p in partes]


def aceitos(caminho):
    regras = []
    with open(caminho, encoding="utf-8") as f:
        for n, linha in enumerate(f, 1):
            if not linha.strip() or linha.startswith("#"):
                continue
            padrao, _, motivo = linha.rstrip("\n").partition("\t")
            if not motivo.strip():
                sys.exit(f"{caminho}:{n}: an accepted statement needs its reason after a tab")
            regras.append((re.compile(padrao, re.IGNORECASE | re.DOTALL), motivo.strip()))
    return regras


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    regras = aceitos(sys.argv[1])
    vistos = set()
    for arquivo in sys.argv[2:]:
        with open(arquivo, encoding="utf-8", errors="replace") as f:
            for lote in f.read().split("\n\x1e\n"):
                for instrucao in instrucoes(lote):
                    vistos.add(instrucao)
    if not vistos:
        sys.exit("no statement was collected: the SQL Server tests did not run")
    recusados = []
    usados = set()
    for instrucao in sorted(vistos):
        try:
            sqlglot.parse(instrucao, read="tsql")
        except Exception as e:  # sqlglot's ParseError and TokenError
            regra = next((r for r in regras if r[0].fullmatch(instrucao)), None)
            if regra:
                usados.add(regra[0].pattern)
                continue
            recusados.append((instrucao, str(e).splitlines()[0]))
    for instrucao, erro in recusados:
        print(f"not T-SQL: {instrucao!r}\n  {erro}")
    print(f"{len(vistos)} statements read as T-SQL, {len(recusados)} refused, "
          f"{len(usados)} accepted by the list")
    return 1 if recusados else 0


if __name__ == "__main__":
    sys.exit(main())
