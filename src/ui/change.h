#pragma once
// The small signal control a window places to have the tints of its edited
// controls reset: writing Caption raises Change. A fixed 240 x 240 twips
// light-grey square with a small picture; nothing else.
#include "ui/controle_observavel.h"

#include <QString>
#include <QWidget>

namespace nerim::ui {

class Change : public QWidget, public ControleObservavel {
public:
    explicit Change(QWidget* pai = nullptr);

    QString TipoControle() const override { return QStringLiteral("Change"); }

    QString Caption() const { return caption_; }
    // Every write raises Change, even with the same text.
    void Caption(const QString& texto);

    // Property bag: "Caption", default empty.
    void LerPropriedades(const QVariantMap& bolsa);
    QVariantMap GravarPropriedades() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    QString caption_;
};

} // namespace nerim::ui
