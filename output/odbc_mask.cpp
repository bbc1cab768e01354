#include "output/odbc_mask.h"

#include <algorithm>

namespace rolvane::output {
namespace {

constexpr std::string_view kMascara = "***";

std::string_view SemEspacos(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
    s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
    s.remove_suffix(1);
  return s;
}

bool IgualSemCaixa(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    return lower(x) == lower(y);
  });
}

bool ChaveDeSenha(std::string_view chave) {
  chave = SemEspacos(chave);
  return IgualSemCaixa(chave, "PWD") || IgualSemCaixa(chave, "Password");
}

// One attribute of the string: its key, and where its value lies.
struct TAtributo {
  std::string_view chave;
  size_t inicio = 0;  // of the value, leading spaces included
  size_t fim = 0;     // one past the value
};

// The end of a value starting at `i`: a braced one runs to its closing brace ("}}" is a
// brace inside it), or to the end when it is never closed; a plain one to the next ';'.
size_t FimDoValor(std::string_view s, size_t i) {
  size_t j = i;
  while (j < s.size() && (s[j] == ' ' || s[j] == '\t'))
    ++j;
  if (j < s.size() && s[j] == '{') {
    for (++j; j < s.size(); ++j) {
      if (s[j] != '}')
        continue;
      if (j + 1 < s.size() && s[j + 1] == '}') {
        ++j;
        continue;
      }
      return j + 1;
    }
    return s.size();
  }
  const size_t semi = s.find(';', i);
  return semi == std::string_view::npos ? s.size() : semi;
}

template <typename Visit>
void Atributos(std::string_view s, const Visit& visit) {
  size_t i = 0;
  while (i < s.size()) {
    const size_t igual = s.find('=', i);
    const size_t semi = s.find(';', i);
    if (igual == std::string_view::npos)
      return;
    if (semi != std::string_view::npos && semi < igual) {
      i = semi + 1;  // a piece without '=': nothing to hide there
      continue;
    }
    TAtributo a{s.substr(i, igual - i), igual + 1, FimDoValor(s, igual + 1)};
    visit(a);
    i = a.fim;
    const size_t next = s.find(';', i);
    if (next == std::string_view::npos)
      return;
    i = next + 1;
  }
}

}  // namespace

std::string ConexaoMascarada(std::string_view conexao) {
  std::string out;
  size_t copiado = 0;
  Atributos(conexao, [&](const TAtributo& a) {
    if (!ChaveDeSenha(a.chave))
      return;
    out.append(conexao.substr(copiado, a.inicio - copiado));
    out.append(kMascara);
    copiado = a.fim;
  });
  out.append(conexao.substr(copiado));
  return out;
}

namespace {

// A braced value as the driver reads it: braces taken off, "}}" as one "}".
std::string SemChaves(std::string_view valor) {
  std::string lido;
  const std::string_view dentro = valor.substr(
      1, valor.size() >= 2 && valor.back() == '}' ? valor.size() - 2 : std::string_view::npos);
  for (size_t i = 0; i < dentro.size(); ++i) {
    lido += dentro[i];
    if (dentro[i] == '}' && i + 1 < dentro.size() && dentro[i + 1] == '}')
      ++i;
  }
  return lido;
}

}  // namespace

std::vector<std::string> SegredosDaConexao(std::string_view conexao) {
  std::vector<std::string> segredos;
  Atributos(conexao, [&](const TAtributo& a) {
    if (!ChaveDeSenha(a.chave))
      return;
    const std::string_view valor = SemEspacos(conexao.substr(a.inicio, a.fim - a.inicio));
    segredos.emplace_back(valor);
    if (!valor.empty() && valor.front() == '{')
      segredos.push_back(SemChaves(valor));
  });
  return segredos;
}

std::optional<std::string> ValorDaConexao(std::string_view conexao, std::string_view chave) {
  std::optional<std::string> achado;
  Atributos(conexao, [&](const TAtributo& a) {
    if (achado || !IgualSemCaixa(SemEspacos(a.chave), chave))
      return;
    const std::string_view valor = SemEspacos(conexao.substr(a.inicio, a.fim - a.inicio));
    achado = !valor.empty() && valor.front() == '{' ? SemChaves(valor) : std::string(valor);
  });
  return achado;
}

std::string SemSegredos(std::string texto, const std::vector<std::string>& segredos) {
  for (const std::string& segredo : segredos) {
    if (segredo.size() < 4)
      continue;
    for (size_t at = texto.find(segredo); at != std::string::npos;
         at = texto.find(segredo, at + kMascara.size()))
      texto.replace(at, segredo.size(), kMascara);
  }
  return texto;
}

}  // namespace rolvane::output
