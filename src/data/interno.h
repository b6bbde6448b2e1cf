#pragma once
// Pieces shared by the data layer's own files.
#include "data/camada_basedados.h"
