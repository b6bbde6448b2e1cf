#pragma once
// The day's consultation of a barcode is a claim that one program wins
// (Tabela_Pradex_Reserva, unique on Codigo and Dia): the module and the
// catalogue review on one database never ask the service twice for it, nor
// store it twice. The winner posts and stores; its claim goes when its row
// is stored or its exchange failed. A loser waits for the winner's row and
// uses that answer. A claim whose program is gone (same machine: its process
// ended; any machine: older than kReservaVencida) is taken over.
#include <QString>

#include <chrono>

namespace nerim {

enum class Reserva {
    Ganha,        // this program asks
    Perdida,      // another living program asks: wait for its row
    Indisponivel, // claims cannot be written here (no table, no rights, a lock): asked as before
};

inline constexpr std::chrono::minutes kReservaVencida{10};

// Creates the claims table when it is missing (errors ignored: without it
// the consultation goes on as before) and forgets earlier days' claims.
void Sub_Verifica_Tabela_Reserva();

// Claims today's consultation of the barcode for this program.
Reserva Func_Reservar_Consulta(const QString& codigo);

// True while another living program holds today's claim of the barcode.
bool Func_Reservada_Por_Outro(const QString& codigo);

// Gives up this program's claim of the barcode (nothing when it holds none).
void Sub_Liberar_Consulta(const QString& codigo);
// Gives up every claim this program holds (its end).
void Sub_Liberar_Reservas();

// Inside a transaction (the review's batch) the claims given up wait for its
// commit: no other program sees them go before then anyway. Sub_Liberar_Adiadas
// deletes them together, inside the transaction, and then stops deferring.
void Sub_Adiar_Liberacoes();
void Sub_Liberar_Adiadas();

// This program's name in a claim: machine, process and its start.
QString Func_Dono_Reserva();

// Tests: forget what this process holds.
void reiniciarReservas();

} // namespace nerim
