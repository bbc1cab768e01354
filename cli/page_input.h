// The page of --input: a saved file or standard input, read whole and turned into text.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>

#include "cli/charset.h"
#include "core/bounds.h"
#include "core/page_text.h"
#include "core/text_ops.h"
#include "platform/file_read.h"

namespace rolvane::cli {

// Reading an endless standard input whole would only exhaust memory.
inline constexpr size_t kMaxEntrada = kMaxBytesDaPagina;

// A saved page's bytes and the charset they are read in, for a reading that decodes them as
// it goes.
struct TBytesDaPagina {
  platform::ByteBuffer bytes;
  bool utf8 = true;
  TBytesDoTexto Texto() const { return BytesDoTexto(bytes.View(), utf8); }
};

// The page at `path` ("-" reads `input`, which may be null when there is none), in the
// charset CharsetDaPagina finds. Throws EFalhaError when it cannot be read, and when bytes said
// to be UTF-8 are not (the message names the first bad byte's offset).
// The checks of its bytes run on up to `linhasDeExecucao` threads.
TBytesDaPagina LerBytesDaPagina(const std::string& path, std::istream* input,
                                std::optional<TCharset> forcado, unsigned linhasDeExecucao = 1);

}  // namespace rolvane::cli
