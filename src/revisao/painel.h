#pragma once
// What a person sees of the run on standard error: the live progress, the
// routines' message boxes as lines, the reason of an error.
#include "platform/mensagens.h"

#include <QString>

#include <cstdio>
#include <optional>
#include <exception>

namespace nerim::revisao {

// A count as Brazilians write it (100.000).
QString Contado(qsizetype n);

// One live line on a terminal (done/total, rate, failures, time left), a
// line every few seconds otherwise, and the messages in between.
class Painel {
public:
    Painel(std::FILE* saida, bool terminal);
    void mensagem(const QString& texto);
    // `naoRevisados`: left when the run stopped (said once there are any).
    void progresso(qsizetype feitos, qsizetype total, qsizetype falhas, qsizetype naoRevisados, bool agora = false);
    // A statement waits for another program's lock: said on the live line
    // (a line of its own before any progress) until the next progress.
    void aguardandoBase();
    // Ends the live line.
    void terminar();

private:
    void escrever(const QString& texto);
    std::FILE* saida_;
    bool terminal_;
    bool linhaViva_ = false;
    qint64 inicio_ = 0;
    qint64 ultimo_ = 0;
    struct Numeros {
        qsizetype feitos, total, falhas, naoRevisados;
    };
    std::optional<Numeros> numeros_;  // of the last progress drawn
    bool aguardando_ = false;
};

// The routines' message boxes become lines on standard error, answered by
// their default button; the last text is kept to explain a product's failure.
// The same text over and over is said once, with how often it came.
class MensagensNoTerminal : public plataforma::IMensagens {
public:
    explicit MensagensNoTerminal(Painel& p) : painel_(p) {}
    ~MensagensNoTerminal() override { repetidas(); }
    int mostrar(const plataforma::Mensagem& m) override;
    void repetidas();
    void limpar() { ultima_.clear(); }
    QString ultima() const { return ultima_.simplified(); }

private:
    Painel& painel_;
    QString ultima_, anterior_;
    int repeticoes_ = 0;
};

// An error as the module words it (its number and text when it has one); a
// common engine error in Portuguese, its English text then in the error log.
QString TextoErro(const std::exception& e);

} // namespace nerim::revisao
