#include "service/reserva.h"

#include "data/camada_basedados.h"
#include "platform/relogio.h"
#include "base/registro.h"
#include "base/utilitarios.h"
#include "base/vb.h"

#include <QFile>
#include <QScopeGuard>
#include <QSet>
#include <QSysInfo>

#include <unistd.h>

#include <algorithm>
#include <utility>

namespace nerim {

namespace {

using dados::EntreAspas;

constexpr std::int16_t kTempo = 270;
const QString kTabela = QStringLiteral("Tabela_Pradex_Reserva");

QSet<QString>& minhas() {
    static QSet<QString> s;
    return s;
}

// Given up inside the transaction under way, not yet deleted (in order).
struct Adiadas {
    bool ligado = false;
    QStringList chaves;
};
Adiadas& adiadas() {
    static Adiadas a;
    return a;
}

QString chave(const QString& codigo) { return UCase(Trim(codigo)); }
QString hojeIso() { return plataforma::agora().toString(QStringLiteral("yyyy-MM-dd")); }
QString agoraIso() { return plataforma::agora().toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")); }

// When the process started (clock ticks since boot), so that a reused
// process number is not taken for the claim's owner.
QString inicioDoProcesso(const QString& pid) {
    QFile f(QStringLiteral("/proc/") + pid + QStringLiteral("/stat"));
    if (!f.open(QIODevice::ReadOnly)) return {};
    const QByteArray t = f.readAll();
    const qsizetype fecha = t.lastIndexOf(')');
    if (fecha < 0) return {};
    const QList<QByteArray> campos = t.mid(fecha + 2).split(' ');
    return campos.size() > 19 ? QString::fromLatin1(campos[19]) : QString();
}

QString ondeEQuem(const QString& codigo) {
    return QStringLiteral(" Where Codigo = ") + EntreAspas(chave(codigo)) + QStringLiteral(" And Dia = ") +
           EntreAspas(hojeIso());
}

// The count of the caller's last statement is kept: the review reads it.
void executar(QString sql) {
    Camada_BaseDados& b = BaseDados();
    const auto afetados = b.RegistrosAfetados;
    const auto volta = qScopeGuard([&] { b.RegistrosAfetados = afetados; });
    b.COMANDO_Executar(sql, true, false, true, kTempo);
}

bool inserir(const QString& codigo) {
    try {
        executar(QStringLiteral("Insert Into ") + kTabela + QStringLiteral(" (Codigo, Dia, Dono, Momento) Values (") +
                 EntreAspas(chave(codigo)) + u',' + EntreAspas(hojeIso()) + u',' + EntreAspas(Func_Dono_Reserva()) +
                 u',' + EntreAspas(agoraIso()) + u')');
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

struct Atual {
    bool lida = false;  // the claims could be read
    bool existe = false;
    QString dono, momento;
};

Atual ler(const QString& codigo) {
    Atual a;
    try {
        auto rs = BaseDados().CONSULTA_Carregar(
            QStringLiteral("Select Dono, Momento From ") + kTabela + ondeEQuem(codigo), false, true, kTempo);
        if (!rs) return a;
        a.lida = true;
        if (!rs->eof()) {
            a.existe = true;
            a.dono = rs->value(QStringLiteral("Dono")).toText();
            a.momento = rs->value(QStringLiteral("Momento")).toText();
        }
        rs->close();
    } catch (const std::exception&) {
    }
    return a;
}

// The claim's program is gone: its process ended on this machine, or the
// claim is older than any exchange.
bool vencida(const Atual& a) {
    const QStringList partes = a.dono.split(u':');
    if (partes.size() >= 3 && partes[0] == QSysInfo::machineHostName()) {
        const QString pid = partes[partes.size() - 2];
        const QString inicio = inicioDoProcesso(pid);
        if (inicio.isEmpty() || inicio != partes.last()) return true;
    }
    const QDateTime quando = QDateTime::fromString(a.momento + u'Z', Qt::ISODate);
    return !quando.isValid() ||
           quando.secsTo(plataforma::agora().toUTC()) >
               std::chrono::duration_cast<std::chrono::seconds>(kReservaVencida).count();
}

void semReservas(const QString& causa) {
    // Said once: the consultations go on as before.
    static bool dito = false;
    if (dito) return;
    dito = true;
    GravarErroSemAviso(QStringLiteral("A reserva das consultas do dia (") + kTabela +
                           QStringLiteral(") não pôde ser usada; outro programa na mesma base poderá consultar o "
                                          "mesmo produto: ") +
                           causa,
                       QStringLiteral("ModuleWeb.Func_Reservar_Consulta"));
}

} // namespace

QString Func_Dono_Reserva() {
    static const QString dono = [] {
        const QString pid = QString::number(::getpid());
        return QSysInfo::machineHostName() + u':' + pid + u':' + inicioDoProcesso(pid);
    }();
    return dono;
}

void Sub_Verifica_Tabela_Reserva() {
    try {
        Camada_BaseDados& b = BaseDados();
        if (!b.Existe_Tabela(kTabela)) {
            b.Est_Tabela_Criar(kTabela,
                               QStringLiteral("Codigo TEXT(50), Dia TEXT(10), Dono TEXT(120), Momento TEXT(19)"), true);
            b.Est_Indice_Criar(kTabela, QStringLiteral("Codigo,Dia"), QStringLiteral("CodigoDia"), true, false, true);
            b.ESTRUTURA_Executar(false);
            b.BASE_Refresh();
        }
        if (!b.Existe_Tabela(kTabela)) return;
        // A read first: the start writes nothing when there is nothing old.
        const QString antigas = kTabela + QStringLiteral(" Where Dia < ") + EntreAspas(hojeIso());
        auto rs = b.CONSULTA_Carregar(QStringLiteral("Select Codigo From ") + antigas, false, true, kTempo);
        const bool ha = rs && !rs->eof();
        if (rs) rs->close();
        if (ha) executar(QStringLiteral("Delete From ") + antigas);
    } catch (const std::exception& e) {
        semReservas(QString::fromUtf8(e.what()));
    }
}

Reserva Func_Reservar_Consulta(const QString& codigo) {
    if (Trim(codigo).isEmpty()) return Reserva::Indisponivel;
    if (minhas().contains(chave(codigo))) return Reserva::Ganha;
    // Given up in this transaction and not deleted yet: the row is still ours.
    if (adiadas().chaves.removeOne(chave(codigo))) {
        minhas().insert(chave(codigo));
        return Reserva::Ganha;
    }
    for (int tentativa = 0; tentativa < 2; ++tentativa) {
        if (inserir(codigo)) {
            minhas().insert(chave(codigo));
            return Reserva::Ganha;
        }
        // Refused: a claim of today stands, or claims cannot be written.
        const Atual a = ler(codigo);
        if (!a.lida || !a.existe) {
            semReservas(a.lida ? QStringLiteral("a reserva não pôde ser gravada") : QStringLiteral("a tabela não pôde ser lida"));
            return Reserva::Indisponivel;
        }
        if (a.dono == Func_Dono_Reserva()) {
            minhas().insert(chave(codigo));
            return Reserva::Ganha;
        }
        if (!vencida(a)) return Reserva::Perdida;
        // Taken over: only the program that deletes that owner's claim and
        // then inserts its own wins.
        try {
            executar(QStringLiteral("Delete From ") + kTabela + ondeEQuem(codigo) + QStringLiteral(" And Dono = ") +
                     EntreAspas(a.dono));
        } catch (const std::exception&) {
            return Reserva::Perdida;
        }
    }
    return Reserva::Perdida;
}

bool Func_Reservada_Por_Outro(const QString& codigo) {
    const Atual a = ler(codigo);
    return a.lida && a.existe && a.dono != Func_Dono_Reserva() && !vencida(a);
}

void Sub_Liberar_Consulta(const QString& codigo) {
    if (!minhas().remove(chave(codigo))) return;
    if (adiadas().ligado) {
        adiadas().chaves.append(chave(codigo));
        return;
    }
    try {
        executar(QStringLiteral("Delete From ") + kTabela + ondeEQuem(codigo) + QStringLiteral(" And Dono = ") +
                 EntreAspas(Func_Dono_Reserva()));
    } catch (const std::exception&) {
        // Left behind, it is taken over once this program has ended.
    }
}

void Sub_Liberar_Reservas() {
    const QSet<QString> todas = minhas();
    for (const QString& c : todas) Sub_Liberar_Consulta(c);
}

void Sub_Adiar_Liberacoes() { adiadas().ligado = true; }

void Sub_Liberar_Adiadas() {
    Adiadas& a = adiadas();
    a.ligado = false;
    const QStringList chaves = std::exchange(a.chaves, {});
    // A few hundred codes a statement: one shape for a full batch.
    constexpr qsizetype kPorComando = 200;
    for (qsizetype i = 0; i < chaves.size(); i += kPorComando) {
        QString lista;
        for (qsizetype j = i; j < std::min(chaves.size(), i + kPorComando); ++j) {
            if (j > i) lista += u',';
            lista += EntreAspas(chaves[j]);
        }
        try {
            executar(QStringLiteral("Delete From ") + kTabela + QStringLiteral(" Where Dia = ") + EntreAspas(hojeIso()) +
                     QStringLiteral(" And Dono = ") + EntreAspas(Func_Dono_Reserva()) + QStringLiteral(" And Codigo In (") +
                     lista + u')');
        } catch (const std::exception&) {
            // Left behind, they are taken over once this program has ended.
        }
    }
}

void reiniciarReservas() {
    minhas().clear();
    adiadas() = {};
}

} // namespace nerim
