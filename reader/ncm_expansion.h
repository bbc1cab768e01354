// Limits of the NCM list expansion, shared with its tests and benchmarks.
#pragma once

#include <cstdint>

namespace rolvane {

// A real chapter range names at most 97 codes; a range beyond this fails the query with
// EFaixaNCMError instead of filling memory.
inline constexpr int64_t kMaxCodigosPorFaixa = 100000;

// Each pass may create at most this much in new items (see TOrcamentoItens).
inline constexpr int64_t kMaxBytesExpandidos = int64_t{512} << 20;

}  // namespace rolvane
