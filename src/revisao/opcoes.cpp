#include "revisao/opcoes.h"

#include "base/instalacao.h"

namespace nerim::revisao {

QString TextoDeUso() {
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
        "  --historico          nenhuma consulta: a última proposta guardada e não aplicada de cada produto\n"
        "  --conexao SUFIXO     sufixo de conexão, como o 6º campo da linha do módulo\n"
        "Saída 0: todos responderam; 1: houve falhas (listadas) ou a revisão parou; 2: chamada errada.\n"
        "Rode de novo no mesmo dia para continuar: o que já foi consultado hoje não é pedido outra vez.\n")
        .arg(kMaximoParalelo);
}

std::optional<QDate> LerData(const QString& texto) {
    const QString t = texto.trimmed();
    for (const QString& formato : {QStringLiteral("dd/MM/yyyy"), QStringLiteral("yyyy-MM-dd")}) {
        const QDate d = QDate::fromString(t, formato);
        if (d.isValid()) return d;
    }
    return std::nullopt;
}

Opcoes LerOpcoes(const QStringList& a, QString& erro) {
    Opcoes o;
    erro.clear();
    const auto valor = [&](qsizetype& i, QString& destino) {
        if (i + 1 >= a.size()) {
            erro = QStringLiteral("falta o valor de ") + a[i] + u'.';
            return false;
        }
        destino = a[++i];
        return true;
    };
    for (qsizetype i = 0; i < a.size() && erro.isEmpty(); ++i) {
        const QString& op = a[i];
        QString v;
        if (op == QStringLiteral("--help") || op == QStringLiteral("-h")) {
            o.ajuda = true;
        } else if (op == QStringLiteral("--version")) {
            o.versao = true;
        } else if (op == QStringLiteral("--historico")) {
            o.historico = true;
        } else if (op == QStringLiteral("--cliente")) {
            if (valor(i, v)) o.cliente = v;
        } else if (op == QStringLiteral("--conexao")) {
            if (valor(i, v)) o.conexao = v;
        } else if (op == QStringLiteral("--funcionario")) {
            if (valor(i, v)) {
                bool ok = false;
                o.funcionario = v.trimmed().toLong(&ok);
                if (!ok || o.funcionario < 0)
                    erro = QStringLiteral("--funcionario espera o código do funcionário, não \"") + v + QStringLiteral("\".");
            }
        } else if (op == QStringLiteral("--codigos")) {
            if (valor(i, v)) o.codigos = v;
        } else if (op == QStringLiteral("--desde")) {
            if (valor(i, v)) {
                o.desde = LerData(v);
                if (!o.desde) erro = QStringLiteral("--desde espera uma data como 31/12/2026, não \"") + v + QStringLiteral("\".");
            }
        } else if (op == QStringLiteral("--paralelo")) {
            if (valor(i, v)) {
                bool ok = false;
                o.paralelo = v.trimmed().toInt(&ok);
                if (!ok || o.paralelo < 1 || o.paralelo > kMaximoParalelo)
                    erro = QStringLiteral("--paralelo espera um número de 1 a %1, não \"").arg(kMaximoParalelo) + v +
                           QStringLiteral("\".");
            }
        } else if (op == QStringLiteral("--relatorio")) {
            if (valor(i, v)) o.relatorio = v;
        } else if (op == QStringLiteral("--csv")) {
            if (valor(i, v)) o.csv = v;
        } else if (op.startsWith(u'-') && op != QStringLiteral("-")) {
            erro = QStringLiteral("opção desconhecida: ") + op + u'.';
        } else if (o.base.isEmpty()) {
            o.base = op;
        } else {
            erro = QStringLiteral("só uma base por vez (\"") + o.base + QStringLiteral("\" e \"") + op + QStringLiteral("\").");
        }
    }
    if (!erro.isEmpty() || o.ajuda || o.versao) return o;
    if (o.base.trimmed().isEmpty()) erro = QStringLiteral("informe a base de dados.");
    else if (!o.historico && o.cliente.isEmpty())
        erro = QStringLiteral("informe o cliente (--cliente), que escolhe a conta do serviço.");
    else if (o.historico && o.desde)
        erro = QStringLiteral("--desde escolhe os produtos a consultar; com --historico nada é consultado.");
    return o;
}

} // namespace nerim::revisao
