/*
 * Compares the stored entries with the new ones and reports the difference as a summary line or as
 * JSON Lines. ComoGravadas first brings new entries to their stored form, since Comparar tests
 * texts exactly. Comparar sorts both lists, drops what they share, and walks the rest side by side
 * to sort it into new, removed and changed. Both writers read only the resulting TComparacao.
 */
#include "output/changes.h"

#include <algorithm>
#include <tuple>

#include "core/encoding.h"
#include "output/escapes.h"
#include "output/forms.h"
#include "output/sinks.h"

namespace rolvane::output {
namespace {

bool PorEntrada(const TEntradaGravada& a, const TEntradaGravada& b) {
  // All three fields take part, so two entries of which neither comes first are equal; SemAsIguais
  // relies on this.
  return std::tie(a.CEST, a.NCM, a.Descricao) < std::tie(b.CEST, b.NCM, b.Descricao);
}

bool MesmosCodigos(const TEntradaGravada& a, const TEntradaGravada& b) {
  return a.CEST == b.CEST && a.NCM == b.NCM;
}

bool CodigosAntes(const TEntradaGravada& a, const TEntradaGravada& b) {
  // The same leading fields in the same order as PorEntrada, so a list sorted by that is also in
  // order here.
  return std::tie(a.CEST, a.NCM) < std::tie(b.CEST, b.NCM);
}

// The entries of `a` that `b` does not hold, as a multiset: an entry twice in `a` and once in
// `b` leaves one. Both are sorted by PorEntrada, and so is the result.
void SemAsIguais(std::vector<TEntradaGravada>& a, std::vector<TEntradaGravada>& b) {
  std::vector<TEntradaGravada> restoA;
  std::vector<TEntradaGravada> restoB;
  size_t i = 0;
  size_t j = 0;
  // A merge that drops equal entries one pair at a time: A, A, B against A, C leaves A, B on one
  // side and C on the other.
  while (i < a.size() || j < b.size()) {
    if (j == b.size() || (i < a.size() && PorEntrada(a[i], b[j]))) {
      restoA.push_back(std::move(a[i++]));
    } else if (i == a.size() || PorEntrada(b[j], a[i])) {
      restoB.push_back(std::move(b[j++]));
    } else {
      ++i;
      ++j;
    }
  }
  a = std::move(restoA);
  b = std::move(restoB);
}

// "2 506": groups of three digits apart, as the summary line writes counts.
std::string Numero(size_t n) {
  std::string digitos = std::to_string(n);
  std::string out;
  for (size_t i = 0; i < digitos.size(); ++i) {
    // A space goes where a multiple of three digits remains: in "1234567" before positions 1 and
    // 4, giving "1 234 567". Testing i > 0 keeps "506" from starting with one.
    if (i > 0 && (digitos.size() - i) % 3 == 0)
      out += ' ';
    out += digitos[i];
  }
  return out;
}

std::string Contagem(size_t n, const char* singular, const char* plural) {
  // Zero takes the plural.
  return Numero(n) + " " + (n == 1 ? singular : plural);
}

std::string_view NomeDaMudanca(TTipoMudanca tipo) {
  switch (tipo) {
    case TTipoMudanca::Nova:
      return "nova";
    case TTipoMudanca::Removida:
      return "removida";
    case TTipoMudanca::Alterada:
      break;
  }
  return "alterada";
}

void Membro(BlocoUtf8& bloco, std::string_view nome, TextView valor) {
  // The comma comes first, so the object must already hold a member. The name is written without
  // escaping and must need none; the value is escaped.
  bloco.Ascii(",\"");
  bloco.Ascii(nome);
  bloco.Ascii("\":");
  bloco.Written(EscreverStringJSON<BlocoUtf8>(valor, bloco.Reserve(EspacoStringJSON(valor.size())),
                                              TEstiloJSON::Linhas));
}

Text SemNulos(TextView text) {
  Text out(text);
  // The text is edited in place, and the pointer returned marks its new end, so the size is cut to
  // that distance.
  out.resize(static_cast<size_t>(ApagarVirgulaNull(out.data(), out.size()) - out.data()));
  return out;
}

}  // namespace

TComparacao Comparar(std::vector<TEntradaGravada> anteriores, std::vector<TEntradaGravada> novas) {
  TComparacao c;
  c.antes = anteriores.size();
  c.depois = novas.size();
  std::sort(anteriores.begin(), anteriores.end(), PorEntrada);
  std::sort(novas.begin(), novas.end(), PorEntrada);
  // Must come before the pairing. If a code pair had descriptions X, Y and now has Y, Z, pairing
  // at once would report two changes; with Y dropped, only X to Z remains.
  SemAsIguais(anteriores, novas);
  // What is left, by CEST and NCM: as many changed descriptions as a pair has on both sides,
  // the rest new or removed entries.
  size_t i = 0;
  size_t j = 0;
  while (i < anteriores.size() || j < novas.size()) {
    // The end of each list is tested before it is indexed. When soAntiga is false, j is within
    // novas, so soNova may read novas[j].
    const bool soAntiga =
        j == novas.size() || (i < anteriores.size() && CodigosAntes(anteriores[i], novas[j]));
    const bool soNova =
        !soAntiga && (i == anteriores.size() || CodigosAntes(novas[j], anteriores[i]));
    if (soAntiga) {
      TEntradaGravada& e = anteriores[i++];
      c.mudancas.push_back({TTipoMudanca::Removida,
                            std::move(e.CEST),
                            std::move(e.NCM),
                            std::move(e.Descricao),
                            {}});
      ++c.removidas;
    } else if (soNova) {
      TEntradaGravada& e = novas[j++];
      c.mudancas.push_back(
          {TTipoMudanca::Nova, std::move(e.CEST), std::move(e.NCM), std::move(e.Descricao), {}});
      ++c.novas;
    } else {
      // Same codes on both sides: pair them up, in the order of their descriptions.
      size_t fimA = i;
      while (fimA < anteriores.size() && MesmosCodigos(anteriores[fimA], anteriores[i]))
        ++fimA;
      size_t fimN = j;
      while (fimN < novas.size() && MesmosCodigos(novas[fimN], novas[j]))
        ++fimN;
      // Entries left over on the longer side go back to the outer loop. Two old and one new give
      // one Alterada, then one Removida: the other list has already passed these codes, so the
      // order by codes holds.
      for (; i < fimA && j < fimN; ++i, ++j) {
        c.mudancas.push_back({TTipoMudanca::Alterada, std::move(novas[j].CEST),
                              std::move(novas[j].NCM), std::move(novas[j].Descricao),
                              std::move(anteriores[i].Descricao)});
        ++c.alteradas;
      }
    }
  }
  return c;
}

std::vector<TEntradaGravada> ComoGravadas(const TEntradas& entradas, bool digitos, bool semNulos) {
  std::vector<TEntradaGravada> out;
  out.reserve(entradas.Count());
  Text cestRoom;
  Text ncmRoom;
  for (size_t i = 0; i < entradas.Count(); ++i) {
    const TEntradaRef e = entradas.At(i);
    // Text makes each entry own its characters, so reusing cestRoom and ncmRoom in the next round
    // cannot alter it.
    TEntradaGravada g{Text(digitos ? SemPontos(e.CEST, cestRoom) : e.CEST),
                      Text(digitos ? SemPontos(e.NCM, ncmRoom) : e.NCM), Text(e.Descricao)};
    if (semNulos) {
      g.CEST = SemNulos(g.CEST);
      g.NCM = SemNulos(g.NCM);
      g.Descricao = SemNulos(g.Descricao);
    }
    out.push_back(std::move(g));
  }
  return out;
}

std::string LinhaDeResumo(const TComparacao& c) {
  return "CEST: " + Contagem(c.novas, "entrada nova", "entradas novas") + ", " +
         Contagem(c.removidas, "removida", "removidas") + ", " +
         Contagem(c.alteradas, "descrição alterada", "descrições alteradas") + " (de " +
         Numero(c.antes) + " para " + Numero(c.depois) + ")";
}

std::string MudancasEmJsonLinhas(const TComparacao& c) {
  std::string out;
  // The block hands its bytes to this function, which appends them to out, so both out and add
  // must outlive bloco's use.
  const std::function<void(std::string_view)> add = [&](std::string_view bytes) { out += bytes; };
  BlocoUtf8 bloco(add);
  for (const TMudanca& m : c.mudancas) {
    bloco.Ascii("{\"mudanca\":\"");
    bloco.Ascii(NomeDaMudanca(m.tipo));
    bloco.Ascii("\"");
    Membro(bloco, "cest", m.CEST);
    Membro(bloco, "ncm", m.NCM);
    Membro(bloco, "descricao", m.Descricao);
    if (m.tipo == TTipoMudanca::Alterada)
      Membro(bloco, "descricao_anterior", m.DescricaoAnterior);
    bloco.EndLine("}\n");
  }
  // Bytes the block still holds reach out only here, so this must come before the return.
  bloco.Flush();
  return out;
}

}  // namespace rolvane::output
