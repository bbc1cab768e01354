#include <utility>

#include "core/quoted_name.h"
#include "output/destino.h"
#include "platform/replacement_file.h"

namespace rolvane::output {
namespace {

// The warning for a file that was replaced without the owner or group (permissions on
// Windows) the old one had.
std::string AvisoDeDono(const std::string& path, const platform::OwnershipNotKept& notKept) {
  std::string what;
  for (const auto& [lost, words] :
       {std::pair{notKept.owner, "o dono"}, std::pair{notKept.group, "o grupo"},
        std::pair{notKept.permissions, "as permissões"}}) {
    if (!lost)
      continue;
    if (!what.empty())
      what += " e ";
    what += words;
  }
  return "aviso: " + QuotedName(path) + " foi substituído, mas sem " + what +
         " que tinha: " + notKept.reason;
}

// The target is looked at now, so an unwritable place fails before the download; the file
// that takes its place is made only when the first result bytes are ready.
class TDestinoArquivo : public Destino {
 public:
  TDestinoArquivo(const std::string& target, TAviso aviso)
      : target_(target), file_(target), aviso_(std::move(aviso)) {}
  void Write(std::string_view bytes) override { file_.Write(bytes); }
  void Preparar() override { file_.Sync(); }
  std::optional<std::string> Substituido() const override {
    if (file_.InPlace())
      return std::nullopt;
    return target_;
  }
  platform::ReplacedBytes LerSubstituido(size_t maxBytes) const override {
    return file_.ReadReplaced(maxBytes);
  }
  void Commit() override {
    file_.Commit();
    if (const auto& notKept = file_.NotKept())
      aviso_(AvisoDeDono(target_, *notKept));
  }

 private:
  std::string target_;
  platform::ReplacementFile file_;
  TAviso aviso_;
};

}  // namespace

std::unique_ptr<Destino> DestinoArquivo(const std::string& target, TAviso aviso) {
  return std::make_unique<TDestinoArquivo>(target, std::move(aviso));
}

}  // namespace rolvane::output
