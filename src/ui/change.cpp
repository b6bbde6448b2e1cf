/*
 * Builds the signal control as a fixed light-grey square whose sides come from 240 twips (the
 * second conversion, flagged true, gives the height) and draws two arcs on it. Caption writes
 * store the text and notify the observers, while the property bag reads and writes only "Caption"
 * and leaves it out when empty.
 */
#include "ui/change.h"

#include "ui/grade.h"

#include <QPainter>
#include <QPainterPath>

namespace nerim::ui {

namespace {
constexpr double kLadoTwips = 240;
}

Change::Change(QWidget* pai) : QWidget(pai) {
    setObjectName(QStringLiteral("Change"));
    setAccessibleName(QStringLiteral("Change"));
    const QSize lado = sizeHint();
    // Fixed to the hint, so no layout can stretch the square.
    setFixedSize(lado);
    QPalette p = palette();
    p.setColor(QPalette::Window, CorVB(0xE0E0E0));
    setPalette(p);
    setAutoFillBackground(true);
}

QSize Change::sizeHint() const {
    return {TwipsParaPixels(kLadoTwips, this), TwipsParaPixels(kLadoTwips, this, true)};
}

void Change::Caption(const QString& texto) {
    caption_ = texto;
    AvisarObservadores();
}

void Change::LerPropriedades(const QVariantMap& bolsa) {
    // Set straight into the field: reading the bag raises no Change, unlike Caption().
    caption_ = bolsa.value(QStringLiteral("Caption"), QString()).toString();
}

QVariantMap Change::GravarPropriedades() const {
    QVariantMap bolsa;
    if (!caption_.isEmpty()) bolsa.insert(QStringLiteral("Caption"), caption_);
    return bolsa;
}

void Change::paintEvent(QPaintEvent*) {
    // The picture: two curved arrows, the sign of "start again".
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The arcs sit inside a 20% inset on every side; e.g. a 16 px square leaves a 9.6 px drawing
    // square.
    const QRectF r = QRectF(rect()).adjusted(width() * 0.2, height() * 0.2, -width() * 0.2, -height() * 0.2);
    p.setPen(QPen(QColor(0x40, 0x40, 0x40), std::max(1.0, width() / 10.0)));
    // Qt angles are in sixteenths of a degree: this arc runs from 30° to 180° and the next from
    // 210° to 360°, leaving two 30° gaps.
    p.drawArc(r, 30 * 16, 150 * 16);
    p.drawArc(r, 210 * 16, 150 * 16);
}

} // namespace nerim::ui
