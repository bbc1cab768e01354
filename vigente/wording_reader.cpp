#include "vigente/wording_reader.h"

#include <algorithm>
#include <set>
#include <utility>

#include "vigente/cell_text.h"

namespace rolvane {
namespace {

// A wording has a note or two, three at most on the council's pages; the rows that go on
// with a row's notes take every one of them again.
constexpr size_t kMaxNotasPorLinha = 16;

// The groups of notes naming items still open to the rows below: an item's current and prior
// wordings, a few more for the council's slips.
constexpr size_t kMaxGruposAbertos = 4;

// The cells of a data row, in order.
enum Coluna : size_t { kItem = 0, kCEST = 1, kNCM = 2, kDescricao = 3, kColunas = 4 };

Text Juntar(const TextList& paragrafos) {
  Text texto;
  for (const Text& p : paragrafos) {
    if (!texto.empty())
      texto += u' ';
    texto += p;
  }
  return texto;
}

// One number for an item, for the sets of items that took a group of notes.
int64_t ChaveDoItem(TChaveItem item) {
  return (static_cast<int64_t>(item.Maior) << 32) | static_cast<uint32_t>(item.Menor);
}

bool EhLetra(char16_t c) {
  return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') ||
         (c >= 0xC0 && c <= 0xFF && c != 0xD7 && c != 0xF7);
}

bool EhMinuscula(char16_t c) {
  return (c >= u'a' && c <= u'z') || (c >= 0xDF && c <= 0xFF && c != 0xF7);
}

// A segment's name on the council's pages is written in capitals ("AUTOPEÇAS"); notes
// between the heading and the table are not.
bool PareceNomeDeSegmento(TextView texto) {
  return std::any_of(texto.begin(), texto.end(), EhLetra) &&
         std::none_of(texto.begin(), texto.end(), EhMinuscula);
}

bool EhSeparador(char16_t c) {
  return c == u' ' || c == u'-' || c == u'\u2013' || c == u'\u2014' || c == u':' || c == u'.';
}

// "ANEXO I", "ANEXO XXVI - BEBIDAS", "ANEXO ÚNICO": the annex's number in `numero`, what
// follows it in `resto`.
bool LerCabecalhoAnexo(TextView texto, Text& numero, Text& resto) {
  constexpr TextView kAnexo = u"ANEXO ";
  if (texto.substr(0, kAnexo.size()) != kAnexo)
    return false;
  size_t fim = kAnexo.size();
  for (TextView unico : {TextView(u"\u00DANICO"), TextView(u"UNICO")}) {
    if (texto.substr(fim, unico.size()) == unico)
      fim += unico.size();
  }
  if (fim == kAnexo.size()) {
    while (fim < texto.size() && (TextView(u"IVXLCDM").find(texto[fim]) != TextView::npos ||
                                  (texto[fim] >= u'0' && texto[fim] <= u'9')))
      ++fim;
  }
  if (fim == kAnexo.size() || (fim < texto.size() && !EhSeparador(texto[fim])))
    return false;
  numero = Text(texto.substr(kAnexo.size(), fim - kAnexo.size()));
  size_t inicio = fim;
  while (inicio < texto.size() && EhSeparador(texto[inicio]))
    ++inicio;
  resto = Text(texto.substr(inicio));
  return true;
}

// Anexo XXVII lists goods made at a non-relevant industrial scale under codes of the other
// annexes.
bool AnexoAParte(const TAnexo& anexo) {
  return anexo.Numero == u"XXVII" ||
         TextoDobrado(anexo.Titulo).find(u"escala industrial") != Text::npos;
}

bool EhCabecalhoDeItens(const std::vector<TextList>& celulas) {
  return celulas.size() >= 3 && TextoDobrado(Juntar(celulas[0])) == u"item";
}

Text Celulas(const TextList& celulas) {
  Text texto;
  for (const Text& c : celulas) {
    if (!texto.empty())
      texto += u" | ";
    texto += c;
  }
  return texto;
}

}  // namespace

TLeitorRedacoes::TLeitorRedacoes(TPaginaLida& pagina, TRelatorioLeitura& relatorio)
    : pagina_(pagina), relatorio_(relatorio) {}

size_t TLeitorRedacoes::AnexoAtual() {
  if (pagina_.Anexos.empty())
    pagina_.Anexos.emplace_back();
  return pagina_.Anexos.size() - 1;
}

TAchado TLeitorRedacoes::Achado(const Text& item, const Text& cest, const Text& texto,
                                const Text& motivo) {
  return {pagina_.Anexos.empty() ? Text() : pagina_.Anexos.back().Numero, item, cest, texto,
          motivo};
}

void TLeitorRedacoes::DescartarPendentes(const Text& motivo) {
  for (const TNota& nota : pendentes_) {
    if (nota.Tipo != TTipoNota::Revogacao || !nota.NomeiaItens())
      relatorio_.NotasSemItem.push_back(Achado({}, {}, nota.Texto, motivo));
  }
  pendentes_.clear();
  grupo_.reset();
  abertos_.clear();
  ultimaLinha_.reset();
}

void TLeitorRedacoes::Tabela() {
  aguardandoNome_ = false;
  tabelaDeSegmentos_.reset();
}

void TLeitorRedacoes::Nota(TNota nota) {
  if (!nota.Lida() && nota.NomeiaItens()) {
    pagina_.NotasIlegiveis.push_back(
        Achado({}, {}, nota.Texto, u"nota de tipo desconhecido que nomeia um item"));
  }
  if (nota.Tipo == TTipoNota::Revogacao && !nota.SemEfeitos) {
    for (const TFaixaItens& faixa : nota.Itens)
      pagina_.Revogacoes.push_back({AnexoAtual(), faixa, nota.Inicio, nota.Ato});
    if (nota.NomeiaItens()) {
      notasDeRevogacao_.push_back(nota);
      anexoDasRevogacoes_.push_back(AnexoAtual());
    }
  }
  pendentes_.push_back(std::move(nota));
}

void TLeitorRedacoes::Paragrafo(TextView texto, bool nota) {
  Text numero;
  Text resto;
  if (LerCabecalhoAnexo(texto, numero, resto)) {
    DescartarPendentes(u"nota antes do t\u00EDtulo de um anexo");
    pagina_.Anexos.push_back({numero, u"ANEXO " + numero, false});
    pagina_.Anexos.back().AParte = AnexoAParte(pagina_.Anexos.back());
    aguardandoNome_ = true;
    tabelaDeSegmentos_.reset();
    texto = resto;
    if (texto.empty())
      return;
  }
  if (aguardandoNome_ && PareceNomeDeSegmento(texto)) {
    TAnexo& anexo = pagina_.Anexos.back();
    anexo.Titulo += u" - ";
    anexo.Titulo += texto;
    anexo.AParte = AnexoAParte(anexo);
    aguardandoNome_ = false;
    return;
  }
  // A paragraph of a note's class without a letter (a code the note row carries in a cell of
  // its own) says nothing.
  TNota lida = LerNota(texto);
  if ((nota && std::any_of(texto.begin(), texto.end(), EhLetra)) || PareceNota(lida))
    Nota(std::move(lida));
}

bool TLeitorRedacoes::Cabecalho(const std::vector<TextList>& celulas) {
  TextList textos;
  for (const TextList& c : celulas)
    textos.push_back(Juntar(c));
  size_t nome = 0;
  size_t codigo = 0;
  if (TSegmentos::EhCabecalho(textos, nome, codigo)) {
    DescartarPendentes(u"nota antes do cabe\u00E7alho de uma tabela");
    tabelaDeSegmentos_.emplace(nome, codigo);
    return true;
  }
  if (tabelaDeSegmentos_ &&
      pagina_.Segmentos.Adicionar(textos, tabelaDeSegmentos_->first, tabelaDeSegmentos_->second))
    return true;
  if (EhCabecalhoDeItens(celulas)) {
    DescartarPendentes(u"nota antes do cabe\u00E7alho de uma tabela");
    aguardandoNome_ = false;
    return true;
  }
  return false;
}

// A row reading "REVOGADO": the revocation's marker, no wording. It revokes its item from
// the date a revocation note above it gives, or since a date the page does not say.
bool TLeitorRedacoes::Marcador(std::optional<TChaveItem> item, const Text& itemTexto) {
  const size_t anexo = AnexoAtual();
  if (item) {
    marcadores_.emplace_back(anexo, *item);
    const TNota* revogacao = nullptr;
    for (const TNota& nota : pendentes_) {
      if (nota.Tipo == TTipoNota::Revogacao && !nota.SemEfeitos)
        revogacao = &nota;
    }
    if (revogacao == nullptr || !revogacao->Nomeia(*item)) {
      if (revogacao != nullptr && revogacao->NomeiaItens()) {
        relatorio_.NotasDeOutroItem.push_back(Achado(
            itemTexto, {}, revogacao->Texto, u"a nota nomeia outro item que a linha abaixo"));
      }
      pagina_.Revogacoes.push_back({anexo,
                                    {*item, *item},
                                    revogacao ? revogacao->Inicio : std::nullopt,
                                    revogacao ? revogacao->Ato : Text()});
    }
  }
  pendentes_.clear();
  grupo_.reset();
  abertos_.clear();
  grupoEncerra_ = false;
  ultimoItem_ = itemTexto;
  ultimaLinha_.reset();
  return true;
}

void TLeitorRedacoes::Aplicar(TRedacao& w, const TNota& nota) {
  if (!w.Inicio)
    w.Inicio = nota.Inicio;
  if (!w.Fim)
    w.Fim = nota.Fim;
  if (w.Ato.empty())
    w.Ato = nota.Ato;
  w.SemEfeitos = w.SemEfeitos || nota.SemEfeitos;
  w.Anterior = w.Anterior || nota.Tipo == TTipoNota::FimDeRedacao;
}

void TLeitorRedacoes::Redacao(TRedacao w, std::vector<TNota> notasDaCelula) {
  std::vector<TNota> notas = std::move(pendentes_);
  pendentes_.clear();
  for (TNota& nota : notasDaCelula)
    notas.push_back(std::move(nota));

  std::vector<TNota> doGrupo;
  for (TNota& nota : notas) {
    if (nota.Tipo == TTipoNota::Revogacao && !nota.SemEfeitos)
      continue;  // the item's, already taken
    if (!nota.Lida()) {
      relatorio_.NotasSemItem.push_back(
          Achado(w.ItemTexto, w.CEST, nota.Texto, u"nota que a leitura n\u00E3o entende"));
      continue;
    }
    if (nota.NomeiaItens() && (!w.Item || !nota.Nomeia(*w.Item))) {
      relatorio_.NotasDeOutroItem.push_back(
          Achado(w.ItemTexto, w.CEST, nota.Texto, u"a nota nomeia outro item que a linha abaixo"));
    }
    if (doGrupo.size() == kMaxNotasPorLinha) {
      relatorio_.NotasSemItem.push_back(
          Achado(w.ItemTexto, w.CEST, nota.Texto, u"nota demais acima de uma s\u00F3 linha"));
      continue;
    }
    doGrupo.push_back(std::move(nota));
  }

  const bool mesmoItem = w.ItemTexto == ultimoItem_;
  const auto nomeia = [&](const TGrupo& grupo) {
    return w.Item && std::any_of(grupo->begin(), grupo->end(),
                                 [&](const TNota& n) { return n.Nomeia(*w.Item); });
  };
  if (!doGrupo.empty()) {
    grupoEncerra_ = std::any_of(doGrupo.begin(), doGrupo.end(),
                                [](const TNota& n) { return n.Tipo == TTipoNota::FimDeRedacao; });
    const bool nomeiaItens =
        std::any_of(doGrupo.begin(), doGrupo.end(), [](const TNota& n) { return n.NomeiaItens(); });
    grupo_ = std::make_shared<const std::vector<TNota>>(std::move(doGrupo));
    if (nomeiaItens) {
      if (abertos_.size() == kMaxGruposAbertos)
        abertos_.pop_front();
      abertos_.push_back({grupo_, grupoEncerra_, {}});
      if (w.Item)
        abertos_.back().TomadoPor.insert(ChaveDoItem(*w.Item));
    }
  } else {
    // Without notes of its own a row takes the oldest group above that names its item and
    // that no row of its item took yet; else it goes on with the last row's notes when they
    // end a wording of its item (every row of that item after them is a prior one, whatever
    // its colour), or when it continues that row's wording.
    TGrupoAberto* nomeado = nullptr;
    for (TGrupoAberto& aberto : abertos_) {
      if (w.Item && aberto.TomadoPor.count(ChaveDoItem(*w.Item)) == 0 && nomeia(aberto.Notas)) {
        nomeado = &aberto;
        break;
      }
    }
    if (nomeado != nullptr) {
      grupo_ = nomeado->Notas;
      grupoEncerra_ = nomeado->Encerra;
      nomeado->TomadoPor.insert(ChaveDoItem(*w.Item));
    } else if (!(mesmoItem && (grupoEncerra_ || w.Verde == ultimoVerde_))) {
      grupo_.reset();
      grupoEncerra_ = false;
    }
  }
  if (grupo_) {
    for (const TNota& nota : *grupo_)
      Aplicar(w, nota);
  }
  if (w.Anterior && !w.Verde && !w.SemEfeitos) {
    relatorio_.AnterioresComoAtuais.push_back(
        Achado(w.ItemTexto, w.CEST, w.Descricao,
               u"reda\u00E7\u00E3o anterior impressa na cor das atuais"));
  }
  w.Anterior = w.Anterior || w.Verde;
  ultimoItem_ = w.ItemTexto;
  ultimoVerde_ = w.Verde;
  pagina_.Redacoes.push_back(std::move(w));
}

bool TLeitorRedacoes::Linha(const TLinhaHTML& linha) {
  const auto celula = [&](size_t i) -> const TextList& { return linha.Celulas[i].Paragrafos; };
  const size_t colunas = linha.Celulas.size();
  // A row with an item number and a CEST code is no header: most rows skip the headers'
  // folded texts, and the copy of their cells those take.
  const bool dados = colunas >= kColunas && celula(kCEST).size() == 1 &&
                     PareceCEST(celula(kCEST).front()) && celula(kItem).size() == 1 &&
                     LerChaveItem(celula(kItem).front());
  if (!dados && colunas >= 2) {
    std::vector<TextList> celulas;
    celulas.reserve(colunas);
    for (const TCelulaHTML& c : linha.Celulas)
      celulas.push_back(c.Paragrafos);
    if (Cabecalho(celulas))
      return true;
  }
  if (colunas < kColunas)
    return false;

  // The CEST cell may hold the code and a note paragraph: the code is the row's, the note
  // is read for it.
  const TextList& cestCelula = celula(kCEST);
  Text cest = Juntar(cestCelula);
  std::vector<TNota> notasDaCelula;
  if (!PareceCEST(cest)) {
    const auto codigo = std::find_if(cestCelula.begin(), cestCelula.end(),
                                     [](const Text& p) { return PareceCEST(p); });
    if (codigo != cestCelula.end()) {
      for (const Text& p : cestCelula) {
        if (&p != &*codigo)
          notasDaCelula.push_back(LerNota(p));
      }
      cest = *codigo;
    }
  }
  const Text itemCelula = Juntar(celula(kItem));
  const std::optional<TChaveItem> item = LerChaveItem(itemCelula);
  const Text itemTexto = item ? TextoDoItem(*item) : itemCelula;
  Text descricao = Juntar(celula(kDescricao));
  const TextList& ncms = celula(kNCM);
  if (EhRevogado(cest) ||
      (PareceCEST(cest) && (EhRevogado(descricao) || (!ncms.empty() && EhRevogado(ncms.front())))))
    return Marcador(item, itemTexto);
  if (!PareceCEST(cest)) {
    if (item) {
      relatorio_.LinhasIgnoradas.push_back(
          Achado(itemTexto, {}, Celulas({itemCelula, cest, Juntar(ncms), descricao}),
                 u"a c\u00E9lula CEST n\u00E3o tem um c\u00F3digo"));
      return true;
    }
    return false;
  }
  aguardandoNome_ = false;

  // The same row again, right under itself: one wording.
  TextList essas{itemCelula, cest, Juntar(ncms), descricao};
  if (pendentes_.empty() && notasDaCelula.empty() && ultimaLinha_ &&
      ultimaLinha_->Celulas == essas && ultimaLinha_->Verde == linha.Anterior) {
    relatorio_.LinhasRepetidas.push_back(
        Achado(itemTexto, cest, Celulas(essas), u"linha repetida logo abaixo de si mesma"));
    return true;
  }
  ultimaLinha_ = TLinhaAnterior{std::move(essas), linha.Anterior};

  TRedacao w;
  w.Anexo = AnexoAtual();
  w.Item = item;
  w.ItemTexto = itemTexto;
  w.CEST = cest;
  w.NCMs = ncms;
  w.Descricao = std::move(descricao);
  w.Verde = linha.Anterior;
  Redacao(std::move(w), std::move(notasDaCelula));
  return true;
}

void TLeitorRedacoes::ConferirRevogacoes() {
  std::set<std::pair<size_t, TChaveItem>> itens(marcadores_.begin(), marcadores_.end());
  for (const TRedacao& w : pagina_.Redacoes) {
    if (w.Item)
      itens.emplace(w.Anexo, *w.Item);
  }
  for (size_t n = 0; n < notasDeRevogacao_.size(); ++n) {
    const TNota& nota = notasDeRevogacao_[n];
    const size_t anexo = anexoDasRevogacoes_[n];
    const bool achou = std::any_of(nota.Itens.begin(), nota.Itens.end(), [&](const TFaixaItens& f) {
      const auto it = itens.lower_bound({anexo, f.De});
      return it != itens.end() && it->first == anexo && it->second <= f.Ate;
    });
    if (!achou) {
      relatorio_.NotasSemItem.push_back({pagina_.Anexos[anexo].Numero,
                                         {},
                                         {},
                                         nota.Texto,
                                         u"revoga um item que o anexo n\u00E3o tem"});
    }
  }
}

void TLeitorRedacoes::Terminar() {
  DescartarPendentes(u"nota sem linha abaixo dela");
  ConferirRevogacoes();
}

}  // namespace rolvane
