// Time to fill the data grid row by row (every other row styled in
// RowLoaded, as a comparison window does) and to read the selection of all
// rows in order. Prints milliseconds per size.
//   QT_QPA_PLATFORM=offscreen build-bench/bench/ui/nerim_ui_bench
#include "ui/grade.h"

#include <QApplication>
#include <QElapsedTimer>

#include <cstdio>

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    for (int n : {100, 1000, 10000}) {
        nerim::ui::Grade g;
        g.DefinirColunas(5);
        g.AdicionarEstilo("Reg_Diferente", {QColor(255, 0, 0), true, true});
        g.RowLoaded = [&](int bm) {
            if (bm % 2)
                for (int c = 0; c < g.Colunas(); ++c) g.EstiloCelula(c, bm, "Reg_Diferente");
        };
        QElapsedTimer t;
        t.start();
        for (int i = 0; i < n; ++i)
            g.AdicionarItem(QString("13/12/2026 10:00:%1\tFulano de Tal\tSim\t<xml>%1</xml>\t").arg(i));
        const double encher = static_cast<double>(t.nsecsElapsed()) / 1e6;
        t.restart();
        g.selectAll();
        const auto sel = g.Selecionados();
        const double selecao = static_cast<double>(t.nsecsElapsed()) / 1e6;
        std::printf("%6d rows: fill %8.1f ms, select all + Selecionados %7.1f ms (%zu)\n", n, encher, selecao,
                    sel.size());
    }
    return 0;
}
