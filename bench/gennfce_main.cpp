// rolvane-gennfce DIR COUNT [ITEMS] [SEED]: writes COUNT NFC-e (model 65, layout 4.00, as
// nfeProc with its protocol) of ITEMS items each (10 by default) into DIR, a thousand to a
// folder, for the benchmark of --conferir. The items' NCM and CEST are drawn from the
// fixture table tests/fixtures/conferencia/tabela.html: most are right, some lack their
// CEST or carry one that does not cover the NCM.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace {

// One row of the product table. The strings go into the XML as they stand, with no escaping, so a
// description must not hold "&" or "<". An empty cest means the item is written without a CEST
// element.
struct TProduto {
  const char* ncm;
  const char* cest;
  const char* descricao;
};

// Nota draws a row by its index modulo the table's size, so adding, removing or moving a row
// changes the files a given seed produces. Some NCMs appear twice on purpose of variety: 39172100
// comes with two different CESTs, and 19053100 with one and with none.
constexpr TProduto kProdutos[] = {
    {"84213920", "0100100", "CATALISADOR CERAMICO"},
    {"87082999", "0100100", "CATALISADOR METALICO"},
    {"39172100", "0100200", "TUBO PVC 20MM"},
    {"39174000", "0100200", "CONEXAO PVC"},
    {"19053100", "1700900", "BISCOITO RECHEADO 140G"},
    {"19059010", "1704600", "PAO FRANCES KG"},
    {"22030000", "", "CERVEJA LATA 350ML"},
    {"04012010", "", "LEITE INTEGRAL 1L"},
    {"19053100", "", "BISCOITO DE POLVILHO"},
    {"39172100", "0100100", "TUBO PVC 25MM"},
};

// The check digit of a key: modulus 11 with weights 2 to 9 from the right.
char DigitoDaChave(const std::string& base) {
  int soma = 0;
  int peso = 2;
  for (auto it = base.rbegin(); it != base.rend(); ++it) {
    soma += (*it - '0') * peso;
    // The weights run 2, 3, ... 9 and start again at 2. For the base "123" the sum is 3*2 + 2*3 +
    // 1*4 = 16.
    peso = peso == 9 ? 2 : peso + 1;
  }
  const int resto = soma % 11;
  // Remainders 0 and 1 would give 11 and 10, which do not fit in one digit, so both become 0. A
  // sum of 16 leaves 5 and gives the digit 6.
  return static_cast<char>('0' + (resto < 2 ? 0 : 11 - resto));
}

// Pads with zeros on the left: 7 in width 4 becomes "0007". A longer number comes back whole,
// never cut, so callers that need a fixed width reduce it first. The comparison keeps the unsigned
// subtraction from wrapping.
std::string Zeros(unsigned long long n, size_t largura) {
  std::string s = std::to_string(n);
  return std::string(largura > s.size() ? largura - s.size() : 0, '0') + s;
}

// Builds one note as text. The number alone settles its date and key, while rng settles the items,
// two draws for each: the product, then its cProd. The generator is the caller's and moves on with
// each note.
std::string Nota(unsigned long long numero, int itens, std::mt19937_64& rng) {
  const int mes = static_cast<int>(numero % 12) + 1;
  // The day stays within 1 to 28, so it exists in every month. Note 13 falls on month 2, day 14.
  const int dia = static_cast<int>(numero % 28) + 1;
  const std::string aamm = "26" + Zeros(static_cast<unsigned>(mes), 2);
  const std::string cnf = Zeros(numero % 100000000, 8);
  // These 43 digits are joined by position, so each part must keep its width. The fixed ones
  // repeat what the XML below says in cUF, CNPJ, mod, serie and tpEmis; change both together, or
  // the key will contradict the note.
  const std::string base =
      "35" + aamm + "12345678000195" + "65" + "001" + Zeros(numero % 1000000000, 9) + "1" + cnf;
  const std::string chave = base + DigitoDaChave(base);
  const std::string data = "2026-" + Zeros(static_cast<unsigned>(mes), 2) + "-" +
                           Zeros(static_cast<unsigned>(dia), 2) + "T10:15:30-03:00";
  std::string x;
  x.reserve(8192);
  x += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  x +=
      "<nfeProc versao=\"4.00\" xmlns=\"http://www.portalfiscal.inf.br/nfe\"><NFe><infNFe Id=\"NFe";
  x += chave;
  x += "\" versao=\"4.00\"><ide><cUF>35</cUF><cNF>" + cnf +
       "</cNF><natOp>VENDA</natOp><mod>65</mod><serie>1</serie><nNF>" +
       std::to_string(numero % 1000000000) + "</nNF><dhEmi>" + data +
       "</dhEmi><tpNF>1</tpNF><idDest>1</idDest><cMunFG>3550308</cMunFG><tpImp>4</tpImp>"
       "<tpEmis>1</tpEmis><cDV>" +
       chave.back() +
       "</cDV><tpAmb>2</tpAmb><finNFe>1</finNFe><indFinal>1</indFinal><indPres>1</indPres>"
       "<procEmi>0</procEmi><verProc>rolvane-gennfce</verProc></ide>"
       "<emit><CNPJ>12345678000195</CNPJ><xNome>MERCADO DE TESTE LTDA</xNome><enderEmit>"
       "<xLgr>RUA A</xLgr><nro>1</nro><xBairro>CENTRO</xBairro><cMun>3550308</cMun>"
       "<xMun>SAO PAULO</xMun><UF>SP</UF><CEP>01001000</CEP></enderEmit><IE>111111111111</IE>"
       "<CRT>1</CRT></emit>";
  // nItem counts from 1. With itens at zero or below, the note has no det element at all.
  for (int i = 1; i <= itens; ++i) {
    const TProduto& p = kProdutos[rng() % std::size(kProdutos)];
    x += "<det nItem=\"" + std::to_string(i) + "\"><prod><cProd>" + std::to_string(rng() % 100000) +
         "</cProd><cEAN>SEM GTIN</cEAN><xProd>" + p.descricao + "</xProd><NCM>" + p.ncm + "</NCM>";
    // The element is left out rather than written empty, which gives the reader a product that
    // lacks its CEST.
    if (*p.cest != '\0')
      x += std::string("<CEST>") + p.cest + "</CEST>";
    x += "<CFOP>5405</CFOP><uCom>UN</uCom><qCom>1.0000</qCom><vUnCom>10.00</vUnCom>"
         "<vProd>10.00</vProd><cEANTrib>SEM GTIN</cEANTrib><uTrib>UN</uTrib>"
         "<qTrib>1.0000</qTrib><vUnTrib>10.00</vUnTrib><indTot>1</indTot></prod><imposto>"
         "<ICMS><ICMSSN500><orig>0</orig><CSOSN>500</CSOSN></ICMSSN500></ICMS><PIS><PISOutr>"
         "<CST>99</CST><vBC>0.00</vBC><pPIS>0.0000</pPIS><vPIS>0.00</vPIS></PISOutr></PIS>"
         "</imposto></det>";
  }
  // The totals are fixed text: ten items of 10.00 make the 100.00. The signature, digests and
  // certificate are filler that gives the file bulk, and nothing here computes them. The key,
  // however, is the real one wherever it recurs: the QR code, the signature's reference and chNFe
  // must match the Id above.
  x += "<total><ICMSTot><vBC>0.00</vBC><vICMS>0.00</vICMS><vProd>100.00</vProd>"
       "<vNF>100.00</vNF></ICMSTot></total><transp><modFrete>9</modFrete></transp><pag>"
       "<detPag><tPag>01</tPag><vPag>100.00</vPag></detPag></pag>"
       "<infAdic><infCpl>NFC-e gerada para o benchmark</infCpl></infAdic></infNFe>"
       "<infNFeSupl><qrCode><![CDATA[https://www.nfce.fazenda.sp.gov.br/qrcode?p=" +
       chave +
       "|2|2|1|ABCDEF]]></qrCode><urlChave>https://www.nfce.fazenda.sp.gov.br/consulta"
       "</urlChave></infNFeSupl>"
       "<Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\"><SignedInfo>"
       "<CanonicalizationMethod Algorithm=\"http://www.w3.org/TR/2001/REC-xml-c14n-20010315\"/>"
       "<SignatureMethod Algorithm=\"http://www.w3.org/2000/09/xmldsig#rsa-sha1\"/>"
       "<Reference URI=\"#NFe" +
       chave +
       "\"><DigestValue>a1b2c3d4e5f6g7h8i9j0k1l2m3n=</DigestValue></Reference></SignedInfo>"
       "<SignatureValue>" +
       std::string(344, 'A') + "</SignatureValue><KeyInfo><X509Data><X509Certificate>" +
       std::string(2000, 'B') +
       "</X509Certificate></X509Data></KeyInfo></Signature></NFe>"
       "<protNFe versao=\"4.00\"><infProt><tpAmb>2</tpAmb><verAplic>SP_NFCE_PL009_V400</verAplic>"
       "<chNFe>" +
       chave + "</chNFe><dhRecbto>" + data +
       "</dhRecbto><nProt>135260000000001</nProt><digVal>a1b2c3d4=</digVal><cStat>100</cStat>"
       "<xMotivo>Autorizado o uso da NF-e</xMotivo></infProt></protNFe></nfeProc>\n";
  return x;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || argc > 5) {
    std::fprintf(stderr, "usage: rolvane-gennfce DIR COUNT [ITEMS] [SEED]\n");
    return 2;
  }
  const unsigned long long count = std::strtoull(argv[2], nullptr, 10);
  const int itens = argc > 3 ? std::atoi(argv[3]) : 10;
  // One generator serves the whole run, so a note's items depend on the notes before it. The same
  // ITEMS and SEED give the same files again, and a larger COUNT only adds to them.
  std::mt19937_64 rng(argc > 4 ? std::strtoull(argv[4], nullptr, 10) : 1);
  const std::filesystem::path dir(argv[1]);
  for (unsigned long long n = 0; n < count; ++n) {
    // For n = 12345 the folder is 0012 and the file 00012345-nfce.xml.
    const std::filesystem::path pasta = dir / Zeros(n / 1000, 4);
    // Only the first note of each thousand makes the folder; the other 999 rely on it.
    if (n % 1000 == 0)
      std::filesystem::create_directories(pasta);
    // Binary mode keeps the line ends as "\n" on Windows too.
    std::ofstream out(pasta / (Zeros(n, 8) + "-nfce.xml"), std::ios::binary);
    // File names count from 0 but notes from 1, so 00000000-nfce.xml holds note 1.
    out << Nota(n + 1, itens, rng);
    // This also catches a file that could not be opened, because writing to its stream fails as
    // well.
    if (!out) {
      std::fprintf(stderr, "rolvane-gennfce: could not write into %s\n", argv[1]);
      return 1;
    }
  }
  return 0;
}
