// The history window with many stored consultations of one product.
//
//   nerim_historico_bench preparar FILE BARCODE N
//       adds N consultations of BARCODE (each with the XML of the sandbox's
//       answer for the rice, about 1.3 kB) to a host file made by
//       nerim_bench_banco, then lets the module bring the history table up to
//       date as a consultation would (its indexes).
//   nerim_historico_bench "FILE;12;0001;BARCODE;HISTORICO-PRADEX"
//       the module itself (the same main), which writes a line "FIM" to
//       $NERIM_BENCH_LOG when the history grid, holding $NERIM_BENCH_LINHAS
//       rows, is painted for the first time; with NERIM_BENCH_SAIR set it
//       ends there (for callgrind).
// Run by historico.sh.
#include "base/registro.h"
#include "base/sessao.h"
#include "data/camada_basedados.h"
#include "engine/engine.h"
#include "platform/area_transferencia.h"
#include "screens/frm_historico.h"
#include "service/historico.h"
#include "startup/module.h"
#include "ui/grade.h"

#include <QApplication>
#include <QDateTime>
#include <QEvent>
#include <QFile>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {

const char* const kXml =
    "<Pradex><Produto><ean>%1</ean><nome>ARROZ BRANCO TIPO 1 5KG</nome><ncm>10063021</ncm><cest></cest>"
    "<cst_icms>20</cst_icms><base_icms>41.1765</base_icms><aliquota_icms>17.00</aliquota_icms>"
    "<base_icms_varejo>41.1765</base_icms_varejo><aliquota_icms_varejo>17.00</aliquota_icms_varejo>"
    "<perc_mva_rs>0.00</perc_mva_rs><perc_mva_outros>0.00</perc_mva_outros><cst_pis>73</cst_pis>"
    "<cst_cofins>06</cst_cofins><base_pis_cofins>100.00</base_pis_cofins><aliquota_pis_real>0.00</aliquota_pis_real>"
    "<aliquota_cofins_real>0.00</aliquota_cofins_real><aliquota_pis_presumido>0.00</aliquota_pis_presumido>"
    "<aliquota_cofins_presumido>0.00</aliquota_cofins_presumido><natureza_operacao>105</natureza_operacao>"
    "<cbenef>RS020015</cbenef><csosn_icms>102</csosn_icms><base_legal_icms>Reducao da base de calculo: RICMS/RS, "
    "Livro I, art. 23, XV (cesta basica de alimentos), carga tributaria de 7%</base_legal_icms>"
    "<descricao_ncm>Arroz semibranqueado ou branqueado, mesmo polido ou brunido (glaceado): nao parboilizado, "
    "polido ou brunido</descricao_ncm><observacao>Produto da cesta basica; beneficio fiscal RS020015 conforme "
    "tabela de codigos de beneficio fiscal da UF; consulte a legislacao estadual vigente antes de alterar o "
    "cadastro.</observacao></Produto></Pradex>";

int preparar(const QString& arquivo, const QString& codigo, int n) {
    {
        nerim::db::DBEngine motor;
        auto banco = motor.openDatabase(arquivo, false, false, QStringLiteral(";pwd=quintaxe"));
        banco->execute(QStringLiteral(
            "CREATE TABLE Tabela_Pradex_Hist (Contador COUNTER, Codigo TEXT(20), funcionario LONG, Dia DATE, "
            "Atualizado YESNO, XML_Trib Memo, MSG Memo, Nome TEXT(50))"));
        banco->execute(QStringLiteral("CREATE UNIQUE INDEX Contador ON Tabela_Pradex_Hist (Contador) WITH PRIMARY"));
        banco->beginTrans();
        auto rs = banco->openRecordset(QStringLiteral("Tabela_Pradex_Hist"));
        const QDateTime inicio(QDate(2024, 1, 2), QTime(8, 0, 0));
        const QString xml = QString::fromLatin1(kXml).arg(codigo);
        for (int i = 0; i < n; ++i) {
            rs->addNew();
            rs->setValue(QStringLiteral("Codigo"), nerim::db::Value(codigo));
            rs->setValue(QStringLiteral("funcionario"), nerim::db::Value::longInt(i % 7 ? 12 : 99));
            rs->setValue(QStringLiteral("Dia"), nerim::db::Value::dateTime(inicio.addSecs(qint64(i) * 3917)));
            rs->setValue(QStringLiteral("Atualizado"), nerim::db::Value::boolean(i % 3 == 0));
            rs->setValue(QStringLiteral("XML_Trib"), nerim::db::Value(xml));
            rs->update();
        }
        rs->close();
        banco->commitTrans();
        banco->close();
    }
    nerim::Sessao.Pasta = arquivo.left(arquivo.lastIndexOf(u'/') + 1);
    QString caminho = arquivo;
    nerim::BaseDados().BASE_Definir(caminho, QStringLiteral(";pwd=quintaxe"), false, true, false, false, false, false);
    nerim::Sub_Verifica_Tabela_Pradex();
    return 0;
}

// Waits for the first paint of the history grid with every row in it.
class Vigia : public QObject {
public:
    Vigia(QString log, int linhas) : log_(std::move(log)), linhas_(linhas) {}

protected:
    bool eventFilter(QObject* alvo, QEvent* e) override {
        if (feito_ || e->type() != QEvent::Paint || !alvo->isWidgetType()) return false;
        auto* grade = dynamic_cast<nerim::ui::Grade*>(static_cast<QWidget*>(alvo)->parentWidget());
        if (!grade || !dynamic_cast<nerim::frm_Historico*>(grade->window()) || grade->Linhas() < linhas_)
            return false;
        feito_ = true;
        // After this paint: the grid is on the screen.
        QMetaObject::invokeMethod(
            this,
            [this] {
                QFile f(log_);
                if (f.open(QIODevice::Append)) f.write("FIM\n");
                f.close();
                if (qEnvironmentVariableIsSet("NERIM_BENCH_SAIR")) _exit(0);
            },
            Qt::QueuedConnection);
        return false;
    }

private:
    QString log_;
    int linhas_;
    bool feito_ = false;
};

} // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::strcmp(argv[1], "preparar") == 0) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        QApplication app(argc, argv);
        try {
            return preparar(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]), std::atoi(argv[4]));
        } catch (const std::exception& e) {
            std::fprintf(stderr, "preparar: %s\n", e.what());
            return 1;
        }
    }
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("NerimPradex"));
    app.setQuitOnLastWindowClosed(false);
    Vigia vigia(qEnvironmentVariable("NERIM_BENCH_LOG"), qEnvironmentVariableIntValue("NERIM_BENCH_LINHAS"));
    app.installEventFilter(&vigia);
    QStringList argumentos = app.arguments();
    argumentos.removeFirst();
    nerim::Main(nerim::LinhaDeComando(argumentos));
    return app.exec();
}
