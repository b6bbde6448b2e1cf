#pragma once
// The review's report: a self-contained HTML page (summary, a chart of the
// differing fields, one table per differing product with its rows in red as
// the consultation window shows them, the products not found, the failures,
// the products not reviewed and the codes that are no product of the
// database; searchable and sortable by its own inline script) and, when
// asked, a CSV of the differing rows and a spreadsheet (planilha.h).
//
// The page grows with the differences, not with the catalogue: equal
// products are only counted; each differing product is written twice,
// compactly: as data its script draws on demand (a few at a time, so a
// catalogue of any size opens at once) and as a table of its differing rows
// only, which the page shows without JavaScript and prints.
//
// Products are handed over as they finish, in any order; what the page
// shows of each goes to a scratch file beside the report at once, so memory
// does not grow with the catalogue (only a bounded table of repeated values
// is kept). The final files are written whole and then renamed over the old
// ones: a reader never sees half a report.
#include <QDateTime>
#include <QFile>
#include <QHash>
#include <QString>

#include <optional>
#include <utility>
#include <vector>

namespace nerim::revisao {

// Rows of each list of the page (not found, failed, not reviewed…).
inline constexpr qsizetype kLinhasPorLista = 1000;

enum class Desfecho {
    Igual,          // every row the window shows equals the proposal
    Diferente,      // at least one row differs
    NaoEncontrado,  // the service does not know the product
    Falhou,         // no answer (or it could not be stored)
    SemProposta,    // --historico: no stored proposal
    Aplicada,       // --historico: the newest stored proposal was applied
    NaoConsultado,  // the run stopped before it
    NaoCadastrado,  // a code of the list that is no product of the database: not consulted
};

struct LinhaComparada {
    QString campo;
    QString nerim;
    QString pradex;
    bool diferente = false;
};

struct ResultadoProduto {
    qsizetype ordem = 0;        // position in the selection, from 0
    QString codigo;
    QString nome;
    Desfecho desfecho = Desfecho::Falhou;
    QString mensagem;           // why it failed, or the service's not-found text
    bool guardada = false;      // compared with a stored answer, not one asked now
    std::vector<LinhaComparada> linhas;  // the rows the window shows
    // While its rows are being compared (revisao.cpp): the comparison's
    // number; 0 once they are here.
    std::uint64_t comparacao = 0;
};

struct Cabecalho {
    QString base;
    QDateTime quando;
    bool historico = false;
    long funcionario = 0;
    QString cliente;
    QString interrupcao;        // why the run stopped early (empty: it did not)
};

struct Contagem {
    qsizetype total = 0;        // products in the selection
    qsizetype iguais = 0, diferentes = 0, naoEncontrados = 0, falhas = 0;
    qsizetype semProposta = 0, aplicadas = 0, naoConsultados = 0, naoCadastrados = 0;
};

class Relatorio {
public:
    // `csv`, `planilha` empty: none.
    Relatorio(QString html, QString csv, QString planilha = {});
    ~Relatorio();
    Relatorio(const Relatorio&) = delete;
    Relatorio& operator=(const Relatorio&) = delete;

    // Creates the scratch file (and the report's folder); false with the reason.
    bool abrir(QString& erro);
    void definirTotal(qsizetype total) { contagem_.total = total; }
    void acrescentar(const ResultadoProduto& r);
    // Writes the report (and the CSV); false with the reason.
    bool concluir(const Cabecalho& c, QString& erro);

    const Contagem& contagem() const { return contagem_; }

private:
    enum class Parte { Html, Dados, Csv };
    struct Pedaco {
        qsizetype ordem;
        Desfecho desfecho;
        qint64 posHtml, tamHtml, posDados, tamDados, posCsv, tamCsv;
    };
    bool gravarParte(const QByteArray& dados, qint64& pos);
    // The scratch file's parts of that kind (all when none), in order, at
    // most `maximo` of them when it is given; `separador` between two.
    bool copiarPartes(QFileDevice& destino, std::optional<Desfecho> qual, Parte parte, QString& erro,
                      const QByteArray& separador = {}, qsizetype maximo = -1);
    // The index of a value of an equal row in the page's table of values, or
    // -1 once the table is full (the value is then written where it is used).
    qsizetype indiceDoValor(const QString& valor);
    bool escreverPlanilha(QString& erro);

    QString html_, csv_, planilha_;
    QFile rascunho_;
    std::vector<Pedaco> pedacos_;
    // Every product, for the spreadsheet: its position and its part.
    struct ParteDaPlanilha {
        qsizetype ordem;
        qint64 pos, tam;
    };
    std::vector<ParteDaPlanilha> partesDaPlanilha_;
    std::vector<std::pair<QString, qsizetype>> porCampo_;  // differing products per field, in row order
    // Equal rows repeat a few values ("0,00", a legal text) in every product.
    QHash<QString, qsizetype> indiceDeValor_;
    std::vector<QString> valores_;
    qsizetype tamanhoDosValores_ = 0;
    Contagem contagem_;
    bool falhouRascunho_ = false;
};

// The CSV's "Campo" of a code that is no product of the database.
inline const QString kNaoCadastradoCsv = QStringLiteral("(não cadastrado na base)");

// A CSV field: quoted when it holds ";", a quote or a line break, and kept
// from being read as a formula by a spreadsheet.
QString CampoCsv(const QString& valor);
QString EscaparHtml(const QString& texto);

} // namespace nerim::revisao
