#!/usr/bin/python3
# Checks the gallery's controls on the accessibility bus (Debian's pyatspi):
#   galeria_leitor.py fechado|foco|aberto
# fechado: the refresh button is a named push button that says what it does;
# the unit combos are combo boxes named by their labels, with no face
# ("frame") or unnamed arrow of their own, and no unit says it has the focus.
# foco: the combo "Várias unidades:" alone has the focus. aberto: it is
# expanded, holding its list, and exactly one unit of that list has the focus.
# Prints what is wrong and exits 1; waits up to 30 s for the condition.
import sys
import time

import pyatspi

UNIDADES = "Várias unidades:"


def estados(o):
    return {pyatspi.stateToString(s) for s in o.getState().getStates()}


def todos(o, achados):
    achados.append(o)
    for i in range(o.childCount):
        c = o.getChildAtIndex(i)
        if c is not None:
            todos(c, achados)
    return achados


def janela():
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.name == "NerimPradex":
            for j in app:
                if j is not None and (j.name or "").startswith("Galeria de controles"):
                    return j
    return None


def erros_de(modo):
    j = janela()
    if j is None:
        return ["no gallery window on the accessibility bus"]
    objetos = todos(j, [])
    erros = []
    focados = [o for o in objetos if "focused" in estados(o)]
    itens_focados = [o for o in focados if o.getRoleName() == "list item"]
    combos = {o.name: o for o in objetos if o.getRoleName() == "combo box"}
    botoes = [o for o in objetos if o.getRoleName() == "push button"]
    for o in objetos:
        if o.getRoleName() == "frame":
            erros.append(f"a '{o.name}' frame inside the window")
        if "Remover CFOP" in (o.name or "") + (o.description or ""):
            erros.append(f"a '{o.getRoleName()}' says 'Remover CFOP'")
    for b in botoes:
        if not (b.name or "").strip():
            erros.append("an unnamed push button")
    atualizar = [b for b in botoes if b.name == "Atualizar lista"]
    if not atualizar:
        erros.append(f"no 'Atualizar lista' button: {[b.name for b in botoes]}")
    elif "focusable" not in estados(atualizar[0]) or not atualizar[0].description.startswith("Atualizar"):
        erros.append(f"the refresh button: {sorted(estados(atualizar[0]))}, '{atualizar[0].description}'")
    for nome in (UNIDADES, "Uma unidade:"):
        if nome not in combos:
            erros.append(f"no combo box named '{nome}': {list(combos)}")
    if erros:
        return erros
    c = combos[UNIDADES]
    if modo == "fechado":
        if itens_focados:
            erros.append(f"closed, units say they have the focus: {[o.name for o in itens_focados]}")
    elif modo == "foco":
        if [o for o in focados] != [c] or "expanded" in estados(c):
            erros.append(f"focused: {[(o.name, o.getRoleName()) for o in focados]}, combo {sorted(estados(c))}")
    elif modo == "aberto":
        if "expanded" not in estados(c) or c.childCount != 1 or c.getChildAtIndex(0).getRoleName() != "list":
            erros.append(f"open: combo {sorted(estados(c))} holding {[c.getChildAtIndex(i).getRoleName() for i in range(c.childCount)]}")
        elif len(itens_focados) != 1 or itens_focados[0].parent != c.getChildAtIndex(0):
            erros.append(f"open, the units that say they have the focus: {[o.name for o in itens_focados]}")
    return erros


def main():
    fim = time.time() + 30
    while True:
        try:
            erros = erros_de(sys.argv[1])
        except Exception as e:  # an object gone while it was read
            erros = [repr(e)]
        if not erros or time.time() > fim:
            break
        time.sleep(0.1)
    for e in erros:
        print(e)
    return 1 if erros else 0


if __name__ == "__main__":
    sys.exit(main())
