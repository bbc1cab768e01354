#include <ostream>

#include "cli/cli_error.h"
#include "cli/sink.h"
#include "platform/replacement_file.h"

namespace rolvane::cli {
namespace {

// The target is looked at now, so an unwritable place fails before the download; the file
// that takes its place is made only when the first result bytes are ready.
class TDestinoArquivo : public Destino {
 public:
  TDestinoArquivo(const std::string& target, std::ostream& err)
      : target_(target), file_(target), err_(err) {}
  void Write(std::string_view bytes) override { file_.Write(bytes); }
  std::optional<std::string> Substituido() const override {
    if (file_.InPlace())
      return std::nullopt;
    return target_;
  }
  void Commit() override {
    file_.Commit();
    if (const auto& notKept = file_.NotKept())
      err_ << AvisoDeDono(target_, *notKept) << std::flush;
  }

 private:
  std::string target_;
  platform::ReplacementFile file_;
  std::ostream& err_;
};

}  // namespace

std::unique_ptr<Destino> DestinoArquivo(const std::string& target, std::ostream& err) {
  return std::make_unique<TDestinoArquivo>(target, err);
}

}  // namespace rolvane::cli
