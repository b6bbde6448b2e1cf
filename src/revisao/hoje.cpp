/*
 * Classifies each selected code once, in the constructor, as new, answered today or outside, using
 * case-folded lookups in which outside wins. It keeps two cursors that each skip to the next
 * position of their own kind, so the two walks advance independently over the same list.
 * `naoAlcancados` lists what neither cursor passed. `LerRespostaDeHoje` reads one product's stored
 * answer and classifies it through `TipoDaRespostaDeHoje`. `VersaoDaBase` reads the host file's
 * data version.
 */
#include "revisao/hoje.h"

#include "base/vb.h"
#include "data/camada_basedados.h"
#include "service/historico.h"

#include <algorithm>

namespace nerim::revisao {

Percurso::Percurso(const QStringList& codigos, const QSet<QString>& deHoje, const QSet<QString>& fora) {
    vez_.reserve(static_cast<size_t>(codigos.size()));
    for (const QString& c : codigos) {
        const QString chave = c.toCaseFolded();
        vez_.push_back(fora.contains(chave) ? Vez::Fora : deHoje.contains(chave) ? Vez::DeHoje : Vez::Novo);
    }
    // Both cursors start on their first own position, so `temNovo` and `temDeHoje` are false at
    // once when no code of that kind exists.
    avancar(novo_, Vez::Novo);
    avancar(deHoje_, Vez::DeHoje);
}

void Percurso::avancar(qsizetype& i, Vez qual) const {
    while (i < total() && vez_[static_cast<size_t>(i)] != qual) ++i;
}

qsizetype Percurso::proximoNovo() {
    // Returns the current position and moves past it: with kinds Novo, DeHoje, Novo, the first
    // call returns 0 and leaves `novo_` at 2.
    const qsizetype ordem = novo_++;
    avancar(novo_, Vez::Novo);
    return ordem;
}

qsizetype Percurso::proximoDeHoje() {
    const qsizetype ordem = deHoje_++;
    avancar(deHoje_, Vez::DeHoje);
    return ordem;
}

std::vector<qsizetype> Percurso::naoAlcancados() const {
    std::vector<qsizetype> restantes;
    // Positions below both cursors were all passed; each later one counts only if its own cursor
    // has not reached it yet.
    for (qsizetype i = std::min(novo_, deHoje_); i < total(); ++i) {
        const Vez v = vez_[static_cast<size_t>(i)];
        if (v != Vez::Fora && i >= (v == Vez::DeHoje ? deHoje_ : novo_)) restantes.push_back(i);
    }
    return restantes;
}

RespostaDeHoje::Tipo TipoDaRespostaDeHoje(bool lido, const QString& xml, const QString& mensagem, const QString& ultima) {
    using Tipo = RespostaDeHoje::Tipo;
    // A failed read that showed no message is taken as another program's lock.
    if (!lido && ultima.isEmpty()) return Tipo::Bloqueio;
    // Checked before Comparar: a message with an empty xml means not found, even when the message
    // is not `kNaoLocalizado`.
    if (mensagem == kNaoLocalizado || (!Trim(mensagem).isEmpty() && Trim(xml).isEmpty())) return Tipo::NaoEncontrado;
    if (!Trim(xml).isEmpty()) return Tipo::Comparar;
    return Tipo::Ilegivel;
}

RespostaDeHoje LerRespostaDeHoje(const QString& codigo, MensagensNoTerminal& msgs) {
    RespostaDeHoje r;
    msgs.limpar();
    const bool lido = Function_Consultar_EAN_Hist(r.xml, r.mensagem, codigo);
    r.tipo = TipoDaRespostaDeHoje(lido, r.xml, r.mensagem, msgs.ultima());
    if (r.tipo == RespostaDeHoje::Tipo::Ilegivel) r.mensagem = msgs.ultima();
    return r;
}

std::optional<qint64> VersaoDaBase() {
    Camada_BaseDados& b = BaseDados();
    // Only the host-file engine (`TipoBancoDados` 0) with an open connection has a version; a
    // negative value is treated as unreadable.
    if (b.TipoBancoDados != 0 || !b.BancoDados()) return std::nullopt;
    try {
        const qint64 v = b.BancoDados()->dataVersion();
        if (v >= 0) return v;
    } catch (const std::exception&) {
    }
    return std::nullopt;
}

} // namespace nerim::revisao
