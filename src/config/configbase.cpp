/*
 * Loads the host configuration into the single configBASE object and writes parts of it back.
 * carregar opens the TABELA_CONFIG row, adding a default row when the table is empty, then reads
 * all employee-0 switches in one query and walks Chaves, writing any missing switch rows, then
 * walks Campos, replacing Null or blank values by each field's default. Each entry's Depois action
 * runs right after that entry is read, so later defaults and derived values see it. The whole load
 * runs inside one CargaEmTransacao, and each writing step gets its own savepoint through
 * passoQueGrava. While an Adiamento lives, writes are queued and GravarPendentes replays them
 * later.
 */
#include "config/configbase.h"

#include "data/camada_basedados.h"
#include "platform/encerramento.h"
#include "platform/mensagens.h"
#include "platform/relogio.h"
#include "base/instalacao.h"
#include "permissoes/permissoes.h"
#include "base/utilitarios.h"
#include "base/vb.h"

#include <QDate>

#include <functional>

#include <limits>
#include <map>
#include <optional>
#include <utility>

namespace nerim {

using db::Value;
using namespace plataforma;

// Only its first five characters are read here, for the Versao column of a newly added row.
QString VersaoDoPrograma;

namespace {

// Passed as the last argument of every query and command this file runs, so all of them share one
// value.
constexpr int kTempo = 270;

// Every query, command and table check in this file goes through this accessor.
Camada_BaseDados& base() { return BaseDados(); }

// The first load on a fresh database inserts a row per switch: one
// transaction around the whole load syncs the file once instead of each
// time. Each step runs in its own savepoint, so a failing step is rolled
// back alone and every step that succeeded is kept.
class CargaEmTransacao {
public:
    // The outer transaction opens only when a database exists. If beginTrans throws, banco_ stays
    // null and the object does nothing, so later steps run without savepoints. Only a successful
    // start registers the object as atual_.
    CargaEmTransacao() {
        banco_ = base().BancoDados();
        if (!banco_) return;
        try {
            banco_->beginTrans();
            atual_ = this;
        } catch (const std::exception&) {
            banco_ = nullptr;
        }
    }
    // Committing on scope exit keeps the work even when the load returns early.
    ~CargaEmTransacao() { concluir(); }
    CargaEmTransacao(const CargaEmTransacao&) = delete;
    CargaEmTransacao& operator=(const CargaEmTransacao&) = delete;

    // Null when no load is open; passoQueGrava then runs its step without a savepoint.
    static CargaEmTransacao* atual() { return atual_; }
    // Before the module ends in the middle of the load, keep what is done.
    static void concluirAtual() {
        if (atual_) atual_->concluir();
    }

    // Nests another beginTrans as the step's savepoint. It returns false when that fails, so the
    // caller runs the step unprotected and does not close it. banco_ is set here, because only a
    // started load is ever atual_.
    bool abrirPasso() {
        try {
            banco_->beginTrans();
            ++passos_;
            return true;
        } catch (const std::exception&) {
            return false;
        }
    }
    // passos_ drops before the commit or rollback, so concluir never commits a level already
    // closed, even when that call throws and the error is swallowed.
    void fecharPasso(bool manter) {
        --passos_;
        try {
            if (manter) banco_->commitTrans();
            else banco_->rollback();
        } catch (const std::exception&) {
        }
    }

private:
    // Runs once: the exchange empties banco_, so a second call (concluirAtual and then the
    // destructor) returns early. Open step levels are committed before the outer level; if any
    // commit throws, a rollback is tried and its own error ignored.
    void concluir() {
        if (atual_ == this) atual_ = nullptr;
        if (!banco_) return;
        db::Database* b = std::exchange(banco_, nullptr);
        try {
            // Steps still open (the module ending inside one) are kept too.
            for (; passos_ > 0; --passos_) b->commitTrans();
            b->commitTrans();
        } catch (const std::exception&) {
            try {
                b->rollback();
            } catch (const std::exception&) {
            }
        }
    }
    db::Database* banco_ = nullptr;
    int passos_ = 0;
    // The load that passoQueGrava attaches savepoints to. A started constructor sets it and
    // concluir clears it.
    static inline CargaEmTransacao* atual_ = nullptr;
};

// Writes a loading keeps waiting (configBASE::Adiamento).
int& adiamentos() {
    // Count of live Adiamento objects; while it is above zero, carregar queues its writes instead
    // of running them.
    static int n = 0;
    return n;
}
// Writes queued by carregar, run in order by GravarPendentes.
std::vector<std::function<void()>>& gravacoesPendentes() {
    static std::vector<std::function<void()>> g;
    return g;
}

// One step of the loading: a failure only loses what the step sets.
template <class F>
void passoDaCarga(F&& f) {
    // Only std::exception is caught; any other exception leaves the load.
    try {
        f();
    } catch (const std::exception&) {
    }
}

// A step that writes runs in its own savepoint, rolled back alone when the
// step fails. (Steps that only read have nothing to roll back.)
template <class F>
void passoQueGrava(F&& f) {
    // The step is closed only if it was opened and the same load is still current. If the step
    // ended the load through concluirAtual, as the zero rule does, concluir has already committed
    // that level and it must not be closed twice.
    CargaEmTransacao* t = CargaEmTransacao::atual();
    const bool marcado = t && t->abrirPasso();
    bool ok = true;
    try {
        f();
    } catch (const std::exception&) {
        ok = false;
    }
    if (marcado && CargaEmTransacao::atual() == t) t->fecharPasso(ok);
}

// True for text that Trim reduces to nothing, the empty text included.
bool branco(const QString& s) { return Trim(s).isEmpty(); }

// Reading through 64 bits lets an out-of-range number throw ErroVB(6) instead of wrapping: 40000
// exceeds 32767 and throws.
qint16 paraInteiro16(const Value& v) {
    const std::int64_t n = v.toInt64();
    if (n < std::numeric_limits<qint16>::min() || n > std::numeric_limits<qint16>::max()) throw ErroVB(6);
    return static_cast<qint16>(n);
}

// Same check for 32-bit members: 3000000000 throws.
qint32 paraInteiro32(const Value& v) {
    const std::int64_t n = v.toInt64();
    if (n < std::numeric_limits<qint32>::min() || n > std::numeric_limits<qint32>::max()) throw ErroVB(6);
    return static_cast<qint32>(n);
}

// A number 0, or a text column's value that reads as 0 ("0", " 0,0 ").
bool valeZero(const Value& v) {
    if (v.isNumeric()) return v.toDouble() == 0;
    if (v.kind() != Value::Kind::Text) return false;
    bool numero = false;
    // The comma becomes a point so that "0,0" parses; text that is not a number, such as "abc", is
    // not zero.
    const double d = Trim(v.toText()).replace(u',', u'.').toDouble(&numero);
    return numero && d == 0;
}

// The value that a Null (or, by rule, a blank, empty or zero) field stands for.
Value substituto(const configBASE::Campo& c, const Value& lido) {
    using R = configBASE::Regra;
    // ComoGravado keeps even Null. Every other rule turns Null into the default, and the switch
    // adds one more case: PadraoTambemSeZero turns " 0,0 " into the default, while
    // PadraoTambemSeVazio keeps " " because it is not empty.
    if (c.regra == R::ComoGravado) return lido;
    // The default is built as text whatever the member's type; atribuir then converts it.
    const Value padrao(QString::fromUtf16(c.padrao));
    if (lido.isNull()) return padrao;
    switch (c.regra) {
    case R::PadraoTambemSeBranco: return branco(lido.toText()) ? padrao : lido;
    case R::PadraoTambemSeVazio: return lido.toText().isEmpty() ? padrao : lido;
    case R::PadraoTambemSeZero: return valeZero(lido) ? padrao : lido;
    default: return lido;
    }
}

// Dispatches on the member-pointer type held in Membro. Integers are range-checked, Moeda goes
// through toCurrency, and text members reject Null with ErroVB(94), so a Null text column under
// ComoGravado leaves the member unchanged.
void atribuir(configBASE& cfg, const configBASE::Membro& m, const Value& v) {
    std::visit(
        [&](auto membro) {
            using T = std::remove_cvref_t<decltype(cfg.*membro)>;
            if constexpr (std::is_same_v<T, qint16>) cfg.*membro = paraInteiro16(v);
            else if constexpr (std::is_same_v<T, qint32>) cfg.*membro = paraInteiro32(v);
            else if constexpr (std::is_same_v<T, Moeda>) cfg.*membro = v.toCurrency();
            else {
                if (v.isNull()) throw ErroVB(94);
                cfg.*membro = v.toText();
            }
        },
        m);
}

// Reverse of atribuir for the savers: each member is wrapped in the Value kind that matches its
// C++ type.
Value valorDe(const configBASE& cfg, const configBASE::Membro& m) {
    return std::visit(
        [&](auto membro) -> Value {
            using T = std::remove_cvref_t<decltype(cfg.*membro)>;
            if constexpr (std::is_same_v<T, qint16>) return Value::integer(cfg.*membro);
            else if constexpr (std::is_same_v<T, qint32>) return Value::longInt(cfg.*membro);
            else if constexpr (std::is_same_v<T, Moeda>) return Value::currency(cfg.*membro);
            else return Value(cfg.*membro);
        },
        m);
}

// Linear search of Campos by exact column name. An unknown name throws ErroVB(5), so a misspelt
// kTaxas entry makes GravacaoGeral throw before update.
const configBASE::Campo& campo(const char* nome) {
    for (const auto& c : configBASE::Campos())
        if (qstrcmp(c.campo, nome) == 0) return c;
    throw ErroVB(5);
}

// The scrambled form of the default manager password (see docs/settings.md).
QString senhaGerentePadrao() { return instalacao().senhaGerentePadrao; }

// The date part of agora(), the clock behind every date check in this file.
QDate hoje() { return agora().date(); }

// False when the trimmed text does not parse as a date or gives an invalid QDate.
bool lerData(const QString& texto, QDate* d) {
    double dia = 0;
    if (!db::parseDateText(Trim(texto), &dia)) return false;
    *d = db::fromDayNumber(dia).date();
    return d->isValid();
}

} // namespace

// The first call runs the whole load inside the constructor. The pointer is never deleted, so
// ~configBASE does not run for this instance.
configBASE& ConfigBase() {
    static configBASE* unico = new configBASE; // lives until the process ends
    return *unico;
}

configBASE::configBASE() { carregar(); }

// carregar resets rsConfig_ when it completes, so this only closes a row left open by a load that
// ended early. Errors are swallowed so that the destructor cannot throw.
configBASE::~configBASE() {
    try {
        if (rsConfig_) rsConfig_->close();
    } catch (...) {
    }
}

// The text is uppercased first, so only capital accented letters need mapping: "Família" becomes
// "FAMÍLIA" and then "FAMILIA", the text the AplicacaoFamilia rule compares with.
QString configBASE::SemAcentos(const QString& texto) {
    return TrocarCaracteres(UCase(texto), {
                                              {u"ÁÃÂÀ", u'A'}, {u"ÉÊÈ", u'E'}, {u"ÍÌÎ", u'I'}, {u"ÓÔÕÒ", u'O'},
                                              {u"ÚÙÛ", u'U'},  {u"Ç", u'C'},   {u"º", u'o'},   {u"ª", u'a'},
                                              {u"§", u'P'},    {u"´", u'\''},
                                          });
}

// True only when the flag is set and the sublimit is not exceeded; it must run again after either
// one changes.
void configBASE::Sub_Ajusta_CRT() { SimplesNacional = FlagSimplesNacional && !ExcessoSublimite; }

// True when today lies from Hvinicio inclusive to Hvfinal exclusive and UFLocal is one of the
// listed codes. Dates that cannot be read give false. Only ErroNumerado is caught here; other
// errors reach the caller.
bool configBASE::Func_Estou_Agora_Em_Horario_Verao() {
    try {
        QDate inicio, fim;
        if (!lerData(Hvinicio, &inicio) || !lerData(Hvfinal, &fim)) return false;
        const QDate d = hoje();
        if (!(inicio <= d && d < fim)) return false;
        static const QStringList estados{"RS", "SC", "PR", "SP", "RJ", "ES", "MG", "GO", "DF", "MS", "MT"};
        return estados.contains(UFLocal);
    } catch (const ErroNumerado& e) {
        MsgBox(QStringLiteral("Ocorreu o erro ") + QString::number(e.numero()) + QStringLiteral(" - ") + e.descricao() +
               QStringLiteral("\nconfigBASE.Func_Estou_Agora_Em_Horario_Verao"));
        return false;
    }
}

// Falls back to today when the query returns no row or MAX is Null, that is, when the table has no
// dated invoice.
void configBASE::Sub_Carregar_Data_Ultima_Nota() {
    passoDaCarga([&] {
        auto rs = base().CONSULTA_Carregar(QStringLiteral("SELECT MAX(dia) AS DataMax FROM Tabela_Nota1 "), false, true, kTempo);
        if (!rs) return;
        QDate dia = hoje();
        if (!rs->eof()) {
            const Value v = rs->value(QStringLiteral("DataMax"));
            if (!v.isNull()) dia = v.toDateTime().date();
        }
        rs->close();
        // A last invoice in the future (a clock set back) wins over the clock.
        DataUltimaVenda = dia < hoje() ? hoje().toString(QStringLiteral("dd/MM/yyyy")) : dia.toString(QStringLiteral("dd/MM/yyyy"));
    });
}

// Default for a switch that has no stored row. IgualA and ContrarioDe read fonte, which must be a
// switch set earlier in the walk. Falso and any other value give false.
bool configBASE::padraoDe(const Chave& c) const {
    switch (c.padrao) {
    case Padrao::Verdadeiro: return true;
    case Padrao::IgualA: return this->*c.fonte;
    case Padrao::ContrarioDe: return !(this->*c.fonte);
    default: return false;
    }
}

// Each derived value is recomputed right after the entry it hangs on is read, so it sees the
// newest value.
void configBASE::executarDepois(Depois d) {
    switch (d) {
    case Depois::AjustarCRT: Sub_Ajusta_CRT(); break;
    case Depois::MascaraPreco:
        // With TrabalharPreco4Casas the mask is "###,###,##0.0000", otherwise "###,###,##0.00".
        Mascara_Preco = QStringLiteral("###,###,##") + QStringLiteral("0.00") + (TrabalharPreco4Casas ? QStringLiteral("00") : QString());
        break;
    case Depois::AplicacaoFamilia: bAplicacao_Familia = SemAcentos(DescricaoAplicacao) == QStringLiteral("FAMILIA"); break;
    case Depois::RegraZero:
        // A zero unit read while a database is open stops the program. The load is committed
        // first, then the message is shown and Encerrar is called.
        if (MinhaUN == 0) {
            if (base().BancoDados()) {
                CargaEmTransacao::concluirAtual();
                MsgBox(QStringLiteral("A unidade de negócio está com valor zero, não é possível prosseguir!"), vbCritical);
                Encerrar(0);
            }
            // Without a database nothing could be read: work as unit 1.
            MinhaUN = 1;
        }
        // Switches are all read before fields, so UNPadraoTodas is already loaded: it gives -1,
        // otherwise MinhaUN 3 gives 3.
        MinhaUNPadrao = UNPadraoTodas ? -1 : MinhaUN;
        break;
    case Depois::Separador: COLETOR_Separador = QStringLiteral(","); break;
    // Needs both IDToken and Token to be non-blank; either one blank gives false.
    case Depois::UtilizaCFE: UtilizaCFE = !branco(IDToken) && !branco(Token); break;
    case Depois::HorarioVerao: Estou_em_HV = Func_Estou_Agora_Em_Horario_Verao(); break;
    case Depois::Nada: break;
    }
}

// The steps run in a fixed order: open the row, add a default row to an empty table, fill a Null
// password, read the switches, read the fields, then the table and schema checks. A failing step
// only loses its own members, which keep their header initializers.
void configBASE::carregar() {
    CargaEmTransacao transacao;
    // A failure here leaves rsConfig_ empty. The next two steps then return at once, and each
    // field read throws ErroVB(91).
    passoDaCarga([&] { rsConfig_ = base().CONSULTA_Carregar(QStringLiteral("TABELA_CONFIG"), true, true, kTempo); });
    passoQueGrava([&] {
        // Only an opened but empty table gets a row. moveFirst puts the cursor on it, so the field
        // reads below see these values.
        if (!rsConfig_ || !rsConfig_->eof()) return;
        const std::pair<const char*, Value> novaLinha[] = {
            {"Situacao_Tributaria_ICM_Saida_NE", Value("00")}, {"Aliquota_ICM_Saida_NE", Value::longInt(17)},
            {"Base_ICM_Saida_NE", Value::longInt(100)},        {"MargemLucro", Value::longInt(60)},
            {"UF", Value("RS")},                               {"Tamanho_codigo", Value::longInt(4)},
            {"Desconto", Value::longInt(0)},                   {"UltimoCodPro", Value::longInt(0)},
            {"TaxaJuros", Value::longInt(0)},                  {"imposto", Value::longInt(0)},
            {"DigitosInicio", Value::longInt(2)},              {"DigitosCodigo", Value::longInt(4)},
            {"DigitosPreco", Value::longInt(7)},               {"Percent1", Value::longInt(0)},
            {"Percent2", Value::longInt(0)},                   {"Percent3", Value::longInt(0)},
            {"TabPreco1", Value::longInt(0)},                  {"TabPreco2", Value::longInt(0)},
            {"TabPreco3", Value::longInt(0)},                  {"ICM_Frete", Value::longInt(0)},
            {"Versao", Value(VersaoDoPrograma.left(5))},       {"MINHA_UN", Value::longInt(0)},
            {"Dias_Folga", Value::longInt(0)},                 {"Senha", Value(senhaGerentePadrao())},
            {"DiasJuros", Value::longInt(0)},                  {"DescricaoAplicacao", Value("Aplicação")},
            {"Aliquota_PIS", Value::longInt(0)},               {"Aliquota_Cofins", Value::longInt(0)},
            {"Multa", Value::longInt(0)},                      {"Coletor_Arquivo", Value("Produto")},
            {"Coletor_Codigo", Value::longInt(14)},            {"Coletor_Quantidade", Value::longInt(6)},
            {"BACKUP_QuandoFoiUltimo", Value("")},             {"BACKUP_Onde", Value("")},
        };
        rsConfig_->addNew();
        for (const auto& [nome, valor] : novaLinha) rsConfig_->setValue(QString::fromUtf8(nome), valor);
        rsConfig_->update();
        rsConfig_->moveFirst();
    });
    passoQueGrava([&] {
        // Runs only when the stored password is Null. Single quotes are doubled so the text stays
        // one SQL literal.
        if (!rsConfig_ || !rsConfig_->value(QStringLiteral("Senha")).isNull()) return;
        const QString sql = QStringLiteral("UPDATE TABELA_CONFIG SET SENHA = '") +
                            QString(senhaGerentePadrao()).replace(u'\'', QStringLiteral("''")) + u'\'';
        // The statement is captured by value so the write can still run after carregar returns,
        // when it is deferred.
        const auto gravar = [sql] {
            QString texto = sql;
            base().COMANDO_Executar(texto, true, false, true, kTempo);
        };
        if (adiamentos() > 0) gravacoesPendentes().push_back(gravar);
        else gravar();
    });
    // The switches: all stored rows in one query, then the walk in their
    // order (a default may follow a switch read before it); the missing rows
    // are written by one statement. Should it fail, the walk is made again
    // writing them one at a time, so that only a row that cannot be written
    // loses its switch (left False), as when each was read on its own.
    std::optional<std::map<long, Value>> guardadas;
    // A failure leaves guardadas empty. Every switch read then throws ErroVB(91) before adding to
    // faltando, so all switches stay false, nothing is written, and each Depois action still runs.
    passoDaCarga([&] { guardadas = Func_Ler_Habilitacoes(0); });
    const auto percorrer = [&](bool umaAUma) {
        std::vector<std::pair<long, bool>> faltando;
        for (const Chave& c : Chaves()) {
            const auto ler = [&] {
                if (!guardadas) throw ErroVB(91);
                const auto lida = guardadas->find(c.codigo);
                if (lida != guardadas->end()) {
                    // A stored Null is an error that leaves the member as it was.
                    if (lida->second.isNull()) throw ErroVB(94);
                    this->*c.membro = lida->second.toBool();
                    return;
                }
                const bool valor = padraoDe(c);
                if (umaAUma) {
                    // Preset false so that a throwing write, which skips the assignment below,
                    // leaves the switch false.
                    this->*c.membro = false;
                    Sub_Incluir_Habilitacoes({{c.codigo, valor}}, 0);
                } else {
                    faltando.emplace_back(c.codigo, valor);
                }
                this->*c.membro = valor;
            };
            if (umaAUma) passoQueGrava(ler);
            else passoDaCarga(ler);
            // The action runs even when the read failed, using whatever value the member holds.
            passoDaCarga([&] { executarDepois(c.depois); });
        }
        return faltando;
    };
    // The first pass only reads; faltando gets one (code, default) pair per missing row.
    const auto faltando = percorrer(false);
    bool gravadas = faltando.empty();
    // When deferred, the batch is queued and each member keeps its default as if written. If the
    // batch fails later, each row is retried alone in its own savepoint.
    if (!gravadas && adiamentos() > 0) {
        gravacoesPendentes().push_back([faltando] {
            try {
                Sub_Incluir_Habilitacoes(faltando, 0);
            } catch (const std::exception&) {
                for (const auto& linha : faltando) passoQueGrava([&] { Sub_Incluir_Habilitacoes({linha}, 0); });
            }
        });
        gravadas = true;
    }
    // gravadas turns true only after the batch returns. A throw leaves it false and triggers a
    // second walk, which rereads every switch from guardadas and writes the missing rows one at a
    // time.
    if (!gravadas) passoQueGrava([&] {
        Sub_Incluir_Habilitacoes(faltando, 0);
        gravadas = true;
    });
    if (!gravadas) percorrer(true);
    // Fields come after all switches, so a field's action, such as RegraZero, sees switches that
    // are already loaded.
    for (const Campo& c : Campos()) {
        passoDaCarga([&] {
            if (!rsConfig_) throw ErroVB(91);
            atribuir(*this, c.membro, substituto(c, rsConfig_->value(QString::fromUtf8(c.campo))));
        });
        passoDaCarga([&] { executarDepois(c.depois); }); // the ending of the zero rule passes through
    }
    // The row is released before the later queries; from here on rsConfig_ is empty.
    passoDaCarga([&] {
        if (rsConfig_) rsConfig_->close();
    });
    rsConfig_.reset();
    LegendaTicket = PermiteTickets ? QStringLiteral("Ticket") : QStringLiteral("Depósito");
    passoDaCarga([&] {
        auto rs = base().CONSULTA_Carregar(QStringLiteral("SELECT COUNT(CODIGO) FROM TABELA_GRADE"), false, true, kTempo);
        if (!rs) return;
        // The count is the first column, and any positive count sets TemProduto_Grade.
        TemProduto_Grade = rs->fields().item(0).value().toInt64() > 0;
        rs->close();
    });
    // Set false before the check, so a throwing Existe_Tabela leaves false.
    UtilizaSPED = false;
    passoDaCarga([&] { UtilizaSPED = base().Existe_Tabela(QStringLiteral("TABELA_SPED_CONTABILISTA")); });
    passoDaCarga([&] { TemBaseOS = base().Existe_Campo(QStringLiteral("TABELA_OS"), QStringLiteral("NUMERONF")); });
    // Always false after a load; nothing here reads it from the database.
    SoClientesDaMinhaUN = false;
    Sub_Carregar_Data_Ultima_Nota();
}

// Guards may nest: only the destructor that brings the count back to zero replays the queue.
configBASE::Adiamento::Adiamento() { ++adiamentos(); }

configBASE::Adiamento::~Adiamento() {
    if (--adiamentos() == 0) GravarPendentes();
}

// Returns at once when nothing is queued. The queue is taken and emptied before any write runs.
// All replayed writes share one transaction, and each one has its own savepoint.
void configBASE::GravarPendentes() {
    if (gravacoesPendentes().empty()) return;
    const auto gravacoes = std::exchange(gravacoesPendentes(), {});
    CargaEmTransacao transacao;
    for (const auto& gravar : gravacoes) passoQueGrava(gravar);
}

// ---- savers -------------------------------------------------------------------

namespace {

// Opens the row for writing as the loading does; `criar` adds one to an empty table.
std::unique_ptr<db::Recordset> abrirParaGravar(bool criar) {
    // An empty table is an error unless criar is set: only GravacaoGeral passes true, and the
    // other savers throw EngineError 3021.
    auto rs = base().CONSULTA_Carregar(QStringLiteral("TABELA_CONFIG"), true, true, kTempo);
    if (!rs) throw ErroVB(91);
    if (rs->eof()) {
        if (!criar) throw db::EngineError(3021, db::errorDescription(3021));
        rs->addNew();
    } else {
        // The existing row is put in edit mode; the caller must call update to store its changes.
        rs->edit();
    }
    return rs;
}

// Rate and value pairs: "P" marks a percentage rate, anything else a fixed value.
struct TaxaOuValor {
    // Column whose text selects the mode; only "P" means a percentage rate.
    const char* calculo;
    // Rate column, kept only in percentage mode and otherwise stored as zero.
    const char* aliquota;
    // Fixed-value column, kept only outside percentage mode and otherwise stored as zero.
    const char* valor;
};
// Every name here must exist in Campos, because GravacaoGeral looks each one up with campo.
const TaxaOuValor kTaxas[] = {
    {"Calculo_IPI", "Aliquota_IPI_Saida", "Valor_IPI"},
    {"Calculo_PIS", "Aliquota_PIS", "Valor_PIS"},
    {"Calculo_PIS_Entrada", "Aliquota_PIS_Entrada", "Valor_PIS_Entrada"},
    {"Calculo_Cofins", "Aliquota_Cofins", "Valor_Cofins"},
    {"Calculo_Cofins_Entrada", "Aliquota_Cofins_Entrada", "Valor_Cofins_Entrada"},
};

} // namespace

// Every Campos member is written first. Then, for each kTaxas entry, the one of rate and value
// that the mode does not use is zeroed; these writes replace the values the first loop set.
// Calculo_PIS "P" with rate 1,65 and value 0,50 stores rate 1,65 and value 0.
void configBASE::GravacaoGeral() {
    auto rs = abrirParaGravar(true);
    // The first four only their own savers write; the last three are
    // written once below, trimmed and cut to their columns' widths.
    static const char* const foraDoLaco[] = {"BACKUP_QuandoFoiUltimo", "BACKUP_Onde", "Hvinicio", "Hvfinal",
                                             "SerieNFE", "IDToken", "Token"};
    for (const Campo& c : Campos()) {
        if (std::any_of(std::begin(foraDoLaco), std::end(foraDoLaco),
                        [&](const char* n) { return qstrcmp(n, c.campo) == 0; }))
            continue;
        rs->setValue(QString::fromUtf8(c.campo), valorDe(*this, c.membro));
    }
    for (const auto& t : kTaxas) {
        const bool percentual = valorDe(*this, campo(t.calculo).membro).toText() == QStringLiteral("P");
        const Value aliquota = valorDe(*this, campo(t.aliquota).membro), valor = valorDe(*this, campo(t.valor).membro);
        rs->setValue(QString::fromUtf8(t.aliquota), percentual ? aliquota : Value::currency(Moeda()));
        rs->setValue(QString::fromUtf8(t.valor), percentual ? Value::currency(Moeda()) : valor);
    }
    // Blank text stores the default caption; the member itself is left unchanged.
    auto legenda = [&](const char* nome, const QString& valor, const char* padrao) {
        rs->setValue(QString::fromUtf8(nome), Value(branco(valor) ? QString::fromUtf8(padrao) : valor));
    };
    legenda("DescricaoAplicacao", DescricaoAplicacao, "Aplicação");
    legenda("Legenda_Gerente", NomeGerente, "Gerente");
    legenda("Legenda_Agrupamento", AgrupamentoPDO, "Ambientes");
    // A SerieNFE of " 0012 " is stored as "001".
    rs->setValue(QStringLiteral("SerieNFE"), Value(Trim(SerieNFE).left(3)));
    rs->setValue(QStringLiteral("IDToken"), Value(Trim(IDToken).left(6)));
    rs->setValue(QStringLiteral("Token"), Value(Trim(Token).left(36)));
    rs->update();
    rs->close();
    // Switches are written after the row is updated and closed, so a failing switch throws with
    // the row already stored.
    for (const Chave& c : Chaves()) Func_Verifica_Habilitacao(c.codigo, 0, true, this->*c.membro);
}

// Like the other narrow savers below, this needs an existing row and changes only its own columns.
void configBASE::GravacaoUltimoCodigoProduto() {
    auto rs = abrirParaGravar(false);
    rs->setValue(QStringLiteral("UltimoCodPro"), Value::longInt(UltimoCodigoProduto));
    rs->update();
    rs->close();
}

void configBASE::SalvarTamanhoDataAviso() {
    auto rs = abrirParaGravar(false);
    rs->setValue(QStringLiteral("TAMANHO_DataAviso"), Value::longInt(TAMANHO_DataAviso));
    rs->update();
    rs->close();
}

void configBASE::GravacaoBackup() {
    auto rs = abrirParaGravar(false);
    rs->setValue(QStringLiteral("BACKUP_QuandoFoiUltimo"), Value(BACKUP_QuandoFoiUltimo));
    rs->setValue(QStringLiteral("BACKUP_Onde"), Value(BACKUP_Onde));
    rs->update();
    rs->close();
}

void configBASE::Gravacao_Horario_Verao() {
    auto rs = abrirParaGravar(false);
    rs->setValue(QStringLiteral("Hvinicio"), Value(Hvinicio));
    rs->setValue(QStringLiteral("Hvfinal"), Value(Hvfinal));
    rs->update();
    rs->close();
    // Recomputed because the new dates may move today into or out of the range.
    Estou_em_HV = Func_Estou_Agora_Em_Horario_Verao();
}

// The member is set before the write, so it keeps the new value even when
// Func_Verifica_Habilitacao throws.
void configBASE::Sub_Grava_Contingencia(bool Temp_Contingencia_FS_DA) {
    Contingencia_FS_DA = Temp_Contingencia_FS_DA;
    Func_Verifica_Habilitacao(9131, 0, true, Contingencia_FS_DA);
}

} // namespace nerim
