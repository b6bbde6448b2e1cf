// Reads, commands and positioning, through Jet in Access mode and through
// the two saved pass-through queries in SQL Server mode.
#include "data/camada_basedados.h"

#include "data/interno.h"
#include "base/vb.h"

namespace nerim {

namespace {

const QString kQuebra = QStringLiteral("\n");

} // namespace

// Opens a recordset for vSQL, or returns null when no database is open or when an error is handled
// here. In Access mode (TipoBancoDados 0) Jet opens the text directly, as an editable recordset or
// as a snapshot. In SQL Server mode an editable request opens a dynaset through Jet. A read-only
// request is sent through the saved default pass-through query, so the server runs the text
// itself.
std::unique_ptr<db::Recordset> Camada_BaseDados::CONSULTA_Carregar(const QString& vSQL, bool vEdit,
                                                                     bool vRotinaQueChamaTemTratamentoErro,
                                                                     std::int16_t vTimeOut) {
    if (!banco_) return nullptr;
    Erro_Limpar();
    QString sql = vSQL;
    const auto corpo = [&]() -> std::unique_ptr<db::Recordset> {
        int tempo = vTimeOut;
        // Inside a transaction the timeout is forced to 3 whatever vTimeOut says. The value is
        // applied only on the pass-through path.
        if (EmTransacao) tempo = 3;
        if (TipoBancoDados == 0) {
            if (vEdit) return banco_->openRecordset(sql);
            return banco_->openRecordset(sql, db::dbOpenSnapshot);
        }
        // In SQL Server mode a bare table name such as TABELA_X becomes SELECT * FROM TABELA_X.
        // The test ignores case.
        if (UCase(sql).startsWith(QStringLiteral("TABELA_"))) sql = QStringLiteral("SELECT * FROM ") + sql;
        if (vEdit) return banco_->openRecordset(sql, db::dbOpenDynaset, db::dbSeeChanges);
        // Makes sure the default pass-through query exists and has the current connection before
        // its text is replaced.
        CONSULTA_CriarConsultaPassagem(false);
        // Puts the language line and READ UNCOMMITTED on their own lines ahead of the caller's
        // text, so the read takes no shared locks.
        sql = Con_Idioma() + kQuebra + QStringLiteral("SET TRANSACTION ISOLATION LEVEL READ UNCOMMITTED") + kQuebra + sql;
        db::QueryDef consulta = banco_->queryDefs().item(cConsultaPadrao);
        consulta.setOdbcTimeout(tempo);
        consulta.setSql(sql);
        return consulta.openRecordset(db::dbOpenSnapshot);
    };
    // With vRotinaQueChamaTemTratamentoErro the exception reaches the caller untouched. Otherwise
    // it is recorded and reported here, together with sql as it stood at the failure, including
    // any prefixes already added.
    if (vRotinaQueChamaTemTratamentoErro) return corpo();
    try {
        return corpo();
    } catch (const std::exception&) {
        Erro_Carregar();
        Erro_Tratar(true, QStringLiteral("Camada_BaseDados.CONSULTA_Carregar"), QString(), false, false, true,
                    QStringLiteral(" SQL = ") + sql);
        return nullptr;
    }
}

// Runs an action statement and leaves the affected-row count in RegistrosAfetados, and for SQL
// Server inserts the new identity in UltimaIdentidade. vSQL is in/out: in SQL Server mode it is
// replaced by the full wrapped text that was sent, which is also what an error report shows.
void Camada_BaseDados::COMANDO_Executar(QString& vSQL, bool vRotinaQueChamaTemTratamentoErro, bool vRodarComoAccess,
                                        bool vDefinirIdioma, std::int16_t vTimeOut) {
    if (!banco_) return;
    Erro_Limpar();
    std::unique_ptr<db::Recordset> rs;
    const auto corpo = [&] {
        // Reset before anything runs, so a failure never leaves the previous statement's count
        // behind.
        RegistrosAfetados = 0;
        // Access mode, or vRodarComoAccess in either mode, runs the text through Jet with
        // dbFailOnError, so a failing statement raises an error instead of being partly applied.
        if (TipoBancoDados == 0 || vRodarComoAccess) {
            banco_->execute(vSQL, db::dbFailOnError);
            const long afetados = banco_->recordsAffected();
            // An insert that inserted nothing is a duplicate, unless it writes
            // into another file named in the statement (the text is looked at
            // only then: a history row's text is long).
            const QString maiusculo = afetados == 0 ? UCase(vSQL) : QString();
            if (afetados == 0 && !maiusculo.contains(QStringLiteral("MS ACCESS;DATABASE")) &&
                maiusculo.startsWith(QStringLiteral("INSERT"))) {
                EDITAR_Limpar();
                // Raised as engine error 3022 with the duplicate-key message, the count and the
                // command appended. Callers therefore handle it like a duplicate reported by Jet.
                throw db::EngineError(
                    3022, QStringLiteral("As alterações solicitadas para a tabela não tiveram êxito porque criariam "
                                         "valores duplicados no índice, chave primária ou relação.") +
                              "\n\nRecordsAffected = 0\nComando: " + vSQL);
            }
            RegistrosAfetados = std::int32_t(afetados);
            return;
        }
        // The execute query is kept apart from the read query cConsultaPadrao, so commands and
        // reads never replace each other's text.
        CONSULTA_CriarConsultaPassagem(true);
        UltimaIdentidade = 0;
        const bool insercao = UCase(Trim(vSQL)).startsWith(QStringLiteral("INSERT"));
        // The statement is wrapped as: an optional language line, SET NOCOUNT ON, the statement,
        // then a SELECT of @@RowCount. For inserts the SELECT also returns SCOPE_IDENTITY().
        // NOCOUNT suppresses the statement's own count messages, and the trailing SELECT becomes
        // the result the snapshot reads. Example: INSERT INTO T VALUES (1) is followed by SELECT
        // @@RowCount AS RegistroAfetados, SCOPE_IDENTITY() AS Identidade.
        vSQL = (vDefinirIdioma ? Con_Idioma() + kQuebra : QString()) + QStringLiteral(" SET NOCOUNT ON ") + kQuebra +
               vSQL + kQuebra +
               (insercao ? QStringLiteral(" SELECT @@RowCount AS RegistroAfetados, SCOPE_IDENTITY() AS Identidade ")
                         : QStringLiteral(" SELECT @@RowCount AS RegistroAfetados "));
        db::QueryDef comando = banco_->queryDefs().item(cConsultaExecutar);
        comando.setSql(vSQL);
        comando.setOdbcTimeout(vTimeOut);
        rs = comando.openRecordset(db::dbOpenSnapshot);
        // An empty result leaves both counters at zero.
        if (!rs->eof()) {
            RegistrosAfetados = std::int32_t(rs->value(QStringLiteral("RegistroAfetados")).toInt64());
            if (insercao) {
                const db::Value id = rs->value(QStringLiteral("Identidade"));
                // SCOPE_IDENTITY() is NULL when the insert created no identity, and
                // UltimaIdentidade then stays 0.
                if (!id.isNull()) UltimaIdentidade = id.toInt64();
            }
        }
        rs->close();
        rs.reset();
    };
    if (vRotinaQueChamaTemTratamentoErro) {
        corpo();
        return;
    }
    try {
        corpo();
    } catch (const std::exception&) {
        bool limite = false;
        // In SQL Server mode, when the first DAO error is 5701 or 5703, the description that
        // Erro_Carregar fills in is replaced by the data-size-limit text.
        if (TipoBancoDados == 1) {
            const auto& lista = MotorDAO().errors();
            if (!lista.empty()) limite = lista.front().number == 5701 || lista.front().number == 5703;
        }
        // If the failure came after the recordset opened, it is closed here. An error from the
        // close itself is ignored, so the original error is the one reported.
        if (rs) {
            try {
                rs->close();
            } catch (const std::exception&) {
            }
            rs.reset();
        }
        Erro_Carregar();
        if (limite) ErroDescricao = QStringLiteral("(Tamanho do banco de dados atingiu o limite de dados)");
        RegistrosAfetados = 0;
        Erro_Tratar(true, QStringLiteral("Camada_BaseDados.COMANDO_Executar"), Func_Get_Error_DAO(), false, false,
                    true, QStringLiteral(" SQL = ") + vSQL);
    }
}

// Returns true when no row matches the values and false when one does, or when an error is handled
// here. vCampos, vValores and vFormato are parallel lists separated by |. Access mode seeks on
// vIndex in the given recordset. SQL Server mode builds a WHERE clause and replaces vRecordset
// with a freshly loaded editable recordset.
bool Camada_BaseDados::CONSULTA_Seek(std::unique_ptr<db::Recordset>& vRecordset, const QString& vTabela,
                                     const QString& vIndex, const QString& vCampos, const QString& vValores,
                                     const QString& vFormato, bool vRotinaQueChamaTemTratamentoErro) {
    if (!banco_) return false;
    Erro_Limpar();
    // An empty text gives an empty list rather than one empty item, so no values means no search.
    const auto dividir = [](const QString& t) { return t.isEmpty() ? QStringList() : t.split(u'|'); };
    const QStringList valores = dividir(vValores);
    const QStringList campos = dividir(vCampos);
    const QStringList formatos = dividir(vFormato);
    const auto corpo = [&]() -> bool {
        // A missing recordset is an error, except in SQL Server mode with values given, where a
        // new recordset is loaded anyway.
        if (!vRecordset && (TipoBancoDados == 0 || valores.isEmpty())) throw ErroVB(91);
        if (TipoBancoDados == 0) {
            vRecordset->setIndex(vIndex);
            // Seek is called only with 1 to 5 values. With none, or more than five, the recordset
            // does not move and noMatch keeps its earlier state.
            if (!valores.isEmpty() && valores.size() <= 5) {
                std::vector<db::Value> chaves;
                for (const QString& v : valores)
                    chaves.push_back(UCase(v) == QStringLiteral("NULL") ? db::Value::null() : db::Value(v));
                vRecordset->seek(QStringLiteral("="), chaves);
            }
            return vRecordset->noMatch();
        }
        // With no values in SQL Server mode nothing is searched, and eof of the recordset passed
        // in is the answer.
        if (valores.isEmpty()) return vRecordset->eof();
        QString condicao;
        for (qsizetype i = 0; i < valores.size(); ++i) {
            // A value with no matching field gets an empty name, so the lists must line up for the
            // condition to be usable.
            const QString campo = i < campos.size() ? campos[i] : QString();
            if (!condicao.isEmpty()) condicao += QStringLiteral(" AND ");
            if (UCase(valores[i]) == QStringLiteral("NULL")) {
                condicao += Con_IsNull(Trim(campo), false);
            } else {
                // Format 1 marks a text field; any other or missing format leaves the value
                // unquoted. Example: fields ID|NOME, values 5|ab, formats 0|1 give ID = 5 AND NOME
                // = the quoted ab.
                const bool texto = i < formatos.size() && formatos[i] == QStringLiteral("1");
                // A text value is the caller's: its apostrophes are doubled.
                condicao += campo + " = " +
                            (texto ? dados::EntreAspas(valores[i]) : valores[i]);
            }
        }
        // Loaded with errors passed up, so a failure reaches this method's own handler. The
        // caller's recordset is replaced even when no row matches.
        vRecordset = CONSULTA_Carregar(QStringLiteral("SELECT * FROM ") + vTabela + QStringLiteral(" WHERE ") + condicao,
                                       true, true, 270);
        return vRecordset->eof();
    };
    if (vRotinaQueChamaTemTratamentoErro) return corpo();
    try {
        return corpo();
    } catch (const std::exception&) {
        Erro_Carregar();
        Erro_Tratar(true, QStringLiteral("Camada_BaseDados.CONSULTA_Seek"), QString(), false, false, true, QString());
        return false;
    }
}

// Any error while looking up the name counts as the query not existing.
bool Camada_BaseDados::Existe_Consulta(const QString& vNome) {
    if (!banco_) return false;
    try {
        return banco_->queryDefs().contains(vNome);
    } catch (const std::exception&) {
        return false;
    }
}

// Makes sure the execute or default pass-through query exists and uses conexaoTabelaConfig(). Both
// names are built on first use from NomeExecutavel(): a name of Caixa gives CaixaConsultaExecutar
// and CaixaConsultaPadrao. CONSULTA_Limpar later matches on that same name.
void Camada_BaseDados::CONSULTA_CriarConsultaPassagem(bool vExecutar) {
    if (!banco_) return;
    if (Trim(cConsultaExecutar).isEmpty()) cConsultaExecutar = NomeExecutavel() + QStringLiteral("ConsultaExecutar");
    if (Trim(cConsultaPadrao).isEmpty()) cConsultaPadrao = NomeExecutavel() + QStringLiteral("ConsultaPadrao");
    const QString nome = vExecutar ? cConsultaExecutar : cConsultaPadrao;
    try {
        const QString conexao = conexaoTabelaConfig();
        if (!Existe_Consulta(nome)) {
            // Made and given its connection in one transaction: another
            // program of this name on the same file must never find it
            // without one (its commands would then run on the local file).
            banco_->beginTrans(true);
            try {
                // The placeholder text is replaced by the real statement on each use.
                // ReturnsRecords lets the pass-through be opened as a recordset, which both
                // callers do.
                db::QueryDef q = banco_->createQueryDef(nome, QStringLiteral("SELECT VERSAO FROM TABELA_CONFIG"));
                q.setConnect(conexao);
                q.setReturnsRecords(true);
                banco_->commitTrans();
            } catch (...) {
                try {
                    banco_->rollback();
                } catch (const std::exception&) {
                }
                // Rethrown after the rollback, so the outer handlers report it.
                throw;
            }
        } else {
            // One left without its connection (by an older version, or a
            // program that ended between the two steps) is mended here.
            db::QueryDef q = banco_->queryDefs().item(nome);
            // Properties are written only when they differ, which avoids a write on every call.
            if (q.connect() != conexao || !q.returnsRecords()) {
                q.setConnect(conexao);
                q.setReturnsRecords(true);
            }
        }
    } catch (const db::EngineError& e) {
        // On engine error 3012 the collection is refreshed, then the query is read back by name
        // and reconnected if needed. If that also fails, the error is reported like any other.
        if (e.numero() == 3012) {
            try {
                banco_->queryDefs().refresh();
                db::QueryDef q = banco_->queryDefs().item(nome);
                const QString conexao = conexaoTabelaConfig();
                if (q.connect() != conexao) {
                    q.setConnect(conexao);
                    q.setReturnsRecords(true);
                }
                return;
            } catch (const std::exception&) {
                // reported below
            }
        }
        Erro_Carregar();
        Erro_Tratar(true, QStringLiteral("Camada_BaseDados.CONSULTA_CriarConsultaPassagem"), QString(), false, false,
                    true, QString());
    } catch (const std::exception&) {
        Erro_Carregar();
        Erro_Tratar(true, QStringLiteral("Camada_BaseDados.CONSULTA_CriarConsultaPassagem"), QString(), false, false,
                    true, QString());
    }
}

// Acts only in the mode whose flag is set, and only on a non-empty recordset whose recordCount
// reads 1. It moves to the last row and back to the first, which makes DAO fetch every row so that
// recordCount gives the full count.
void Camada_BaseDados::CONSULTA_Refresh(db::Recordset* vRecordset, bool vNoAccess, bool vNoSQLServer) {
    if (!vRecordset) return;
    if ((TipoBancoDados == 0 && vNoAccess) || (TipoBancoDados == 1 && vNoSQLServer)) {
        if (!vRecordset->eof() && vRecordset->recordCount() == 1) {
            vRecordset->moveLast();
            vRecordset->moveFirst();
        }
    }
}

// Deletes every query that has a connect string and whose name contains the executable's name,
// which includes the pass-through queries made above. Names are collected first and removed
// afterwards, so deleting does not shift the indexes being walked. Every error is swallowed.
void Camada_BaseDados::CONSULTA_Limpar() {
    if (!banco_) return;
    try {
        const QString programa = NomeExecutavel();
        db::QueryDefs consultas = banco_->queryDefs();
        QStringList apagar;
        for (int i = 0; i < consultas.count(); ++i) {
            const db::QueryDef q = consultas.item(i);
            if (!Trim(q.connect()).isEmpty() && q.name().contains(programa)) apagar << q.name();
        }
        for (const QString& nome : apagar) {
            try {
                consultas.remove(nome);
            } catch (const std::exception&) {
            }
        }
        consultas.refresh();
    } catch (const std::exception&) {
    }
}

// Returns a field's declared size, or -1 when there is no database, no result or an error. It
// works on the global BaseDados() object, not on this one. Access mode reads the size from the
// table definition; SQL Server mode queries INFORMATION_SCHEMA.COLUMNS.
long Camada_BaseDados::CONSULTA_TamanhoCampo(const QString& vTabela, const QString& vCampo) {
    Camada_BaseDados& base = BaseDados();
    if (!base.banco_) return -1;
    try {
        if (base.TipoBancoDados == 0)
            return base.banco_->tableDefs().item(vTabela).fields().item(vCampo).size();
        // Names come from the program; quoted all the same.
        auto rs = base.CONSULTA_Carregar(
            QStringLiteral("SELECT CHARACTER_MAXIMUM_LENGTH FROM INFORMATION_SCHEMA.COLUMNS WHERE TABLE_NAME = ") +
                dados::EntreAspas(vTabela) + QStringLiteral(" AND COLUMN_NAME = ") + dados::EntreAspas(vCampo),
            false, true, 270);
        long tamanho = -1;
        if (rs && !rs->eof()) tamanho = long(rs->value(QStringLiteral("CHARACTER_MAXIMUM_LENGTH")).toInt64());
        if (rs) rs->close();
        return tamanho;
    } catch (const std::exception&) {
        return -1;
    }
}

} // namespace nerim
