/*
 * Turns the run's state into text on a stdio stream. Painel keeps one live progress line on a
 * terminal, or writes throttled log lines otherwise, and MensagensNoTerminal sends the routines'
 * message boxes through Painel::mensagem, folding repeats into one count. Painel keeps two pieces
 * of state across calls: linhaViva_, whether an unfinished line sits on the terminal, and
 * numeros_, the last counts drawn, which aguardandoBase reuses to redraw the line with the wait
 * note. A message first erases the live line, then resets the throttle so the next progress
 * redraws at once; terminar closes the live line. TextoErro words any exception for the user.
 */
#include "revisao/painel.h"

#include "revisao/textos.h"

#include "base/utilitarios.h"
#include "base/registro.h"
#include "common/erro_numerado.h"

#include <QLocale>
#include <QStringList>

#include <algorithm>
#include <chrono>

namespace nerim::revisao {

// The locale is built once; the count is widened to qlonglong because QLocale::toString takes that
// type.
QString Contado(qsizetype n) {
    static const QLocale brasil(QLocale::Portuguese, QLocale::Brazil);
    return brasil.toString(static_cast<qlonglong>(n));
}

namespace {
const QString kAguardandoBase = QStringLiteral("aguardando a base (travada por outro programa)…");
// The time left is shown only when both hold: at least 20 products done and at least 5 seconds
// gone.
constexpr qsizetype kFeitosParaEstimar = 20;
constexpr double kSegundosParaEstimar = 5;
} // namespace


namespace {

// A steady clock, so changes to the wall clock don't distort the elapsed time or the throttle.
qint64 agoraMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Picks the largest unit and pads the smaller to two digits, dropping the rest: 3725 s gives "1 h
// 02 min", 125 s gives "2 min 05 s", 59 s gives "59 s".
QString duracao(qint64 segundos) {
    if (segundos >= 3600)
        return QStringLiteral("%1 h %2 min").arg(segundos / 3600).arg((segundos % 3600) / 60, 2, 10, QChar(u'0'));
    if (segundos >= 60) return QStringLiteral("%1 min %2 s").arg(segundos / 60).arg(segundos % 60, 2, 10, QChar(u'0'));
    return QStringLiteral("%1 s").arg(segundos);
}

} // namespace

Painel::Painel(std::FILE* saida, bool terminal) : saida_(saida), terminal_(terminal), inicio_(agoraMs()) {}

void Painel::escrever(const QString& texto) {
    const QByteArray b = texto.toUtf8();
    std::fwrite(b.constData(), 1, static_cast<size_t>(b.size()), saida_);
    std::fflush(saida_);
}

void Painel::mensagem(const QString& texto) {
    // Carriage return plus the ANSI erase-to-end-of-line sequence, so the message replaces the
    // progress text instead of continuing it.
    if (linhaViva_) escrever(QStringLiteral("\r\033[K"));
    linhaViva_ = false;
    // Messages carry the service's texts: no control character but the line
    // break reaches the terminal (an escape sequence could rewrite it).
    QStringList linhas = texto.split(u'\n');
    for (QString& l : linhas) l = SemControles(l);
    escrever(linhas.join(u'\n') + u'\n');
    ultimo_ = 0; // the live line comes back at once
}

void Painel::progresso(qsizetype feitos, qsizetype total, qsizetype falhas, qsizetype naoRevisados, bool agora) {
    const qint64 t = agoraMs();
    // A terminal's line is redrawn a few times a second; a log gets a line
    // every few seconds.
    if (!agora && t - ultimo_ < (terminal_ ? 200 : 5000)) return;
    ultimo_ = t;
    numeros_ = Numeros{feitos, total, falhas, naoRevisados};
    // Elapsed time is floored at 1 ms so the rate never divides by zero right after construction.
    const double segundos = std::max<double>(0.001, static_cast<double>(t - inicio_) / 1000.0);
    const double ritmo = static_cast<double>(feitos) / segundos;
    // Example: 250 of 1000 after 10 s with 1 failure gives "Revisão: 250/1.000 (25%) · 25,0/s · 1
    // falha"; the rate's decimal point becomes a comma, and a total of 0 shows 100%.
    QString linha = QStringLiteral("Revisão: %1/%2 (%3%) · %4/s · %5 %6")
                        .arg(Contado(feitos), Contado(total))
                        .arg(total > 0 ? feitos * 100 / total : 100)
                        .arg(QString::number(ritmo, 'f', 1).replace(u'.', u','), Contado(falhas),
                             falhas == 1 ? QStringLiteral("falha") : QStringLiteral("falhas"));
    if (naoRevisados > 0)
        linha += QStringLiteral(" · ") + Contado(naoRevisados) +
                 (naoRevisados == 1 ? QStringLiteral(" não revisado") : QStringLiteral(" não revisados"));
    // The time left only once the rate means something.
    if (aguardando_) linha += QStringLiteral(" · ") + kAguardandoBase;
    else if (feitos < total && ritmo > 0 && feitos >= kFeitosParaEstimar && segundos >= kSegundosParaEstimar)
        linha += QStringLiteral(" · faltam ") + duracao(static_cast<qint64>(static_cast<double>(total - feitos) / ritmo));
    // Cleared after each drawing, so the wait words appear only in the drawing aguardandoBase asks
    // for.
    aguardando_ = false;
    if (terminal_) {
        escrever(QStringLiteral("\r\033[K") + linha);
        linhaViva_ = true;
    } else {
        // Log lines end here, so linhaViva_ stays false and neither mensagem nor terminar needs to
        // close them.
        escrever(linha + u'\n');
    }
}

void Painel::aguardandoBase() {
    // Before any progress there are no counts to redraw, so the note is written alone, its first
    // letter capitalised.
    if (!numeros_) {
        const QString linha = kAguardandoBase.front().toUpper() + kAguardandoBase.mid(1);
        if (terminal_) {
            escrever(QStringLiteral("\r\033[K") + linha);
            linhaViva_ = true;
        } else {
            escrever(linha + u'\n');
        }
        return;
    }
    aguardando_ = true;
    const Numeros n = *numeros_;
    // Forced, so the throttle cannot swallow the note.
    progresso(n.feitos, n.total, n.falhas, n.naoRevisados, true);
    // Still waiting: the next progress (the wait over) drops the words.
    aguardando_ = false;
}

void Painel::terminar() {
    if (linhaViva_) escrever(QStringLiteral("\n"));
    linhaViva_ = false;
}

int MensagensNoTerminal::mostrar(const plataforma::Mensagem& m) {
    // The routines log the engine's own words before their box.
    const QString texto = MensagemEmPortugues(m.texto);
    // Kept for every text, repeated or not, so ultima() always holds the latest box.
    ultima_ = texto;
    if (texto == anterior_) {
        ++repeticoes_;
    } else {
        // The count of the previous text is said before the new text, so "(a mesma mensagem mais N
        // vezes)" follows the text it counts.
        repetidas();
        anterior_ = texto;
        painel_.mensagem(texto);
    }
    return plataforma::respostaPadrao(m.estilo);
}

void MensagensNoTerminal::repetidas() {
    if (repeticoes_ > 0)
        painel_.mensagem(QStringLiteral("(a mesma mensagem mais %1 %2)")
                             .arg(repeticoes_)
                             .arg(repeticoes_ == 1 ? QStringLiteral("vez") : QStringLiteral("vezes")));
    repeticoes_ = 0;
}

QString TextoErro(const std::exception& e) {
    // When the database's own words for a numbered error differ from its description, the user
    // sees them and the original text, with passwords removed, goes quietly to the error log;
    // otherwise the description is shown. Other exceptions show what(), read in the local 8-bit
    // encoding.
    if (const auto* n = dynamic_cast<const ErroNumerado*>(&e)) {
        const QString dita = ErroDaBaseEmPalavras(n->numero(), n->descricao());
        if (dita == n->descricao()) return MensagemDeErro(n->numero(), n->descricao());
        GravarErroSemAviso(RemoverSenhas(MensagemDeErro(n->numero(), n->descricao())), QStringLiteral("Revisao"));
        return MensagemDeErro(n->numero(), dita + u'.');
    }
    return QString::fromLocal8Bit(e.what());
}

} // namespace nerim::revisao
