#pragma once
// The clipboard's text (the X11 CLIPBOARD selection): the conversation with
// the host ERP goes through it.
#include <QString>
#include <functional>
#include <memory>

namespace nerim::plataforma {

class IAreaTransferencia {
public:
    virtual ~IAreaTransferencia() = default;
    virtual QString texto() = 0;
    virtual void definirTexto(const QString& t) = 0;
    virtual void limpar() = 0;
    // Puts the text on the clipboard so that it outlives the module (a
    // module killed right after still leaves it to the host). False, with
    // the cause in the user's words, when it could not be done.
    virtual bool entregarTexto(const QString& t, QString* causa) {
        (void)causa;
        definirTexto(t);
        return true;
    }
};

IAreaTransferencia& areaTransferencia();
std::unique_ptr<IAreaTransferencia> definirAreaTransferencia(std::unique_ptr<IAreaTransferencia> nova);

// Qt's clipboard. On X11 the text dies with its owner, so when the module
// ends while it owns the clipboard the text is handed to a small background
// holder (NerimPradex-area, beside the executable) that serves it until
// another program takes the clipboard or a clipboard manager saves it.
class AreaTransferenciaQt : public IAreaTransferencia {
public:
    AreaTransferenciaQt();
    QString texto() override;
    void definirTexto(const QString& t) override;
    void limpar() override;
    // Hands the text to the holder at once.
    bool entregarTexto(const QString& t, QString* causa) override;
};

// Starts the holder with the text and waits until it owns the clipboard.
// Returns false when the holder could not be started or did not answer;
// `causa` then says why, in the user's words.
bool entregarAoGuardiao(const QString& programa, const QString& texto, QString* causa = nullptr);

// Told when the text could not be handed over at the end (the host then
// never hears it): the start-up writes it to the error log.
void definirAvisoDeEntregaFalha(std::function<void(const QString&)> aviso);

} // namespace nerim::plataforma
