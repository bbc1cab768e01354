/*
 * Writes report rows one by one as CSV, JSON Lines or a JSON array, through a block that hands its
 * bytes to the caller's function. The first Linha, or Fim when there were no rows, runs Inicio, so
 * even an empty report gets its opening. Fim comes last, as it flushes what the block still holds.
 */
#include "output/report_lines.h"

#include "core/encoding.h"
#include "output/escapes.h"
#include "output/sinks.h"

namespace rolvane::output {

// The block refers to the member addBytes_, not the parameter, so that member must stay declared
// before bloco_.
TEscritorRelatorio::TEscritorRelatorio(std::span<const std::string_view> campos,
                                       const TOpcoesTexto& opcoes,
                                       std::function<void(std::string_view)> addBytes)
    : campos_(campos),
      opcoes_(opcoes),
      addBytes_(std::move(addBytes)),
      bloco_(std::make_unique<BlocoUtf8>(addBytes_)) {}

// Defined here because unique_ptr needs the complete BlocoUtf8 to delete it, and the header only
// declares it.
TEscritorRelatorio::~TEscritorRelatorio() = default;

void TEscritorRelatorio::Inicio() {
  iniciado_ = true;
  if (opcoes_.forma == TFormaResultado::Json) {
    bloco_->Ascii("[");
    return;
  }
  if (opcoes_.forma != TFormaResultado::CSV)
    return;
  if (opcoes_.planilha)
    bloco_->Texto(u"\uFEFF");
  if (!opcoes_.csvAspas)
    return;
  for (size_t i = 0; i < campos_.size(); ++i) {
    if (i > 0)
      bloco_->Ascii(";");
    bloco_->Ascii(campos_[i]);
  }
  bloco_->EndLine("\r\n");
}

void TEscritorRelatorio::Linha(std::span<const std::string_view> valores) {
  if (!iniciado_)
    Inicio();
  BlocoUtf8& s = *bloco_;
  if (opcoes_.forma == TFormaResultado::CSV) {
    for (size_t i = 0; i < valores.size(); ++i) {
      if (i > 0)
        s.Ascii(";");
      EscreverCampoCSV(s, Utf8ToText(valores[i]), opcoes_.csvAspas, opcoes_.planilha);
    }
    s.EndLine(opcoes_.csvAspas ? "\r\n" : "\n");
    return;
  }
  const bool documento = opcoes_.forma == TFormaResultado::Json;
  // Each row writes the separator before itself, so two rows give "[\n{...},\n{...}\n]\n" with no
  // trailing comma.
  if (documento)
    s.Ascii(primeira_ ? "\n" : ",\n");
  primeira_ = false;
  for (size_t i = 0; i < valores.size(); ++i) {
    s.Ascii(i == 0 ? "{\"" : ",\"");
    s.Ascii(campos_[i]);
    s.Ascii("\":");
    const Text texto = Utf8ToText(valores[i]);
    char* w = s.Reserve(EspacoStringJSON(texto.size()) * BlocoUtf8::kPorUnidade);
    s.Written(EscreverStringJSON<BlocoUtf8>(texto, w, TEstiloJSON::Linhas));
  }
  s.Ascii("}");
  if (documento)
    s.FlushIfFull();
  else
    s.EndLine();
}

void TEscritorRelatorio::Fim() {
  if (!iniciado_)
    Inicio();
  // Without rows the array closes at once, as "[]".
  if (opcoes_.forma == TFormaResultado::Json)
    bloco_->Ascii(primeira_ ? "]\n" : "\n]\n");
  bloco_->Flush();
}

}  // namespace rolvane::output
