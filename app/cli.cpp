#include "cli.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <istream>
#include <memory>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <variant>

#include "bounds.h"
#include "encoding.h"
#include "error_text.h"
#include "errors.h"
#include "formats.h"
#include "http.h"
#include "leitura_cest.h"
#include "page_text.h"

#ifndef ROLVANE_VERSION
#define ROLVANE_VERSION "0"
#endif

namespace rolvane {
namespace {

constexpr std::string_view kPrograma = "rolvane-cli";
// Reading an endless standard input whole would only exhaust memory.
constexpr size_t kMaxEntrada = kMaxBytesDaPagina;

// A bad command line: the message goes to the error stream with a hint, exit status 2.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A failure of the program's own input or output (not of the query): exit status 1.
class CliError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

std::string SystemError(std::string_view what, const std::string& path, int error) {
  std::string message(kPrograma);
  message += ": ";
  message += what;
  message += " '";
  message += path;
  message += "': ";
  message += std::strerror(error);
  return message;
}

struct Opcoes {
  std::optional<std::string> url;
  std::optional<std::string> input;
  std::optional<std::string> output;
  TFormaResultado forma = TFormaResultado::CSV;
};

// --help and --version end the run before any query.
struct Encerrar {
  std::string texto;
};

std::string DefaultAddress() {
  return TextToUtf8(kEnderecoPadrao);
}

TFormaResultado FormaDoNome(const std::string& nome) {
  if (nome == "csv")
    return TFormaResultado::CSV;
  if (nome == "json")
    return TFormaResultado::Json;
  if (nome == "sql")
    return TFormaResultado::InsertInto;
  throw UsageError("formato desconhecido '" + nome + "' (use csv, json ou sql)");
}

// Parses the arguments; throws UsageError or returns Encerrar for --help and --version.
std::variant<Opcoes, Encerrar> LerArgumentos(const std::vector<std::string>& args) {
  CLI::App app(
      "Lê a tabela CEST do convênio ICMS do CONFAZ e a escreve como linhas CSV, um documento\n"
      "JSON ou comandos SQL INSERT, uma entrada por código NCM, em ordem de CEST.",
      std::string(kPrograma));
  auto formatter = std::make_shared<CLI::Formatter>();
  formatter->label("Usage", "Uso");
  formatter->label("OPTIONS", "OPÇÕES");
  formatter->column_width(22);
  app.formatter(formatter);
  app.option_defaults()->group("Opções");
  app.allow_extras();
  app.set_help_flag("-h,--help", "Mostra esta ajuda e sai");
  app.set_version_flag("--version", std::string(kPrograma) + " " + ROLVANE_VERSION,
                       "Mostra a versão e sai");

  std::string url;
  std::string input;
  std::string output;
  std::string formato = "csv";
  CLI::Option* urlOpt =
      app.add_option("--url", url, "Baixa e lê a página deste endereço")->type_name("URL");
  CLI::Option* inputOpt =
      app.add_option("--input", input, "Lê uma página salva (UTF-8); - é a entrada padrão")
          ->type_name("ARQUIVO");
  app.add_option("--format", formato, "csv (padrão), json ou sql")->type_name("FORMATO");
  CLI::Option* outputOpt =
      app.add_option("--output", output, "Grava o resultado em ARQUIVO em vez da saída padrão")
          ->type_name("ARQUIVO");
  app.footer("Sem --url nem --input, baixa " + DefaultAddress() +
             "\n"
             "O resultado sai em UTF-8, uma linha por entrada (o JSON numa linha só). Com\n"
             "--output, um ARQUIVO que já existe só é substituído quando a consulta inteira\n"
             "dá certo.\n"
             "\n"
             "Códigos de saída:\n"
             "  0  sucesso\n"
             "  1  a consulta falhou (download, página, arquivo); a mensagem vai para stderr\n"
             "  2  uso incorreto");

  // CLI11 takes the arguments last first.
  std::vector<std::string> reversed(args.rbegin(), args.rend());
  try {
    app.parse(reversed);
  } catch (const CLI::CallForHelp&) {
    return Encerrar{app.help()};
  } catch (const CLI::CallForVersion& e) {
    return Encerrar{std::string(e.what()) + "\n"};
  } catch (const CLI::ArgumentMismatch& e) {
    // CLI11 names the option before a colon; it is either missing its value or repeated.
    const std::string what = e.what();
    const std::string nome = what.substr(0, what.find(':'));
    if (what.find("missing") != std::string::npos) {
      throw UsageError("a opção " + nome + " precisa de um valor");
    }
    throw UsageError("a opção " + nome + " foi dada mais de uma vez");
  } catch (const CLI::ParseError& e) {
    throw UsageError(e.what());
  }

  const std::vector<std::string> extras = app.remaining();
  if (!extras.empty())
    throw UsageError("argumento inesperado '" + extras.front() + "'");
  if (urlOpt->count() > 0 && inputOpt->count() > 0) {
    throw UsageError("use --url ou --input, não os dois");
  }

  Opcoes opcoes;
  if (urlOpt->count() > 0)
    opcoes.url = url;
  if (inputOpt->count() > 0)
    opcoes.input = input;
  if (outputOpt->count() > 0) {
    if (output.empty())
      throw UsageError("--output precisa de um nome de arquivo");
    opcoes.output = output;
  }
  opcoes.forma = FormaDoNome(formato);
  return opcoes;
}

// Bytes read whole into a buffer that is not cleared before it is filled.
class Bytes {
 public:
  std::string_view View() const { return {data_.get(), size_}; }
  size_t Size() const { return size_; }
  size_t Room() const { return capacity_ - size_; }
  char* End() { return data_.get() + size_; }
  void Added(size_t n) { size_ += n; }
  // Room for at least `room` more bytes, the buffer at least doubling when it grows.
  void Reserve(size_t room) {
    if (Room() >= room)
      return;
    const size_t capacity = std::max(size_ + room, capacity_ * 2);
    auto data = std::make_unique_for_overwrite<char[]>(capacity);
    if (size_ > 0)
      std::memcpy(data.get(), data_.get(), size_);
    data_ = std::move(data);
    capacity_ = capacity;
  }

 private:
  std::unique_ptr<char[]> data_;
  size_t size_ = 0;
  size_t capacity_ = 0;
};

// The bytes of a saved page: a file, or standard input for "-".
Bytes LerBytes(const std::string& path, std::istream* input) {
  constexpr size_t kBloco = size_t{1} << 16;
  Bytes bytes;
  if (path == "-") {
    if (input == nullptr)
      throw CliError(std::string(kPrograma) + ": sem entrada padrão");
    while (*input) {
      bytes.Reserve(kBloco);
      input->read(bytes.End(), static_cast<std::streamsize>(kBloco));
      bytes.Added(static_cast<size_t>(input->gcount()));
      if (bytes.Size() > kMaxEntrada) {
        throw CliError(std::string(kPrograma) + ": a entrada padrão passa de " +
                       std::to_string(kMaxEntrada >> 20) + " MiB");
      }
    }
    if (input->bad()) {
      throw CliError(std::string(kPrograma) + ": não foi possível ler a entrada padrão");
    }
    return bytes;
  }
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    throw CliError(SystemError("não foi possível abrir", path, errno));
  // One buffer sized from the file, one byte over so that the end is seen without growing
  // it; a file that grows meanwhile still grows the buffer.
  struct stat st {};
  size_t size = kBloco;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= 0 &&
      static_cast<uint64_t>(st.st_size) <= kMaxEntrada)
    size = std::max(size, static_cast<size_t>(st.st_size) + 1);
  bytes.Reserve(size);
  for (;;) {
    bytes.Reserve(1);
    const ssize_t n = ::read(fd, bytes.End(), bytes.Room());
    if (n < 0) {
      if (errno == EINTR)
        continue;
      const int error = errno;
      ::close(fd);
      throw CliError(SystemError("não foi possível ler", path, error));
    }
    if (n == 0)
      break;
    bytes.Added(static_cast<size_t>(n));
    if (bytes.Size() > kMaxEntrada) {
      ::close(fd);
      throw CliError(std::string(kPrograma) + ": '" + path + "' passa de " +
                     std::to_string(kMaxEntrada >> 20) + " MiB");
    }
  }
  ::close(fd);
  return bytes;
}

// A saved page's text, taken as the download takes a UTF-8 body.
TextView TextoDaPagina(std::string_view bytes, Text& texto) {
  texto = PageText(bytes, true);
  return texto;
}

std::string Agrupado(int64_t value) {
  std::string digits = std::to_string(value);
  std::string out;
  const size_t n = digits.size();
  for (size_t i = 0; i < n; ++i) {
    if (i > 0 && (n - i) % 3 == 0)
      out += '.';
    out += digits[i];
  }
  return out;
}

// The one-line progress of a download on a terminal, erased when the download ends.
class LinhaProgresso {
 public:
  LinhaProgresso(std::ostream& err, bool ativa) : err_(err), ativa_(ativa) {
    if (!ativa_)
      return;
    TACBrHTTP::SetProgressHook(
        [this](int64_t received, int64_t total) { Mostrar(received, total); });
  }
  ~LinhaProgresso() {
    if (!ativa_)
      return;
    TACBrHTTP::SetProgressHook(nullptr);
    if (largura_ > 0)
      err_ << '\r' << std::string(largura_, ' ') << '\r' << std::flush;
  }
  LinhaProgresso(const LinhaProgresso&) = delete;
  LinhaProgresso& operator=(const LinhaProgresso&) = delete;

 private:
  void Mostrar(int64_t received, int64_t total) {
    const auto agora = std::chrono::steady_clock::now();
    const bool fim = total >= 0 && received >= total;
    if (largura_ > 0 && !fim && agora - ultima_ < std::chrono::milliseconds(100))
      return;
    ultima_ = agora;
    std::string linha = "Baixando: " + Agrupado(received) + " bytes";
    if (total >= 0) {
      linha += " de " + Agrupado(total);
      if (total > 0)
        linha += " (" + std::to_string(received * 100 / total) + "%)";
    }
    const size_t tamanho = linha.size();
    if (tamanho < largura_)
      linha.append(largura_ - tamanho, ' ');
    largura_ = std::max(largura_, tamanho);
    err_ << '\r' << linha << std::flush;
  }

  std::ostream& err_;
  bool ativa_;
  size_t largura_ = 0;
  std::chrono::steady_clock::time_point ultima_{};
};

// Where the result goes: a stream, or a file that is replaced only on Commit.
class Destino {
 public:
  virtual ~Destino() = default;
  virtual void Write(std::string_view bytes) = 0;
  virtual void Commit() = 0;
};

class DestinoStream : public Destino {
 public:
  explicit DestinoStream(std::ostream& out) : out_(out) {}
  void Write(std::string_view bytes) override {
    out_.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out_)
      Falhou();
  }
  void Commit() override {
    out_.flush();
    if (!out_)
      Falhou();
  }

 private:
  [[noreturn]] static void Falhou() {
    throw CliError(std::string(kPrograma) + ": não foi possível escrever na saída padrão");
  }
  std::ostream& out_;
};

// Writes beside the target and renames over it only when everything is written and synced,
// so a failed run never leaves a half-written or broken table in the target's place.
class DestinoArquivo : public Destino {
 public:
  explicit DestinoArquivo(std::string target) : target_(std::move(target)) {
    // A device or a pipe (/dev/null, /dev/stdout, a named pipe) is written in place: there
    // is no file to keep, and renaming over it would put a plain file where the device was.
    struct stat st {};
    if (::stat(target_.c_str(), &st) == 0 && (S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode))) {
      fd_ = ::open(target_.c_str(), O_WRONLY | O_CLOEXEC);
      if (fd_ < 0)
        throw CliError(SystemError("não foi possível abrir", target_, errno));
      inPlace_ = true;
      return;
    }
    const size_t slash = target_.rfind('/');
    const std::string dir =
        slash == std::string::npos ? std::string() : target_.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? target_ : target_.substr(slash + 1);
    std::string pattern = dir + "." + base + ".tmp-XXXXXX";
    fd_ = ::mkstemp(pattern.data());
    if (fd_ < 0)
      throw CliError(SystemError("não foi possível criar o arquivo de", target_, errno));
    temp_ = std::move(pattern);
    ::fcntl(fd_, F_SETFD, FD_CLOEXEC);
  }
  ~DestinoArquivo() override {
    if (fd_ >= 0)
      ::close(fd_);
    if (!temp_.empty())
      ::unlink(temp_.c_str());
  }
  DestinoArquivo(const DestinoArquivo&) = delete;
  DestinoArquivo& operator=(const DestinoArquivo&) = delete;

  void Write(std::string_view bytes) override {
    while (!bytes.empty()) {
      const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
      if (n < 0) {
        if (errno == EINTR)
          continue;
        Falhou(errno);
      }
      bytes.remove_prefix(static_cast<size_t>(n));
    }
  }

  void Commit() override {
    if (inPlace_) {
      const int fd = fd_;
      fd_ = -1;
      if (::close(fd) != 0)
        Falhou(errno);
      return;
    }
    // mkstemp's file is private; the result gets the mode the target had, or the one a
    // newly created file would get.
    struct stat st {};
    mode_t mode;
    if (::stat(target_.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
      mode = st.st_mode & 07777;
    } else {
      const mode_t mask = ::umask(0);
      ::umask(mask);
      mode = 0666 & ~mask;
    }
    if (::fchmod(fd_, mode) != 0)
      Falhou(errno);
    if (::fsync(fd_) != 0)
      Falhou(errno);
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0)
      Falhou(errno);
    if (::rename(temp_.c_str(), target_.c_str()) != 0)
      Falhou(errno);
    temp_.clear();
    SyncDirectory();
  }

 private:
  [[noreturn]] void Falhou(int error) {
    throw CliError(SystemError("não foi possível gravar", target_, error));
  }

  void SyncDirectory() {
    const size_t slash = target_.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : target_.substr(0, slash + 1);
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
      return;
    ::fsync(fd);
    ::close(fd);
  }

  std::string target_;
  std::string temp_;
  int fd_ = -1;
  bool inPlace_ = false;
};

// Runs the query and writes its lines; throws what the query or the writing raises.
void Consultar(const Opcoes& opcoes, std::ostream& out, std::ostream& err,
               const CliEnvironment& environment) {
  // The target file is prepared first, so an unwritable place fails before the download.
  std::unique_ptr<Destino> destino;
  if (opcoes.output) {
    destino = std::make_unique<DestinoArquivo>(*opcoes.output);
  } else {
    destino = std::make_unique<DestinoStream>(out);
  }

  TLeituraCEST leitura;
  if (opcoes.input) {
    // The bytes go as soon as they are converted, before the items take their place.
    Text texto;
    const TextView pagina = TextoDaPagina(LerBytes(*opcoes.input, environment.input).View(), texto);
    leitura.LerTexto(pagina);
  } else {
    if (opcoes.url)
      leitura.SetURL(Utf8ToText(*opcoes.url));
    LinhaProgresso progresso(err, environment.errorIsTerminal);
    leitura.Ler();
  }

  EscreverResultadoUtf8(leitura.Itens(), opcoes.forma,
                        [&](std::string_view bytes) { destino->Write(bytes); });
  destino->Commit();
}

void EscreverErro(std::ostream& err, std::string texto) {
  if (texto.empty() || (texto.back() != '\n' && texto.back() != '\r'))
    texto += '\n';
  err << texto << std::flush;
}

}  // namespace

int RunCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
           const CliEnvironment& environment) {
  Opcoes opcoes;
  try {
    auto lidos = LerArgumentos(args);
    if (auto* encerrar = std::get_if<Encerrar>(&lidos)) {
      out << encerrar->texto << std::flush;
      return out ? kSaidaSucesso : kSaidaFalha;
    }
    opcoes = std::get<Opcoes>(std::move(lidos));
  } catch (const UsageError& e) {
    err << kPrograma << ": " << e.what() << "\nUse '" << kPrograma
        << " --help' para ver as opções.\n"
        << std::flush;
    return kSaidaUso;
  }

  try {
    Consultar(opcoes, out, err, environment);
    return kSaidaSucesso;
  } catch (const Exception& e) {
    // Exactly what the window's error box shows.
    EscreverErro(err, TextToUtf8(TextoDoErro(e.Message())));
  } catch (const CliError& e) {
    EscreverErro(err, e.what());
  } catch (const std::bad_alloc&) {
    EscreverErro(err, std::string(kPrograma) + ": memória insuficiente");
  } catch (const std::exception& e) {
    EscreverErro(err, std::string(kPrograma) + ": " + e.what());
  }
  return kSaidaFalha;
}

}  // namespace rolvane
