#include "vigente/warning_texts.h"

#include <vector>

namespace rolvane {
namespace {

// A message shape and its Portuguese, each {} one piece carried over in order.
struct TForma {
  TextView ingles;
  TextView portugues;
};

constexpr TForma kFormas[] = {
    {u"'{}' is not a valid integer value", u"'{}' não é um número inteiro válido"},
};

// The pieces `texto` puts in the {} of `forma`, the first literal part a prefix and the last
// a suffix; false when it is not of that shape.
bool Pecas(TextView forma, TextView texto, std::vector<TextView>& pecas) {
  std::vector<TextView> literais;
  for (size_t at = forma.find(u"{}"); at != TextView::npos; at = forma.find(u"{}")) {
    literais.push_back(forma.substr(0, at));
    forma.remove_prefix(at + 2);
  }
  literais.push_back(forma);
  if (!texto.starts_with(literais.front()))
    return false;
  texto.remove_prefix(literais.front().size());
  for (size_t i = 1; i < literais.size(); ++i) {
    const bool ultimo = i + 1 == literais.size();
    const size_t at =
        ultimo ? (texto.ends_with(literais[i]) ? texto.size() - literais[i].size() : TextView::npos)
               : texto.find(literais[i]);
    if (at == TextView::npos)
      return false;
    pecas.push_back(texto.substr(0, at));
    texto.remove_prefix(at + literais[i].size());
  }
  return true;
}

Text Sobre(TextView cest, TextView ncm) {
  Text t = u"CEST ";
  t += cest;
  t += u": a entrada NCM '";
  t += ncm;
  t += u"'";
  return t;
}

}  // namespace

Text MotivoEmPortugues(TextView motivo) {
  for (const TForma& f : kFormas) {
    std::vector<TextView> pecas;
    if (!Pecas(f.ingles, motivo, pecas))
      continue;
    Text t;
    TextView portugues = f.portugues;
    for (const TextView peca : pecas) {
      const size_t at = portugues.find(u"{}");
      t += portugues.substr(0, at);
      t += peca;
      portugues.remove_prefix(at + 2);
    }
    t += portugues;
    return t;
  }
  return Text(motivo);
}

Text MotivoNaoCodigo(TextView pedaco) {
  Text t = u"dá '";
  t += pedaco;
  t += u"', que não é um código NCM";
  return t;
}

Text AvisoComoEscrito(TextView cest, TextView ncm, TextView motivo) {
  Text t = Sobre(cest, ncm);
  t += u" fica como escrita: ";
  t += motivo;
  return t;
}

Text FalhaDeExpansao(TextView cest, TextView ncm, TextView motivo) {
  Text t = Sobre(cest, ncm);
  t += u" não se expande: ";
  t += motivo;
  return t;
}

}  // namespace rolvane
