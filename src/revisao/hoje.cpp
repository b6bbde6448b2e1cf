#include "revisao/hoje.h"

#include "base/vb.h"
#include "service/historico.h"

#include <algorithm>

namespace nerim::revisao {

Percurso::Percurso(const QStringList& codigos, const QSet<QString>& deHoje) {
    hoje_.reserve(static_cast<size_t>(codigos.size()));
    for (const QString& c : codigos) hoje_.push_back(deHoje.contains(c.toCaseFolded()));
    avancar(novo_, false);
    avancar(deHoje_, true);
}

void Percurso::avancar(qsizetype& i, bool guardado) const {
    while (i < total() && hoje_[static_cast<size_t>(i)] != guardado) ++i;
}

qsizetype Percurso::proximoNovo() {
    const qsizetype ordem = novo_++;
    avancar(novo_, false);
    return ordem;
}

qsizetype Percurso::proximoDeHoje() {
    const qsizetype ordem = deHoje_++;
    avancar(deHoje_, true);
    return ordem;
}

std::vector<qsizetype> Percurso::naoAlcancados() const {
    std::vector<qsizetype> restantes;
    for (qsizetype i = std::min(novo_, deHoje_); i < total(); ++i)
        if (i >= (hoje_[static_cast<size_t>(i)] ? deHoje_ : novo_)) restantes.push_back(i);
    return restantes;
}

RespostaDeHoje::Tipo TipoDaRespostaDeHoje(bool lido, const QString& xml, const QString& mensagem, const QString& ultima) {
    using Tipo = RespostaDeHoje::Tipo;
    if (!lido && ultima.isEmpty()) return Tipo::Bloqueio;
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

} // namespace nerim::revisao
