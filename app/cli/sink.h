// Where the result's bytes go: standard output, or a file replaced only once all is written.
#pragma once

#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>

namespace rolvane::cli {

class Destino {
 public:
  virtual ~Destino() = default;
  virtual void Write(std::string_view bytes) = 0;
  // Everything is written: make it final. A Destino dropped without Commit leaves no trace
  // (a file target keeps what it held before).
  virtual void Commit() = 0;
};

// Writes to a stream; a failed write throws CliError.
std::unique_ptr<Destino> DestinoStream(std::ostream& out);

// Writes beside `target` and puts the result in its place on Commit (see file_sink.cpp).
std::unique_ptr<Destino> DestinoArquivo(const std::string& target);

}  // namespace rolvane::cli
