// A zip archive read in place, entry by entry, never extracted to disk. Every read is
// bounded: a hostile archive (a zip bomb, a lying size, too many entries) ends in an error
// naming the bound, not in memory or time out of proportion.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct zip_source;

namespace rolvane::output {

// An entry as the archive stores it, read on the archive's thread to be inflated on another.
struct TEntradaCompactada {
  size_t indice = 0;
  bool pronta = false;   // already inflated by libzip (a method or a cipher of its own)
  bool deflate = false;  // else stored
  uint32_t crc = 0;
  uint64_t tamanho = 0;  // as declared: room made for it, not trusted
  std::string dados;
};

struct TLimitesZip {
  size_t maxEntradas = 100000;                     // entries in the archive
  uint64_t maxBytesEntrada = uint64_t{256} << 20;  // one entry, uncompressed
  uint64_t maxBytesTotal = uint64_t{4} << 30;      // all entries read, uncompressed
};

class TArquivoZip {
 public:
  // Raise EFalhaError when the file is not a readable zip.
  explicit TArquivoZip(const std::string& path, TLimitesZip limites = {});
  // An archive held in memory. A function, not a constructor: a constructor taking the
  // bytes as a string would be ambiguous with the path's.
  static TArquivoZip DaMemoria(std::string bytes, TLimitesZip limites = {});
  ~TArquivoZip();
  TArquivoZip(TArquivoZip&&) noexcept;
  TArquivoZip& operator=(TArquivoZip&&) noexcept;

  size_t Count() const { return nomes_.size(); }
  // The entry's name as stored, in UTF-8.
  const std::string& Nome(size_t i) const { return nomes_.at(i); }
  // A folder entry.
  bool Pasta(size_t i) const;
  // The whole entry, uncompressed. Raises EFalhaError naming the entry and the bound it
  // passed (the reading stops there, whatever size the archive declares), or its CRC or
  // read error.
  std::string Ler(size_t i);
  std::optional<size_t> Procurar(std::string_view nome) const;
  // The entry's stored bytes, bounded as Ler's, for Inflar on any thread: libzip reads one
  // archive on one thread, and the inflating is most of the reading.
  TEntradaCompactada LerCompactada(size_t i);
  // What Ler gives and raises, the bound on all entries shared with the other threads.
  std::string Inflar(TEntradaCompactada entrada) const;

  // The archive as messages name it: "'a.zip'", or "(em memória)".
  const std::string& Rotulo() const { return rotulo_; }

 private:
  struct Zip;
  explicit TArquivoZip(TLimitesZip limites);
  void Abrir(zip_source* source);
  [[noreturn]] void FalhaEntrada(size_t i, const std::string& motivo) const;
  // Reads the entry, opened with libzip's `flags`, a piece at a time.
  void LerPedacos(size_t i, uint32_t flags, const std::function<void(const char*, size_t)>& pedaco);
  [[noreturn]] void AlemDaEntrada(size_t i) const;
  // Counts `n` more bytes of the entry, `ja` read so far, against the bounds.
  void Contar(size_t i, uint64_t ja, uint64_t n) const;

  TLimitesZip limites_;
  std::string rotulo_;
  std::unique_ptr<std::string> bytes_;  // the memory archive, whose buffer libzip reads
  std::unique_ptr<Zip> zip_;
  std::vector<std::string> nomes_;
  // The bytes of every entry read, on any thread (on the heap: the archive moves).
  std::unique_ptr<std::atomic<uint64_t>> lidos_ = std::make_unique<std::atomic<uint64_t>>(0);
};

}  // namespace rolvane::output
