#!/usr/bin/python3
# Reads one window of the module over the accessibility bus, as a screen
# reader does (AT-SPI, Debian's pyatspi), and checks what it is told:
#   leitor_de_tela.py TITLE_REGEX ROLE [--diferencas] [--sem-colunas A,B] [--caixas TEXT,TEXT]
# ROLE: the window's role ("frame" or "dialog"). Every object a user can
# reach has a name and no object is there without one (decoration is not
# exposed); --diferencas: the comparison grid says, on every cell of a row
# whose two values differ and only there, that it differs; --sem-colunas: no
# column of any table has these captions; --caixas: read-only text boxes
# (not editable, focusable) holding these texts.
# Prints what is wrong and exits 1; waits up to 30 s for the window.
import re
import sys
import time

import pyatspi

DIFERENTE = "Valor diferente do Nerim"
# Roles whose objects carry their text as their name or need none of their own.
SEM_NOME = {"table cell", "table column header", "scroll bar", "separator"}


def achar(regex, prazo=30.0):
    fim = time.time() + prazo
    while time.time() < fim:
        for app in pyatspi.Registry.getDesktop(0):
            if app is None or app.name != "NerimPradex":
                continue
            for janela in app:
                if janela is not None and re.search(regex, janela.name or ""):
                    return janela
        time.sleep(0.1)
    return None


def estados(o):
    return {pyatspi.stateToString(s) for s in o.getState().getStates()}


def percorrer(o, achados):
    achados.append(o)
    if o.getRoleName() == "table":
        return  # its cells are read through the table interface
    for i in range(o.childCount):
        c = o.getChildAtIndex(i)
        if c is not None:
            percorrer(c, achados)


def main():
    regex, papel = sys.argv[1], sys.argv[2]
    args = sys.argv[3:]
    diferencas = "--diferencas" in args
    sem_colunas = []
    caixas = []
    if "--sem-colunas" in args:
        sem_colunas = args[args.index("--sem-colunas") + 1].split(",")
    if "--caixas" in args:
        caixas = args[args.index("--caixas") + 1].split(",")
    erros = []
    janela = achar(regex)
    if janela is None:
        print(f"no window '{regex}' on the accessibility bus")
        return 1
    if janela.getRoleName() != papel:
        erros.append(f"the window's role is '{janela.getRoleName()}', not '{papel}'")
    objetos = []
    percorrer(janela, objetos)
    textos = []
    linhas_diferentes = 0
    for o in objetos[1:]:
        papel_o = o.getRoleName()
        st = estados(o)
        if not (o.name or "").strip() and papel_o not in SEM_NOME:
            erros.append(f"an unnamed '{papel_o}' object ({', '.join(sorted(st & {'focusable', 'showing'}))})")
        if papel_o == "text":
            textos.append(o)
        if papel_o != "table":
            continue
        t = o.queryTable()
        cabecalhos = [t.getColumnDescription(c) for c in range(t.nColumns)]
        for c in sem_colunas:
            if c in cabecalhos:
                erros.append(f"table '{o.name}' exposes the column '{c}' ({cabecalhos})")
        if diferencas:
            for r in range(t.nRows):
                celulas = [t.getAccessibleAt(r, c) for c in range(t.nColumns)]
                difere = celulas[1].name != celulas[2].name
                linhas_diferentes += difere
                for cel in celulas:
                    esperado = DIFERENTE if difere else ""
                    if (cel.description or "") != esperado:
                        erros.append(f"row {r} ('{celulas[0].name}'): a cell says '{cel.description}', "
                                     f"expected '{esperado}'")
    if diferencas and linhas_diferentes == 0:
        erros.append("no differing row in the comparison")
    vistos = []
    for o in textos:
        st = estados(o)
        conteudo = o.queryText().getText(0, -1)
        if conteudo in caixas:
            vistos.append(conteudo)
            if "editable" in st:
                erros.append(f"the read-only box '{o.name}' is told editable")
            if "focusable" not in st:
                erros.append(f"the read-only box '{o.name}' cannot take the focus")
    for c in caixas:
        if c not in vistos:
            erros.append(f"no text box reads '{c}' ({[x.queryText().getText(0, -1) for x in textos]})")
    for e in erros:
        print(e)
    return 1 if erros else 0


if __name__ == "__main__":
    sys.exit(main())
