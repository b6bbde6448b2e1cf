/*
 * Shows host-style message boxes. The style's low three bits choose the button set, the bits under
 * 0x70 the icon, and the 256/512 flags the default button; each answer then maps to a Qt caption
 * and role. MsgBox fills in the default title and forwards to the current IMensagens. That object
 * sits in a static that starts as MensagensQt and can be swapped. MensagensRoteirizadas records
 * each message and replays queued answers instead.
 */
#include "platform/mensagens.h"

#include <QAbstractButton>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>

#include <algorithm>

namespace nerim::plataforma {

namespace {

std::unique_ptr<IMensagens>& atual() {
    static std::unique_ptr<IMensagens> impl = std::make_unique<MensagensQt>();
    return impl;
}

// Answers of each button set, in the order the buttons appear.
std::vector<int> respostasDoConjunto(int estilo) {
    // Any other value of the low bits, such as 2, 6 or 7, falls back to OK alone.
    switch (estilo & 0x7) {
    case vbOKCancel: return {vbOK, vbCancel};
    case vbYesNoCancel: return {vbYes, vbNo, vbCancel};
    case vbYesNo: return {vbYes, vbNo};
    case vbRetryCancel: return {vbRetry, vbCancel};
    default: return {vbOK};
    }
}

QString legenda(int resposta) {
    switch (resposta) {
    case vbOK: return QStringLiteral("OK");
    case vbCancel: return QStringLiteral("&Cancelar");
    case vbRetry: return QStringLiteral("Repetir");
    case vbYes: return QStringLiteral("&Sim");
    case vbNo: return QStringLiteral("&Não");
    default: return {};
    }
}

QMessageBox::ButtonRole papel(int resposta) {
    switch (resposta) {
    case vbCancel: return QMessageBox::RejectRole;
    case vbNo: return QMessageBox::NoRole;
    case vbYes: return QMessageBox::YesRole;
    default: return QMessageBox::AcceptRole;
    }
}

// Button3 beats Button2, and an index past the set falls back to the first button. For example,
// vbYesNo + vbDefaultButton3 (516) gives index 2 on two buttons, so the default is Yes.
int indicePadrao(int estilo, std::size_t quantos) {
    std::size_t i = 0;
    if (estilo & vbDefaultButton3) i = 2;
    else if (estilo & vbDefaultButton2) i = 1;
    return static_cast<int>(i < quantos ? i : 0);
}

// Only a box with Cancel, or with a single button, may be dismissed: Escape
// and the close box do nothing on Yes/No (Qt would answer No, and a No can
// wipe data in the host).
class Caixa : public QMessageBox {
public:
    explicit Caixa(bool dispensavel) : dispensavel_(dispensavel) {}

protected:
    void keyPressEvent(QKeyEvent* e) override {
        if (!dispensavel_ && e->matches(QKeySequence::Cancel)) {
            e->accept();
            return;
        }
        QMessageBox::keyPressEvent(e);
    }
    void closeEvent(QCloseEvent* e) override {
        if (!dispensavel_) {
            e->ignore();
            return;
        }
        QMessageBox::closeEvent(e);
    }

private:
    bool dispensavel_;
};

} // namespace

int respostaPadrao(int estilo) {
    const auto r = respostasDoConjunto(estilo);
    // Example: vbYesNoCancel + vbDefaultButton3 (515) picks index 2, so the answer is vbCancel.
    return r[static_cast<std::size_t>(indicePadrao(estilo, r.size()))];
}

IMensagens& mensagens() { return *atual(); }

std::unique_ptr<IMensagens> definirMensagens(std::unique_ptr<IMensagens> nova) {
    auto antiga = std::move(atual());
    atual() = std::move(nova);
    return antiga;
}

int MsgBox(const QString& texto, int estilo, const QString& titulo) {
    Mensagem m{texto, estilo, titulo.isEmpty() ? kTituloPadrao : titulo};
    return mensagens().mostrar(m);
}

int MensagensQt::mostrar(const Mensagem& m) {
    const auto respostas = respostasDoConjunto(m.estilo);
    const bool temCancelar = std::find(respostas.begin(), respostas.end(), vbCancel) != respostas.end();
    // Of the button sets, only Yes/No is left without Escape and the close box.
    Caixa caixa(temCancelar || respostas.size() == 1);
    caixa.setWindowTitle(m.titulo);
    // Texts may come from the network (a fault page): never read as markup.
    caixa.setTextFormat(Qt::PlainText);
    caixa.setText(m.texto);
    // The icon is one value under the 0x70 mask, so a sum outside the four listed values (such as
    // 80) shows no icon.
    switch (m.estilo & 0x70) {
    case vbCritical: caixa.setIcon(QMessageBox::Critical); break;
    case vbQuestion: caixa.setIcon(QMessageBox::Question); break;
    case vbExclamation: caixa.setIcon(QMessageBox::Warning); break;
    case vbInformation: caixa.setIcon(QMessageBox::Information); break;
    default: break;
    }
    std::vector<QPushButton*> botoes;
    for (int r : respostas) botoes.push_back(caixa.addButton(legenda(r), papel(r)));
    caixa.setDefaultButton((
        botoes[static_cast<std::size_t>(indicePadrao(m.estilo, botoes.size()))]));
    // Escape answers Cancel where there is one, else the only button.
    for (std::size_t i = 0; i < respostas.size(); ++i)
        if (respostas[i] == vbCancel || respostas.size() == 1) caixa.setEscapeButton(botoes[i]);
    caixa.exec();
    // When no button matches, the last answer is returned. That is Cancel in every set that has
    // one, or the lone OK.
    for (std::size_t i = 0; i < botoes.size(); ++i)
        if (caixa.clickedButton() == botoes[i]) return respostas[i];
    return respostas.back();
}

int MensagensRoteirizadas::mostrar(const Mensagem& m) {
    mostradas.push_back(m);
    // Each queued answer is used once, in order. When the queue is empty, the default button's
    // answer is given; for example, vbYesNo + vbDefaultButton2 answers vbNo.
    if (respostas.empty()) return respostaPadrao(m.estilo);
    int r = respostas.front();
    respostas.pop_front();
    return r;
}

} // namespace nerim::plataforma
