#pragma once
// The catalogue review: every product of the host database (or of a list)
// consulted by barcode as a single consultation does it, with the answer
// stored as its history row and compared as the consultation window compares
// it; a report of the products whose tax fields differ. No display is needed
// and no product is ever written: the host applies changes.
#include "revisao/opcoes.h"

#include <QString>

#include <atomic>
#include <cstdio>

namespace nerim::revisao {

// What a person sees of the run on standard error: one live line on a
// terminal (done/total, rate, failures, time left), a line every few seconds
// otherwise, and the messages in between.
class Painel {
public:
    Painel(std::FILE* saida, bool terminal);
    void mensagem(const QString& texto);
    void progresso(qsizetype feitos, qsizetype total, qsizetype falhas, bool agora = false);
    // Ends the live line.
    void terminar();

private:
    void escrever(const QString& texto);
    std::FILE* saida_;
    bool terminal_;
    bool linhaViva_ = false;
    qint64 inicio_ = 0;
    qint64 ultimo_ = 0;
};

// Runs the review; the exit status: 0 when every product got an answer, 1
// when some failed or the run stopped, 2 for a wrong call. `interromper`
// (set by Ctrl+C) lets the requests under way finish and store, then writes
// the report of what was done.
int Revisar(const Opcoes& opcoes, std::atomic<bool>& interromper, Painel& painel);

} // namespace nerim::revisao
