/*
 * Reads zip archives through libzip, from a file or from a string in memory, and holds every entry
 * to limits on its uncompressed size. Opening checks the archive and copies the names, and an
 * entry's index in that list is its index for libzip too. Ler inflates an entry through libzip in
 * one go. LerCompactada and Inflar split the same work: the first takes the raw bytes from libzip,
 * the second inflates them with zlib and checks the CRC without touching libzip, so it can run on
 * another thread. Both ways count their output in Contar, against one atomic total, and take it
 * off again when an entry fails.
 */
#include "output/zip_archive.h"

#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <functional>
#include <new>
#include <utility>

#include "core/errors.h"
#include "core/quoted_name.h"

namespace rolvane::output {

// Owns the libzip handle, and with it the source the archive was opened from, so one zip_discard
// releases both.
struct TArquivoZip::Zip {
  zip_t* z = nullptr;
  ~Zip() {
    // Read only: nothing to write back.
    if (z != nullptr)
      zip_discard(z);
  }
  Zip() = default;
  Zip(const Zip&) = delete;
  Zip& operator=(const Zip&) = delete;
};

namespace {

// A bound as a person reads it: "256 MiB".
std::string Tamanho(uint64_t bytes) {
  constexpr std::pair<uint64_t, const char*> kUnidades[] = {
      {uint64_t{1} << 30, " GiB"}, {uint64_t{1} << 20, " MiB"}, {uint64_t{1} << 10, " KiB"}};
  for (const auto& [unidade, nome] : kUnidades) {
    // Only exact multiples take a unit, tried from the largest: 268435456 gives "256 MiB", 1.5 GiB
    // gives "1536 MiB", and 1500 stays "1500 bytes".
    if (bytes >= unidade && bytes % unidade == 0)
      return std::to_string(bytes / unidade) + nome;
  }
  return std::to_string(bytes) + " bytes";
}

// libzip's reason in Portuguese where it is the archive's fault; its own words otherwise.
std::string Motivo(zip_error_t* error) {
  switch (zip_error_code_zip(error)) {
    case ZIP_ER_NOZIP:
      return "não é um arquivo zip";
    case ZIP_ER_INCONS:
      return "o arquivo zip está inconsistente (truncado ou corrompido?)";
    case ZIP_ER_CRC:
      return "o CRC não confere (arquivo corrompido)";
    case ZIP_ER_NOENT:
      return "o arquivo não existe";
    case ZIP_ER_OPEN:
      return "não foi possível abrir o arquivo";
    case ZIP_ER_READ:
    case ZIP_ER_SEEK:
      return "erro de leitura";
    case ZIP_ER_EOF:
      return "o arquivo termina antes do fim do zip (truncado?)";
    case ZIP_ER_COMPNOTSUPP:
      return "método de compressão não suportado";
    case ZIP_ER_ENCRNOTSUPP:
    case ZIP_ER_NOPASSWD:
    case ZIP_ER_WRONGPASSWD:
      return "a entrada está cifrada";
    case ZIP_ER_ZLIB:
      return "os dados compactados estão corrompidos";
    case ZIP_ER_MEMORY:
      return "memória insuficiente";
    default:
      return zip_error_strerror(error);
  }
}

}  // namespace

TArquivoZip::TArquivoZip(const std::string& path, TLimitesZip limites) : limites_(limites) {
  rotulo_ = QuotedName(path);
  zip_error_t error;
  zip_error_init(&error);
  // A UTF-8 path on Windows too: libzip converts it for the wide calls.
  zip_source_t* source = zip_source_file_create(path.c_str(), 0, -1, &error);
  if (source == nullptr) {
    // The reason is copied out before zip_error_fini, which releases what the error holds, the
    // text of zip_error_strerror included.
    const std::string motivo = Motivo(&error);
    zip_error_fini(&error);
    throw EFalhaError(rotulo_ + " não é um zip legível: " + motivo);
  }
  zip_error_fini(&error);
  // The source now belongs to Abrir, which gives it to the archive or frees it.
  Abrir(source);
}

TArquivoZip::TArquivoZip(TLimitesZip limites) : limites_(limites) {}

TArquivoZip TArquivoZip::DaMemoria(std::string bytes, TLimitesZip limites) {
  TArquivoZip arquivo(limites);
  arquivo.rotulo_ = "(em memória)";
  // The string goes to its place on the heap before libzip is given its address. The 0 passed with
  // the buffer below tells libzip not to free it, as bytes_ owns it.
  arquivo.bytes_ = std::make_unique<std::string>(std::move(bytes));
  zip_error_t error;
  zip_error_init(&error);
  // libzip reads the string's buffer, which stays put while the archive lives (moves
  // included: the string is on the heap).
  zip_source_t* source =
      zip_source_buffer_create(arquivo.bytes_->data(), arquivo.bytes_->size(), 0, &error);
  zip_error_fini(&error);
  // The pointer and length are valid here, so lack of memory is the reason left for a null source.
  if (source == nullptr)
    throw std::bad_alloc();
  arquivo.Abrir(source);
  return arquivo;
}

// Defaulted here and not in the header because unique_ptr needs the complete Zip to destroy it.
// Members go in reverse order, so zip_ is closed before bytes_, the buffer it reads, is freed.
TArquivoZip::~TArquivoZip() = default;
TArquivoZip::TArquivoZip(TArquivoZip&&) noexcept = default;
TArquivoZip& TArquivoZip::operator=(TArquivoZip&&) noexcept = default;

void TArquivoZip::Abrir(zip_source_t* source) {
  zip_error_t error;
  zip_error_init(&error);
  // The consistency check compares each local header with the central directory's.
  zip_t* z = zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error);
  // libzip takes over the source only when the open succeeds; after a failure it is still ours to
  // free.
  if (z == nullptr) {
    zip_source_free(source);
    const std::string motivo = Motivo(&error);
    zip_error_fini(&error);
    throw EFalhaError(rotulo_ + " não é um zip legível: " + motivo);
  }
  zip_error_fini(&error);
  // Owned from here on, so the throws below discard the archive on their way out.
  zip_ = std::make_unique<Zip>();
  zip_->z = z;
  const zip_int64_t count = zip_get_num_entries(z, 0);
  if (count < 0)
    throw EFalhaError(rotulo_ + " não é um zip legível");
  // Checked before the names are reserved and copied, so a refused archive costs no list. Exactly
  // maxEntradas entries still pass.
  if (static_cast<uint64_t>(count) > limites_.maxEntradas) {
    throw EFalhaError("o zip " + rotulo_ + " tem " + std::to_string(count) +
                      " entradas, mais que o limite de " + std::to_string(limites_.maxEntradas));
  }
  nomes_.reserve(static_cast<size_t>(count));
  for (zip_int64_t i = 0; i < count; ++i) {
    // Flagged UTF-8 names as they are; others taken for CP437, the format's old default,
    // and converted.
    const char* nome = zip_get_name(z, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_GUESS);
    if (nome == nullptr) {
      throw EFalhaError("o zip " + rotulo_ + " não é legível: a entrada " + std::to_string(i) +
                        " não tem nome: " + Motivo(zip_get_error(z)));
    }
    nomes_.emplace_back(nome);
  }
}

bool TArquivoZip::Pasta(size_t i) const {
  const std::string& nome = Nome(i);
  // A zip marks a folder only by the slash that ends its name; an empty name is not one.
  return !nome.empty() && nome.back() == '/';
}

void TArquivoZip::FalhaEntrada(size_t i, const std::string& motivo) const {
  throw EFalhaError("não foi possível ler a entrada " + QuotedName(Nome(i)) + " do zip " + rotulo_ +
                    ": " + motivo);
}

// `pedaco` gets a buffer that the next piece overwrites, so it must copy what it keeps. It may
// throw to stop the reading, and the entry is closed all the same.
void TArquivoZip::LerPedacos(size_t i, uint32_t flags,
                             const std::function<void(const char*, size_t)>& pedaco) {
  struct Fechar {
    void operator()(zip_file_t* f) const { zip_fclose(f); }
  };
  const std::unique_ptr<zip_file_t, Fechar> file(
      zip_fopen_index(zip_->z, static_cast<zip_uint64_t>(i), flags));
  if (!file)
    FalhaEntrada(i, Motivo(zip_get_error(zip_->z)));
  char buffer[64 * 1024];
  for (;;) {
    const zip_int64_t n = zip_fread(file.get(), buffer, sizeof buffer);
    // In a plain read libzip compares the CRC on reaching the end and reports a mismatch here as
    // an error, so the data is good only once 0 comes back. With ZIP_FL_COMPRESSED the check is
    // left to Inflar.
    if (n < 0)
      FalhaEntrada(i, Motivo(zip_file_get_error(file.get())));
    if (n == 0)
      return;
    pedaco(buffer, static_cast<size_t>(n));
  }
}

void TArquivoZip::AlemDaEntrada(size_t i) const {
  throw EFalhaError("a entrada " + QuotedName(Nome(i)) + " do zip " + rotulo_ + " passa de " +
                    Tamanho(limites_.maxBytesEntrada) + " descompactada");
}

std::string TArquivoZip::Ler(size_t i) {
  // The bound is counted on the bytes inflated, never taken from the sizes the archive
  // declares: one byte past it is enough to know.
  std::string bytes;
  try {
    LerPedacos(i, 0, [&](const char* p, size_t n) {
      // Counted before it is appended, so a refused piece takes no room in `bytes`.
      Contar(i, bytes.size(), n);
      bytes.append(p, n);
    });
  } catch (...) {
    // Takes back the pieces already counted, which `bytes` holds; the refused one is not among
    // them. After a success the bytes stay in the total, so reading an entry twice counts it
    // twice.
    lidos_->fetch_sub(bytes.size());
    throw;
  }
  return bytes;
}

void TArquivoZip::Contar(size_t i, uint64_t ja, uint64_t n) const {
  const std::string& nome = Nome(i);
  // The entry's own bound comes first, while nothing has been added to the total. An entry of
  // exactly the limit passes.
  if (ja + n > limites_.maxBytesEntrada)
    AlemDaEntrada(i);
  // The total is taken chunk by chunk from what every thread has read of the archive; an
  // entry refused gives its bytes back.
  if (lidos_->fetch_add(n) + n > limites_.maxBytesTotal) {
    lidos_->fetch_sub(n);
    throw EFalhaError("as entradas lidas do zip " + rotulo_ + " passam de " +
                      Tamanho(limites_.maxBytesTotal) + " descompactadas, na entrada " +
                      QuotedName(nome));
  }
}

TEntradaCompactada TArquivoZip::LerCompactada(size_t i) {
  TEntradaCompactada entrada;
  entrada.indice = i;
  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_stat_index(zip_->z, static_cast<zip_uint64_t>(i), 0, &st) < 0)
    FalhaEntrada(i, Motivo(zip_get_error(zip_->z)));
  constexpr zip_uint64_t kPrecisa =
      ZIP_STAT_COMP_METHOD | ZIP_STAT_ENCRYPTION_METHOD | ZIP_STAT_CRC;
  // Only plain stored or deflated data with a known CRC can be finished by Inflar. Anything else
  // goes through Ler, which inflates it, or raises libzip's reason, on this thread.
  if ((st.valid & kPrecisa) != kPrecisa || st.encryption_method != ZIP_EM_NONE ||
      (st.comp_method != ZIP_CM_STORE && st.comp_method != ZIP_CM_DEFLATE)) {
    entrada.pronta = true;
    entrada.dados = Ler(i);
    return entrada;
  }
  entrada.deflate = st.comp_method == ZIP_CM_DEFLATE;
  entrada.crc = st.crc;
  // Only a hint for the reserve in Inflar, capped so that a huge declared size cannot claim more
  // memory than an entry may have.
  if ((st.valid & ZIP_STAT_SIZE) != 0)
    entrada.tamanho = std::min<uint64_t>(st.size, limites_.maxBytesEntrada);
  // Deflate grows what it cannot compress by a few bytes a block: stored bytes past this
  // cannot inflate within the entry's bound.
  const uint64_t limite = limites_.maxBytesEntrada + (limites_.maxBytesEntrada >> 8) + 1024;
  LerPedacos(i, ZIP_FL_COMPRESSED, [&](const char* p, size_t n) {
    // These stored bytes are not added to the shared total; Inflar counts what comes out of them.
    if (entrada.dados.size() + n > limite)
      AlemDaEntrada(i);
    entrada.dados.append(p, n);
  });
  return entrada;
}

std::string TArquivoZip::Inflar(TEntradaCompactada entrada) const {
  // Ler has already counted and checked these bytes, and counting them again would charge the
  // entry twice. The move is explicit because a member of a parameter is not moved on return by
  // itself.
  if (entrada.pronta)
    return std::move(entrada.dados);
  const size_t i = entrada.indice;
  std::string bytes;
  bytes.reserve(static_cast<size_t>(entrada.tamanho));
  uLong crc = crc32(0, nullptr, 0);
  // Both branches below pass their output through here, so the bounds and the CRC cover stored and
  // deflated entries alike.
  auto juntar = [&](const char* p, size_t n) {
    Contar(i, bytes.size(), n);
    bytes.append(p, n);
    crc = crc32(crc, reinterpret_cast<const Bytef*>(p), static_cast<uInt>(n));
  };
  try {
    if (!entrada.deflate) {
      constexpr size_t kPasso = size_t{64} << 10;
      // Stored bytes go in steps of 64 KiB, so 150 KiB makes 64, 64 and 22. An empty entry makes
      // none, and its CRC stays 0, the value for no data.
      for (size_t at = 0; at < entrada.dados.size(); at += kPasso)
        juntar(entrada.dados.data() + at, std::min(kPasso, entrada.dados.size() - at));
    } else {
      z_stream z{};
      // Negative window bits mean raw deflate: a zip entry has no zlib header or checksum around
      // its data.
      if (inflateInit2(&z, -MAX_WBITS) != Z_OK)
        throw std::bad_alloc();
      // Declared only after the init succeeded; it releases zlib's state on every way out, the
      // throws of `juntar` included.
      struct Fim {
        z_stream& z;
        ~Fim() { inflateEnd(&z); }
      } fim{z};
      z.next_in = reinterpret_cast<Bytef*>(entrada.dados.data());
      z.avail_in = static_cast<uInt>(entrada.dados.size());
      char buffer[64 * 1024];
      for (;;) {
        z.next_out = reinterpret_cast<Bytef*>(buffer);
        z.avail_out = sizeof buffer;
        const int r = inflate(&z, Z_NO_FLUSH);
        // Truncated data ends here too: with no input left and no progress possible, inflate
        // returns Z_BUF_ERROR, so the loop cannot spin.
        if (r != Z_OK && r != Z_STREAM_END)
          FalhaEntrada(i, "os dados compactados estão corrompidos");
        // What was produced is the buffer less the room left in it; the last call can give fewer
        // bytes than the buffer holds.
        juntar(buffer, sizeof buffer - z.avail_out);
        if (r == Z_STREAM_END)
          break;
      }
    }
    // Compared inside the try, so that a mismatch also gives the entry's bytes back to the total.
    if (crc != entrada.crc)
      FalhaEntrada(i, "o CRC não confere (arquivo corrompido)");
  } catch (...) {
    lidos_->fetch_sub(bytes.size());
    throw;
  }
  return bytes;
}

std::optional<size_t> TArquivoZip::Procurar(std::string_view nome) const {
  // The name must match exactly, case and folders included. Of entries with the same name the
  // first is found, and its index serves Ler and LerCompactada.
  const auto it = std::find(nomes_.begin(), nomes_.end(), nome);
  if (it == nomes_.end())
    return std::nullopt;
  return static_cast<size_t>(it - nomes_.begin());
}

}  // namespace rolvane::output
