#include "ui/grade.h"
#include "ui/grade_medidor.h"

#include <QFont>
#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using nerim::ui::Grade;
using nerim::ui::LarguraNaFonte;
using nerim::ui::MedidorTextos;

namespace {

QFont fonte(const QString& familia, int pontos, bool negrito = false, bool italico = false) {
    QFont f(familia, pontos);
    f.setBold(negrito);
    f.setItalic(italico);
    return f;
}

// The same font laid out at another DPI: equal to it as a QFont, wider on
// the screen.
QFont noDpi(const QFont& f, int dpi) {
    QImage tela(1, 1, QImage::Format_RGB32);
    tela.setDotsPerMeterX(static_cast<int>(dpi / 0.0254 + 0.5));
    tela.setDotsPerMeterY(static_cast<int>(dpi / 0.0254 + 0.5));
    return QFont(f, &tela);
}

struct FonteNoDpi {
    std::string nome;
    QFont fonte;
    int dpi;
};

std::vector<FonteNoDpi> fontes() {
    const QFont base = fonte("DejaVu Sans", 9);
    return {
        {"normal", base, 96},
        {"negrito", fonte("DejaVu Sans", 9, true), 96},
        {"italico", fonte("DejaVu Sans", 9, false, true), 96},
        {"negrito italico", fonte("DejaVu Sans", 9, true, true), 96},
        {"maior", fonte("DejaVu Sans", 14), 96},
        {"outra familia", fonte("DejaVu Serif", 9), 96},
        {"192 dpi", noDpi(base, 192), 192},
    };
}

const QStringList kTextos = {
    "", "i", "W", "Sim", "Não", "Valor diferente do Nerim", "fff", "7896004400914", "Ação e reação — 100%",
};

} // namespace

// Measured texts come back as measuring anew would give them, whichever font
// asked first; a key that left out the weight, slant, size, family or DPI
// would hand one font's width to another.
TEST(MedidorTextos, MesmasLargurasQueMedirDeNovo) {
    const auto casos = fontes();
    ASSERT_EQ(casos[6].fonte, casos[0].fonte);   // only the DPI tells them apart
    // Each two fonts measure some text differently (an italic "f" reaches
    // past its advance), or a key missing what sets them apart would pass.
    for (size_t a = 0; a < casos.size(); ++a)
        for (size_t b = a + 1; b < casos.size(); ++b)
            EXPECT_TRUE(std::any_of(kTextos.begin(), kTextos.end(), [&](const QString& t) {
                return LarguraNaFonte(t, casos[a].fonte) != LarguraNaFonte(t, casos[b].fonte);
            })) << casos[a].nome << " / " << casos[b].nome;

    MedidorTextos m;
    for (int volta = 0; volta < 2; ++volta)   // the second from what was kept
        for (const QString& t : kTextos)
            for (const auto& c : casos)
                EXPECT_EQ(m.largura(t, c.fonte, c.dpi), LarguraNaFonte(t, c.fonte))
                    << c.nome << " \"" << t.toStdString() << "\" round " << volta;
    EXPECT_EQ(m.guardados(), kTextos.size() * static_cast<qsizetype>(casos.size()));
}

TEST(MedidorTextos, LimitadoEIgualDepoisDeRecomecar) {
    const QFont f = fonte("DejaVu Sans", 9, true);
    MedidorTextos m;
    const int primeira = m.largura("Valor diferente do Nerim", f, 96);
    for (int i = 0; i < MedidorTextos::kMaximo + 10; ++i) {
        m.largura(QString::number(i * 7919), f, 96);
        ASSERT_LE(m.guardados(), MedidorTextos::kMaximo) << i;
    }
    EXPECT_EQ(m.largura("Valor diferente do Nerim", f, 96), primeira);
    EXPECT_EQ(m.largura("123", f, 96), LarguraNaFonte("123", f));
}

// The grid's own measure follows its font: what was measured before the font
// changed is not handed back after.
TEST(GradeMedidas, LarguraDoTextoSegueAFonteDaGrade) {
    const QString t = "Valor diferente do Nerim";
    Grade g;
    g.setFont(fonte("DejaVu Sans", 9));
    const int normal = g.LarguraDoTexto(t);
    EXPECT_GT(g.LarguraDoTexto(t, true), normal);
    EXPECT_GT(g.LarguraDoTexto(t, false, true), 0);
    g.setFont(fonte("DejaVu Sans", 14));
    const int maior = g.LarguraDoTexto(t);
    EXPECT_GT(maior, normal);
    g.setFont(fonte("DejaVu Sans", 9));
    EXPECT_EQ(g.LarguraDoTexto(t), normal);
    EXPECT_EQ(g.LarguraDoTexto(t) - LarguraNaFonte(t, g.font()), g.LarguraDoTexto("") - LarguraNaFonte("", g.font()));
}
