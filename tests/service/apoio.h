#pragma once
// Fixture of the service tests: the data-layer fixture (private folder,
// scripted boxes, fixed clock) with a host file opened through the data
// layer and the history table made.
#include "../data/apoio.h"

#include "service/historico.h"
#include "service/selecao_produto.h"
#include "base/sessao.h"

#include <QFile>

namespace nerim::teste {

struct LinhaHist {
    QString codigo;
    long funcionario = 0;
    QDateTime dia;
    bool atualizado = false;
    QString xml;
    QString msg;   // "<null>" for Null
    long contador = 0;
};

class BaseServico : public Base {
protected:
    void SetUp() override {
        Base::SetUp();
        caminho = criarBaseAccess();
        abrir(caminho);
        Sessao.Caminho_Base = caminho;
        Sessao.Codigo = QStringLiteral("7891000100103");
        Sessao.Funcionario = QStringLiteral("12");
        Sessao.Numero_Funcionario = 12;
        XML_Consulta.clear();
        reiniciarEstadoDoHistorico();
        Produtos_Resposta.clear();
        Produto_Escolhido = 0;
        ganchoJanelaSelecaoProduto() = nullptr;
    }
    void TearDown() override {
        ganchoJanelaSelecaoProduto() = nullptr;
        XML_Consulta.clear();
        reiniciarEstadoDoHistorico();
        Base::TearDown();
    }

    // The rows of the history, oldest first, read through the engine.
    std::vector<LinhaHist> linhas() {
        std::vector<LinhaHist> l;
        auto rs = BaseDados().BancoDados()->openRecordset(
            QStringLiteral("SELECT * FROM Tabela_Pradex_Hist ORDER BY Contador"), db::dbOpenSnapshot);
        for (; !rs->eof(); rs->moveNext()) {
            LinhaHist h;
            h.codigo = rs->value("Codigo").toText();
            h.funcionario = static_cast<long>(rs->value("funcionario").toInt64());
            if (!rs->value("Dia").isNull()) h.dia = rs->value("Dia").toDateTime();
            h.atualizado = rs->value("Atualizado").toBool();
            h.xml = rs->value("XML_Trib").isNull() ? QStringLiteral("<null>") : rs->value("XML_Trib").toText();
            h.msg = rs->value("MSG").isNull() ? QStringLiteral("<null>") : rs->value("MSG").toText();
            h.contador = static_cast<long>(rs->value("Contador").toInt64());
            l.push_back(h);
        }
        rs->close();
        return l;
    }

    QString logErros() const {
        QFile f(pasta + "LOGs/Log_Err.txt");
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    QString caminho;
};

// A product fragment as the service writes it.
inline QString produto(const QString& ean, const QString& nome, const QString& ncm = "22021000",
                       const QString& extra = {}) {
    return "<Produto><ean>" + ean + "</ean><nome>" + nome + "</nome><ncm>" + ncm + "</ncm>" + extra + "</Produto>";
}

} // namespace nerim::teste
