// Where the result's bytes go: standard output, or a file replaced only once all is written.
#pragma once

#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/replacement_file.h"

namespace rolvane::output {

class Destino {
 public:
  virtual ~Destino() = default;
  virtual void Write(std::string_view bytes) = 0;
  // Everything is written: on disk, but not yet in place, so that a full disk fails before
  // anything else of the run is made final. Commit does it too when it was not called.
  virtual void Preparar() {}
  // Everything is written: make it final. A Destino dropped without Commit leaves no trace
  // (a file target keeps what it held before).
  virtual void Commit() = 0;
  // The file Commit puts the result in place of, for the comparison; none for a stream, a
  // descriptor's name, a device or a pipe, which are written in place and replace nothing.
  virtual std::optional<std::string> Substituido() const { return std::nullopt; }
  // What that file holds now, read in the place Commit will replace it (none: kOther).
  virtual platform::ReplacedBytes LerSubstituido(size_t /*maxBytes*/) const {
    return {platform::FileKind::kOther, {}};
  }
};

// Takes a warning that does not stop the writing: its text without the program's name and
// without a line break.
using TAviso = std::function<void(const std::string&)>;

// Writes to a stream; a failed write throws EFalhaError.
std::unique_ptr<Destino> DestinoStream(std::ostream& out);

// Writes beside `target` and puts the result in its place on Commit (see file_sink.cpp). A
// replaced file whose owner or group could not be kept gets a warning through `aviso`.
std::unique_ptr<Destino> DestinoArquivo(const std::string& target, TAviso aviso);

}  // namespace rolvane::output
