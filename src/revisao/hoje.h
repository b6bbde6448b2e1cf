#pragma once
// Products already consulted today are not asked again: they are compared
// with today's stored answer, with no request and no new row.
#include "revisao/painel.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace nerim::revisao {

// Two walks over the selection: the products to ask go to the network first,
// and those answered earlier today are compared while it works.
class Percurso {
public:
    // `deHoje`: the case-folded codes consulted today; `fora`: those neither
    // walk takes (not products of the database).
    Percurso(const QStringList& codigos, const QSet<QString>& deHoje, const QSet<QString>& fora = {});

    bool temNovo() const { return novo_ < total(); }
    qsizetype proximoNovo();
    bool temDeHoje() const { return deHoje_ < total(); }
    qsizetype proximoDeHoje();
    // The positions neither walk reached (the run stopped), in order.
    std::vector<qsizetype> naoAlcancados() const;

private:
    enum class Vez : char { Novo, DeHoje, Fora };
    qsizetype total() const { return static_cast<qsizetype>(vez_.size()); }
    void avancar(qsizetype& i, Vez qual) const;
    std::vector<Vez> vez_;
    qsizetype novo_ = 0, deHoje_ = 0;
};

// Today's answer of one product, read by Function_Consultar_EAN_Hist itself.
struct RespostaDeHoje {
    enum class Tipo {
        Bloqueio,       // its only quiet failure: another program's lock
        NaoEncontrado,  // the service did not know it (mensagem)
        Comparar,       // an answer to compare (xml)
        Ilegivel,       // the reading failed (mensagem: the routine's message)
    };
    Tipo tipo = Tipo::Ilegivel;
    QString xml;
    QString mensagem;
};

RespostaDeHoje LerRespostaDeHoje(const QString& codigo, MensagensNoTerminal& msgs);

// The host file's version as other connections leave it (it moves when one
// of them commits); none in SQL Server mode or while it cannot be read.
std::optional<qint64> VersaoDaBase();

// What the routine's results mean; `ultima`: the last message it showed.
RespostaDeHoje::Tipo TipoDaRespostaDeHoje(bool lido, const QString& xml, const QString& mensagem, const QString& ultima);

} // namespace nerim::revisao
