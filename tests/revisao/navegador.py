#!/usr/bin/python3
"""Opens a page in Debian's chromium, headless, driven over its DevTools pipe
(no network port, no library beyond Python's own), for the review page's
tests and benchmark.

  navegador.py [--sem-js] [--largura W] [--altura H] [--movel] [--pdf ARQ]
               [--png ARQ] [--pagina-inteira] [--avaliar JS]... [--dom]
               [--limite S] URL

--sem-js runs the page with JavaScript off, as a browser set so does (the
page's <noscript> is read as markup). Each --avaliar expression is awaited
in the page after its load, in order. Prints one JSON object: "carga" (ms
from the navigation to the load event), "avaliacoes" (their values), "dom"
(the document's markup, with --dom). Exit status 0, or 1 with the reason on
standard error.
"""
import argparse
import base64
import fcntl
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time


class Navegador:
    def __init__(self, perfil, limite):
        self.limite = limite
        para_ele, de_mim = os.pipe()
        de_ele, para_mim = os.pipe()

        def ligar():
            # Above 4 first, so neither end is overwritten by the other.
            a = fcntl.fcntl(para_ele, fcntl.F_DUPFD, 10)
            b = fcntl.fcntl(para_mim, fcntl.F_DUPFD, 10)
            os.dup2(a, 3)
            os.dup2(b, 4)

        self.proc = subprocess.Popen(
            ["chromium", "--headless", "--no-sandbox", "--disable-gpu", "--no-first-run", "--disable-quic",
             "--disable-background-networking", "--disable-component-update", "--disable-sync",
             "--hide-scrollbars", "--user-data-dir=" + perfil, "--remote-debugging-pipe", "about:blank"],
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
            pass_fds=(3, 4), preexec_fn=ligar)
        os.close(para_ele)
        os.close(para_mim)
        self.escrita = os.fdopen(de_mim, "wb")
        self.leitura = os.fdopen(de_ele, "rb")
        self.proximo = 0
        self.eventos = []
        self.resto = b""
        self.sessao = None

    def _mensagem(self):
        while b"\0" not in self.resto:
            bloco = os.read(self.leitura.fileno(), 1 << 20)
            if not bloco:
                raise RuntimeError("chromium ended")
            self.resto += bloco
        m, self.resto = self.resto.split(b"\0", 1)
        return json.loads(m)

    def pedir(self, metodo, sessao=True, **params):
        self.proximo += 1
        m = {"id": self.proximo, "method": metodo, "params": params}
        if sessao and self.sessao:
            m["sessionId"] = self.sessao
        self.escrita.write(json.dumps(m).encode() + b"\0")
        self.escrita.flush()
        while True:
            r = self._mensagem()
            if r.get("id") == self.proximo:
                if "error" in r:
                    raise RuntimeError(metodo + ": " + json.dumps(r["error"]))
                return r.get("result", {})
            self.eventos.append(r)

    def esperar(self, metodo):
        fim = time.monotonic() + self.limite
        while True:
            for i, e in enumerate(self.eventos):
                if e.get("method") == metodo:
                    del self.eventos[i]
                    return e
            if time.monotonic() > fim:
                raise RuntimeError("no " + metodo + " within the limit")
            self.eventos.append(self._mensagem())

    def fechar(self):
        try:
            self.pedir("Browser.close", sessao=False)
        except Exception:
            pass
        try:
            self.proc.wait(timeout=20)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()


def main():
    a = argparse.ArgumentParser()
    a.add_argument("url")
    a.add_argument("--sem-js", action="store_true")
    a.add_argument("--largura", type=int, default=1280)
    a.add_argument("--altura", type=int, default=900)
    a.add_argument("--movel", action="store_true")
    a.add_argument("--pdf")
    a.add_argument("--png")
    a.add_argument("--pagina-inteira", action="store_true")
    a.add_argument("--avaliar", action="append", default=[])
    a.add_argument("--dom", action="store_true")
    a.add_argument("--limite", type=float, default=240)
    o = a.parse_args()

    perfil = tempfile.mkdtemp(prefix="navegador-")
    n = Navegador(perfil, o.limite)
    try:
        alvo = n.pedir("Target.createTarget", sessao=False, url="about:blank")["targetId"]
        n.sessao = n.pedir("Target.attachToTarget", sessao=False, targetId=alvo, flatten=True)["sessionId"]
        n.pedir("Page.enable")
        if o.sem_js:
            n.pedir("Emulation.setScriptExecutionDisabled", value=True)
        n.pedir("Emulation.setDeviceMetricsOverride", width=o.largura, height=o.altura, deviceScaleFactor=1,
                mobile=o.movel)
        t0 = time.monotonic()
        n.pedir("Page.navigate", url=o.url)
        n.esperar("Page.loadEventFired")
        saida = {"carga": round((time.monotonic() - t0) * 1000), "avaliacoes": []}
        for expr in o.avaliar:
            r = n.pedir("Runtime.evaluate", expression=expr, returnByValue=True, awaitPromise=True)
            if "exceptionDetails" in r:
                raise RuntimeError(expr + ": " + json.dumps(r["exceptionDetails"]))
            saida["avaliacoes"].append(r["result"].get("value"))
        if o.dom:
            raiz = n.pedir("DOM.getDocument", depth=0)["root"]["nodeId"]
            saida["dom"] = n.pedir("DOM.getOuterHTML", nodeId=raiz)["outerHTML"]
        if o.png:
            p = {"format": "png"}
            if o.pagina_inteira:
                p["captureBeyondViewport"] = True
                m = n.pedir("Page.getLayoutMetrics")["cssContentSize"]
                p["clip"] = {"x": 0, "y": 0, "width": o.largura, "height": min(m["height"], 16000), "scale": 1}
            with open(o.png, "wb") as f:
                f.write(base64.b64decode(n.pedir("Page.captureScreenshot", **p)["data"]))
        if o.pdf:
            r = n.pedir("Page.printToPDF", preferCSSPageSize=True, displayHeaderFooter=False)
            with open(o.pdf, "wb") as f:
                f.write(base64.b64decode(r["data"]))
        json.dump(saida, sys.stdout, ensure_ascii=False)
        sys.stdout.write("\n")
        return 0
    except Exception as e:
        print("navegador.py: " + str(e), file=sys.stderr)
        return 1
    finally:
        n.fechar()
        shutil.rmtree(perfil, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
