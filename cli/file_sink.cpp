#include "cli/sink.h"
#include "platform/replacement_file.h"

namespace rolvane::cli {
namespace {

// The target is looked at now, so an unwritable place fails before the download; the file
// that takes its place is made only when the first result bytes are ready.
class TDestinoArquivo : public Destino {
 public:
  explicit TDestinoArquivo(const std::string& target) : file_(target) {}
  void Write(std::string_view bytes) override { file_.Write(bytes); }
  void Commit() override { file_.Commit(); }

 private:
  platform::ReplacementFile file_;
};

}  // namespace

std::unique_ptr<Destino> DestinoArquivo(const std::string& target) {
  return std::make_unique<TDestinoArquivo>(target);
}

}  // namespace rolvane::cli
