#include "vigente/note_parser.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "core/ascii.h"
#include "vigente/cell_text.h"

namespace rolvane {
namespace {

// More digits than this are no item, day or act number of a council's note.
constexpr size_t kMaxDigitos = 6;

bool Letra(char16_t c) {
  return c >= u'a' && c <= u'z';
}

// The run of digits at `i`, at most kMaxDigitos of them read; `i` moves past all of them.
std::optional<int32_t> LerNumero(TextView t, size_t& i) {
  const size_t inicio = i;
  int32_t n = 0;
  while (i < t.size() && IsAsciiDigit(t[i])) {
    if (i - inicio < kMaxDigitos)
      n = n * 10 + (t[i] - u'0');
    ++i;
  }
  if (i == inicio || i - inicio > kMaxDigitos)
    return std::nullopt;
  return n;
}

void PularEspacos(TextView t, size_t& i) {
  while (i < t.size() && t[i] == u' ')
    ++i;
}

bool PalavraEm(TextView t, size_t i, TextView palavra) {
  if (t.substr(i, palavra.size()) != palavra)
    return false;
  const size_t fim = i + palavra.size();
  return fim == t.size() || !Letra(t[fim]);
}

// "42", "42.0", "1.1" at `i`; a full stop not followed by a digit ends the sentence, not
// the number.
std::optional<TChaveItem> LerItemEm(TextView t, size_t& i) {
  const auto maior = LerNumero(t, i);
  if (!maior)
    return std::nullopt;
  TChaveItem item{*maior, 0};
  if (i + 1 < t.size() && t[i] == u'.' && IsAsciiDigit(t[i + 1])) {
    ++i;
    const auto menor = LerNumero(t, i);
    if (!menor)
      return std::nullopt;
    item.Menor = *menor;
  }
  return item;
}

// The list after "item"/"itens": numbers joined by ",", ";", "e" and ranges joined by "a"
// or "ao"; it ends at the first word of another kind ("pelo", "do Anexo").
void LerListaDeItens(TextView t, size_t i, std::vector<TFaixaItens>& itens) {
  for (;;) {
    PularEspacos(t, i);
    const auto de = LerItemEm(t, i);
    if (!de)
      return;
    TFaixaItens faixa{*de, *de};
    size_t j = i;
    PularEspacos(t, j);
    for (TextView ate : {TextView(u"a"), TextView(u"ao"), TextView(u"ate")}) {
      if (!PalavraEm(t, j, ate))
        continue;
      size_t k = j + ate.size();
      PularEspacos(t, k);
      if (const auto fim = LerItemEm(t, k); fim && *de <= *fim) {
        faixa.Ate = *fim;
        i = k;
      }
      break;
    }
    itens.push_back(faixa);
    PularEspacos(t, i);
    if (i < t.size() && (t[i] == u',' || t[i] == u';')) {
      ++i;
      PularEspacos(t, i);
      if (PalavraEm(t, i, u"e"))
        ++i;
    } else if (PalavraEm(t, i, u"e")) {
      ++i;
    } else {
      return;
    }
  }
}

void LerItens(TextView t, std::vector<TFaixaItens>& itens) {
  for (size_t i = t.find(u"ite"); i != TextView::npos; i = t.find(u"ite", i + 1)) {
    if (i > 0 && Letra(t[i - 1]))
      continue;
    size_t j = i + 3;
    if (t.substr(j, 1) == u"m") {
      ++j;
    } else if (t.substr(j, 2) == u"ns") {
      j += 2;
    } else {
      continue;
    }
    if (j < t.size() && Letra(t[j]))
      continue;
    PularEspacos(t, j);
    if (j < t.size() && t[j] == u':')
      ++j;
    LerListaDeItens(t, j, itens);
  }
}

// "Conv. ICMS 66/22", "Convênio ICMS 107/26", "CONV ICMS 5/2021": the first act of the note,
// as "Conv. ICMS N/AA".
Text LerAto(TextView t) {
  for (size_t i = t.find(u"conv"); i != TextView::npos; i = t.find(u"conv", i + 1)) {
    if (i > 0 && Letra(t[i - 1]))
      continue;
    size_t j = i + 4;
    while (j < t.size() && Letra(t[j]))
      ++j;
    if (j < t.size() && t[j] == u'.')
      ++j;
    PularEspacos(t, j);
    if (t.substr(j, 4) != u"icms")
      continue;
    j += 4;
    PularEspacos(t, j);
    const auto numero = LerNumero(t, j);
    PularEspacos(t, j);
    if (!numero || j >= t.size() || t[j] != u'/')
      continue;
    ++j;
    PularEspacos(t, j);
    const size_t inicioAno = j;
    const auto ano = LerNumero(t, j);
    if (!ano || (j - inicioAno != 2 && j - inicioAno != 4))
      continue;
    const int32_t aa = *ano % 100;
    return u"Conv. ICMS " + FormatInteger(*numero) + u"/" + (aa < 10 ? u"0" : u"") +
           FormatInteger(aa);
  }
  return {};
}

enum class Papel { Qualquer, Inicio, Fim };

// The role the words before a date give it: "a partir de", "desde", "de" start a period;
// "até" and the "a" of "de D1 a D2" end it.
Papel PapelDaData(TextView t, size_t inicio) {
  TextView antes = t.substr(0, inicio);
  while (!antes.empty() && (antes.back() == u' ' || antes.back() == u','))
    antes.remove_suffix(1);
  auto termina = [&](TextView palavra) {
    return antes.size() >= palavra.size() &&
           antes.substr(antes.size() - palavra.size()) == palavra &&
           (antes.size() == palavra.size() || !Letra(antes[antes.size() - palavra.size() - 1]));
  };
  if (termina(u"ate") || termina(u"a"))
    return Papel::Fim;
  if (termina(u"de") || termina(u"desde") || termina(u"em"))
    return Papel::Inicio;
  return Papel::Qualquer;
}

// A date "DD.MM.AA" or "DD.MM.AAAA" (also "1º.06.21") at `i`, moving `i` past it.
std::optional<TData> LerDataEm(TextView t, TextView original, size_t& i) {
  size_t j = i;
  const size_t inicioDia = j;
  const auto dia = LerNumero(t, j);
  if (!dia || j - inicioDia > 2)
    return std::nullopt;
  if (j < t.size() && (original[j] == u'\u00BA' || original[j] == u'\u00B0' || t[j] == u'o'))
    ++j;
  if (j >= t.size() || t[j] != u'.')
    return std::nullopt;
  ++j;
  const size_t inicioMes = j;
  const auto mes = LerNumero(t, j);
  if (!mes || j - inicioMes > 2 || j >= t.size() || t[j] != u'.')
    return std::nullopt;
  ++j;
  const size_t inicioAno = j;
  const auto ano = LerNumero(t, j);
  const size_t digitos = j - inicioAno;
  if (!ano || (digitos != 2 && digitos != 4))
    return std::nullopt;
  i = j;
  return DataValida(digitos == 2 ? 2000 + *ano : *ano, *mes, *dia);
}

// "D1 a D2", "D1. até D2": only a span's joining word stands between two dates.
bool Liga(TextView entre) {
  size_t i = 0;
  auto pular = [&] {
    while (i < entre.size() && (entre[i] == u' ' || entre[i] == u'.' || entre[i] == u','))
      ++i;
  };
  pular();
  bool palavra = false;
  for (TextView liga : {TextView(u"ate"), TextView(u"ao"), TextView(u"a")}) {
    if (PalavraEm(entre, i, liga)) {
      i += liga.size();
      palavra = true;
      break;
    }
  }
  pular();
  return palavra && i == entre.size();
}

struct TDataLida {
  Papel papel;
  TData data;
  size_t inicio;
  size_t fim;
};

void LerDatas(TextView t, TextView original, TNota& nota) {
  std::vector<TDataLida> datas;
  for (size_t i = 0; i < t.size();) {
    if (!IsAsciiDigit(t[i]) ||
        (i > 0 && (IsAsciiDigit(t[i - 1]) || t[i - 1] == u'.' || t[i - 1] == u'/'))) {
      ++i;
      continue;
    }
    const size_t inicio = i;
    if (const auto data = LerDataEm(t, original, i)) {
      datas.push_back({PapelDaData(t, inicio), *data, inicio, i});
      continue;
    }
    i = inicio + 1;
  }
  // The first date of a span starts it whatever stands before it ("efeitos 01.06.21. a
  // 31.08.24."): the words before a date alone would take it for the end of a prior wording.
  for (size_t k = 0; k + 1 < datas.size(); ++k) {
    if (datas[k].papel != Papel::Fim &&
        Liga(t.substr(datas[k].fim, datas[k + 1].inicio - datas[k].fim))) {
      datas[k].papel = Papel::Inicio;
      datas[k + 1].papel = Papel::Fim;
    }
  }
  for (const TDataLida& d : datas) {
    const bool fim = d.papel == Papel::Fim ||
                     (d.papel == Papel::Qualquer && nota.Tipo == TTipoNota::FimDeRedacao);
    std::optional<TData>& alvo = fim ? nota.Fim : nota.Inicio;
    if (!alvo)
      alvo = d.data;
  }
}

bool Tem(TextView t, TextView parte) {
  return t.find(parte) != TextView::npos;
}

TTipoNota TipoDe(TextView t) {
  if (Tem(t, u"redacao original") || Tem(t, u"redacao anterior") ||
      Tem(t, u"redacoes anteriores") || Tem(t, u"efeitos ate") || Tem(t, u"efeito ate"))
    return TTipoNota::FimDeRedacao;
  if (Tem(t, u"revogad"))
    return TTipoNota::Revogacao;
  if (Tem(t, u"nova redacao") || Tem(t, u"acrescid") || Tem(t, u"redacao acrescida") ||
      Tem(t, u"redacao dada") || Tem(t, u"incluid") || Tem(t, u"a partir de"))
    return TTipoNota::NovaRedacao;
  return TTipoNota::Desconhecida;
}

}  // namespace

Text TextoDoItem(TChaveItem item) {
  Text texto = FormatInteger(item.Maior);
  texto += u'.';
  texto += FormatInteger(item.Menor);
  return texto;
}

std::optional<TChaveItem> LerChaveItem(TextView texto) {
  const Text t = TextoDobrado(texto);
  size_t i = 0;
  PularEspacos(t, i);
  if (t.substr(i, 4) == u"item")
    i += 4;
  PularEspacos(t, i);
  const auto item = LerItemEm(t, i);
  if (!item)
    return std::nullopt;
  if (i < t.size() && t[i] == u'.')
    ++i;
  PularEspacos(t, i);
  return i == t.size() ? item : std::nullopt;
}

void TNota::Indexar() {
  indice_ = Itens;
  std::sort(indice_.begin(), indice_.end(),
            [](const TFaixaItens& a, const TFaixaItens& b) { return a.De < b.De; });
  for (size_t i = 1; i < indice_.size(); ++i)
    indice_[i].Ate = std::max(indice_[i].Ate, indice_[i - 1].Ate);
}

bool TNota::Nomeia(TChaveItem item) const {
  if (indice_.size() != Itens.size()) {
    return std::any_of(Itens.begin(), Itens.end(),
                       [&](const TFaixaItens& faixa) { return faixa.Contem(item); });
  }
  const auto depois =
      std::upper_bound(indice_.begin(), indice_.end(), item,
                       [](TChaveItem i, const TFaixaItens& faixa) { return i < faixa.De; });
  return depois != indice_.begin() && item <= std::prev(depois)->Ate;
}

TNota LerNota(TextView texto) {
  TNota nota;
  nota.Texto = Text(texto);
  const Text t = TextoDobrado(texto);
  nota.SemEfeitos = Tem(t, u"sem efeito") || Tem(t, u"sem feito");
  nota.Tipo = TipoDe(t);
  LerItens(t, nota.Itens);
  nota.Indexar();
  LerDatas(t, texto, nota);
  nota.Ato = LerAto(t);
  return nota;
}

bool PareceNota(const TNota& nota) {
  return nota.Lida() && (nota.Inicio || nota.Fim || nota.NomeiaItens() || nota.SemEfeitos);
}

}  // namespace rolvane
