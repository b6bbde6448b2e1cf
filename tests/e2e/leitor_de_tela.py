#!/usr/bin/python3
# Reads one window of the module over the accessibility bus, as a screen
# reader does (AT-SPI, Debian's pyatspi), and checks what it is told:
#   leitor_de_tela.py TITLE_REGEX ROLE [--diferencas] [--sem-colunas A,B] [--caixas TEXT,TEXT]
#   leitor_de_tela.py --menu TITLE_REGEX ROW FIRST_ITEM
#   leitor_de_tela.py --foco-na-grade TITLE_REGEX ROW
# ROLE: the window's role ("frame", "dialog" or "alert"). Every object a user
# can reach has a name and no object is there without one (decoration is not
# exposed), a table's own children included (no corner button, no row
# headers); at most one object says it has the focus; the application lists
# only windows on screen. --diferencas: the comparison grid says, on every cell of a row
# whose two values differ and only there, that it differs; --sem-colunas: no
# column of any table has these captions; --caixas: read-only text boxes
# (not editable, focusable) holding these texts.
# --menu: the grid's pop-up menu is on the bus as a menu, open at the cell
# of ROW (from 0) in the window's table, its first item FIRST_ITEM focused,
# nothing in the window still saying it has the focus. --foco-na-grade: the
# menu is gone and the focus is back on a cell of ROW.
# Prints what is wrong and exits 1; waits up to 30 s for the window.
import re
import sys
import time

import pyatspi

DIFERENTE = "Valor diferente do Nerim"
# Roles whose objects carry their text as their name or need none of their own.
SEM_NOME = {"table cell", "table column header", "scroll bar", "separator"}


def aplicacao():
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.name == "NerimPradex":
            return app
    return None


def esperar(condicao, prazo=30.0):
    fim = time.time() + prazo
    while time.time() < fim:
        try:
            r = condicao()
        except Exception:  # an object gone while it was read
            r = None
        if r:
            return r
        time.sleep(0.1)
    return None


def achar(regex, prazo=30.0):
    def busca():
        app = aplicacao()
        for janela in app or []:
            if janela is not None and re.search(regex, janela.name or ""):
                return janela
        return None
    return esperar(busca, prazo)


def estados(o):
    return {pyatspi.stateToString(s) for s in o.getState().getStates()}


def percorrer(o, achados):
    achados.append(o)
    for i in range(o.childCount):
        c = o.getChildAtIndex(i)
        if c is not None:
            percorrer(c, achados)


def extensao(o):
    e = o.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return e.x, e.y, e.width, e.height


def focados(janela):
    objetos = []
    percorrer(janela, objetos)
    return [o for o in objetos if "focused" in estados(o)]


def tabela(janela):
    objetos = []
    percorrer(janela, objetos)
    return next((o for o in objetos if o.getRoleName() == "table"), None)


def menu(regex, linha, primeiro):
    janela = achar(regex)
    if janela is None:
        return [f"no window '{regex}' on the accessibility bus"]

    def aberto():
        for j in aplicacao() or []:
            if j is not None and j.getRoleName() in ("popup menu", "menu") and "showing" in estados(j):
                return j
        return None
    m = esperar(aberto)
    if m is None:
        return ["no pop-up menu on the accessibility bus"]
    erros = []
    itens = [m.getChildAtIndex(i) for i in range(m.childCount)]
    if not itens or itens[0].name != primeiro:
        erros.append(f"the menu's items are {[i.name for i in itens]}, not '{primeiro}' first")
    elif not esperar(lambda: "focused" in estados(itens[0]), 10):
        erros.append(f"the menu's first item is not focused ({sorted(estados(itens[0]))})")
    outros = [f"'{o.name}' ({o.getRoleName()})" for o in focados(janela)]
    if outros:
        erros.append(f"with the menu open, the window still says {', '.join(outros)} has the focus")
    t = tabela(janela)
    cx, cy, cw, ch = extensao(t.queryTable().getAccessibleAt(linha, 0))
    tx, _, tw, _ = extensao(t)
    mx, my, _, _ = extensao(m)
    if not (cy <= my <= cy + ch and tx <= mx <= tx + tw):
        erros.append(f"the menu opens at ({mx}, {my}), away from row {linha} at ({cx}, {cy}, {cw}x{ch})")
    return erros


def foco_na_grade(regex, linha):
    janela = achar(regex)
    if janela is None:
        return [f"no window '{regex}' on the accessibility bus"]

    def voltou():
        if any(j is not None and j.getRoleName() in ("popup menu", "menu") for j in aplicacao() or []):
            return None
        f = focados(janela)
        return f if len(f) == 1 and f[0].getRoleName() == "table cell" else None
    f = esperar(voltou)
    if not f:
        return [f"the focus did not come back to the grid: {[(o.name, o.getRoleName()) for o in focados(janela)]}"]
    t = tabela(janela).queryTable()
    celula = f[0]
    if t.getRowAtIndex(celula.getIndexInParent()) != linha:
        return [f"the focus came back to row {t.getRowAtIndex(celula.getIndexInParent())}, not {linha}"]
    return []


def main():
    if sys.argv[1] in ("--menu", "--foco-na-grade"):
        erros = (menu(sys.argv[2], int(sys.argv[3]), sys.argv[4]) if sys.argv[1] == "--menu"
                 else foco_na_grade(sys.argv[2], int(sys.argv[3])))
        for e in erros:
            print(e)
        return 1 if erros else 0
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
    foco = [f"'{o.name}' ({o.getRoleName()})" for o in objetos if "focused" in estados(o)]
    if len(foco) > 1:
        erros.append(f"more than one object says it has the focus: {', '.join(foco)}")
    for j in aplicacao():
        if j is not None and "showing" not in estados(j):
            erros.append(f"the application lists the window '{j.name}' ({j.getRoleName()}), not on screen")
    textos = []
    linhas_diferentes = 0
    for o in objetos[1:]:
        papel_o = o.getRoleName()
        st = estados(o)
        if not (o.name or "").strip() and papel_o not in SEM_NOME:
            erros.append(f"an unnamed '{papel_o}' object ({', '.join(sorted(st & {'focusable', 'showing'}))})")
        if papel_o == "text":
            textos.append(o)
        if o.parent is not None and o.parent.getRoleName() == "table" and \
                papel_o not in ("table cell", "table column header"):
            erros.append(f"the table holds a '{papel_o}' '{o.name}' ({', '.join(sorted(st))})")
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
