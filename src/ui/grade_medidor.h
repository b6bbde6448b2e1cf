#pragma once
// Widths of texts in the grid's real font, for fitting columns and rows to
// it. Measuring shapes the text's glyphs each time, and the same texts come
// back in the same fonts (a column's values, the rows checked again after the
// columns moved), so a grid keeps what it has measured.
#include <QFont>
#include <QHash>
#include <QString>
#include <utility>
#include <vector>

namespace nerim::ui {

// Pixels a text takes on one line in the font: its advance plus what a glyph
// (an italic one) reaches past it at either end, rounded up.
int LarguraNaFonte(const QString& texto, const QFont& fonte);

// LarguraNaFonte, each text measured once per font.
class MedidorTextos {
public:
    // Past this many texts it starts again empty: a grid of many distinct
    // values should not keep them all.
    static constexpr qsizetype kMaximo = 4096;

    // `dpi` is the one the font was resolved at (a font's equality leaves it
    // out, and the same font measures differently on another screen).
    int largura(const QString& texto, const QFont& fonte, int dpi);
    qsizetype guardados() const { return medidas_.size(); }

private:
    struct Chave {
        QString texto;
        int fonte;   // position in fontes_
        bool operator==(const Chave&) const = default;
    };
    friend size_t qHash(const Chave& c, size_t semente) noexcept { return qHashMulti(semente, c.texto, c.fonte); }
    int posicaoDa(const QFont& fonte, int dpi);

    // Each font met, with its DPI, kept once rather than with every text.
    std::vector<std::pair<QFont, int>> fontes_;
    QHash<Chave, int> medidas_;
};

} // namespace nerim::ui
