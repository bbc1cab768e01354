// Every bound the reader puts on its input and on what it makes of it. A crafted page or an
// endless stream would otherwise exhaust memory; the council's real page stays far below
// each of them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace rolvane {

// A page, downloaded or saved: the real page is a few megabytes.
inline constexpr size_t kMaxBytesDaPagina = size_t{256} << 20;

// The head of one server answer (status line, header lines and the blank line), together
// with a chunked body's trailer.
inline constexpr size_t kMaxBytesDoCabecalho = size_t{1} << 20;

// The cookies one download keeps (RFC 6265, section 6.1): the oldest give way first.
inline constexpr size_t kMaxCookiesPorHost = 50;
inline constexpr size_t kMaxCookies = 3000;
// A "Set-Cookie:" value longer than this is dropped.
inline constexpr size_t kMaxBytesDoCookie = 4096;

// The rows of one page may make at most this much in items (a 256 MiB page of real rows
// makes about 600 MiB).
inline constexpr int64_t kMaxBytesDasLinhas = int64_t{1} << 30;

// A real chapter range names at most 97 codes; a range beyond this fails the query with
// EFaixaNCMError instead of filling memory.
inline constexpr int64_t kMaxCodigosPorFaixa = 100000;

// Each NCM pass may create at most this much in new items (see TOrcamentoItens).
inline constexpr int64_t kMaxBytesExpandidos = int64_t{512} << 20;

}  // namespace rolvane
