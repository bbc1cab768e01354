// Arbitrary bytes as a server's answer: the status line, the header lines, the cookies they
// set, the chunked coding of the body, the body as lines of text, the redirect target and
// the failure message. Each piece is bounded by what it was given; a crash, a read out of
// range (the sanitizers) or a broken property below is a fault.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "core/bounds.h"
#include "core/encoding.h"
#include "net/http_address.h"
#include "net/http_body.h"
#include "net/http_bytes.h"
#include "net/http_chunked.h"
#include "net/http_cookies.h"
#include "net/http_failure.h"
#include "net/http_head.h"

namespace {

namespace http = rolvane::http;
namespace platform = rolvane::platform;
using rolvane::Text;
using rolvane::TextList;

void Check(bool ok) {
  if (!ok)
    std::abort();
}

http::Endpoint At(const char* address) {
  http::Endpoint e;
  std::string error;
  Check(http::ParseAddress(address, e, error));
  return e;
}

bool SafeHeaderText(std::string_view s) {
  for (char c : s) {
    const auto b = static_cast<unsigned char>(c);
    if (b == '\r' || b == '\n' || b == 0)
      return false;
  }
  return true;
}

// The head as the transport cuts it: lines at LF, a CR before it dropped, up to the blank line.
struct Head {
  http::StatusLine status;
  std::vector<std::string> headers;
  std::string_view body;
};

Head CutHead(std::string_view answer) {
  Head head;
  size_t at = 0;
  bool first = true;
  while (at < answer.size()) {
    const size_t lf = answer.find('\n', at);
    if (lf == std::string_view::npos)
      break;
    std::string line(answer.substr(at, lf - at));
    at = lf + 1;
    if (!line.empty() && line.back() == '\r')
      line.pop_back();
    if (first) {
      head.status = http::ParseStatusLine(line);
      first = false;
    } else if (line.empty()) {
      break;
    } else {
      head.headers.push_back(std::move(line));
    }
  }
  head.body = answer.substr(at);
  return head;
}

void CheckStatus(const http::StatusLine& status, std::string_view answer) {
  Check(status.code >= 0 && status.code <= 999999999);
  Check(status.reason.size() <= answer.size());
  if (!status.isHttp)
    Check(status.code == 0 && status.reason.empty());
}

void CheckCookies(const std::vector<std::string>& headers) {
  const http::Endpoint from = At("https://www.fazenda.gov.br/legislacao/cv");
  http::CookieJar jar;
  size_t setLines = 0;
  size_t setBytes = 0;
  for (const std::string& h : headers) {
    if (http::StartsWithNoCase(h, "Set-Cookie:")) {
      ++setLines;
      setBytes += h.size();
      jar.Store(from, std::string_view(h).substr(11));
    }
  }
  Check(jar.Size() <= setLines && jar.Size() <= rolvane::kMaxCookiesPorHost);
  Check(jar.SizeFor("www.fazenda.gov.br") == jar.Size());
  for (const char* to : {"https://www.fazenda.gov.br/legislacao/cv/x", "http://www.fazenda.gov.br/",
                         "https://outro.fazenda.gov.br/legislacao/cv"}) {
    const std::string line = jar.Header(At(to));
    Check(SafeHeaderText(line));
    Check(line.size() <= setBytes + 2 * jar.Size());
    if (std::string_view(to).find("outro") != std::string_view::npos)
      Check(line.empty());
  }
}

// Feeding the body in pieces must give what feeding it at once gives.
void CheckChunked(std::string_view body) {
  http::ChunkedDecoder whole;
  platform::ByteBuffer wholeOut;
  whole.Feed(body, wholeOut);
  Check(wholeOut.Size() <= body.size());

  http::ChunkedDecoder pieces;
  platform::ByteBuffer piecesOut;
  size_t at = 0;
  size_t step = 1;
  while (at < body.size()) {
    const size_t take = std::min(step, body.size() - at);
    pieces.Feed(body.substr(at, take), piecesOut);
    at += take;
    step = step * 3 % 17 + 1;
  }
  Check(piecesOut.View() == wholeOut.View());
  Check(pieces.Done() == whole.Done() && pieces.Broken() == whole.Broken());
  Check(!(whole.Done() && whole.Broken()));
}

size_t TotalSize(const TextList& lines) {
  size_t n = 0;
  for (const Text& line : lines)
    n += line.size();
  return n;
}

TextList CheckBody(std::string_view body, std::string_view contentType) {
  TextList lines = http::DecodeBody(body, contentType);
  // One byte is at most one UTF-16 unit, whichever decoding was chosen.
  Check(TotalSize(lines) <= body.size());
  for (const Text& line : lines) {
    Check(line.find(u'\r') == Text::npos && line.find(u'\n') == Text::npos);
    Check(line.find(u'\0') == Text::npos);
  }
  return lines;
}

void CheckRedirect(const std::vector<std::string>& headers) {
  const std::string target = http::RedirectTarget(http::FirstHeaderValue(headers, "Location:"));
  if (target.empty())
    return;
  http::Endpoint next;
  std::string error;
  if (http::ResolveRedirect(At("https://www.fazenda.gov.br/legislacao/cv"), target, next, error) !=
      http::Redirect::kFollow) {
    Check(!error.empty());
    return;
  }
  // Never down from TLS.
  Check(next.https);
  Check(!next.host.empty() && !next.pathQuery.empty() && next.pathQuery.front() == '/');
  for (char c : next.pathQuery) {
    const auto b = static_cast<unsigned char>(c);
    Check(b > 0x20 && b < 0x7F);
  }
  // Whatever the target held, the request it makes is lines ended by CR LF and nothing else.
  const std::string request = http::BuildRequest(next, "", false);
  Check(request.size() >= 4 && request.substr(request.size() - 4) == "\r\n\r\n");
  for (size_t at = 0; at < request.size() - 2;) {
    const size_t end = request.find("\r\n", at);
    Check(SafeHeaderText(std::string_view(request).substr(at, end - at)));
    at = end + 2;
  }
}

void CheckFailure(const http::StatusLine& status, const TextList& lines) {
  const Text reason = rolvane::Windows1252ToText(status.reason);
  const Text message = http::FailureMessage(status.code, reason, 18, u"Transferred a partial file",
                                            u"https://www.fazenda.gov.br/", lines);
  // Four labelled parts, then at most 20 lines of at most 80 units each.
  Check(message.size() <= 200 + reason.size() + size_t{20} * 81);
  Check(message.back() == u'\n');
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view answer(reinterpret_cast<const char*>(data), size);
  const Head head = CutHead(answer);
  CheckStatus(head.status, answer);
  CheckCookies(head.headers);
  CheckChunked(head.body);
  CheckChunked(answer);
  const TextList lines =
      CheckBody(head.body, http::FirstHeaderValue(head.headers, "Content-Type:"));
  CheckBody(answer, "application/xhtml+xml");
  CheckRedirect(head.headers);
  CheckFailure(head.status, lines);
  return 0;
}
