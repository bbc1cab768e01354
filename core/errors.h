// The errors a query can raise. They carry their message as UTF-16 text (it may quote the
// address and the server's answer) and are caught only at the top: the window and the CLI.
#pragma once

#include <cstdint>
#include <exception>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace rolvane {

// The entry a failure happened on: its CEST, and its NCM as the failing step took it.
struct TEntradaDoErro {
  std::u16string CEST;
  std::u16string NCM;
};

class Exception : public std::exception {
 public:
  explicit Exception(std::u16string message);
  const std::u16string& Message() const noexcept { return message_; }
  // The message in UTF-8.
  const char* what() const noexcept override { return utf8_.c_str(); }

  // The entry, where the step that raised the failure or let it pass knew one. The first
  // one set stays: it is the nearest to the failure.
  const std::optional<TEntradaDoErro>& Entrada() const noexcept { return entrada_; }
  void SetEntrada(std::u16string_view cest, std::u16string_view ncm);

 private:
  std::u16string message_;
  std::string utf8_;
  std::optional<TEntradaDoErro> entrada_;
};

// A text that is not an integer (ParseInteger).
class EConvertError : public Exception {
 public:
  using Exception::Exception;
};

// An index outside a list's bounds.
class EArgumentOutOfRangeException : public Exception {
 public:
  EArgumentOutOfRangeException();
};

// An NCM range whose ends are too far apart to expand (the message names the range).
class EFaixaNCMError : public Exception {
 public:
  using Exception::Exception;
};

// A page whose rows would make more items than memory allows (the message names the CEST).
class ELimiteDeItensError : public Exception {
 public:
  using Exception::Exception;
};

// A page that cannot be read whole (a U+0000 with text after it).
class EPaginaError : public Exception {
 public:
  using Exception::Exception;
};

// A failed download, with the status and the transport's error number of its message, by
// which the command line tells a failure worth retrying.
class EACBrHTTPError : public Exception {
 public:
  explicit EACBrHTTPError(std::u16string message, int32_t status = 0, long socketError = 0)
      : Exception(std::move(message)), status_(status), socketError_(socketError) {}
  int32_t Status() const noexcept { return status_; }
  long SocketError() const noexcept { return socketError_; }

 private:
  int32_t status_;
  long socketError_;
};

// A failure of the program's own input or output (a file, an archive, a database, the
// options' targets), not of the query: exit status 1. The message is UTF-8 and complete but
// for the program's name, which the command line puts before it.
class EFalhaError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace rolvane
