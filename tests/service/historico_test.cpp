// The consultation history on real host files: the table and its upgrade,
// the rows each outcome writes, today's row, the day's count, the applied mark.
#include "apoio.h"
#include "../tsql/standin.h"

#include "service/module_xml.h"
#include "service/reserva.h"

#include <sqlite3.h>

#include <functional>
#include <optional>

namespace nerim::teste {
namespace {

using plataforma::definirAgora;

class Historico : public BaseServico {
protected:
    void SetUp() override {
        BaseServico::SetUp();
        Sub_Verifica_Tabela_Pradex();
        ASSERT_TRUE(msgs->mostradas.empty()) << textosMostrados().join("\n").toStdString();
    }
    // Stores one consultation the way the post does.
    void incluir(QString resposta, QString mensagem = {}) { Sub_Incluir_Historico_Pradex(resposta, mensagem); }
    void em(int dia, int h, int m, int s = 0) { definirAgora(QDateTime(QDate(2026, 12, dia), QTime(h, m, s))); }
};

TEST_F(BaseServico, TabelaCriadaComOitoCamposIndicesEAntigaRemovida) {
    BaseDados().BancoDados()->execute("CREATE TABLE Tabela_Pradex (Codigo TEXT(20))");
    Sub_Verifica_Tabela_Pradex();
    EXPECT_TRUE(msgs->mostradas.empty()) << textosMostrados().join("\n").toStdString();

    db::Database& banco = *BaseDados().BancoDados();
    EXPECT_FALSE(BaseDados().Existe_Tabela("Tabela_Pradex"));
    db::TableDef t = banco.tableDefs().item("Tabela_Pradex_Hist");
    const std::vector<std::pair<QString, db::DataType>> esperados = {
        {"Contador", db::DataType::Long}, {"Codigo", db::DataType::Text},    {"funcionario", db::DataType::Long},
        {"Dia", db::DataType::Date},      {"Atualizado", db::DataType::Boolean}, {"XML_Trib", db::DataType::Memo},
        {"MSG", db::DataType::Memo},      {"Nome", db::DataType::Text},
    };
    ASSERT_EQ(t.fields().count(), static_cast<int>(esperados.size()));
    for (size_t i = 0; i < esperados.size(); ++i) {
        EXPECT_EQ(t.fields().item(static_cast<int>(i)).name(), esperados[i].first);
        EXPECT_EQ(t.fields().item(static_cast<int>(i)).type(), esperados[i].second) << esperados[i].first.toStdString();
    }
    EXPECT_EQ(t.fields().item("Codigo").size(), 20);
    EXPECT_EQ(t.fields().item("Nome").size(), 50);
    EXPECT_TRUE(BaseDados().Existe_Indice_PrimarioExclusivo("Tabela_Pradex_Hist", "Contador"));
    EXPECT_TRUE(BaseDados().Existe_Indice("Tabela_Pradex_Hist", "Dia"));
    EXPECT_TRUE(BaseDados().Existe_Indice("Tabela_Pradex_Hist", "Codigo"));
}

TEST_F(BaseServico, TabelaAtualNaoMudaNada) {
    Sub_Verifica_Tabela_Pradex();
    MotorDAO().clearTrace();
    Sub_Verifica_Tabela_Pradex();
    EXPECT_TRUE(msgs->mostradas.empty());
    for (const auto& e : MotorDAO().trace()) {
        const QString t = e.text.toUpper();
        EXPECT_FALSE(t.startsWith("CREATE") || t.startsWith("ALTER") || t.startsWith("DROP")) << e.text.toStdString();
    }
}

TEST_F(BaseServico, TabelaAntigaSemNomeNemIndicesRecebeOsTres) {
    BaseDados().BancoDados()->execute("CREATE TABLE Tabela_Pradex_Hist (Contador COUNTER, Codigo TEXT(20), "
                                      "funcionario LONG, Dia DATE, Atualizado YESNO, XML_Trib Memo, MSG Memo)");
    BaseDados().BancoDados()->execute("CREATE UNIQUE INDEX Contador ON Tabela_Pradex_Hist (Contador) WITH PRIMARY");
    BaseDados().BancoDados()->execute(
        "INSERT INTO Tabela_Pradex_Hist (Codigo, funcionario, Atualizado) VALUES ('1', 1, 0)");
    BaseDados().BASE_Refresh();
    Sub_Verifica_Tabela_Pradex();
    EXPECT_TRUE(msgs->mostradas.empty()) << textosMostrados().join("\n").toStdString();
    EXPECT_TRUE(BaseDados().Existe_Campo("Tabela_Pradex_Hist", "Nome"));
    EXPECT_TRUE(BaseDados().Existe_Indice("Tabela_Pradex_Hist", "Dia"));
    EXPECT_TRUE(BaseDados().Existe_Indice("Tabela_Pradex_Hist", "Codigo"));
    EXPECT_EQ(linhas().size(), 1u);
}

// SQL Server mode: the history table lives on the server (here Debian's
// SQLite3 ODBC driver over a plain file) and is reached through a link.
// When it already has every part, nothing is queued for the server and the
// database is not reopened (a login without DDL rights would get a schema
// error at every start).
class HistoricoSQLServer : public BaseServico {
protected:
    // The server's tables made by `comandos`, `tabelas` linked into a
    // shared host file, opened as the module opens it.
    Camada_BaseDados& abrirNoServidor(std::initializer_list<const char*> comandos,
                                      std::initializer_list<const char*> tabelas) {
        const QString servidor = pasta + "servidor.sqlite";
        sqlite3* s = nullptr;
        EXPECT_EQ(sqlite3_open(servidor.toUtf8().constData(), &s), SQLITE_OK);
        for (const char* c : {"CREATE TABLE TABELA_CONFIG (VERSAO TEXT, MINHA_UN INTEGER)",
                              "INSERT INTO TABELA_CONFIG VALUES ('9.1', 4)",
                              "CREATE TABLE Tabela_Pradex_Hist (Contador INTEGER NOT NULL, Codigo VARCHAR(20), "
                              "funcionario INTEGER, Dia TIMESTAMP, Atualizado BIT, XML_Trib TEXT, MSG TEXT, "
                              "Nome VARCHAR(50))",
                              "CREATE UNIQUE INDEX Contador ON Tabela_Pradex_Hist (Contador)"})
            EXPECT_EQ(sqlite3_exec(s, c, nullptr, nullptr, nullptr), SQLITE_OK) << c;
        for (const char* c : comandos) EXPECT_EQ(sqlite3_exec(s, c, nullptr, nullptr, nullptr), SQLITE_OK) << c;
        sqlite3_close(s);
        const QString conexao = "ODBC;DRIVER=SQLite3;DATABASE=" + servidor + ";SERVER=srv01;UID=loja;PWD=segredo";
        const QString compartilhado = pasta + "LOJA/NERIM.MDB";
        QDir().mkpath(pasta + "LOJA");
        {
            auto db = MotorDAO().createDatabase(compartilhado, "quintaxe");
            for (const char* t : {"TABELA_CONFIG", "Tabela_Pradex_Hist"})
                db->tableDefs().append(db->createTableDef(t, db::dbAttachSavePWD, t, conexao));
            for (const char* t : tabelas) db->tableDefs().append(db->createTableDef(t, db::dbAttachSavePWD, t, conexao));
            db->close();
        }
        return abrir(compartilhado);
    }
};

// A login without DDL rights on a server whose history lacks the Dia and
// Codigo indexes (the stand-in refuses every T-SQL batch, as such a login
// would the CREATE INDEX): no box about them, one line in the error log a
// day, however often the module starts.
TEST_F(HistoricoSQLServer, IndiceQueNaoPodeSerCriadoSoVaiAoLogUmaVezPorDia) {
    Camada_BaseDados& b = abrirNoServidor({}, {});
    ASSERT_EQ(b.TipoBancoDados, 1);
    plataforma::definirAgora(QDateTime(QDate(2026, 12, 13), QTime(9, 0)));
    for (int vez = 0; vez < 2; ++vez) {
        msgs->mostradas.clear();
        Sub_Verifica_Tabela_Pradex();
        for (const auto& m : msgs->mostradas) EXPECT_FALSE(m.texto.contains("INDEX")) << m.texto.toStdString();
    }
    const QString texto = logErros();
    EXPECT_EQ(texto.count("está sem o índice de Dia e de Codigo"), 1) << texto.toStdString();
}

// Each reading and writing of the history and of the day's claims in SQL
// Server mode: the stand-in refuses their T-SQL batches (so their results
// are not looked at here), but what is sent is what the T-SQL check reads
// (tests/tsql).
TEST_F(HistoricoSQLServer, CadaLeituraEEscritaChegaAoServidor) {
    Camada_BaseDados& b = abrirNoServidor({"CREATE INDEX Dia ON Tabela_Pradex_Hist (Dia)",
                                           "CREATE INDEX Codigo ON Tabela_Pradex_Hist (Codigo)",
                                           "CREATE TABLE Tabela_Pradex_Reserva (Codigo VARCHAR(50), Dia VARCHAR(10), "
                                           "Dono VARCHAR(120), Momento VARCHAR(19))",
                                           "CREATE UNIQUE INDEX CodigoDia ON Tabela_Pradex_Reserva (Codigo, Dia)"},
                                          {"Tabela_Pradex_Reserva"});
    ASSERT_EQ(b.TipoBancoDados, 1);
    Sub_Verifica_Tabela_Pradex();
    QString xml, mensagem;
    long contador = 0;
    Function_Consultar_EAN_Hist(xml, mensagem, Sessao.Codigo, &contador);
    Func_Get_Contador_Dia();
    QSet<QString> codigos;
    Func_Codigos_Consultados_Hoje(codigos);
    Func_Codigos_Consultados_Desde(QDate(2026, 12, 1), codigos);
    QHash<QString, long> ultimas;
    Func_Ultimas_Propostas(ultimas);
    bool aplicada = false;
    Func_Ler_Consulta(1, xml, aplicada);
    Func_Reservar_Consulta(Sessao.Codigo);
    QString resposta = "<r><Produto><ean>7891000100103</ean><nome>Água &amp; Cia ✓</nome></Produto></r>";
    mensagem.clear();
    MotorDAO().clearTrace();
    Sub_Incluir_Historico_Pradex(resposta, mensagem);
    // The module's own table is Unicode there: its texts go as N'…', so a
    // character outside the server's code page is stored, not "?".
    bool insercao = false;
    for (const auto& e : MotorDAO().trace())
        if (e.text.contains("INSERT INTO Tabela_Pradex_Hist")) {
            insercao = true;
            EXPECT_TRUE(e.text.contains("VALUES ( N'7891000100103'")) << e.text.toStdString();
            EXPECT_TRUE(e.text.contains("N'<Pradex><Produto>")) << e.text.toStdString();
            EXPECT_TRUE(e.text.contains(QString::fromUtf8("✓"))) << e.text.toStdString();
        }
    EXPECT_TRUE(insercao);
    Sub_Marcar_Historico_Atualizado();
    Sub_Liberar_Consulta(Sessao.Codigo);
}

TEST_F(HistoricoSQLServer, TabelaCompletaNoServidorNaoMudaNada) {
    Camada_BaseDados& b = abrirNoServidor({"CREATE INDEX Dia ON Tabela_Pradex_Hist (Dia)",
                                           "CREATE INDEX Codigo ON Tabela_Pradex_Hist (Codigo)",
                                           "CREATE TABLE Tabela_Pradex_Reserva (Codigo VARCHAR(50), Dia VARCHAR(10), "
                                           "Dono VARCHAR(120), Momento VARCHAR(19))",
                                           "CREATE UNIQUE INDEX CodigoDia ON Tabela_Pradex_Reserva (Codigo, Dia)"},
                                          {"Tabela_Pradex_Reserva"});
    ASSERT_EQ(b.TipoBancoDados, 1);
    const db::Database* aberto = b.BancoDados();
    msgs->mostradas.clear();   // the configuration read is T-SQL: it fails on this server
    MotorDAO().clearTrace();
    Sub_Verifica_Tabela_Pradex();
    // The run always refreshes the links, which reads the server's own
    // catalogue (sysobjects): that fails on this stand-in and is not what
    // is looked at here.
    for (const auto& m : msgs->mostradas)
        EXPECT_TRUE(m.texto.contains("Est_Tabela_AtualizarVinculos")) << m.texto.toStdString();
    EXPECT_EQ(b.BancoDados(), aberto) << "the database was reopened";
    for (const auto& e : MotorDAO().trace()) {
        const QString t = e.text.toUpper();
        EXPECT_FALSE(t.contains("CREATE") || t.contains("ALTER") || t.contains("DROP")) << e.text.toStdString();
    }
}

// The same against the T-SQL stand-in (tests/tsql/standin, a mock of the
// server, which cannot run here), where the batches are answered: the module
// makes its tables on the server and reads back what it wrote, with the key
// its own INSERT's batch gave.
class HistoricoStandin : public BaseServico {
protected:
    Camada_BaseDados& abrirNoServidor() {
        servidor = pasta + "servidor.sqlite";
        noServidor("CREATE TABLE TABELA_CONFIG (VERSAO NVARCHAR(10), MINHA_UN INT)");
        noServidor("INSERT INTO TABELA_CONFIG VALUES ('9.1', 4)");
        const QString conexao = conexaoStandin(servidor);
        EXPECT_FALSE(conexao.isEmpty());
        const QString compartilhado = pasta + "LOJA/NERIM.MDB";
        QDir().mkpath(pasta + "LOJA");
        {
            auto db = MotorDAO().createDatabase(compartilhado, "quintaxe");
            db->tableDefs().append(db->createTableDef("TABELA_CONFIG", db::dbAttachSavePWD, "TABELA_CONFIG", conexao));
            db->close();
        }
        return abrir(compartilhado);
    }
    // Runs `sql` on the server file itself; the first column of its first row.
    QString noServidor(const QString& sql) {
        sqlite3* s = nullptr;
        EXPECT_EQ(sqlite3_open(servidor.toUtf8().constData(), &s), SQLITE_OK);
        sqlite3_stmt* q = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(s, sql.toUtf8().constData(), -1, &q, nullptr), SQLITE_OK) << sqlite3_errmsg(s);
        QString r;
        const int rc = sqlite3_step(q);
        EXPECT_TRUE(rc == SQLITE_ROW || rc == SQLITE_DONE) << sqlite3_errmsg(s);
        if (rc == SQLITE_ROW) r = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(q, 0)));
        sqlite3_finalize(q);
        sqlite3_close(s);
        return r;
    }
    QString servidor;
};

TEST_F(HistoricoStandin, TabelasFeitasNoServidorEOQueSeGravaELidoDeVolta) {
    Camada_BaseDados& b = abrirNoServidor();
    ASSERT_EQ(b.TipoBancoDados, 1);
    const QDateTime agora(QDate(2026, 12, 13), QTime(9, 0));
    definirAgora(agora);
    msgs->mostradas.clear();
    Sub_Verifica_Tabela_Pradex();
    EXPECT_TRUE(msgs->mostradas.empty()) << textosMostrados().join("\n").toStdString();
    EXPECT_TRUE(b.Existe_Indice("Tabela_Pradex_Hist", "Dia"));
    EXPECT_TRUE(b.Existe_Indice("Tabela_Pradex_Hist", "Codigo"));
    EXPECT_FALSE(logErros().contains("índice")) << logErros().toStdString();

    // Another living program's claim of today stands (the server's unique
    // index refuses a second); this program wins its own.
    noServidor("INSERT INTO Tabela_Pradex_Reserva VALUES ('7891000100011', '2026-12-13', 'outra-maquina:1:1', '" +
               agora.toUTC().toString("yyyy-MM-ddTHH:mm:ss") + "')");
    EXPECT_EQ(Func_Reservar_Consulta("7891000100011"), Reserva::Perdida);
    EXPECT_EQ(Func_Reservar_Consulta(Sessao.Codigo), Reserva::Ganha);

    QString resposta = "<r><Produto><ean>7891000100103</ean><nome>Água &amp; Cia ✓</nome></Produto></r>", mensagem;
    Sub_Incluir_Historico_Pradex(resposta, mensagem);
    const long contador = Historico_Linha_Da_Consulta();
    EXPECT_EQ(QString::number(contador), noServidor("SELECT max(Contador) FROM Tabela_Pradex_Hist"));
    EXPECT_GT(contador, 0);
    EXPECT_EQ(noServidor("SELECT count(*) FROM Tabela_Pradex_Reserva WHERE Codigo = '7891000100103'"), "0")
        << "the claim goes once the row is stored";

    QString xml;
    mensagem.clear();
    long lido = 0;
    EXPECT_TRUE(Function_Consultar_EAN_Hist(xml, mensagem, Sessao.Codigo, &lido));
    EXPECT_EQ(lido, contador);
    EXPECT_TRUE(xml.contains(QString::fromUtf8("✓"))) << xml.toStdString();
    EXPECT_EQ(Func_Get_Contador_Dia(), 1);
    QSet<QString> codigos;
    EXPECT_TRUE(Func_Codigos_Consultados_Hoje(codigos));
    EXPECT_EQ(codigos, QSet<QString>{"7891000100103"});
    EXPECT_TRUE(Func_Codigos_Consultados_Desde(QDate(2026, 12, 13), codigos));
    EXPECT_EQ(codigos, QSet<QString>{"7891000100103"});
    EXPECT_TRUE(Func_Codigos_Consultados_Desde(QDate(2026, 12, 14), codigos));
    EXPECT_TRUE(codigos.isEmpty());
    QHash<QString, long> ultimas;
    EXPECT_TRUE(Func_Ultimas_Propostas(ultimas));
    EXPECT_EQ(ultimas, (QHash<QString, long>{{"7891000100103", contador}}));
    bool aplicada = true;
    EXPECT_TRUE(Func_Ler_Consulta(contador, xml, aplicada));
    EXPECT_FALSE(aplicada);
    Sub_Marcar_Historico_Atualizado();
    EXPECT_TRUE(Func_Ler_Consulta(contador, xml, aplicada));
    EXPECT_TRUE(aplicada);

    // The next day it is no consultation of the day.
    definirAgora(agora.addDays(1));
    EXPECT_EQ(Func_Get_Contador_Dia(), 0);
    xml.clear();
    mensagem.clear();
    EXPECT_FALSE(Function_Consultar_EAN_Hist(xml, mensagem, Sessao.Codigo, &lido));

    // Complete on the server: the next start changes nothing and says nothing.
    msgs->mostradas.clear();
    MotorDAO().clearTrace();
    Sub_Verifica_Tabela_Pradex();
    EXPECT_TRUE(msgs->mostradas.empty()) << textosMostrados().join("\n").toStdString();
    for (const auto& e : MotorDAO().trace()) {
        const QString t = e.text.toUpper();
        EXPECT_FALSE(t.contains("CREATE") || t.contains("ALTER") || t.contains("DROP")) << e.text.toStdString();
    }
}

struct CasoInclusao {
    const char* nome;
    QString resposta;
    QString mensagemRecebida;
    QString codigoEsperado;
    QString xmlEsperado;      // "" = empty text
    QString msgEsperada;      // "<null>" = Null
    QString mensagemFinal;
    QString respostaFinal;
};

TEST_F(Historico, CadaDesfechoGravaSuaLinha) {
    const QString p = produto("7891000999990", "Refrigerante Cola 2L");
    const QString semEan = produto("", "Agua Mineral");
    const std::vector<CasoInclusao> casos = {
        {"um produto: o ean dele, nao o da linha de comando", "<r>" + p + "</r>", "", "7891000999990",
         "<Pradex>" + p + "</Pradex>", "<null>", "", p},
        {"produto sem ean: o codigo da sessao", semEan, "", "7891000100103", "<Pradex>" + semEan + "</Pradex>",
         "<null>", "", semEan},
        {"nao localizado", "", kNaoLocalizado, "7891000100103", "", kNaoLocalizado, kNaoLocalizado, ""},
        {"nao localizado guardado, resposta com produto: codigo da sessao", p, kNaoLocalizado, "7891000100103",
         "<Pradex>" + p + "</Pradex>", "<null>", "", p},
        {"resposta sem produto guarda a mensagem recebida", "<r/>", "Outra mensagem", "7891000100103", "",
         "Outra mensagem", "Outra mensagem", ""},
        {"resposta sem produto e sem mensagem", "<r/>", "", "7891000100103", "", "<null>", "", ""},
        {"ean com referencia de caractere: o valor decodificado, o XML como veio",
         produto("789100099999&#48;", "Biscoito &amp; Cia"), "", "7891000999990",
         "<Pradex>" + produto("789100099999&#48;", "Biscoito &amp; Cia") + "</Pradex>", "<null>", "",
         produto("789100099999&#48;", "Biscoito &amp; Cia")},
        // A NUL cannot stand in the statement's text: it is stored as sent.
        // Such a text is no XML (the post refuses it before this), so its
        // barcode cannot be read: the session's is stored.
        {"NUL num valor guardado como veio", produto("2", QString("Ar") + QChar(0) + "r'oz"), "", "7891000100103",
         "<Pradex>" + produto("2", QString("Ar") + QChar(0) + "r'oz") + "</Pradex>", "<null>", "",
         produto("2", QString("Ar") + QChar(0) + "r'oz")},
        {"acentos retirados do XML guardado", produto("1", "Pão de Açúcar"), "", "1",
         "<Pradex>" + produto("1", "Pao de Acucar") + "</Pradex>", "<null>", "", produto("1", "Pão de Açúcar")},
    };
    size_t n = 0;
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        QString resposta = c.resposta, mensagem = c.mensagemRecebida;
        Sub_Incluir_Historico_Pradex(resposta, mensagem);
        EXPECT_EQ(resposta, c.respostaFinal);
        EXPECT_EQ(mensagem, c.mensagemFinal);
        const auto l = linhas();
        ASSERT_EQ(l.size(), ++n);
        EXPECT_EQ(l.back().codigo, c.codigoEsperado);
        EXPECT_EQ(l.back().funcionario, 12);
        EXPECT_EQ(l.back().dia, QDateTime(QDate(2026, 12, 13), QTime(10, 11, 12)));
        EXPECT_FALSE(l.back().atualizado);
        EXPECT_EQ(l.back().xml, c.xmlEsperado);
        EXPECT_EQ(l.back().msg, c.msgEsperada);
    }
    EXPECT_TRUE(msgs->mostradas.empty()) << textosMostrados().join("\n").toStdString();
}

TEST_F(Historico, EscolhaEntreVariosECancelamento) {
    const QString a = produto("1", "Cerveja A"), b = produto("2", "Cerveja B"), c = produto("3", "Cerveja C");
    int aberturas = 0;
    short escolha = 2;
    ganchoJanelaSelecaoProduto() = [&] {
        ++aberturas;
        EXPECT_EQ(Produtos_Resposta, (QStringList{a, b, c}));
        EXPECT_EQ(Produto_Escolhido, -1);
        Produto_Escolhido = escolha;
        if (escolha > 0) XML_Consulta = Produtos_Resposta.at(escolha - 1);
    };
    QString resposta = "<x>" + a + b + c + "</x>", mensagem;
    Sub_Incluir_Historico_Pradex(resposta, mensagem);
    EXPECT_EQ(resposta, b);
    EXPECT_EQ(XML_Consulta, b);
    ASSERT_EQ(linhas().size(), 1u);
    EXPECT_EQ(linhas()[0].codigo, "2");

    escolha = -1;
    resposta = a + b + c;
    mensagem = "guardada";
    Sub_Incluir_Historico_Pradex(resposta, mensagem);
    EXPECT_EQ(aberturas, 2);
    EXPECT_EQ(resposta, "");
    EXPECT_EQ(mensagem, "");
    EXPECT_EQ(XML_Consulta, "");
    EXPECT_EQ(linhas().size(), 1u);
}

TEST_F(Historico, CodigoComApostrofoEGravadoEncontradoEMarcado) {
    Sessao.Codigo = "78'91";
    incluir("", kNaoLocalizado);
    incluir(produto("", "Item"));
    QString xml, msg;
    EXPECT_TRUE(Function_Consultar_EAN_Hist(xml, msg, Sessao.Codigo));
    EXPECT_EQ(msg, kNaoLocalizado);
    Sub_Marcar_Historico_Atualizado();
    const auto l = linhas();
    ASSERT_EQ(l.size(), 2u);
    EXPECT_EQ(l[0].codigo, "78'91");
    EXPECT_FALSE(l[0].atualizado);
    EXPECT_TRUE(l[1].atualizado);
    EXPECT_TRUE(msgs->mostradas.empty()) << textosMostrados().join("\n").toStdString();
}

TEST_F(Historico, CodigoLongoDemaisEhRelatadoSemLinha) {
    Sessao.Codigo = QString(21, u'7');
    incluir("", kNaoLocalizado);
    EXPECT_TRUE(linhas().empty());
    ASSERT_EQ(msgs->mostradas.size(), 1u);
    EXPECT_TRUE(msgs->mostradas[0].texto.startsWith("Ocorreu o erro 3163 - "));
    EXPECT_TRUE(msgs->mostradas[0].texto.contains("(ModuleWeb.Sub_Incluir_Historico_Pradex)"));
    // The failed record does not leak into the next one.
    Sessao.Codigo = "1";
    incluir("", kNaoLocalizado);
    ASSERT_EQ(linhas().size(), 1u);
    EXPECT_EQ(linhas()[0].codigo, "1");
}

// The service's barcode longer than the column: the consultation is kept
// under its first 20 characters, the XML keeps the whole answer, the cut is
// logged, nothing is shown, and the day's count is the rows' count, whether
// the row was written at once or kept back for the paint and then marked.
TEST_F(Historico, EanDaRespostaLongoDemaisGravadoCortadoComOXmlInteiro) {
    const QString longo = "123456789012345678901234567890";
    const QString p = produto(longo, "Arroz");
    for (bool adiada : {false, true}) {
        SCOPED_TRACE(adiada ? "kept back for the paint" : "written at once");
        Historico_Nova_Consulta();
        const size_t antes = linhas().size();
        {
            std::optional<AdiamentoDoHistorico> adiar;
            if (adiada) adiar.emplace();
            incluir("<r>" + p + "</r>");
            EXPECT_EQ(Func_Get_Contador_Dia(), long(antes + 1));
        }
        Sub_Marcar_Historico_Atualizado();
        const auto l = linhas();
        ASSERT_EQ(l.size(), antes + 1);
        EXPECT_EQ(l.back().codigo, longo.left(20));
        EXPECT_EQ(l.back().xml, "<Pradex>" + p + "</Pradex>");
        EXPECT_TRUE(l.back().atualizado);
        EXPECT_EQ(Historico_Linha_Da_Consulta(), l.back().contador);
        EXPECT_EQ(Func_Get_Contador_Dia(), long(l.size()));
    }
    EXPECT_TRUE(msgs->mostradas.empty()) << textosMostrados().join("\n").toStdString();
    const QString log = logErros();
    EXPECT_EQ(log.count("O código da resposta do serviço tem 30 caracteres, mais do que os 20 do histórico; gravado como " +
                        longo.left(20) + " (o XML guardado tem o código inteiro: " + longo + ")"),
              2)
        << log.toStdString();
    EXPECT_TRUE(log.contains(":ModuleWeb.Sub_Incluir_Historico_Pradex)")) << log.toStdString();
    // Exactly 20 stays whole and says nothing.
    incluir(produto(longo.left(20), "Arroz"));
    EXPECT_EQ(linhas().back().codigo, longo.left(20));
    EXPECT_EQ(logErros().count("O código da resposta"), 2);
}

TEST_F(Historico, ConsultaDeHojeOrdenadaPorXmlEMensagem) {
    QString xml = "x", msg = "y";
    EXPECT_FALSE(Function_Consultar_EAN_Hist(xml, msg, "  "));
    EXPECT_EQ(xml + msg, "xy") << "nothing is read for a blank barcode";

    const QString cod = Sessao.Codigo;
    em(12, 23, 59, 59);
    incluir(produto("", "Ontem"));
    xml.clear();
    msg.clear();
    em(13, 9, 0);
    EXPECT_FALSE(Function_Consultar_EAN_Hist(xml, msg, cod));
    EXPECT_EQ(xml + msg, "");

    incluir(produto("", "Zeta"));
    em(13, 9, 5);
    incluir(produto("", "Alfa"));
    long contador = 0;
    EXPECT_TRUE(Function_Consultar_EAN_Hist(xml, msg, cod, &contador));
    EXPECT_EQ(xml, "<Pradex>" + produto("", "Alfa") + "</Pradex>");
    EXPECT_EQ(contador, 3) << "the row found, for a reuse to mark";
    EXPECT_EQ(msg, "");

    incluir("", kNaoLocalizado);
    xml.clear();
    EXPECT_TRUE(Function_Consultar_EAN_Hist(xml, msg, cod));
    EXPECT_EQ(xml, "");
    EXPECT_EQ(msg, kNaoLocalizado);

    QString x2, m2;
    EXPECT_FALSE(Function_Consultar_EAN_Hist(x2, m2, "outro"));
    EXPECT_TRUE(msgs->mostradas.empty()) << textosMostrados().join("\n").toStdString();
}

// What each barcode has in the history: "G" an answer with a product, "N"
// not found, "V" an answer without product, "M" one without product that
// kept a message; "ontem:" on the day before.
struct CasoDoDia {
    QString codigo;
    QStringList linhas;
    bool consultadoHoje;
};

TEST_F(Historico, CodigosDeHojeEmUmaLeituraSeguemARegraDaConsultaDeHoje) {
    const std::vector<CasoDoDia> casos = {
        {"a1", {"G"}, true},
        {"b2", {"N"}, true},
        {"c3", {"ontem:G"}, false},
        {"d4", {"G", "V"}, false},  // the empty answer sorts first
        {"e5", {"V"}, false},
        {"f6", {"G", "N"}, true},
        {"g7", {"M"}, true},
        {"H8", {"G"}, true},        // asked below as "h8"
        {"i9", {"ontem:N", "V"}, false},
    };
    for (const CasoDoDia& c : casos) {
        Sessao.Codigo = c.codigo;
        for (const QString& l : c.linhas) {
            em(l.startsWith("ontem:") ? 12 : 13, 10, 0);
            const QString o = l.section(':', -1);
            if (o == "G") incluir(produto("", "Arroz"));
            else if (o == "N") incluir("", kNaoLocalizado);
            else if (o == "V") incluir("<r/>");
            else incluir("<r/>", "Outra mensagem");
        }
    }
    em(13, 18, 0);
    QSet<QString> hoje;
    ASSERT_TRUE(Func_Codigos_Consultados_Hoje(hoje));
    for (const CasoDoDia& c : casos) {
        const QString pedido = c.codigo == "H8" ? "h8" : c.codigo;
        QString xml, msg;
        EXPECT_EQ(Function_Consultar_EAN_Hist(xml, msg, pedido), c.consultadoHoje) << c.codigo.toStdString();
        EXPECT_EQ(hoje.contains(pedido.toCaseFolded()), c.consultadoHoje) << c.codigo.toStdString();
    }
    EXPECT_TRUE(msgs->mostradas.empty()) << textosMostrados().join("\n").toStdString();
}

TEST_F(Historico, CodigosConsultadosDesdeUmDiaEUltimasPropostas) {
    const auto incluirEm = [&](const QString& codigo, int dia, const QString& resposta, const QString& mensagem = {}) {
        Sessao.Codigo = codigo;
        em(dia, 10, 0);
        incluir(resposta, mensagem);
    };
    incluirEm("antigo", 1, produto("", "Velho"));
    incluirEm("recente", 1, produto("", "Primeira"));
    incluirEm("recente", 11, produto("", "Segunda"));       // its newest proposal
    incluirEm("recente", 12, "", kNaoLocalizado);           // a message: no proposal
    incluirEm("vazio", 12, "<r/>");                         // no product: no proposal
    incluirEm("aplicado", 5, produto("", "Aplicada"));

    QSet<QString> desde;
    ASSERT_TRUE(Func_Codigos_Consultados_Desde(QDate(2026, 12, 11), desde));
    EXPECT_EQ(desde, (QSet<QString>{"recente", "vazio"}));

    Sessao.Codigo = "aplicado";
    Sub_Marcar_Historico_Atualizado();
    QHash<QString, long> ultimas;
    ASSERT_TRUE(Func_Ultimas_Propostas(ultimas));
    EXPECT_EQ(QSet<QString>(ultimas.keyBegin(), ultimas.keyEnd()), (QSet<QString>{"antigo", "recente", "aplicado"}));
    QString xml;
    bool aplicada = true;
    ASSERT_TRUE(Func_Ler_Consulta(ultimas.value("recente"), xml, aplicada));
    EXPECT_EQ(xml, "<Pradex>" + produto("", "Segunda") + "</Pradex>");
    EXPECT_FALSE(aplicada);
    ASSERT_TRUE(Func_Ler_Consulta(ultimas.value("aplicado"), xml, aplicada));
    EXPECT_TRUE(aplicada);
    EXPECT_FALSE(Func_Ler_Consulta(9999, xml, aplicada));
    EXPECT_TRUE(msgs->mostradas.empty()) << textosMostrados().join("\n").toStdString();
}

TEST_F(Historico, ContagemDoDiaVirandoAMeiaNoite) {
    EXPECT_EQ(Func_Get_Contador_Dia(), 0);
    em(13, 0, 0, 0);
    incluir("", kNaoLocalizado);
    Sessao.Numero_Funcionario = 7;
    Sessao.Codigo = "outro";
    em(13, 23, 59, 59);
    incluir(produto("5", "Cafe"));
    EXPECT_EQ(Func_Get_Contador_Dia(), 2);
    em(14, 0, 0, 0);
    EXPECT_EQ(Func_Get_Contador_Dia(), 0);
    incluir("", kNaoLocalizado);
    EXPECT_EQ(Func_Get_Contador_Dia(), 1);
    em(12, 12, 0, 0);
    EXPECT_EQ(Func_Get_Contador_Dia(), 0);
}

TEST_F(Historico, MarcaALinhaDestaConsultaENenhumaQuandoElaNaoFoiGravada) {
    const QString p = produto("", "Leite");
    incluir(p);                               // 1: this consultation's row
    const long desta = Historico_Linha_Da_Consulta();
    EXPECT_EQ(desta, 1);
    // Another station of the same employee stores its own consultation meanwhile.
    db::DBEngine outroPrograma;
    auto outra = outroPrograma.openDatabase(caminho, false, false, ";pwd=quintaxe");
    outra->execute("INSERT INTO Tabela_Pradex_Hist (Codigo, funcionario, Atualizado, XML_Trib) VALUES ('" +
                   Sessao.Codigo + "', 12, FALSE, 'outra')");
    outra->close();
    Sub_Marcar_Historico_Atualizado();
    std::vector<bool> marcadas;
    for (const auto& l : linhas()) marcadas.push_back(l.atualizado);
    EXPECT_EQ(marcadas, (std::vector<bool>{true, false}));
    EXPECT_EQ(SQL_Marcar_Historico_Atualizado(7), " Update Tabela_Pradex_Hist Set Tabela_Pradex_Hist.Atualizado = " +
                                                      BaseDados().Con_Boolean(true) +
                                                      " WHERE Tabela_Pradex_Hist.Contador = 7");

    // A consultation whose row could not be stored marks nothing, not an older row.
    Historico_Nova_Consulta();
    Sessao.Codigo = QString(21, u'7');
    incluir("", kNaoLocalizado);
    ASSERT_EQ(msgs->mostradas.size(), 1u) << "the code too long for the table is reported";
    EXPECT_EQ(Historico_Linha_Da_Consulta(), 0);
    BaseDados().BancoDados()->execute("UPDATE Tabela_Pradex_Hist SET Atualizado = FALSE");
    Sub_Marcar_Historico_Atualizado();
    for (const auto& l : linhas()) EXPECT_FALSE(l.atualizado) << l.contador;

    // Today's stored answer reused: its own row is the one marked.
    Historico_Usar_Linha(2);
    Sub_Marcar_Historico_Atualizado();
    marcadas.clear();
    for (const auto& l : linhas()) marcadas.push_back(l.atualizado);
    EXPECT_EQ(marcadas, (std::vector<bool>{false, true}));
}

// Kept waiting while the window paints its grid: the row is written later
// with the values of its moment, counted for the day meanwhile, written
// before the applied mark and when the wait ends; a row that cannot be
// written is reported then, as the insertion's failure.
TEST_F(Historico, LinhaQueEsperaAGradeEhGravadaDepoisComOsValoresDoSeuMomento) {
    const QString p = produto("", "Leite");
    {
        AdiamentoDoHistorico adiar;
        incluir(p);
        EXPECT_TRUE(linhas().empty());
        EXPECT_EQ(Func_Get_Contador_Dia(), 1);
        em(13, 11, 0);
        EXPECT_TRUE(Sub_Gravar_Historico_Adiado());
        ASSERT_EQ(linhas().size(), 1u);
        EXPECT_EQ(linhas()[0].dia, QDateTime(QDate(2026, 12, 13), QTime(10, 11, 12)));
        EXPECT_EQ(linhas()[0].xml, "<Pradex>" + p + "</Pradex>");
        EXPECT_EQ(linhas()[0].msg, "<null>");
        EXPECT_EQ(Func_Get_Contador_Dia(), 1);

        incluir(p);                        // waits
        Sub_Marcar_Historico_Atualizado(); // written, then marked
        ASSERT_EQ(linhas().size(), 2u);
        EXPECT_TRUE(linhas()[1].atualizado);

        incluir("", kNaoLocalizado);       // waits until the wait ends
        EXPECT_EQ(linhas().size(), 2u);
    }
    ASSERT_EQ(linhas().size(), 3u);
    EXPECT_EQ(linhas()[2].msg, kNaoLocalizado);

    Sessao.Codigo = QString(21, u'7');
    {
        AdiamentoDoHistorico adiar;
        incluir("", kNaoLocalizado);
        EXPECT_TRUE(msgs->mostradas.empty());
        EXPECT_EQ(Func_Get_Contador_Dia(), 4);
        EXPECT_FALSE(Sub_Gravar_Historico_Adiado());
        EXPECT_EQ(Func_Get_Contador_Dia(), 3);
    }
    ASSERT_EQ(msgs->mostradas.size(), 1u);
    EXPECT_TRUE(msgs->mostradas[0].texto.startsWith("Ocorreu o erro 3163 - "));
    EXPECT_TRUE(msgs->mostradas[0].texto.contains("(ModuleWeb.Sub_Incluir_Historico_Pradex)"));
    EXPECT_EQ(linhas().size(), 3u);
}

// A row kept back for the paint that meets another program's lock is held
// with the other waiting writes, as the consultation's own row would have
// been: nothing said, the applied mark goes onto it, and it is stored (as
// applied, its Contador remembered) once the lock goes. Without a lock, the
// wait before the module ends and the next consultation store it first.
TEST_F(Historico, LinhaAdiadaQueEncontraATravaEsperaComAsOutras) {
    const QString p = produto("", "Leite");
    sqlite3* outro = nullptr;
    ASSERT_EQ(sqlite3_open_v2(caminho.toUtf8().constData(), &outro, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    {
        EsperaDoBanco curta(50);
        AdiamentoDoHistorico adiar;
        incluir(p);
        EXPECT_FALSE(Historico_Pendente());
        ASSERT_EQ(sqlite3_exec(outro, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
        EXPECT_TRUE(Sub_Gravar_Historico_Adiado());
        EXPECT_TRUE(Historico_Bloqueado_Na_Consulta());
        EXPECT_TRUE(Historico_Pendente());
        Sub_Marcar_Historico_Atualizado();
        EXPECT_FALSE(Sub_Gravar_Historico_Pendente(50));
    }
    EXPECT_TRUE(msgs->mostradas.empty()) << textosMostrados().join("\n").toStdString();
    sqlite3_exec(outro, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(outro);
    EXPECT_TRUE(Sub_Gravar_Historico_Pendente());
    ASSERT_EQ(linhas().size(), 1u);
    EXPECT_TRUE(linhas()[0].atualizado);
    EXPECT_EQ(Historico_Linha_Da_Consulta(), linhas()[0].contador);

    struct Caso {
        const char* nome;
        std::function<void()> depois;   // with the row still kept back
    } casos[] = {
        {"the wait before the module ends", [] { Sub_Aguardar_Historico_Pendente(); }},
        {"the next consultation", [] { Historico_Nova_Consulta(); }},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        const size_t antes = linhas().size();
        AdiamentoDoHistorico adiar;
        incluir(p);
        c.depois();
        ASSERT_EQ(linhas().size(), antes + 1);
        EXPECT_FALSE(linhas().back().atualizado);
    }
    EXPECT_TRUE(msgs->mostradas.empty()) << textosMostrados().join("\n").toStdString();
}

// The wait before the module ends is bounded: while another program keeps
// the lock it gives up at its limit, or when asked to (the host's close
// request); either way every held write is logged whole, none kept, nothing
// shown.
TEST_F(Historico, EsperaAntesDoFimTemLimiteENaoPerdeALinhaCalada) {
    const QString p = produto("", "Leite");
    sqlite3* outro = nullptr;
    ASSERT_EQ(sqlite3_open_v2(caminho.toUtf8().constData(), &outro, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    struct Caso {
        const char* nome;
        std::function<bool()> desistir;
        qint64 limiteMs;
        const char* motivo;
    } casos[] = {
        {"no limite", {}, 300, "durante a espera máxima de 1 s (Historico/EsperaMaxima)"},
        {"pedido de fechar", [] { return true; }, 3600 * 1000, "o sistema principal pediu o fechamento"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        reiniciarEstadoDoHistorico();
        ASSERT_EQ(sqlite3_exec(outro, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
        {
            EsperaDoBanco curta(50);
            incluir(p);
            Sub_Marcar_Historico_Atualizado();
        }
        ASSERT_TRUE(Historico_Pendente());
        Sub_Aguardar_Historico_Pendente(c.desistir, c.limiteMs);
        EXPECT_FALSE(Historico_Pendente());
        sqlite3_exec(outro, "COMMIT", nullptr, nullptr, nullptr);
        const QString log = logErros();
        EXPECT_TRUE(log.contains(QString::fromUtf8(c.motivo))) << log.toStdString();
        EXPECT_TRUE(log.contains("A consulta não foi gravada no histórico (bloqueado por outro programa): Codigo " +
                                 Sessao.Codigo))
            << log.toStdString();
        EXPECT_TRUE(log.contains(", aplicada, XML_Trib ")) << log.toStdString();
        QFile::remove(pasta + "LOGs/Log_Err.txt");
        // Given up means gone: the lock's end stores nothing.
        EXPECT_TRUE(Sub_Gravar_Historico_Pendente());
        EXPECT_TRUE(linhas().empty());
    }
    sqlite3_close(outro);
    EXPECT_TRUE(msgs->mostradas.empty()) << textosMostrados().join("\n").toStdString();
}

struct CasoSelecao {
    const char* nome;
    QString resposta;
    QString esperado;
    QStringList fragmentos;
};

TEST_F(BaseServico, RecorteDaRespostaSemJanela) {
    const QString a = produto("1", "A");
    const std::vector<CasoSelecao> casos = {
        {"nenhum", "<soap><r></r></soap>", "", {}},
        {"outra caixa de letra nao conta", "<produto><ean>1</ean></produto>", "", {}},
        {"um", "<soap><r>" + a + "</r></soap>", a, {a}},
        {"sem fechamento", "<r><Produto><ean>9</ean>", "<Produto></Produto>", {"<Produto></Produto>"}},
        {"vazio", "", "", {}},
    };
    int aberturas = 0;
    ganchoJanelaSelecaoProduto() = [&] { ++aberturas; };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        bool cancelado = false;
        EXPECT_EQ(Func_Seleciona_Produto(c.resposta, cancelado), c.esperado);
        EXPECT_FALSE(cancelado);
        EXPECT_EQ(Produtos_Resposta, c.fragmentos);
    }
    EXPECT_EQ(aberturas, 0);
}

} // namespace
} // namespace nerim::teste
