/*
 * LarguraNaFonte measures a text on one line. MedidorTextos caches those widths under a key of the
 * text plus a position in a list of (font, DPI) pairs, so each font is stored once however many
 * texts use it.
 */
#include "ui/grade_medidor.h"

#include <QFontMetricsF>
#include <algorithm>
#include <cmath>

namespace nerim::ui {

int LarguraNaFonte(const QString& texto, const QFont& fonte) {
    const QFontMetricsF fm(fonte);
    // An italic glyph reaches past its advance; the line breaking counts it.
    qreal excesso = 0;
    // An empty text has no end glyphs to take bearings from, so its width is the advance alone.
    if (!texto.isEmpty())
        excesso = std::max<qreal>(0, -fm.rightBearing(texto.back())) +
                  std::max<qreal>(0, -fm.leftBearing(texto.front()));
    return static_cast<int>(std::ceil(fm.horizontalAdvance(texto) + excesso));
}

int MedidorTextos::posicaoDa(const QFont& fonte, int dpi) {
    for (size_t i = 0; i < fontes_.size(); ++i)
        if (fontes_[i].second == dpi && fontes_[i].first == fonte) return static_cast<int>(i);
    fontes_.emplace_back(fonte, dpi);
    return static_cast<int>(fontes_.size()) - 1;
}

int MedidorTextos::largura(const QString& texto, const QFont& fonte, int dpi) {
    Chave chave{texto, posicaoDa(fonte, dpi)};
    if (const auto it = medidas_.constFind(chave); it != medidas_.constEnd()) return *it;
    // The table and the font list are cleared together. The key's font position is then taken
    // again, because the old one pointed into the cleared list.
    if (medidas_.size() >= kMaximo) {
        medidas_.clear();
        fontes_.clear();
        chave.fonte = posicaoDa(fonte, dpi);
    }
    const int px = LarguraNaFonte(texto, fonte);
    medidas_.insert(std::move(chave), px);
    return px;
}

} // namespace nerim::ui
