// The day's claim of a barcode on a real host file: one program wins, a
// claim whose program is gone is taken over, the claim goes with the stored
// row, and without the table the consultation goes on as before.
#include "apoio.h"

#include "service/reserva.h"

#include <QSysInfo>

#include <unistd.h>

namespace nerim::teste {
namespace {

// Fixture with a fixed clock and the claim table created by Sub_Verifica_Tabela_Pradex; the set-up
// must show no message, so later checks on messages see only the test's own.
class ReservaDoDia : public BaseServico {
protected:
    void SetUp() override {
        BaseServico::SetUp();
        // Fixed so that deOutro's default day matches today's claims and the ages used in the
        // take-over cases are exact.
        plataforma::definirAgora(QDateTime(QDate(2026, 12, 13), QTime(10, 11, 12)));
        Sub_Verifica_Tabela_Pradex();
        ASSERT_TRUE(msgs->mostradas.empty()) << textosMostrados().join("\n").toStdString();
    }
    void sql(const QString& t) { BaseDados().BancoDados()->execute(t); }
    // A claim of another program, written as it would write it.
    void deOutro(const QString& codigo, const QString& dono, const QDateTime& quando, const QString& dia = "2026-12-13") {
        // Writes a row by hand, the moment in UTC without a zone suffix, so the code under test
        // reads a claim it did not make.
        sql("INSERT INTO Tabela_Pradex_Reserva (Codigo, Dia, Dono, Momento) VALUES ('" + codigo + "', '" + dia + "', '" +
            dono + "', '" + quando.toUTC().toString("yyyy-MM-ddTHH:mm:ss") + "')");
    }
    // Every owner stored for a code, letting a test tell a row kept, replaced or removed.
    QStringList donos(const QString& codigo) {
        QStringList d;
        auto rs = BaseDados().BancoDados()->openRecordset(
            "SELECT Dono FROM Tabela_Pradex_Reserva WHERE Codigo = '" + codigo + "'", db::dbOpenSnapshot);
        for (; !rs->eof(); rs->moveNext()) d << rs->value("Dono").toText();
        rs->close();
        return d;
    }
    // Start time of a process from /proc/<pid>/stat: fields are split after the last ')' because
    // the command name may hold spaces, and index 19 after ") " is field 22, the start time; an
    // unreadable file gives an empty string.
    static QString inicio(pid_t pid) {
        QFile f("/proc/" + QString::number(pid) + "/stat");
        if (!f.open(QIODevice::ReadOnly)) return {};
        const QByteArray t = f.readAll();
        return QString::fromLatin1(t.mid(t.lastIndexOf(')') + 2).split(' ').value(19));
    }
};

TEST_F(ReservaDoDia, UmProgramaGanhaOOutroEspera) {
    EXPECT_TRUE(BaseDados().Existe_Tabela("Tabela_Pradex_Reserva"));
    // The owner written is Func_Dono_Reserva(), and claiming again a code already held still wins.
    EXPECT_EQ(Func_Reservar_Consulta("7891000100103"), Reserva::Ganha);
    EXPECT_EQ(donos("7891000100103"), QStringList{Func_Dono_Reserva()});
    EXPECT_EQ(Func_Reservar_Consulta("7891000100103"), Reserva::Ganha) << "held already";
    EXPECT_FALSE(Func_Reservada_Por_Outro("7891000100103"));

    // Owners read host:pid:start, the form the take-over cases build; this one names another host.
    const QString outro = "caixa-02:4242:99";
    deOutro("7891000100011", outro, plataforma::agora());
    EXPECT_EQ(Func_Reservar_Consulta("7891000100011"), Reserva::Perdida);
    EXPECT_TRUE(Func_Reservada_Por_Outro("7891000100011"));
    // Releasing a code another owner holds leaves that row in place.
    Sub_Liberar_Consulta("7891000100011");
    EXPECT_EQ(donos("7891000100011"), QStringList{outro}) << "another program's claim is not ours to give up";

    Sub_Liberar_Consulta("7891000100103");
    EXPECT_TRUE(donos("7891000100103").isEmpty());
    EXPECT_TRUE(msgs->mostradas.empty()) << textosMostrados().join("\n").toStdString();
    EXPECT_EQ(logErros(), "");
}

TEST_F(ReservaDoDia, ReservaDeProgramaQueSeFoiEhTomada) {
    const QString aqui = QSysInfo::machineHostName();
    // The parent process stays alive for the whole test, so its pid is a live one on this host.
    const pid_t pai = ::getppid();
    const QDateTime agora = plataforma::agora();
    const struct {
        const char* caso;
        QString dono;
        QDateTime quando;
        Reserva esperada;
    } casos[] = {
        {"processo que terminou, nesta máquina", aqui + ":999999999:1", agora, Reserva::Ganha},
        {"número reusado por outro processo", aqui + ":" + QString::number(pai) + ":1", agora, Reserva::Ganha},
        {"processo vivo nesta máquina", aqui + ":" + QString::number(pai) + ":" + inicio(pai), agora, Reserva::Perdida},
        {"outra máquina, há 11 minutos", "caixa-02:1:1", agora.addSecs(-11 * 60), Reserva::Ganha},
        {"outra máquina, há 9 minutos", "caixa-02:1:1", agora.addSecs(-9 * 60), Reserva::Perdida},
    };
    // Each case gets its own code, "78910001" followed by 1 to 5, so rows of different cases never
    // collide.
    int n = 0;
    for (const auto& c : casos) {
        SCOPED_TRACE(c.caso);
        const QString codigo = "78910001" + QString::number(++n);
        deOutro(codigo, c.dono, c.quando);
        EXPECT_EQ(Func_Reservar_Consulta(codigo), c.esperada);
        // A won claim replaces the old owner with ours; a lost one keeps it. Another host's claim
        // is taken at 11 minutes old but not at 9, and a local pid counts as alive only when its
        // start time matches too.
        EXPECT_EQ(donos(codigo), QStringList{c.esperada == Reserva::Ganha ? Func_Dono_Reserva() : c.dono});
    }
}

TEST_F(ReservaDoDia, ALinhaGuardadaLevaAReservaEOntemEhEsquecido) {
    // Claimed first so that storing the history row can be seen to drop the claim.
    ASSERT_EQ(Func_Reservar_Consulta(Sessao.Codigo), Reserva::Ganha);
    QString resposta = "<r><Produto><ean>7891000100103</ean><nome>Cola</nome></Produto></r>", mensagem;
    // Reset so the check below sees the count left by the history insert.
    BaseDados().RegistrosAfetados = 0;
    Sub_Incluir_Historico_Pradex(resposta, mensagem);
    EXPECT_EQ(linhas().size(), 1u);
    EXPECT_TRUE(donos(Sessao.Codigo).isEmpty());
    EXPECT_GT(BaseDados().RegistrosAfetados, 0) << "the insert's count is the one the review reads";

    // A claim from the day before is removed when the table check runs again.
    deOutro("1", "caixa-02:1:1", plataforma::agora(), "2026-12-12");
    Sub_Verifica_Tabela_Pradex();
    EXPECT_TRUE(donos("1").isEmpty());
}

TEST_F(ReservaDoDia, NoLoteAsReservasDeixadasSaemJuntasAntesDoCommit) {
    const auto contar = [&] {
        auto rs = BaseDados().BancoDados()->openRecordset("SELECT COUNT(*) AS N FROM Tabela_Pradex_Reserva", db::dbOpenSnapshot);
        return rs->value("N").toInt64();
    };
    const auto codigo = [](int i) { return QString::number(7890000000000LL + i); };
    // Inside a transaction, after Sub_Adiar_Liberacoes, releases are only recorded;
    // Sub_Liberar_Adiadas deletes them together.
    BaseDados().BancoDados()->beginTrans(true);
    Sub_Adiar_Liberacoes();
    // more than one statement's worth
    for (int i = 0; i < 450; ++i) ASSERT_EQ(Func_Reservar_Consulta(codigo(i)), Reserva::Ganha) << i;
    // Releases codes 0 to 448, leaving 449 held and not released.
    for (int i = 0; i < 449; ++i) Sub_Liberar_Consulta(codigo(i));
    EXPECT_EQ(contar(), 450) << "given up, not deleted yet";
    // asked for again in the same batch: the row left is ours again
    EXPECT_EQ(Func_Reservar_Consulta(codigo(7)), Reserva::Ganha);
    Sub_Liberar_Adiadas();
    EXPECT_EQ(contar(), 2);
    EXPECT_EQ(donos(codigo(7)), QStringList{Func_Dono_Reserva()});
    EXPECT_EQ(donos(codigo(449)), QStringList{Func_Dono_Reserva()});
    BaseDados().BancoDados()->commitTrans();
    // outside a batch a claim goes at once
    Sub_Liberar_Consulta(codigo(7));
    EXPECT_TRUE(donos(codigo(7)).isEmpty());
    // Removes every claim still held, here code 449.
    Sub_Liberar_Reservas();
    EXPECT_EQ(contar(), 0);
    EXPECT_EQ(logErros(), "");
}

TEST_F(ReservaDoDia, SemATabelaAConsultaSegueComoAntes) {
    // Without the table both claims report Indisponivel, nothing is shown, and the error log names
    // Func_Reservar_Consulta once for the two calls.
    sql("DROP TABLE Tabela_Pradex_Reserva");
    EXPECT_EQ(Func_Reservar_Consulta("7891000100103"), Reserva::Indisponivel);
    EXPECT_EQ(Func_Reservar_Consulta("7891000100011"), Reserva::Indisponivel);
    EXPECT_FALSE(Func_Reservada_Por_Outro("7891000100103"));
    EXPECT_TRUE(msgs->mostradas.empty()) << textosMostrados().join("\n").toStdString();
    EXPECT_EQ(logErros().count("Func_Reservar_Consulta"), 1) << logErros().toStdString();
}

} // namespace
} // namespace nerim::teste
