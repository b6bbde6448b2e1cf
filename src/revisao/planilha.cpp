/*
 * Writes the review to an xlsx workbook with libxlsxwriter in constant-memory mode, where each row
 * is flushed as written and rows cannot be revisited. Planilha::Estado owns the workbook, a bold
 * header format, one number format per count of decimals, and three Folha sheets, each tracking
 * its last row and its part number for overflow. abrir must come first: it creates the scratch
 * file and the three sheets. acrescentar then sends each product to the sheets it belongs in, and
 * concluir sets the filters, closes the workbook and renames the scratch file over the target.
 * Library errors are not acted on per call; only the first is kept, and concluir reports it.
 */
#include "revisao/planilha.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <xlsxwriter.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace nerim::revisao {

namespace {

// The most text a cell takes.
constexpr qsizetype kMaximoDoTexto = 32767;

// A column's header text and its width in the library's units.
struct Coluna {
    const char* titulo;
    double largura;
};

// A cell's text: control characters (invalid in the sheet's XML) become
// blanks, and the text is cut where a cell ends.
QByteArray textoDaCelula(const QString& valor) {
    QString t = valor;
    for (QChar& c : t)
        if (c.unicode() < 0x20 && c != u'\t' && c != u'\n') c = u' ';
    if (t.size() > kMaximoDoTexto) {
        t.truncate(kMaximoDoTexto);
        // Cutting at 32767 UTF-16 units can split a surrogate pair; dropping the lone high half
        // avoids encoding half a character, leaving 32766 units.
        if (t.back().isHighSurrogate()) t.chop(1);
    }
    return t.toUtf8();
}

// The wording of each outcome in the Situação columns; a value outside the enum gets an empty
// text.
QString situacao(Desfecho d) {
    switch (d) {
    case Desfecho::Igual: return QStringLiteral("Igual à proposta");
    case Desfecho::Diferente: return QStringLiteral("Com diferenças");
    case Desfecho::NaoEncontrado: return QStringLiteral("Não encontrado no serviço");
    case Desfecho::Falhou: return QStringLiteral("Falhou");
    case Desfecho::SemProposta: return QStringLiteral("Sem proposta guardada");
    case Desfecho::Aplicada: return QStringLiteral("Proposta já aplicada");
    case Desfecho::NaoConsultado: return QStringLiteral("Não revisado (a revisão parou)");
    case Desfecho::NaoCadastrado: return QStringLiteral("Não cadastrado na base (não consultado)");
    }
    return {};
}

} // namespace

std::optional<Numero> NumeroDaLinha(const QString& campo, const QString& valor) {
    // Only rates, bases and margins are numbers: every other row holds a code
    // ("00", "07133300") or a text that must stay as written. "Base legal" is
    // a text.
    static const QRegularExpression numerica(QStringLiteral("Alíquota|M\\.V\\.A\\.|- Base"));
    // Accepts plain digits or digits grouped by dots in threes, with an optional comma decimal
    // part: "1.234,50" captures "1.234" and "50"; "1234.5" and "1.23" fail and stay text.
    static const QRegularExpression forma(QStringLiteral("^-?(\\d{1,3}(?:\\.\\d{3})+|\\d+)(?:,(\\d+))?$"));
    if (!numerica.match(campo).hasMatch()) return std::nullopt;
    const QString t = valor.trimmed();
    const QRegularExpressionMatch m = forma.match(t);
    if (!m.hasMatch()) return std::nullopt;
    const QString decimais = m.captured(2);
    bool ok = false;
    const double v = (m.captured(1).remove(u'.') + u'.' + (decimais.isEmpty() ? QStringLiteral("0") : decimais)).toDouble(&ok);
    if (!ok) return std::nullopt;
    // The sign comes back after parsing because the capture excludes the minus; decimals are
    // capped at 15 for the number format.
    return Numero{t.startsWith(u'-') ? -v : v, static_cast<int>(std::min<qsizetype>(decimais.size(), 15))};
}

struct Planilha::Folha {
    QByteArray nome;
    std::vector<Coluna> colunas;
    lxw_worksheet* planilha = nullptr;
    lxw_row_t linha = 0;  // the last row written; 0 is the header
    // Numbers the continuation sheets; the first has no suffix.
    int parte = 1;
};

struct Planilha::Estado {
    QString arquivo, rascunho;
    QByteArray pasta;
    lxw_workbook* livro = nullptr;
    lxw_format* cabecalho = nullptr;
    std::map<int, lxw_format*> formatos;  // by decimals
    Folha diferencas, produtos, semComparacao;
    // Only the first library error is kept; later calls go on writing.
    lxw_error falha = LXW_NO_ERROR;
    QString erro;

    void anotar(lxw_error e) {
        if (falha == LXW_NO_ERROR) falha = e;
    }

    bool iniciar(Folha& f) {
        QByteArray nome = f.nome;
        // The second part of "Produtos" is named "Produtos (2)".
        if (f.parte > 1) nome += " (" + QByteArray::number(f.parte) + ')';
        f.planilha = workbook_add_worksheet(livro, nome.constData());
        if (!f.planilha) {
            erro = QStringLiteral("a folha ") + QString::fromUtf8(nome) + QStringLiteral(" não pôde ser criada");
            return false;
        }
        // Freezes row 0, the header, so it stays in view while scrolling.
        worksheet_freeze_panes(f.planilha, 1, 0);
        for (size_t c = 0; c < f.colunas.size(); ++c) {
            const auto col = static_cast<lxw_col_t>(c);
            anotar(worksheet_set_column(f.planilha, col, col, f.colunas[c].largura, nullptr));
            anotar(worksheet_write_string(f.planilha, 0, col, f.colunas[c].titulo, cabecalho));
        }
        // A new part starts its data at row 1, below its own header.
        f.linha = 0;
        return true;
    }

    void fechar(Folha& f) {
        if (f.planilha)
            anotar(worksheet_autofilter(f.planilha, 0, 0, f.linha, static_cast<lxw_col_t>(f.colunas.size() - 1)));
    }

    // The next row; a full sheet goes on in another of the same name, "(2)".
    bool proxima(Folha& f) {
        if (!f.planilha) return false;
        // The next row would pass the sheet's last, so this part is closed with its filter and the
        // next part begins with its own header.
        if (f.linha + 1 >= LXW_ROW_MAX) {
            fechar(f);
            ++f.parte;
            if (!iniciar(f)) {
                // A sheet that could not go on is marked gone: its later rows are skipped and
                // concluir fails with the reason kept in erro.
                f.planilha = nullptr;
                return false;
            }
        }
        ++f.linha;
        return true;
    }

    void texto(Folha& f, int coluna, const QString& valor) {
        // An empty value leaves the cell blank rather than writing an empty string.
        if (valor.isEmpty()) return;
        anotar(worksheet_write_string(f.planilha, f.linha, static_cast<lxw_col_t>(coluna), textoDaCelula(valor).constData(),
                                      nullptr));
    }

    void numero(Folha& f, int coluna, double valor, lxw_format* formato) {
        anotar(worksheet_write_number(f.planilha, f.linha, static_cast<lxw_col_t>(coluna), valor, formato));
    }

    // As the window shows it: "18,00" is 18 with two decimals.
    void valor(Folha& f, int coluna, const QString& campo, const QString& v) {
        const std::optional<Numero> n = NumeroDaLinha(campo, v);
        if (!n) {
            texto(f, coluna, v);
            return;
        }
        // The reference creates an empty entry for unseen decimals, filled once; "18,00" uses the
        // mask "0.00" and "7" uses "0", and later cells with the same decimals share it.
        lxw_format*& formato = formatos[n->casas];
        if (!formato) {
            formato = workbook_add_format(livro);
            const QByteArray mascara = n->casas == 0 ? QByteArray("0") : "0." + QByteArray(n->casas, '0');
            format_set_num_format(formato, mascara.constData());
        }
        numero(f, coluna, n->valor, formato);
    }
};

// Each sheet's header texts and column widths.
Planilha::Planilha(QString arquivo) : e_(std::make_unique<Estado>()) {
    e_->arquivo = std::move(arquivo);
    e_->diferencas = {"Diferenças", {{"Código", 16}, {"Nome", 40}, {"Campo", 42}, {"Nerim", 18}, {"Pradex", 18}}};
    e_->produtos = {"Produtos", {{"Código", 16}, {"Nome", 40}, {"Situação", 26}, {"Diferenças", 11}, {"Campos diferentes", 70}}};
    e_->semComparacao = {"Não comparados", {{"Código", 16}, {"Nome", 40}, {"Situação", 30}, {"Motivo", 80}}};
}

// Frees a workbook that was never closed, and removes the scratch file unless concluir renamed it.
Planilha::~Planilha() {
    if (e_->livro) lxw_workbook_free(e_->livro);
    if (!e_->rascunho.isEmpty()) QFile::remove(e_->rascunho);
}

bool Planilha::abrir(QString& erro) {
    const QFileInfo info(e_->arquivo);
    // For /tmp/r.xlsx the scratch file is /tmp/.r.xlsx.parcial; in the same folder, the final
    // rename stays on one file system.
    e_->rascunho = info.absolutePath() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".parcial");
    e_->pasta = QFile::encodeName(info.absolutePath());
    // Made here, not by the library, with the report's mode (0640 at most):
    // it keeps that mode when it is written over and renamed. A leftover of
    // a run that was killed goes first.
    const QByteArray rascunho = QFile::encodeName(e_->rascunho);
    ::unlink(rascunho.constData());
    // O_EXCL fails if the file appeared again after the unlink, rather than writing into it.
    const int fd = ::open(rascunho.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0640);
    if (fd < 0) {
        erro = e_->rascunho + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
        // Cleared so the destructor does not remove a file this run did not create.
        e_->rascunho.clear();
        return false;
    }
    ::close(fd);

    // Rows go to disk as they come; the library's own scratch files beside
    // the output, in a folder already known to take files.
    lxw_workbook_options opcoes = {};
    opcoes.constant_memory = LXW_TRUE;
    // Points into e_->pasta, which lives as long as the workbook.
    opcoes.tmpdir = e_->pasta.data();
    e_->livro = workbook_new_opt(rascunho.constData(), &opcoes);
    if (!e_->livro) {
        erro = e_->arquivo + QStringLiteral(": a planilha não pôde ser criada.");
        return false;
    }
    e_->cabecalho = workbook_add_format(e_->livro);
    format_set_bold(e_->cabecalho);
    // The sheets are added in this order, which is their order in the workbook.
    for (Folha* f : {&e_->diferencas, &e_->produtos, &e_->semComparacao}) {
        if (!e_->iniciar(*f)) {
            erro = e_->arquivo + QStringLiteral(": ") + e_->erro + u'.';
            return false;
        }
    }
    return true;
}

void Planilha::acrescentar(const ResultadoProduto& r) {
    Estado& e = *e_;
    QStringList campos;
    for (const LinhaComparada& l : r.linhas) {
        if (!l.diferente) continue;
        const QString campo = l.campo.trimmed();
        // The field is listed for the product's line even when its row could not go into the
        // Diferenças sheet.
        campos << campo;
        if (!e.proxima(e.diferencas)) continue;
        e.texto(e.diferencas, 0, r.codigo);
        e.texto(e.diferencas, 1, r.nome);
        e.texto(e.diferencas, 2, campo);
        e.valor(e.diferencas, 3, campo, l.nerim);
        e.valor(e.diferencas, 4, campo, l.pradex);
    }
    if (e.proxima(e.produtos)) {
        e.texto(e.produtos, 0, r.codigo);
        e.texto(e.produtos, 1, r.nome);
        e.texto(e.produtos, 2, situacao(r.desfecho));
        // Only compared products get a count; every other outcome leaves the cell blank.
        if (r.desfecho == Desfecho::Diferente || r.desfecho == Desfecho::Igual)
            e.numero(e.produtos, 3, static_cast<double>(campos.size()), nullptr);
        e.texto(e.produtos, 4, campos.join(QStringLiteral(" | ")));
    }
    // Products that were not compared also get a line with the reason in Não comparados; Aplicada
    // appears only in Produtos.
    switch (r.desfecho) {
    case Desfecho::NaoEncontrado:
    case Desfecho::Falhou:
    case Desfecho::SemProposta:
    case Desfecho::NaoConsultado:
    case Desfecho::NaoCadastrado:
        if (e.proxima(e.semComparacao)) {
            e.texto(e.semComparacao, 0, r.codigo);
            e.texto(e.semComparacao, 1, r.nome);
            e.texto(e.semComparacao, 2, situacao(r.desfecho));
            e.texto(e.semComparacao, 3, r.mensagem);
        }
        break;
    case Desfecho::Igual:
    case Desfecho::Diferente:
    case Desfecho::Aplicada: break;
    }
}

bool Planilha::concluir(QString& erro) {
    Estado& e = *e_;
    // Reached when abrir failed or was never called.
    if (!e.livro) {
        erro = e.arquivo + QStringLiteral(": a planilha não foi iniciada.");
        return false;
    }
    for (Folha* f : {&e.diferencas, &e.produtos, &e.semComparacao}) {
        // A sheet lost to a failed overflow fails the whole workbook.
        if (!f->planilha) {
            erro = e.arquivo + QStringLiteral(": ") + e.erro + u'.';
            return false;
        }
        e.fechar(*f);
    }
    const lxw_error fechou = workbook_close(e.livro);
    e.livro = nullptr;  // freed by workbook_close
    // The first error met while writing takes precedence over the one from closing.
    if (e.falha != LXW_NO_ERROR || fechou != LXW_NO_ERROR) {
        erro = e.arquivo + QStringLiteral(": ") +
               QString::fromUtf8(lxw_strerror(e.falha != LXW_NO_ERROR ? e.falha : fechou));
        return false;
    }
    // Replaces any existing output; on failure the scratch name is kept, so the destructor removes
    // the file.
    if (std::rename(QFile::encodeName(e.rascunho).constData(), QFile::encodeName(e.arquivo).constData()) != 0) {
        erro = e.arquivo + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    // Cleared so the destructor leaves the file now in place.
    e.rascunho.clear();
    return true;
}

} // namespace nerim::revisao
