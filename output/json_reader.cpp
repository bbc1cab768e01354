/*
 * Parses one JSON value from UTF-16 text into a tree by recursive descent. A single cursor moves
 * forward through the text, and each parsing routine starts on the first character of its value
 * and leaves the cursor just behind it. Failure is a plain false passed up through the calls,
 * after which the half-built tree is dropped and the caller gets no value.
 */
#include "output/json_reader.h"

#include "core/ascii.h"

namespace rolvane::output {
namespace {

// The outermost value is level 0, so a value at level 65 is refused; this bounds the recursion.
constexpr int kProfundidade = 64;

class Leitor {
 public:
  explicit Leitor(TextView t) : t_(t) {}

  bool Documento(TValorJson& v) {
    Espacos();
    if (!Valor(v, 0))
      return false;
    Espacos();
    // Anything left after the value and its white space makes the whole text invalid, as in "{}
    // x".
    return i_ == t_.size();
  }

 private:
  void Espacos() {
    while (i_ < t_.size() &&
           (t_[i_] == u' ' || t_[i_] == u'\t' || t_[i_] == u'\n' || t_[i_] == u'\r'))
      ++i_;
  }

  // Near the end of the text substr gives a shorter view, which then simply differs from the word.
  bool Literal(TextView palavra) {
    if (t_.substr(i_, palavra.size()) != palavra)
      return false;
    i_ += palavra.size();
    return true;
  }

  bool Valor(TValorJson& v, int nivel) {
    if (nivel > kProfundidade || i_ >= t_.size())
      return false;
    switch (t_[i_]) {
      case u'{':
        v.tipo = TValorJson::Tipo::Objeto;
        return Objeto(v, nivel);
      case u'[':
        v.tipo = TValorJson::Tipo::Lista;
        return Lista(v, nivel);
      case u'"':
        v.tipo = TValorJson::Tipo::Texto;
        return String(v.texto);
      case u't':
        v.tipo = TValorJson::Tipo::Logico;
        v.texto = u"true";
        return Literal(u"true");
      case u'f':
        v.tipo = TValorJson::Tipo::Logico;
        v.texto = u"false";
        return Literal(u"false");
      case u'n':
        v.tipo = TValorJson::Tipo::Nulo;
        return Literal(u"null");
      default:
        v.tipo = TValorJson::Tipo::Numero;
        return Numero(v.texto);
    }
  }

  // Keeps the number as written, without converting it. The first character after an optional
  // minus must be a digit, so "-5" passes while "-.5" and "+1" fail. Characters that start no JSON
  // value also end here and are refused.
  bool Numero(Text& out) {
    const size_t inicio = i_;
    if (i_ < t_.size() && t_[i_] == u'-')
      ++i_;
    const size_t digitos = i_;
    while (i_ < t_.size() && ((t_[i_] >= u'0' && t_[i_] <= u'9') || t_[i_] == u'.' ||
                              t_[i_] == u'e' || t_[i_] == u'E' || t_[i_] == u'+' || t_[i_] == u'-'))
      ++i_;
    if (i_ == digitos || t_[digitos] < u'0' || t_[digitos] > u'9')
      return false;
    out = Text(t_.substr(inicio, i_ - inicio));
    return true;
  }

  bool String(Text& out) {
    ++i_;  // the opening quote
    while (i_ < t_.size()) {
      const char16_t c = t_[i_++];
      if (c == u'"')
        return true;
      // Control characters must come escaped in JSON; a raw line break inside a string is an
      // error.
      if (c < 0x20)
        return false;
      if (c != u'\\') {
        out += c;
        continue;
      }
      if (i_ >= t_.size())
        return false;
      const char16_t e = t_[i_++];
      switch (e) {
        case u'"':
        case u'\\':
        case u'/':
          out += e;
          break;
        case u'b':
          out += u'\b';
          break;
        case u'f':
          out += u'\f';
          break;
        case u'n':
          out += u'\n';
          break;
        case u'r':
          out += u'\r';
          break;
        case u't':
          out += u'\t';
          break;
        case u'u': {
          if (i_ + 4 > t_.size())
            return false;
          int v = 0;
          for (int k = 0; k < 4; ++k) {
            const int h = HexDigitValue(t_[i_++]);
            if (h < 0)
              return false;
            // For "00e7" the value runs 0, 0, 14, 231, which is U+00E7.
            v = v * 16 + h;
          }
          // UTF-16 units as they come: a pair written as two escapes joins by itself.
          out += static_cast<char16_t>(v);
          break;
        }
        default:
          return false;
      }
    }
    return false;
  }

  bool Lista(TValorJson& v, int nivel) {
    ++i_;
    Espacos();
    // The empty list is settled here only, so in "[1,]" the bracket after the comma reaches Valor
    // and is refused.
    if (i_ < t_.size() && t_[i_] == u']') {
      ++i_;
      return true;
    }
    for (;;) {
      Espacos();
      // The item is parsed in place. The deeper calls grow only that item's own vectors, so the
      // reference to it stays valid.
      v.itens.emplace_back();
      if (!Valor(v.itens.back(), nivel + 1))
        return false;
      Espacos();
      if (i_ >= t_.size())
        return false;
      if (t_[i_++] == u']')
        return true;
      if (t_[i_ - 1] != u',')
        return false;
    }
  }

  bool Objeto(TValorJson& v, int nivel) {
    ++i_;
    Espacos();
    if (i_ < t_.size() && t_[i_] == u'}') {
      ++i_;
      return true;
    }
    for (;;) {
      Espacos();
      if (i_ >= t_.size() || t_[i_] != u'"')
        return false;
      // nomes and itens grow in step, so the same index gives a member's name and its value.
      v.nomes.emplace_back();
      if (!String(v.nomes.back()))
        return false;
      Espacos();
      if (i_ >= t_.size() || t_[i_++] != u':')
        return false;
      Espacos();
      v.itens.emplace_back();
      if (!Valor(v.itens.back(), nivel + 1))
        return false;
      Espacos();
      if (i_ >= t_.size())
        return false;
      if (t_[i_++] == u'}')
        return true;
      if (t_[i_ - 1] != u',')
        return false;
    }
  }

  TextView t_;
  size_t i_ = 0;
};

}  // namespace

const TValorJson* TValorJson::Membro(TextView nome) const {
  if (tipo != Tipo::Objeto)
    return nullptr;
  // With a repeated name the first member wins. The pointer is into this tree and lasts only as
  // long as its items stay unchanged.
  for (size_t i = 0; i < nomes.size(); ++i) {
    if (nomes[i] == nome)
      return &itens[i];
  }
  return nullptr;
}

std::optional<TValorJson> LerJson(TextView texto) {
  TValorJson v;
  if (!Leitor(texto).Documento(v))
    return std::nullopt;
  return v;
}

}  // namespace rolvane::output
