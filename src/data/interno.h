#pragma once
// Pieces shared by the data layer's own files.
#include "data/camada_basedados.h"

#include <QLockFile>

#include <memory>

namespace nerim::dados {

// Held while this user's private copy of a SQL Server mode database is
// checked, replaced, closed or reopened: between another instance's look at
// the copy's lock file and its opening of the copy, this one would delete
// or replace the copy under it. Nested holds in one process are one.
class TravaDaCopia {
public:
    TravaDaCopia();
    ~TravaDaCopia();
    TravaDaCopia(const TravaDaCopia&) = delete;
    TravaDaCopia& operator=(const TravaDaCopia&) = delete;

private:
    std::unique_ptr<QLockFile> trava_;
};

} // namespace nerim::dados
