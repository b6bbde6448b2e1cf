#include "ui/barras_comando.h"

#include "ui/grade.h"

#include <QEvent>
#include <QPainter>

#include <QWidget>

namespace nerim::ui {

namespace {

struct Cores {
    const char* nome;
    QRgb face, claro, medio, escuro, sombra, textoBotao, destaque, textoDestaque, moldura;
};

// Approximations of each style: the button face and its bevel, and the
// selection colour (the hot item of the bars).
constexpr Cores kVisuais[] = {
    {"Office2007Blue", 0xDAE6F5, 0xFFFFFF, 0xB4CBE9, 0x8DB2E3, 0x6593CF, 0x15428B, 0xFFE08A, 0x000000, 0x6593CF},
    {"Office2007Silver", 0xE6E9EE, 0xFFFFFF, 0xC9CED6, 0xA5ACB5, 0x7C838C, 0x4C535C, 0xFFE08A, 0x000000, 0x8C939C},
    {"Office2007Black", 0xD6D6D6, 0xF2F2F2, 0x9C9C9C, 0x535353, 0x2F2F2F, 0x000000, 0xFFD15C, 0x000000, 0x2F2F2F},
    {"Office2007Aqua", 0xD6EAF0, 0xFFFFFF, 0xAFD3E0, 0x7EB4CA, 0x4F8FA8, 0x1D4F63, 0xFFE08A, 0x000000, 0x4F8FA8},
    {"Office2010Blue", 0xDDE8F5, 0xFFFFFF, 0xC2D3E7, 0xA7BAD1, 0x7D93AF, 0x1E395B, 0xFCE18D, 0x000000, 0x7D93AF},
    {"Office2010Silver", 0xEEF1F5, 0xFFFFFF, 0xD5D9DE, 0xB6BAC0, 0x8A8F96, 0x3B3B3B, 0xFCE18D, 0x000000, 0x9A9FA6},
    {"Office2010Black", 0xC9C9C9, 0xE8E8E8, 0x8F8F8F, 0x505050, 0x2A2A2A, 0x000000, 0xFCE18D, 0x000000, 0x2A2A2A},
    {"Office2013White", 0xFFFFFF, 0xFFFFFF, 0xE1E1E1, 0xABABAB, 0x8A8A8A, 0x444444, 0xCDE6F7, 0x000000, 0x2B579A},
    {"Office2003", 0xC3DAF9, 0xF0F6FF, 0x9EBEF5, 0x3B619C, 0x002D96, 0x000000, 0xFFEEC2, 0x000000, 0x002D96},
    {"OfficeXP", 0xF0EEE8, 0xFFFFFF, 0xD8D2BD, 0x8D8D8D, 0x6A6A6A, 0x000000, 0xC1D2EE, 0x000000, 0x6A6A6A},
    {"Office2000", 0xD4D0C8, 0xFFFFFF, 0xB8B4AC, 0x808080, 0x404040, 0x000000, 0x0A246A, 0xFFFFFF, 0x404040},
};

const Cores* cores(const QString& visual) {
    for (const Cores& c : kVisuais)
        if (visual == QLatin1String(c.nome)) return &c;
    return nullptr;   // the platform's own look
}

void definir(QPalette& p, QPalette::ColorRole papel, QRgb cor) {
    for (auto grupo : {QPalette::Active, QPalette::Inactive})
        p.setColor(grupo, papel, QColor(cor));
}

// The themed frame: a border in the look's frame colour along the window's
// edges, painted with the window's own background, under its controls:
// nothing covers the window, so no click or key can be taken from a control
// (an overlay over the whole window stopped taking mouse clicks after a
// modal dialog), and a screen reader finds no object for it (four border
// widgets were read out as unnamed parts of every window).
class Moldura : public QObject {
public:
    explicit Moldura(QWidget* janela) : QObject(janela), janela_(janela) {
        setObjectName(QStringLiteral("qt_nerim_moldura"));
        janela->installEventFilter(this);
    }
    void definirCor(const QColor& cor) {
        cor_ = cor;
        janela_->update();
    }

protected:
    bool eventFilter(QObject* alvo, QEvent* e) override {
        if (alvo == janela_ && e->type() == QEvent::Paint && cor_.isValid()) {
            const int largura = LarguraDaMoldura(janela_);
            const QRect r = janela_->rect();
            QPainter p(janela_);
            p.fillRect(QRect(r.left(), r.top(), r.width(), largura), cor_);
            p.fillRect(QRect(r.left(), r.bottom() - largura + 1, r.width(), largura), cor_);
            p.fillRect(QRect(r.left(), r.top(), largura, r.height()), cor_);
            p.fillRect(QRect(r.right() - largura + 1, r.top(), largura, r.height()), cor_);
        }
        return false;
    }

private:
    QWidget* janela_;
    QColor cor_;
};

} // namespace

int LarguraDaMoldura(const QWidget* janela) { return std::max(1, TwipsParaPixels(30, janela)); }

BarrasComando::BarrasComando(QObject* pai) : QObject(pai) {}

QString BarrasComando::TipoDaBarra() const {
    return ribbon_ ? QStringLiteral("IRibbonBar") : QStringLiteral("ICommandBar");
}

void BarrasComando::AdicionarRibbon() {
    if (!ribbon_) ribbon_ = std::make_unique<BarraRibbon>();
}

void BarrasComando::CarregarEstilos(const QString& arquivo, const QString& secao) {
    arquivo_ = arquivo;
    secao_ = arquivo.isEmpty() ? QString() : secao;
    reaplicar();
}

void BarrasComando::PaintStyle(int estilo) {
    paintStyle_ = estilo;
    reaplicar();
}

QString BarrasComando::Visual() const {
    if (!secao_.isEmpty()) {
        QString nome = secao_;
        if (nome.endsWith(QLatin1String(".ini"), Qt::CaseInsensitive)) nome.chop(4);
        return nome;
    }
    switch (paintStyle_) {
    case 0: return QStringLiteral("Office2000");
    case 1: return QStringLiteral("Office2003");
    case 2: return QStringLiteral("OfficeXP");
    case 3: return QStringLiteral("NativeWinXP");
    default: return QStringLiteral("Nativo");
    }
}

QPalette BarrasComando::PaletaDoFrame(const QPalette& base) const {
    QPalette p = base;
    const Cores* c = cores(Visual());
    if (!c) return p;
    definir(p, QPalette::Button, c->face);
    definir(p, QPalette::Light, c->claro);
    definir(p, QPalette::Midlight, c->claro);
    definir(p, QPalette::Mid, c->medio);
    definir(p, QPalette::Dark, c->escuro);
    definir(p, QPalette::Shadow, c->sombra);
    definir(p, QPalette::ButtonText, c->textoBotao);
    definir(p, QPalette::Highlight, c->destaque);
    definir(p, QPalette::HighlightedText, c->textoDestaque);
    return p;
}

void BarrasComando::AnexarJanela(QWidget* janela) {
    if (!janela) return;
    if (!Anexada(janela)) janelas_.append(QPointer<QWidget>(janela));
    aplicar(janela);
}

bool BarrasComando::Anexada(const QWidget* janela) const {
    for (const auto& j : janelas_)
        if (j == janela) return true;
    return false;
}

void BarrasComando::aplicar(QWidget* janela) const {
    // Only the roles of the look: the window keeps the background the
    // decoration gave it.
    const QPalette nova = PaletaDoFrame(janela->palette());
    janela->setPalette(nova);
    janela->setProperty("nerimVisual", Visual());
    auto* moldura = static_cast<Moldura*>(
        janela->findChild<QObject*>(QStringLiteral("qt_nerim_moldura"), Qt::FindDirectChildrenOnly));
    if (!moldura) moldura = new Moldura(janela);
    const Cores* c = cores(Visual());
    moldura->definirCor(c ? QColor(c->moldura) : QColor());
    janela->update();
}

void BarrasComando::reaplicar() {
    janelas_.removeAll(QPointer<QWidget>());
    for (const auto& j : janelas_) aplicar(j);
}

} // namespace nerim::ui
