// Records written field by field, copies of rows, and the final codes of
// the host tables that number their rows per business unit.
#include "data/camada_basedados.h"

#include "platform/mensagens.h"
#include "platform/relogio.h"
#include "base/vb.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <random>

namespace nerim {

using namespace plataforma;

namespace {

// Separates the SET IDENTITY_INSERT statements from the INSERT so all three go to COMANDO_Executar
// as one batch.
const QString kQuebra = QStringLiteral("\n");

// Empties the pending pairs however the statement ends: stale pairs would
// slip into the caller's next record.
struct LimparAoSair {
    // Held by reference, so the guard must not outlive the layer it clears.
    Camada_BaseDados& base;
    // A destructor runs whether COMANDO_Executar returns or throws, so the pending pairs are
    // emptied on both paths.
    ~LimparAoSair() { base.EDITAR_Limpar(); }
};

// One host table that numbers its rows in two steps: a temporary code goes into campoCodigo, then
// the counter read from campoContador becomes the final code, and campoData is stamped. sufixo
// names the routine in error reports.
struct MembroCodigo {
    const char* tabela;
    const char* campoCodigo;
    const char* campoContador;
    const char* campoData;
    const char* sufixo;
};

// The position in this table is the member index: the Editar_Trocar_* calls (0 to 6) and the
// temporarios array in trocarCodigo follow the same order, so all three must change together.
// Names are upper case because EDITAR_Executar_INSERT compares them with UCase of the table name.
const MembroCodigo kMembros[] = {
    {"TABELA_FLUXO", "CODIGO_FLUXO", "CODIGO", "DATA_INCLUSAO", "Fluxo"},
    {"TABELA_MOV", "CODIGO_CONTADOR", "CONTADOR", "DATA_INCLUSAO", "Mov"},
    {"TABELA_MOV_BANCARIA", "CODIGO_MOV_BANCARIA", "CODIGO", "DATA_INCLUSAO", "MovBancaria"},
    {"TABELA_CHEQUE", "CODIGO", "CONTADOR", "DATA_INCLUSAO", "Cheque"},
    {"TABELA_CREDITOS", "CODIGO_CONTADOR", "CODIGO", "DATA_ATUALIZADO", "Credito"},
    {"TABELA_USO_SENHA", "CODIGO_CONTADOR", "CONTADOR", "DATA_INCLUSAO", "Senha"},
    {"TABELA_USO_CUPONS", "CODIGO_CONTADOR", "CONTADOR", "DATA_ATUALIZADO", "Cupom"},
};

// The process's generator, never reseeded, as the host's runtime does.
std::mt19937& gerador() {
    // Default-constructed, so every process starts from the same fixed seed and draws the same
    // sequence.
    static std::mt19937 g;
    return g;
}

} // namespace

// Turns one value into SQL literal text chosen by vTipo and queues it as a field/literal pair.
// EDITAR_Executar_INSERT or EDITAR_Executar_UPDATE later joins the queued pairs into one
// statement. Types: 0 quoted text, 1 and 6 raw text, 2 a money value, 3 and 4 date forms, 5
// boolean, 7 quoted text with the N prefix. Any other vTipo queues the field with an empty
// literal.
void Camada_BaseDados::EDITAR_CampoValor(const QString& vCampo, const db::Value& vValor, std::int32_t vTipo) {
    QString literal;
    // A null becomes NULL for every type, so it is never quoted or converted.
    if (vValor.isNull()) {
        literal = QStringLiteral("NULL");
    } else {
        switch (vTipo) {
        case 0: literal = Con_Texto(Trim(vValor.toText())); break;
        case 1:
        // Raw text goes in unquoted, so the caller must pass a number or a valid SQL expression.
        case 6: literal = Trim(vValor.toText()); break;
        case 2: {
            QString t = Trim(vValor.toText());
            // Text containing an operator sign is kept as an expression; anything else is
            // normalised through a currency round trip. For example, "10*2" passes unchanged, and
            // "-3.5" also skips normalisation because of its minus sign.
            if (!t.contains(u'/') && !t.contains(u'*') && !t.contains(u'-') && !t.contains(u'+'))
                t = db::Value::currency(db::Value(t).toCurrency()).toText();
            literal = Con_Valor(t, false);
            break;
        }
        // Types 3 and 4 differ only in the first flag passed to Con_DataHora.
        // EDITAR_CopiarRegistros picks 4 when the date's text has 12 or more characters.
        case 3: literal = Con_DataHora(Trim(vValor.toText()), false, true, true, false); break;
        case 4: literal = Con_DataHora(Trim(vValor.toText()), true, true, true, false); break;
        case 5: literal = Con_Boolean(vValor.toBool()); break;
        case 7:
            literal = Con_Texto(Trim(vValor.toText()));
            // N'…' is one token: the N goes right before the quote.
            if (TipoBancoDados == 1 && literal.contains(u'\'')) literal.insert(literal.indexOf(u'\''), u'N');
            break;
        default: break;
        }
    }
    Camada_BaseDados_Estrutura par;
    par.AddCampoValor(vCampo, literal);
    // Every call appends, so queuing the same field twice repeats it in the statement.
    EditarCampoValor.push_back(par);
}

// Called by the LimparAoSair guard after each statement and by Erro_Carregar after a failure.
void Camada_BaseDados::EDITAR_Limpar() { EditarCampoValor.clear(); }

// Joins the pending pairs into one INSERT, runs it, and then, for a table listed in kMembros,
// replaces the row's temporary code with its final one. With no pending pairs, the statement has
// empty column and value lists.
void Camada_BaseDados::EDITAR_Executar_INSERT(const QString& vTabela, bool vRotinaQueChamaTemTratamentoErro,
                                              bool vCopiandoRegistro, bool bInsert_Key_Unidade_Negocio) {
    QString campos;
    QString valores;
    for (const auto& par : EditarCampoValor) {
        if (!Trim(campos).isEmpty()) campos += QStringLiteral(", ");
        campos += par.comCampo;
        if (!Trim(valores).isEmpty()) valores += QStringLiteral(", ");
        valores += par.comValor;
    }
    QString sql = "INSERT INTO " + vTabela + " (" + campos + ") VALUES (" + valores + ")";
    const QString tabela = UCase(vTabela);
    // In mode 1, IDENTITY_INSERT is switched on around the INSERT so explicit values are accepted
    // in an identity column. This happens always for TABELA_OPER and otherwise only when
    // bInsert_Key_Unidade_Negocio is set.
    if (TipoBancoDados == 1 && (bInsert_Key_Unidade_Negocio || tabela == QStringLiteral("TABELA_OPER")))
        sql = "SET IDENTITY_INSERT " + vTabela + " ON" + kQuebra + sql + kQuebra + "SET IDENTITY_INSERT " + vTabela +
              " OFF";
    {
        // The inner scope clears the pairs right after the INSERT. trocarCodigo then queues its
        // own pairs for an UPDATE, and without this the INSERT's pairs would land in that UPDATE's
        // SET list.
        LimparAoSair limpar{*this};
        COMANDO_Executar(sql, vRotinaQueChamaTemTratamentoErro, false, true, 270);
    }
    // A failed insert (already reported) left no row to renumber: waiting
    // ten times for it would only freeze the window.
    if (vCopiandoRegistro || ErroNumero != 0) return;
    // Table names in kMembros are distinct, so at most one member matches and is renumbered.
    for (int i = 0; i < int(std::size(kMembros)); ++i)
        if (tabela == QLatin1String(kMembros[i].tabela)) trocarCodigo(i);
}

// Joins the pending pairs into "field = value" assignments and runs one UPDATE, clearing the pairs
// afterwards.
void Camada_BaseDados::EDITAR_Executar_UPDATE(const QString& vTabela, const QString& vWhere,
                                              bool vRotinaQueChamaTemTratamentoErro, bool vRodarComoAccess,
                                              std::int16_t vTimeOut) {
    const QString tabela = UCase(vTabela);
    // An empty WHERE is refused except for TABELA_NF and TABELA_CONFIG, where the UPDATE changes
    // every row of the table.
    if (Trim(vWhere).isEmpty() && tabela != QStringLiteral("TABELA_NF") && tabela != QStringLiteral("TABELA_CONFIG")) {
        MsgBox(QStringLiteral("Erro catastrófico: UPDATE SEM TABELA!") + kQuebra +
                   QStringLiteral("O comando não foi executado!"),
               vbCritical, QStringLiteral("ATENÇÃO!"));
        return;
    }
    QString atribuicoes;
    for (const auto& par : EditarCampoValor) {
        if (!atribuicoes.isEmpty()) atribuicoes += QStringLiteral(", ");
        atribuicoes += par.comCampo + " = " + par.comValor;
    }
    QString sql = "UPDATE " + vTabela + " SET " + atribuicoes;
    if (!Trim(vWhere).isEmpty()) sql += " WHERE " + vWhere;
    // Clears the pairs when the function ends, whether COMANDO_Executar returns or throws.
    LimparAoSair limpar{*this};
    COMANDO_Executar(sql, vRotinaQueChamaTemTratamentoErro, vRodarComoAccess, true, vTimeOut);
}

// Gives the SQL of a saved query with that name. If there is no database, no such query, or any
// exception, it gives the name itself back.
QString Camada_BaseDados::Outros_SQL_Consulta(const QString& vNome) {
    try {
        if (banco_ && banco_->queryDefs().contains(vNome)) return banco_->queryDefs().item(vNome).sql();
    } catch (const std::exception&) {
    }
    return vNome;
}

// Queues the current row of RSTabelaOrigem as pairs for a later INSERT and returns false only if
// an exception occurs; pairs queued before the exception stay queued. The target table is
// vTabelaRecebidaDireto when given. Otherwise it is the first TABELA_ word of the recordset's
// name, which in mode 1 is first resolved through a saved query. For example, "SELECT * FROM
// TABELA_MOV WHERE X=1" gives TABELA_MOV.
bool Camada_BaseDados::EDITAR_CopiarRegistros(db::Recordset& RSTabelaOrigem, const QString& vRestricoes,
                                              const QString& vNaoNulos, const QString& vTabelaRecebidaDireto) {
    try {
        QString tabela;
        if (!Trim(vTabelaRecebidaDireto).isEmpty()) {
            tabela = UCase(vTabelaRecebidaDireto);
        } else {
            QString nome = RSTabelaOrigem.name();
            if (TipoBancoDados == 1) nome = Outros_SQL_Consulta(nome);
            const QString maiusculo = UCase(nome);
            if (maiusculo.startsWith(QStringLiteral("TABELA_"))) {
                tabela = maiusculo;
            } else {
                // The trailing blank gives a table name at the very end of the text a blank to
                // stop at, so mid() always has an end.
                const QString texto = maiusculo + " ";
                const qsizetype inicio = texto.indexOf(QStringLiteral("TABELA_"));
                if (inicio >= 0) tabela = texto.mid(inicio, texto.indexOf(u' ', inicio) - inicio);
            }
        }
        const QString restricoes = UCase(vRestricoes);
        const db::Fields campos = RSTabelaOrigem.fields();
        for (int i = 0; i < campos.count(); ++i) {
            const db::Field campo = campos.item(i);
            const QString nome = campo.name();
            // Only fields that also exist in the target table are copied.
            if (!Existe_Campo(tabela, nome)) continue;
            // Commas on both sides keep a field from matching inside a longer name: ",COD," is not
            // found in ",CODIGO,". So vRestricoes and vNaoNulos must be comma-wrapped lists.
            // vNaoNulos is not upper-cased here, so it must already be in upper case.
            const QString marca = "," + UCase(nome) + ",";
            if (restricoes.contains(marca)) {
                // A restricted field is left out, unless it is also listed as not-null, in which
                // case it gets 0 instead of the source value.
                if (vNaoNulos.contains(marca)) EDITAR_CampoValor(nome, db::Value::longInt(0), 1);
                continue;
            }
            const db::Value valor = campo.value();
            std::int32_t tipo = 6;
            switch (campo.type()) {
            case db::DataType::Boolean: tipo = 5; break;
            case db::DataType::Byte:
            case db::DataType::Integer:
            case db::DataType::Long: tipo = 1; break;
            case db::DataType::Currency:
            case db::DataType::Single:
            case db::DataType::Double: tipo = 2; break;
            // A date-only text of 10 characters gives type 3, and 12 or more characters gives type
            // 4. A null date gives type 3 and becomes NULL anyway.
            case db::DataType::Date: tipo = (!valor.isNull() && Trim(valor.toText()).size() >= 12) ? 4 : 3; break;
            case db::DataType::Text:
            case db::DataType::Memo: tipo = 0; break;
            default: tipo = 6;
            }
            EDITAR_CampoValor(nome, valor, tipo);
        }
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// ---- The code family ---------------------------------------------------------------

QString Camada_BaseDados::buscarCodigo(QString& destino) {
    // The temporary code is a random 001 to 987 followed by the current minutes and seconds,
    // negated and suffixed with MinhaMaquina. For example, 42 at minute 13, second 07 gives
    // "0421307", then 421307, then "-421307" plus the machine text. The minus sign keeps it apart
    // from the positive final codes.
    std::uniform_int_distribution<int> faixa(1, 987);
    const QString digitos = QStringLiteral("%1").arg(faixa(gerador()), 3, 10, QLatin1Char('0')) +
                            agora().toString(QStringLiteral("mmss"));
    // Stored in the member's temporary field so trocarCodigo can find the inserted row by it
    // later.
    destino = QString::number(-digitos.toLongLong()) + MinhaMaquina;
    return destino;
}

// Each getter writes the temporary field that trocarCodigo reads for the same member index.
QString Camada_BaseDados::Editar_Buscar_CodigoFluxo() { return buscarCodigo(CodigoFluxoTemp); }
QString Camada_BaseDados::Editar_Buscar_CodigoMov() { return buscarCodigo(CodigoMovTemp); }
QString Camada_BaseDados::Editar_Buscar_CodigoMovBancaria() { return buscarCodigo(CodigoMovBancariaTemp); }
QString Camada_BaseDados::Editar_Buscar_CodigoCheque() { return buscarCodigo(CodigoChequeTemp); }
QString Camada_BaseDados::Editar_Buscar_CodigoCredito() { return buscarCodigo(CodigoCreditoTemp); }
QString Camada_BaseDados::Editar_Buscar_CodigoSenha() { return buscarCodigo(CodigoSenhaTemp); }
QString Camada_BaseDados::Editar_Buscar_CodigoCupom() { return buscarCodigo(CodigoCupomTemp); }

// Indexes follow the order of kMembros.
void Camada_BaseDados::Editar_Trocar_CodigoFluxo() { trocarCodigo(0); }
void Camada_BaseDados::Editar_Trocar_CodigoMov() { trocarCodigo(1); }
void Camada_BaseDados::Editar_Trocar_CodigoMovBancaria() { trocarCodigo(2); }
void Camada_BaseDados::Editar_Trocar_CodigoCheque() { trocarCodigo(3); }
void Camada_BaseDados::Editar_Trocar_CodigoCredito() { trocarCodigo(4); }
void Camada_BaseDados::Editar_Trocar_CodigoSenha() { trocarCodigo(5); }
void Camada_BaseDados::Editar_Trocar_CodigoCupom() { trocarCodigo(6); }

// Finds the row by its temporary code and reads the counter the database has filled in. It then
// builds the final code as the two-digit MinhaUN followed by the eight-digit counter, writes that
// code and today's date with an UPDATE, and keeps the final code in the temporary field. It makes
// up to ten reads, half a second apart.
void Camada_BaseDados::trocarCodigo(int membro) {
    const MembroCodigo& m = kMembros[membro];
    QString* temporarios[] = {&CodigoFluxoTemp,  &CodigoMovTemp,   &CodigoMovBancariaTemp, &CodigoChequeTemp,
                              &CodigoCreditoTemp, &CodigoSenhaTemp, &CodigoCupomTemp};
    // This array must list the members in the same order as kMembros.
    QString& temporario = *temporarios[membro];
    const QString tabela = QLatin1String(m.tabela);
    const QString campoCodigo = QLatin1String(m.campoCodigo);
    const QString campoContador = QLatin1String(m.campoContador);
    try {
        for (int tentativa = 0; tentativa < 10; ++tentativa) {
            long long contador = 0;
            auto rs = CONSULTA_Carregar("SELECT " + campoContador + " FROM " + tabela + " WHERE " + campoCodigo + " = " +
                                            temporario,
                                        false, false, 270);
            // A failed read was reported already; asking nine more times
            // would only repeat the same box.
            if (!rs) return;
            if (!rs->eof()) {
                const db::Value v = rs->value(campoContador);
                if (!v.isNull()) contador = v.toInt64();
            }
            rs->close();
            // A counter of 0 or null means it is not filled in yet, so the loop waits and reads
            // again.
            if (contador > 0) {
                // A code that no longer fits 32 bits stops here (overflow)
                // instead of being stored wrapped.
                const long codigoFinal = CLng(QStringLiteral("%1").arg(MinhaUN, 2, 10, QLatin1Char('0')) +
                                        QStringLiteral("%1").arg(contador, 8, 10, QLatin1Char('0')));
                EDITAR_CampoValor(campoCodigo, db::Value::longInt(std::int32_t(codigoFinal)), 1);
                // The date is today with the time set to midnight, written as type 3.
                EDITAR_CampoValor(QLatin1String(m.campoData), db::Value::dateTime(QDateTime(agora().date(), QTime())),
                                  3);
                // The UPDATE's own guard clears the two pairs queued just above.
                EDITAR_Executar_UPDATE(tabela, campoCodigo + " = " + temporario, false, false, 3);
                // From here on, the temporary field holds the final code, so a caller reading it
                // after the INSERT sees the final value.
                temporario = QString::number(codigoFinal);
                return;
            }
            // After ten empty reads, the loop ends with no report and the temporary code left
            // unchanged.
            Outros_Aguardar(0.5);
        }
    } catch (const std::exception&) {
        Erro_Carregar();
        Erro_Tratar(true, QStringLiteral("Camada_BaseDados.Editar_Trocar_Codigo") + QLatin1String(m.sufixo), QString(),
                    false, false, true, QString());
    }
}

// Waits by pumping the event loop in slices of up to 50 ms, so event handlers, including ones that
// use this layer, can run during the wait. With no application object, it sleeps in 10 ms steps
// instead.
void Camada_BaseDados::Outros_Aguardar(double vSegundos) {
    QElapsedTimer relogio;
    relogio.start();
    while (relogio.elapsed() < qint64(vSegundos * 1000)) {
        if (QCoreApplication::instance()) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        else QThread::msleep(10);
    }
}

} // namespace nerim
