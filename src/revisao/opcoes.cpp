/*
 * Parses the command line into `Opcoes` and checks it before anything is opened. `LerOpcoes` walks
 * the arguments, reads each option's value either after "=" or from the next argument, and stops
 * at the first error. It then checks that a base and, unless `--historico` is given, a client were
 * named, and that `--desde` is not combined with `--historico`. `SaidaSobreEntrada`, run last,
 * refuses any output whose resolved path matches an input or another output. `LerData` accepts two
 * date formats.
 */
#include "revisao/opcoes.h"

#include "base/instalacao.h"

#include <QFileInfo>

#include <vector>

namespace nerim::revisao {

QString TextoDeUso() {
    // %1 is filled with `kMaximoParalelo`, the same bound `LerOpcoes` enforces on `--paralelo`.
    return QStringLiteral(
        "uso: nerim-revisao BASE [opções]\n"
        "  Consulta o serviço de tributação para cada produto da base (ou de uma lista),\n"
        "  guarda cada resposta no histórico e relata os produtos cujos campos diferem.\n"
        "  --cliente CODIGO     cliente cuja conta do serviço é usada (obrigatório, salvo --historico)\n"
        "  --funcionario N      funcionário gravado no histórico (padrão 0)\n"
        "  --codigos ARQ|-      só os códigos do arquivo (um por linha; - lê a entrada padrão)\n"
        "  --desde DATA         só os produtos não consultados desde DATA (31/12/2026 ou 2026-12-31)\n"
        "  --paralelo N         consultas ao mesmo tempo, de 1 a %1 (padrão: Revisao/Paralelo, 4)\n"
        "  --relatorio ARQ.html relatório (padrão: Revisao/Revisao_AAAA-MM-DD.html na pasta da base)\n"
        "  --csv ARQ.csv        também as linhas diferentes em CSV (\";\", UTF-8, vírgula decimal)\n"
        "  --planilha ARQ.xlsx  também uma planilha: diferenças, produtos e não comparados (códigos como texto)\n"
        "  --historico          nenhuma consulta: a última proposta guardada e não aplicada de cada produto\n"
        "  --conexao SUFIXO     sufixo de conexão, como o 6º campo da linha do módulo\n"
        "Ao fim, a linha \"saídas:\" na saída padrão nomeia os arquivos escritos.\n"
        "Saída 0: todos responderam; 1: houve falhas (listadas) ou a revisão parou; 2: chamada errada.\n"
        "Rode de novo no mesmo dia para continuar: o que já foi consultado hoje não é pedido outra vez.\n")
        .arg(kMaximoParalelo);
}

std::optional<QDate> LerData(const QString& texto) {
    const QString t = texto.trimmed();
    // Each format must match the whole trimmed text: "31/12/2026" matches the first, "2026-12-31"
    // the second, and "31-12-2026" neither.
    for (const QString& formato : {QStringLiteral("dd/MM/yyyy"), QStringLiteral("yyyy-MM-dd")}) {
        const QDate d = QDate::fromString(t, formato);
        if (d.isValid()) return d;
    }
    return std::nullopt;
}

Opcoes LerOpcoes(const QStringList& a, QString& erro) {
    Opcoes o;
    erro.clear();
    // As other programs take them: "--opcao valor" or "--opcao=valor"; after
    // "--" only the base (whose name may then begin with "-").
    bool soABase = false;
    // The loop stops at the first error, so only that error is reported and later arguments are
    // not read.
    for (qsizetype i = 0; i < a.size() && erro.isEmpty(); ++i) {
        QString op = a[i];
        std::optional<QString> embutido;
        // Only the first "--" switches modes; a second one is then taken as the base name.
        if (!soABase && op == QStringLiteral("--")) {
            soABase = true;
            continue;
        }
        // A bare "-" is positional, so it is taken as the base; a second positional argument is an
        // error that names both.
        if (soABase || !op.startsWith(u'-') || op == QStringLiteral("-")) {
            if (o.base.isEmpty()) o.base = op;
            else erro = QStringLiteral("só uma base por vez (\"") + o.base + QStringLiteral("\" e \"") + op + QStringLiteral("\").");
            continue;
        }
        // Only long options are split, at the first "=": "--cliente=X=Y" gives option "--cliente"
        // and value "X=Y".
        if (op.startsWith(QStringLiteral("--")) && op.contains(u'=')) {
            embutido = op.mid(op.indexOf(u'=') + 1);
            op.truncate(op.indexOf(u'='));
        }
        QString v;
        // Without an embedded value it consumes the next argument, advancing `i` so the loop does
        // not read it again; at the end of the list it sets the error instead.
        const auto valor = [&] {
            if (embutido) {
                v = *embutido;
                return true;
            }
            if (i + 1 >= a.size()) {
                erro = QStringLiteral("falta o valor de ") + op + u'.';
                return false;
            }
            v = a[++i];
            return true;
        };
        // Flags refuse an embedded value: "--historico=1" is an error, not true.
        const auto semValor = [&](bool& destino) {
            if (embutido) erro = op + QStringLiteral(" não leva valor.");
            else destino = true;
        };
        // "-h" is the only short option; any other word starting with one dash, such as "-x",
        // falls to the unknown-option error.
        if (op == QStringLiteral("--help") || op == QStringLiteral("-h")) {
            semValor(o.ajuda);
        } else if (op == QStringLiteral("--version")) {
            semValor(o.versao);
        } else if (op == QStringLiteral("--historico")) {
            semValor(o.historico);
        } else if (op == QStringLiteral("--cliente")) {
            if (valor()) o.cliente = v;
        } else if (op == QStringLiteral("--conexao")) {
            if (valor()) o.conexao = v;
        } else if (op == QStringLiteral("--funcionario")) {
            if (valor()) {
                bool ok = false;
                // The value is trimmed first, so " 12 " gives 12, while "-1" or "12a" is refused.
                o.funcionario = v.trimmed().toLong(&ok);
                if (!ok || o.funcionario < 0)
                    erro = QStringLiteral("--funcionario espera o código do funcionário, não \"") + v + QStringLiteral("\".");
            }
        } else if (op == QStringLiteral("--codigos")) {
            if (valor()) o.codigos = v;
        } else if (op == QStringLiteral("--desde")) {
            if (valor()) {
                o.desde = LerData(v);
                if (!o.desde) erro = QStringLiteral("--desde espera uma data como 31/12/2026, não \"") + v + QStringLiteral("\".");
            }
        } else if (op == QStringLiteral("--paralelo")) {
            if (valor()) {
                bool ok = false;
                o.paralelo = v.trimmed().toInt(&ok);
                // The range is inclusive: 1 and `kMaximoParalelo` are both accepted.
                if (!ok || o.paralelo < 1 || o.paralelo > kMaximoParalelo)
                    erro = QStringLiteral("--paralelo espera um número de 1 a %1, não \"").arg(kMaximoParalelo) + v +
                           QStringLiteral("\".");
            }
        } else if (op == QStringLiteral("--relatorio")) {
            if (valor()) o.relatorio = v;
        } else if (op == QStringLiteral("--csv")) {
            if (valor()) o.csv = v;
        } else if (op == QStringLiteral("--planilha")) {
            if (valor()) o.planilha = v;
        } else {
            erro = QStringLiteral("opção desconhecida: ") + op + u'.';
        }
    }
    // Help and version return before the required-option checks, so "--help" alone needs no base.
    if (!erro.isEmpty() || o.ajuda || o.versao) return o;
    // Only the first failing check is reported; the file-overlap check runs only when the others
    // pass, and its empty result leaves `erro` empty.
    if (o.base.trimmed().isEmpty()) erro = QStringLiteral("informe a base de dados.");
    else if (!o.historico && o.cliente.isEmpty())
        erro = QStringLiteral("informe o cliente (--cliente), que escolhe a conta do serviço.");
    else if (o.historico && o.desde)
        erro = QStringLiteral("--desde escolhe os produtos a consultar; com --historico nada é consultado.");
    else erro = SaidaSobreEntrada(o, caminhoInstalacao());
    return o;
}

namespace {

// The path as the file system has it (links and ".." resolved); for a file
// not made yet, its folder's path and its name.
QString caminhoReal(const QString& caminho) {
    const QFileInfo fi(caminho);
    // An existing file resolves through links and "..". A new file is resolved through its folder,
    // and when that folder does not exist either, the plain absolute path is used.
    if (fi.exists()) return fi.canonicalFilePath();
    const QString pasta = QFileInfo(fi.absolutePath()).canonicalFilePath();
    return pasta.isEmpty() ? fi.absoluteFilePath() : pasta + u'/' + fi.fileName();
}

} // namespace

QString SaidaSobreEntrada(const Opcoes& o, const QString& configuracoes) {
    struct Arquivo {
        QString nome, caminho;
        QString escrito = QStringLiteral("escrito");  // agrees with the name
    };
    std::vector<Arquivo> entradas = {{QStringLiteral("a base de dados"), o.base}};
    // "-" reads standard input, so it has no path to compare.
    if (!o.codigos.isEmpty() && o.codigos != QStringLiteral("-"))
        entradas.push_back({QStringLiteral("a lista de códigos (--codigos)"), o.codigos});
    if (!configuracoes.isEmpty()) entradas.push_back({QStringLiteral("o arquivo de configurações"), configuracoes});
    std::vector<Arquivo> saidas;
    if (!o.relatorio.isEmpty()) saidas.push_back({QStringLiteral("o relatório (--relatorio)"), o.relatorio});
    if (!o.csv.isEmpty()) saidas.push_back({QStringLiteral("o CSV (--csv)"), o.csv});
    if (!o.planilha.isEmpty())
        saidas.push_back({QStringLiteral("a planilha (--planilha)"), o.planilha, QStringLiteral("escrita")});
    // Each output is checked against every input and against the outputs before it, so each pair
    // is compared once and the first clash found is returned.
    for (size_t i = 0; i < saidas.size(); ++i) {
        const QString real = caminhoReal(saidas[i].caminho);
        for (const Arquivo& e : entradas)
            if (!e.caminho.isEmpty() && caminhoReal(e.caminho) == real)
                return saidas[i].nome + QStringLiteral(" seria ") + saidas[i].escrito + QStringLiteral(" sobre ") + e.nome +
                       QStringLiteral(": ") + real + QStringLiteral(". Escolha outro arquivo.");
        for (size_t j = 0; j < i; ++j)
            if (caminhoReal(saidas[j].caminho) == real)
                return saidas[i].nome + QStringLiteral(" e ") + saidas[j].nome +
                       QStringLiteral(" seriam o mesmo arquivo: ") + real + QStringLiteral(". Escolha dois arquivos.");
    }
    // An empty string means no clash.
    return {};
}

} // namespace nerim::revisao
