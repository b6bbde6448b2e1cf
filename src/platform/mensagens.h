#pragma once
// Message boxes with the button sets, icons and answers of the host's
// platform, so routines keep their original button/answer numbers.
#include <QString>
#include <QStringList>
#include <deque>
#include <memory>
#include <vector>

namespace nerim::plataforma {

// Button sets, icons, default buttons and answers keep the host
// platform's numbers; a style is their sum.
inline constexpr int vbOKOnly = 0;
inline constexpr int vbOKCancel = 1;
inline constexpr int vbYesNoCancel = 3;
inline constexpr int vbYesNo = 4;
inline constexpr int vbRetryCancel = 5;
inline constexpr int vbCritical = 16;
inline constexpr int vbQuestion = 32;
inline constexpr int vbExclamation = 48;
inline constexpr int vbInformation = 64;
inline constexpr int vbDefaultButton1 = 0;
inline constexpr int vbDefaultButton2 = 256;
inline constexpr int vbDefaultButton3 = 512;
inline constexpr int vbOK = 1;
inline constexpr int vbCancel = 2;
inline constexpr int vbRetry = 4;
inline constexpr int vbYes = 6;
inline constexpr int vbNo = 7;

// Title used when the caller gives none.
inline const QString kTituloPadrao = QStringLiteral("NerimPradex");

struct Mensagem {
    QString texto;
    int estilo = 0;   // buttons + icon + default button, as added flags
    QString titulo;   // the title actually shown
};

class IMensagens {
public:
    virtual ~IMensagens() = default;
    virtual int mostrar(const Mensagem& m) = 0;
};

// Shows a message box through the current implementation and returns the
// answer (vbOK, vbCancel ...). An empty title means kTituloPadrao.
int MsgBox(const QString& texto, int estilo = vbOKOnly, const QString& titulo = {});

IMensagens& mensagens();
// Replaces the implementation; returns the previous one.
std::unique_ptr<IMensagens> definirMensagens(std::unique_ptr<IMensagens> nova);

// Qt message boxes with Portuguese captions.
class MensagensQt : public IMensagens {
public:
    int mostrar(const Mensagem& m) override;
};

// For tests: records every message and answers from a queue; when the queue
// is empty it answers the default button.
class MensagensRoteirizadas : public IMensagens {
public:
    int mostrar(const Mensagem& m) override;
    std::vector<Mensagem> mostradas;
    std::deque<int> respostas;
};

// The answer a box gives for its default button.
int respostaPadrao(int estilo);

} // namespace nerim::plataforma
