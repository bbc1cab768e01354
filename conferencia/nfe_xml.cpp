#include "conferencia/nfe_xml.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>

#include <cstring>
#include <memory>
#include <string>

#include "core/xml_dtd.h"

namespace rolvane::conferencia {
namespace {

bool Nome(const xmlNode* node, const char* nome) {
  return node != nullptr && node->type == XML_ELEMENT_NODE &&
         std::strcmp(reinterpret_cast<const char*>(node->name), nome) == 0 && node->ns != nullptr &&
         node->ns->href != nullptr &&
         std::strcmp(reinterpret_cast<const char*>(node->ns->href), kNamespaceNFe) == 0;
}

const xmlNode* Filho(const xmlNode* node, const char* nome) {
  if (node == nullptr)
    return nullptr;
  for (const xmlNode* c = node->children; c != nullptr; c = c->next) {
    if (Nome(c, nome))
      return c;
  }
  return nullptr;
}

// The element's text: its text and CDATA children joined (an invoice's fields have one).
std::string Texto(const xmlNode* node) {
  std::string texto;
  if (node == nullptr)
    return texto;
  for (const xmlNode* c = node->children; c != nullptr; c = c->next) {
    if ((c->type == XML_TEXT_NODE || c->type == XML_CDATA_SECTION_NODE) && c->content != nullptr)
      texto += reinterpret_cast<const char*>(c->content);
  }
  return texto;
}

std::string TextoDe(const xmlNode* node, const char* nome) {
  return Texto(Filho(node, nome));
}

std::string Atributo(const xmlNode* node, const char* nome) {
  for (const xmlAttr* a = node->properties; a != nullptr; a = a->next) {
    if (std::strcmp(reinterpret_cast<const char*>(a->name), nome) == 0)
      return Texto(reinterpret_cast<const xmlNode*>(a));
  }
  return {};
}

std::string NomeDoElemento(const xmlNode* node) {
  std::string nome = "<";
  nome += reinterpret_cast<const char*>(node->name);
  nome += ">";
  if (node->ns == nullptr || node->ns->href == nullptr)
    nome += " sem namespace";
  else if (std::strcmp(reinterpret_cast<const char*>(node->ns->href), kNamespaceNFe) != 0)
    nome += std::string(" de ") + reinterpret_cast<const char*>(node->ns->href);
  return nome;
}

std::string Aparado(std::string texto) {
  while (!texto.empty() && (texto.back() == '\n' || texto.back() == ' ' || texto.back() == '\r'))
    texto.pop_back();
  return texto;
}

struct TDocLivre {
  void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};

// One NFe element into `doc`; false with `motivo` when it is no NF-e or NFC-e to check.
bool LerUma(const xmlNode* nfe, TDocumento& doc, std::string& motivo) {
  const xmlNode* inf = Filho(nfe, "infNFe");
  if (inf == nullptr) {
    motivo = "a NFe não tem infNFe";
    return false;
  }
  std::string id = Atributo(inf, "Id");
  if (id.starts_with("NFe"))
    id.erase(0, 3);
  doc.chave = id;
  const xmlNode* ide = Filho(inf, "ide");
  const std::string mod = TextoDe(ide, "mod");
  if (mod != "55" && mod != "65") {
    motivo = "modelo '" + mod + "' não é NF-e (55) nem NFC-e (65)";
    return false;
  }
  std::string emissao = TextoDe(ide, "dhEmi");
  if (emissao.empty())
    emissao = TextoDe(ide, "dEmi");
  const auto data = LerDataISO(std::string_view(emissao).substr(0, 10));
  if (!data) {
    motivo = emissao.empty() ? "sem data de emissão (ide/dhEmi ou ide/dEmi)"
                             : "data de emissão inválida '" + emissao + "'";
    return false;
  }
  doc.data = *data;
  for (const xmlNode* det = inf->children; det != nullptr; det = det->next) {
    if (!Nome(det, "det"))
      continue;
    const xmlNode* prod = Filho(det, "prod");
    TItemLido item;
    item.item = Atributo(det, "nItem");
    item.codigo = TextoDe(prod, "cProd");
    item.descricao = TextoDe(prod, "xProd");
    item.ncm = TextoDe(prod, "NCM");
    item.cest = TextoDe(prod, "CEST");
    item.indEscala = TextoDe(prod, "indEscala");
    item.cnpjFab = TextoDe(prod, "CNPJFab");
    doc.itens.push_back(std::move(item));
  }
  return true;
}

// One parser context a thread, reset by each read: making one is a good part of a small
// invoice's parse. Its dictionary keeps the short texts of every document read, so it is
// made anew once it holds many.
// A plain pointer, freed by LiberarLeitorXML: MinGW runs a thread_local's destructor after
// the thread's emulated TLS block is freed, so one there reads freed memory.
thread_local xmlParserCtxt* tContexto = nullptr;

}  // namespace

void IniciarLeitorXML() {
  xmlInitParser();
}

void LiberarLeitorXML() {
  xmlFreeParserCtxt(tContexto);
  tContexto = nullptr;
}

TDocumentosLidos LerNFe(std::string_view bytes) {
  TDocumentosLidos lidos;
  // An invoice has no DTD: refused before libxml2 sees it, so no entity but the five
  // predefined can be declared, nor any external one reached.
  if (DeclaraDTD(bytes)) {
    lidos.motivo =
        "o XML declara um DTD ou entidades (<!DOCTYPE>), que uma NF-e não tem: "
        "não foi lido";
    return lidos;
  }
  constexpr int kMaxNomesNoDicionario = 1 << 16;
  if (tContexto != nullptr &&
      (tContexto->dict == nullptr || xmlDictSize(tContexto->dict) > kMaxNomesNoDicionario))
    LiberarLeitorXML();
  if (tContexto == nullptr)
    tContexto = xmlNewParserCtxt();
  xmlParserCtxt* const ctxt = tContexto;
  if (ctxt == nullptr) {
    lidos.motivo = "memória insuficiente para ler o XML";
    return lidos;
  }
  // No NOENT, no DTDLOAD, no HUGE: entities stay unexpanded, nothing outside is read, and
  // libxml2's bounds on depth and text hold.
  constexpr int kOpcoes = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
  const std::unique_ptr<xmlDoc, TDocLivre> doc(xmlCtxtReadMemory(
      ctxt, bytes.data(), static_cast<int>(bytes.size()), nullptr, nullptr, kOpcoes));
  if (!doc || ctxt->wellFormed == 0) {
    const xmlError* erro = xmlCtxtGetLastError(ctxt);
    lidos.motivo = "não é um XML legível";
    if (erro != nullptr && erro->message != nullptr) {
      lidos.motivo += " (linha " + std::to_string(erro->line) + ": " + Aparado(erro->message) + ")";
    }
    return lidos;
  }
  const xmlNode* raiz = xmlDocGetRootElement(doc.get());
  std::vector<const xmlNode*> nfes;
  if (Nome(raiz, "nfeProc")) {
    nfes.push_back(Filho(raiz, "NFe"));
  } else if (Nome(raiz, "NFe")) {
    nfes.push_back(raiz);
  } else if (Nome(raiz, "enviNFe")) {
    for (const xmlNode* c = raiz->children; c != nullptr; c = c->next) {
      if (Nome(c, "NFe"))
        nfes.push_back(c);
    }
  } else {
    lidos.motivo = "não é NF-e nem NFC-e: o elemento raiz é " + NomeDoElemento(raiz);
    return lidos;
  }
  if (nfes.empty() || nfes.front() == nullptr) {
    lidos.motivo = "o " + NomeDoElemento(raiz) + " não traz nenhuma NFe";
    return lidos;
  }
  for (const xmlNode* nfe : nfes) {
    TDocumento documento;
    if (!LerUma(nfe, documento, lidos.motivo)) {
      lidos.documentos.clear();
      return lidos;
    }
    lidos.documentos.push_back(std::move(documento));
  }
  return lidos;
}

}  // namespace rolvane::conferencia
