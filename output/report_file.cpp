#include "output/report_file.h"

#include <string_view>
#include <vector>

#include "output/escapes.h"
#include "output/sinks.h"

namespace rolvane::output {
namespace {

class EscritorRelatorio {
 public:
  // A JSON string as JSON Lines writes it: UTF-8, only " \ and the control characters
  // escaped.
  void String(TextView texto) {
    // Reserves the worst case, three bytes for each code unit of the escaped string; Written then
    // moves the end back to what was really used, so nothing else may be written in between.
    char* w = bloco_.Reserve(EspacoStringJSON(texto.size()) * BlocoUtf8::kPorUnidade);
    bloco_.Written(EscreverStringJSON<BlocoUtf8>(texto, w, TEstiloJSON::Linhas));
  }

  // The block keeps a reference to this function, not a copy, so it must outlive the writer.
  explicit EscritorRelatorio(const std::function<void(std::string_view)>& addBytes)
      : bloco_(addBytes) {}

  void Todo(const TRelatorioLeitura& r) {
    bloco_.Ascii("{\n  \"pagina\": {\"sha256\": ");
    String(Text(r.SHA256.begin(), r.SHA256.end()));
    bloco_.Ascii(", \"bytes\": " + std::to_string(r.Bytes) + "},\n  \"data_referencia\": \"" +
                 DataISO(r.Referencia) + "\",\n  \"redacoes\": {");
    for (size_t i = 0; i < kSituacoes; ++i) {
      bloco_.Ascii(i == 0 ? "" : ", ");
      String(NomeDaSituacao(static_cast<TSituacao>(i)));
      bloco_.Ascii(": " + std::to_string(r.PorSituacao[i]));
    }
    bloco_.Ascii("},\n");
    Lista("notas_sem_item", r.NotasSemItem);
    Lista("anteriores_impressas_como_atuais", r.AnterioresComoAtuais);
    Lista("notas_de_outro_item", r.NotasDeOutroItem);
    Lista("linhas_repetidas", r.LinhasRepetidas);
    Pares(r.ParesComTextosDiferentes);
    Lista("linhas_ignoradas", r.LinhasIgnoradas);
    // The flag drops the comma after the last list; a list added below must take it over.
    Lista("ncm_como_escrito", r.NCMsComoEscritos, true);
    bloco_.Ascii("}\n");
    // The block does not flush on destruction, so without this the tail still in the buffer would
    // be lost.
    bloco_.Flush();
  }

 private:
  void Membro(const char* nome, TextView valor, bool primeiro = false) {
    bloco_.Ascii(primeiro ? "\"" : ", \"");
    bloco_.Ascii(nome);
    bloco_.Ascii("\": ");
    String(valor);
  }

  void Lista(const char* nome, const std::vector<TAchado>& achados, bool ultima = false) {
    bloco_.Ascii("  \"");
    bloco_.Ascii(nome);
    bloco_.Ascii("\": [");
    for (size_t i = 0; i < achados.size(); ++i) {
      const TAchado& a = achados[i];
      bloco_.Ascii(i == 0 ? "\n    {" : ",\n    {");
      Membro("anexo", a.Anexo, true);
      Membro("item", a.Item);
      Membro("cest", a.CEST);
      Membro("texto", a.Texto);
      Membro("motivo", a.Motivo);
      bloco_.Ascii("}");
      bloco_.FlushIfFull();
    }
    // An empty list stays on one line as [].
    bloco_.Ascii(achados.empty() ? "]" : "\n  ]");
    bloco_.Ascii(ultima ? "\n" : ",\n");
  }

  void Pares(const std::vector<TParDuplicado>& pares) {
    bloco_.Ascii("  \"pares_com_textos_diferentes\": [");
    for (size_t i = 0; i < pares.size(); ++i) {
      bloco_.Ascii(i == 0 ? "\n    {" : ",\n    {");
      Membro("cest", pares[i].CEST, true);
      Membro("ncm", pares[i].NCM);
      bloco_.Ascii(", \"descricoes\": [");
      for (size_t d = 0; d < pares[i].Descricoes.size(); ++d) {
        bloco_.Ascii(d == 0 ? "" : ", ");
        String(pares[i].Descricoes[d]);
      }
      bloco_.Ascii("]}");
      bloco_.FlushIfFull();
    }
    bloco_.Ascii(pares.empty() ? "],\n" : "\n  ],\n");
  }

  BlocoUtf8 bloco_;
};

}  // namespace

void GravarRelatorio(const TRelatorioLeitura& relatorio, Destino& destino) {
  const std::function<void(std::string_view)> escrever = [&](std::string_view bytes) {
    destino.Write(bytes);
  };
  EscritorRelatorio(escrever).Todo(relatorio);
  destino.Preparar();
}

}  // namespace rolvane::output
