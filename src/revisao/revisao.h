#pragma once
// The catalogue review: every product of the host database (or of a list)
// consulted by barcode as a single consultation does it, with the answer
// stored as its history row and compared as the consultation window compares
// it; a report of the products whose tax fields differ. No display is needed
// and no product is ever written: the host applies changes.
#include "revisao/opcoes.h"
#include "revisao/painel.h"

#include <atomic>

namespace nerim::revisao {

// Runs the review; the exit status: 0 when every product got an answer, 1
// when some failed or the run stopped, 2 for a wrong call. `interromper`
// (set by Ctrl+C) lets the requests under way finish and store, then writes
// the report of what was done.
int Revisar(const Opcoes& opcoes, std::atomic<bool>& interromper, Painel& painel);

} // namespace nerim::revisao
