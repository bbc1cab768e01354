// The page download against real servers on 127.0.0.1: plain HTTP that answers raw bytes,
// and HTTPS with an authority made for the test.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "core/ascii.h"
#include "core/bounds.h"
#include "core/encoding.h"
#include "core/errors.h"
#include "net/http.h"
#include "net/http_address.h"
#include "net/http_cookies.h"
#include "reading/leitura_cest.h"
#include "tests/support/item_texts.h"
#include "tests/support/loopback_listener.h"
#include "tests/support/loopback_server.h"
#include "tests/support/test_system.h"
#include "tests/support/tls_loopback_server.h"

namespace rolvane {
namespace {

using testing::LoopbackServer;
using testing::TlsLoopbackServer;
using testing::os::ClosedPort;
namespace os = testing::os;

struct Result {
  bool ok = false;
  std::vector<std::string> lines;  // RespHTTP in UTF-8
  std::string message;             // the error's message in UTF-8
};

Result Get(const std::string& url, DownloadSettings settings = {}) {
  Result r;
  TACBrHTTP http(std::move(settings));
  try {
    http.HTTPGet(Utf8ToText(url));
    r.ok = true;
  } catch (const EACBrHTTPError& e) {
    r.message = e.what();
  }
  for (const Text& line : http.RespHTTP())
    r.lines.push_back(TextToUtf8(line));
  return r;
}

// The request target of a raw request: "GET <target> HTTP/1.0".
std::string TargetOf(const std::string& request) {
  const size_t start = request.find(' ') + 1;
  return request.substr(start, request.find(' ', start) - start);
}

std::string Raw(std::string_view statusLine, std::string_view headers, std::string_view body) {
  return std::string(statusLine) + "\r\n" + std::string(headers) + "\r\n" + std::string(body);
}

std::string Failure(std::string_view status, std::string_view socket, const std::string& url,
                    std::string_view response) {
  return "Erro HTTP: " + std::string(status) + "\r\nSocket Error: " + std::string(socket) +
         "\r\nURL: " + url + "\r\n\r\nResposta HTTP:\r\n" + std::string(response);
}

std::string FirstRequest(uint16_t port, std::string_view target) {
  return "GET " + std::string(target) +
         " HTTP/1.0\r\n"
         "Host: 127.0.0.1:" +
         std::to_string(port) +
         "\r\n"
         "Keep-Alive: 300\r\n"
         "Connection: keep-alive\r\n"
         "User-Agent: Mozilla/4.0 (compatible; Synapse)\r\n"
         "Accept-Charset: utf-8;q=*;q=0.7\r\n"
         "\r\n";
}

TEST(HttpRequest, FirstRequestIsExactlyTheFixedLines) {
  LoopbackServer server([](const std::string&) { return LoopbackServer::Ok("ok"); });
  const struct {
    std::string path, target;
  } cases[] = {
      {"/legislacao/cv146_15?x=1&y=2", "/legislacao/cv146_15?x=1&y=2"},
      {"", "/"},
      {"/pagina#parte", "/pagina"},
      {"/com espa\xC3\xA7o", "/com%20espa%C3%A7o"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const size_t before = server.Requests().size();
    const Result r = Get(server.Url(c.path));
    ASSERT_TRUE(r.ok) << r.message;
    ASSERT_EQ(server.Requests().size(), before + 1);
    EXPECT_EQ(server.Requests().back(), FirstRequest(server.Port(), c.target));
  }
}

TEST(HttpRequest, ProxyVariablesAreIgnored) {
  LoopbackServer server([](const std::string&) { return LoopbackServer::Ok("direto"); });
  const std::string proxy = "http://127.0.0.1:" + std::to_string(ClosedPort());
  for (const char* name : {"http_proxy", "HTTPS_PROXY", "ALL_PROXY", "all_proxy"}) {
    os::SetEnvironment(name, proxy);
  }
  const Result r = Get(server.Url("/"));
  for (const char* name : {"http_proxy", "HTTPS_PROXY", "ALL_PROXY", "all_proxy"}) {
    os::UnsetEnvironment(name);
  }
  ASSERT_TRUE(r.ok) << r.message;
  EXPECT_EQ(r.lines, std::vector<std::string>{"direto"});
}

TEST(HttpRequest, AddressesBecomeHttpOrHttpsEndpoints) {
  const struct {
    std::string address;
    bool ok, https;
    std::string hostHeader, target;
  } cases[] = {
      {"http://exemplo.gov.br/a/b?c=d", true, false, "exemplo.gov.br", "/a/b?c=d"},
      {"http://exemplo.gov.br:80/", true, false, "exemplo.gov.br", "/"},
      {"http://exemplo.gov.br:8080", true, false, "exemplo.gov.br:8080", "/"},
      {"https://exemplo.gov.br:443/x", true, true, "exemplo.gov.br", "/x"},
      {"HTTPS://exemplo.gov.br:8443/x", true, true, "exemplo.gov.br:8443", "/x"},
      {"hTtPs://exemplo.gov.br/x", true, true, "exemplo.gov.br", "/x"},
      {"exemplo.gov.br/sem/esquema", true, false, "exemplo.gov.br", "/sem/esquema"},
      {"  http://exemplo.gov.br/  ", true, false, "exemplo.gov.br", "/"},
      {"ftp://exemplo.gov.br/arquivo", true, false, "exemplo.gov.br", "/arquivo"},
      {"gopher://exemplo.gov.br:70/x", true, false, "exemplo.gov.br:70", "/x"},
      {"http://[::1]:8080/x", true, false, "[::1]:8080", "/x"},
      {"http://user:senha@exemplo.gov.br/x", true, false, "exemplo.gov.br", "/x"},
      {"file:///etc/passwd", false, false, "", ""},
      {"http://", false, false, "", ""},
      {"", false, false, "", ""},
      {"http://exemplo.gov.br/a\r\nX-Injected: 1", false, false, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address);
    http::Endpoint e;
    std::string error;
    ASSERT_EQ(http::ParseAddress(c.address, e, error), c.ok) << error;
    if (!c.ok) {
      EXPECT_FALSE(error.empty());
      continue;
    }
    EXPECT_EQ(e.https, c.https);
    EXPECT_EQ(e.hostHeader, c.hostHeader);
    EXPECT_EQ(e.pathQuery, c.target);
  }
}

// Settings that trust the test authority `pem` besides the system's.
DownloadSettings Trusting(const std::string& pem) {
  DownloadSettings settings;
  settings.trustedAuthority = pem;
  return settings;
}

// Answers "/r/<n>" with a redirect to "/r/<n+1>" until n reaches the chain's length.
struct RedirectChain {
  int length;
  std::string status = "302 Found";
  std::string Answer(const std::string& request) const {
    const std::string target = TargetOf(request);
    const int n = std::stoi(target.substr(3));
    if (n < length) {
      return Raw("HTTP/1.0 " + status, "Location: /r/" + std::to_string(n + 1) + "\r\n", "");
    }
    return LoopbackServer::Ok("fim " + std::to_string(n));
  }
};

TEST(HttpRedirect, EachFollowedStatusSendsTheSameLinesButAcceptCharset) {
  for (const char* status :
       {"301 Moved Permanently", "302 Found", "303 See Other", "307 Temporary Redirect"}) {
    SCOPED_TRACE(status);
    RedirectChain chain{1, status};
    LoopbackServer server([&](const std::string& q) { return chain.Answer(q); });
    const Result r = Get(server.Url("/r/0"));
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(r.lines, std::vector<std::string>{"fim 1"});
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0], FirstRequest(server.Port(), "/r/0"));
    EXPECT_EQ(requests[1],
              "GET /r/1 HTTP/1.0\r\n"
              "Host: 127.0.0.1:" +
                  std::to_string(server.Port()) +
                  "\r\n"
                  "Keep-Alive: 300\r\n"
                  "Connection: keep-alive\r\n"
                  "User-Agent: Mozilla/4.0 (compatible; Synapse)\r\n"
                  "\r\n");
  }
}

TEST(HttpRedirect, ElevenAreFollowedAndTheTwelfthAnswerIsFinal) {
  {
    RedirectChain chain{11};
    LoopbackServer server([&](const std::string& q) { return chain.Answer(q); });
    const Result r = Get(server.Url("/r/0"));
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(r.lines, std::vector<std::string>{"fim 11"});
    EXPECT_EQ(server.Requests().size(), 12u);
  }
  {
    // A loop that never ends stops the same way.
    RedirectChain chain{1000};
    LoopbackServer server([&](const std::string& q) { return chain.Answer(q); });
    const Result r = Get(server.Url("/r/0"));
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message, Failure("302 Found", "0 ", server.Url("/r/11"), "\n"));
    EXPECT_EQ(server.Requests().size(), 12u);
  }
}

TEST(HttpRedirect, OtherStatusesAndMissingTargetsAreFinal) {
  const struct {
    std::string name, answer, status;
  } cases[] = {
      {"308", Raw("HTTP/1.0 308 Permanent Redirect", "Location: /outra\r\n", "corpo"),
       "308 Permanent Redirect"},
      {"300", Raw("HTTP/1.0 300 Multiple Choices", "Location: /outra\r\n", "corpo"),
       "300 Multiple Choices"},
      {"no Location", Raw("HTTP/1.0 302 Found", "", "corpo"), "302 Found"},
      {"blank Location", Raw("HTTP/1.0 301 Moved", "Location:   \r\n", "corpo"), "301 Moved"},
      {"only parameters", Raw("HTTP/1.0 302 Found", "Location: ;x=1\r\n", "corpo"), "302 Found"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LoopbackServer server([&](const std::string&) { return c.answer; });
    const Result r = Get(server.Url("/inicio"));
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message, Failure(c.status, "0 ", server.Url("/inicio"), "corpo\n"));
    EXPECT_EQ(server.Requests().size(), 1u);
  }
}

TEST(HttpRedirect, TargetsAreCutTrimmedAndResolved) {
  uint16_t port = 0;
  const struct {
    std::string locationLines, want;
  } cases[] = {
      {"Location: proxima\r\n", "/dir/proxima"},
      {"Location: ../acima?q=1\r\n", "/acima?q=1"},
      {"Location: /absoluto\r\n", "/absoluto"},
      {"Location:   /cortado ; x=1\r\n", "/cortado"},
      {"Location:\r\nLocation: /segundo\r\n", "/segundo"},
      {"Content-Type: text/html\r\nLocation:/colado\r\n", "/colado"},
      {"Location: ?so=consulta\r\n", "/dir/pagina?so=consulta"},
      // Field names are case-insensitive.
      {"location: /minusculo\r\n", "/minusculo"},
      {"LOCATION: /maiusculo\r\n", "/maiusculo"},
      {"Location: http://127.0.0.1:{port}/completo\r\n", "/completo"},
      {"Location: HTTP://127.0.0.1:{port}/maiusculo\r\n", "/maiusculo"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.locationLines);
    LoopbackServer server([&](const std::string& q) {
      if (TargetOf(q) != "/dir/pagina")
        return LoopbackServer::Ok("alvo " + TargetOf(q));
      std::string lines = c.locationLines;
      const size_t at = lines.find("{port}");
      if (at != std::string::npos)
        lines.replace(at, 6, std::to_string(port));
      return Raw("HTTP/1.0 302 Found", lines, "");
    });
    port = server.Port();
    const Result r = Get(server.Url("/dir/pagina"));
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(r.lines, std::vector<std::string>{"alvo " + c.want});
  }
}

TEST(HttpRedirect, ATargetOutsideHttpFailsNamingItsSchemeWithoutBeingRead) {
  uint16_t port = 0;
  for (const std::string scheme : {"file", "ftp", "gopher", "Gopher", "ws"}) {
    SCOPED_TRACE(scheme);
    LoopbackServer server([&](const std::string& q) {
      if (TargetOf(q) != "/")
        return LoopbackServer::Ok("lido por outro esquema");
      const std::string target = scheme == "file"
                                     ? "file:///etc/passwd"
                                     : scheme + "://127.0.0.1:" + std::to_string(port) + "/x";
      return Raw("HTTP/1.0 302 Found", "Location: " + target + "\r\n", "corpo");
    });
    port = server.Port();
    const Result r = Get(server.Url("/"));
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message, Failure("302 Found",
                                 "1 Redirecionamento recusado: o esquema \"" + AsciiLower(scheme) +
                                     "\" não é http nem https",
                                 server.Url("/"), "\n"));
    EXPECT_EQ(server.Requests().size(), 1u);
  }
}

TEST(HttpRedirect, FromHttpsOnlyToHttpsAndFromHttpToEither) {
  LoopbackServer plain([](const std::string&) { return LoopbackServer::Ok("texto aberto"); });
  TlsLoopbackServer secure([&](const std::string& q) {
    if (TargetOf(q) == "/para-http")
      return Raw("HTTP/1.0 301 Moved", "Location: " + plain.Url("/tabela") + "\r\n", "");
    if (TargetOf(q) == "/para-https")
      return Raw("HTTP/1.0 302 Found", "Location: /seguro\r\n", "");
    return LoopbackServer::Ok("seguro");
  });
  const DownloadSettings trusting = Trusting(secure.AuthorityPem());
  {
    // A table read over plain HTTP after TLS could be anyone's: refused, nothing fetched.
    const Result r = Get(secure.Url("/para-http"), trusting);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message, Failure("301 Moved", "1 Redirecionamento recusado: de https para http",
                                 secure.Url("/para-http"), "\n"));
    EXPECT_TRUE(plain.Requests().empty());
  }
  {
    const Result r = Get(secure.Url("/para-https"), trusting);
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(r.lines, std::vector<std::string>{"seguro"});
  }
  {
    // Up from plain HTTP to TLS is followed.
    LoopbackServer upgrade([&](const std::string&) {
      return Raw("HTTP/1.0 302 Found", "Location: " + secure.Url("/cv") + "\r\n", "");
    });
    const Result r = Get(upgrade.Url("/"), trusting);
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(r.lines, std::vector<std::string>{"seguro"});
  }
}

TEST(HttpCookies, GoOnlyToTheHostAndPathThatSetThem) {
  uint16_t port = 0;
  LoopbackServer server([&](const std::string& q) {
    const std::string target = TargetOf(q);
    const std::string p = std::to_string(port);
    if (target == "/inicio") {
      return Raw("HTTP/1.0 302 Found",
                 "Set-Cookie: sessao=abc; Path=/\r\n"
                 "Set-Cookie: privado=1; Path=/restrito\r\n"
                 "Set-Cookie: seguro=1; Path=/; Secure\r\n"
                 "set-cookie: tema=claro\r\n"
                 "Location: /segundo\r\n",
                 "");
    }
    if (target == "/segundo") {
      return Raw("HTTP/1.0 302 Found",
                 "Set-Cookie: tema=escuro\r\n"
                 "Location: http://localhost:" +
                     p + "/outro-host\r\n",
                 "");
    }
    if (target == "/outro-host") {
      return Raw("HTTP/1.0 302 Found", "Location: http://127.0.0.1:" + p + "/restrito/fim\r\n", "");
    }
    return LoopbackServer::Ok("fim");
  });
  port = server.Port();
  const Result r = Get(server.Url("/inicio"));
  ASSERT_TRUE(r.ok) << r.message;
  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 4u);
  EXPECT_EQ(requests[0].find("Cookie:"), std::string::npos);
  // The Cookie line stands between Connection and User-Agent.
  EXPECT_NE(requests[1].find("Connection: keep-alive\r\n"
                             "Cookie: sessao=abc; tema=claro\r\n"
                             "User-Agent: "),
            std::string::npos)
      << requests[1];
  EXPECT_EQ(requests[2].find("Cookie:"), std::string::npos) << requests[2];
  EXPECT_NE(requests[3].find("\r\nCookie: privado=1; sessao=abc; tema=escuro\r\n"),
            std::string::npos)
      << requests[3];
}

TEST(HttpCookies, ADomainNamingTheSettingHostGoesBackToIt) {
  uint16_t port = 0;
  LoopbackServer server([&](const std::string& q) {
    const std::string target = TargetOf(q);
    const std::string p = std::to_string(port);
    if (target == "/inicio") {
      return Raw("HTTP/1.0 302 Found",
                 "Set-Cookie: dominio=1; Domain=localhost\r\n"
                 "Set-Cookie: ponto=1; domain=.LocalHost; Path=/\r\n"
                 "Set-Cookie: alheio=1; Domain=127.0.0.1\r\n"
                 "Location: /segundo\r\n",
                 "");
    }
    if (target == "/segundo")
      return Raw("HTTP/1.0 302 Found", "Location: http://127.0.0.1:" + p + "/outro-host\r\n", "");
    return LoopbackServer::Ok("fim");
  });
  port = server.Port();
  const Result r = Get("http://localhost:" + std::to_string(port) + "/inicio");
  ASSERT_TRUE(r.ok) << r.message;
  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_NE(requests[1].find("\r\nCookie: dominio=1; ponto=1\r\n"), std::string::npos)
      << requests[1];
  // Neither goes to another host, nor does one that named another host.
  EXPECT_EQ(requests[2].find("Cookie:"), std::string::npos) << requests[2];
}

TEST(HttpCookies, ADomainAttributeNeverWidensTheCookieToOtherHosts) {
  const auto at = [](const std::string& host) {
    http::Endpoint e;
    std::string error;
    EXPECT_TRUE(http::ParseAddress("https://" + host + "/a/b", e, error)) << error;
    return e;
  };
  http::CookieJar jar;
  const http::Endpoint www = at("www.fazenda.gov.br");
  jar.Store(www, "pai=1; Domain=fazenda.gov.br");
  jar.Store(www, "proprio=1; Domain=WWW.fazenda.gov.br");
  jar.Store(www, "filho=1; Domain=x.www.fazenda.gov.br");
  jar.Store(www, "vizinho=1; Domain=outro.gov.br");
  jar.Store(www, "parcial=1; Domain=azenda.gov.br");
  jar.Store(at("10.0.0.1"), "ip=1; Domain=0.0.1");
  EXPECT_EQ(jar.Header(www), "pai=1; proprio=1");
  EXPECT_EQ(jar.Header(at("outro.fazenda.gov.br")), "");
  EXPECT_EQ(jar.Header(at("10.0.0.1")), "");
}

TEST(HttpCookies, AFloodOverRedirectsStaysWithinTheBounds) {
  // 100 000 cookies over ten redirects; the host keeps the newest 50 of them.
  constexpr int kPerAnswer = 10000;
  LoopbackServer server([&](const std::string& q) {
    const int n = std::stoi(TargetOf(q).substr(3));
    if (n == 10)
      return LoopbackServer::Ok("fim");
    std::string lines;
    for (int i = 0; i < kPerAnswer; ++i)
      lines += "Set-Cookie: c" + std::to_string(n * kPerAnswer + i) + "=v; Path=/\r\n";
    return Raw("HTTP/1.0 302 Found", lines + "Location: /r/" + std::to_string(n + 1) + "\r\n", "");
  });
  const Result r = Get(server.Url("/r/0"));
  ASSERT_TRUE(r.ok) << r.message.substr(0, 300);
  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 11u);
  std::string want;
  for (int i = 100000 - 50; i < 100000; ++i)
    want += (want.empty() ? "" : "; ") + ("c" + std::to_string(i) + "=v");
  EXPECT_NE(requests.back().find("\r\nCookie: " + want + "\r\n"), std::string::npos);
}

TEST(HttpCookies, TheJarKeepsItsBoundsAndTheOldestGoFirst) {
  const auto at = [](const std::string& host) {
    http::Endpoint e;
    std::string error;
    EXPECT_TRUE(http::ParseAddress("https://" + host + "/", e, error)) << error;
    return e;
  };
  http::CookieJar jar;
  // 70 hosts of 50 cookies: 3 500 set, the first 500 gone.
  for (int h = 0; h < 70; ++h) {
    for (int i = 0; i < 50; ++i)
      jar.Store(at("h" + std::to_string(h) + ".gov.br"), "c" + std::to_string(i) + "=1");
  }
  EXPECT_EQ(jar.Size(), kMaxCookies);
  for (int h = 0; h < 10; ++h)
    EXPECT_EQ(jar.SizeFor("h" + std::to_string(h) + ".gov.br"), 0u) << h;
  EXPECT_EQ(jar.SizeFor("h10.gov.br"), 50u);

  // A replaced cookie keeps its age; a new one pushes out its host's oldest.
  const http::Endpoint host = at("h69.gov.br");
  jar.Store(host, "c0=novo");
  jar.Store(host, "c50=1");
  const std::string header = jar.Header(host);
  EXPECT_EQ(header.rfind("c1=1; c2=1; ", 0), 0u) << header;
  EXPECT_EQ(header.find("c0="), std::string::npos) << header;
  EXPECT_NE(header.find("; c50=1"), std::string::npos) << header;
  EXPECT_EQ(jar.SizeFor("h69.gov.br"), kMaxCookiesPorHost);

  // 4 096 bytes in all is the most a cookie may have.
  const http::Endpoint other = at("outro.gov.br");
  jar.Store(other, "grande=" + std::string(4096 - 7, 'g'));
  jar.Store(other, "enorme=" + std::string(4096 - 6, 'g'));
  EXPECT_EQ(jar.Header(other).substr(0, 7), "grande=");
  EXPECT_EQ(jar.Header(other).find("enorme"), std::string::npos);
}

TEST(HttpCookies, UnsafeOrExpiredCookiesAreNotSent) {
  LoopbackServer server([](const std::string& q) {
    if (TargetOf(q) == "/inicio") {
      return Raw("HTTP/1.0 302 Found",
                 "Set-Cookie: quebra=a\rX-Injected: 1\r\n"
                 "Set-Cookie: =semnome\r\n"
                 "Set-Cookie: semvalor\r\n"
                 "Set-Cookie: apagado=1\r\n"
                 "Set-Cookie: apagado=; Max-Age=0\r\n"
                 "Set-Cookie: fica=1; Max-Age=60\r\n"
                 "Location: /fim\r\n",
                 "");
    }
    return LoopbackServer::Ok("fim");
  });
  const Result r = Get(server.Url("/inicio"));
  ASSERT_TRUE(r.ok) << r.message;
  ASSERT_EQ(server.Requests().size(), 2u);
  EXPECT_NE(server.Requests()[1].find("\r\nCookie: fica=1\r\nUser-Agent: "), std::string::npos)
      << server.Requests()[1];
}

TEST(HttpResponse, BodyIsDecodedByTheContentTypeHeader) {
  const std::string xmlUtf8 = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\xC3\xA7";
  const struct {
    std::string name, headers, body, want;
  } cases[] = {
      {"utf-8", "Content-Type: text/html; charset=utf-8\r\n", "a\xC3\xA7", "a\xC3\xA7"},
      {"UTF-8 in capitals", "Content-Type: text/html; charset=UTF-8\r\n", "a\xC3\xA7", "a\xC3\xA7"},
      {"utf8 without hyphen", "Content-Type: text/html; charset=utf8\r\n", "a\xC3\xA7",
       "a\xC3\x83\xC2\xA7"},
      {"lower-case header name", "content-type: text/html; charset=utf-8\r\n", "a\xC3\xA7",
       "a\xC3\xA7"},
      {"header name as Python writes it", "Content-type: text/html; charset=utf-8\r\n", "a\xC3\xA7",
       "a\xC3\xA7"},
      {"no header", "", "a\xE7\x80", "a\xC3\xA7\xE2\x82\xAC"},
      {"first non-empty header counts",
       "Content-Type:\r\nContent-Type: text/html; charset=utf-8\r\n"
       "Content-Type: text/html; charset=iso-8859-1\r\n",
       "a\xC3\xA7", "a\xC3\xA7"},
      {"invalid utf-8", "Content-Type: text/html; charset=utf-8\r\n",
       "a\xFF"
       "b",
       "a\xEF\xBF\xBD"
       "b"},
      {"byte order mark dropped", "Content-Type: text/html; charset=utf-8\r\n",
       "\xEF\xBB\xBFpagina", "pagina"},
      {"byte order mark decides", "Content-Type: text/html; charset=windows-1252\r\n",
       "\xEF\xBB\xBF\xC3\xA7", "\xC3\xA7"},
      {"xhtml declaring utf-8", "Content-Type: application/xhtml+xml\r\n", xmlUtf8,
       "<?xml version=\"1.0\" encoding=\"utf-8\"?>\xC3\xA7"},
      {"xhtml declaring UTF-8 in capitals", "Content-Type: application/XHTML+XML\r\n",
       "<?xml version=\"1.0\" ENCODING=\"UTF-8\"?>\xC3\xA7",
       "<?xml version=\"1.0\" ENCODING=\"UTF-8\"?>\xC3\xA7"},
      {"xhtml with single quotes", "Content-Type: application/xhtml+xml\r\n",
       "<?xml version='1.0' encoding='utf-8'?>\xC3\xA7",
       "<?xml version='1.0' encoding='utf-8'?>\xC3\x83\xC2\xA7"},
      {"xhtml with blanks around =", "Content-Type: application/xhtml+xml\r\n",
       "<?xml encoding = \"utf-8\"?>\xC3\xA7", "<?xml encoding = \"utf-8\"?>\xC3\x83\xC2\xA7"},
      {"xhtml declaration ending at character 50", "Content-Type: application/xhtml+xml\r\n",
       std::string(34, ' ') + "encoding=\"utf-8\"\xC3\xA7",
       std::string(34, ' ') + "encoding=\"utf-8\"\xC3\xA7"},
      {"xhtml declaration ending at character 51", "Content-Type: application/xhtml+xml\r\n",
       std::string(35, ' ') + "encoding=\"utf-8\"\xC3\xA7",
       std::string(35, ' ') + "encoding=\"utf-8\"\xC3\x83\xC2\xA7"},
      // Each lone LF counts as CR LF, two characters, which pushes the declaration out.
      {"xhtml line breaks count as CR LF", "Content-Type: application/xhtml+xml\r\n",
       std::string(18, '\n') + "encoding=\"utf-8\"\xC3\xA7", "encoding=\"utf-8\"\xC3\x83\xC2\xA7"},
      {"xhtml line breaks leaving the declaration within 50",
       "Content-Type: application/xhtml+xml\r\n",
       std::string(17, '\n') + "encoding=\"utf-8\"\xC3\xA7", "encoding=\"utf-8\"\xC3\xA7"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LoopbackServer server([&](const std::string&) {
      return Raw("HTTP/1.0 200 OK",
                 c.headers + "Content-Length: " + std::to_string(c.body.size()) + "\r\n", c.body);
    });
    const Result r = Get(server.Url("/"));
    ASSERT_TRUE(r.ok) << r.message;
    std::string joined;
    for (const std::string& line : r.lines)
      joined += line;
    EXPECT_EQ(joined, c.want);
  }
}

TEST(HttpResponse, BodyIsSplitIntoLinesAndEndsAtTheFirstNul) {
  const struct {
    std::string name, body;
    std::vector<std::string> want;
  } cases[] = {
      {"empty body", "", {}},
      {"every kind of break", "a\r\nb\rc\nd", {"a", "b", "c", "d"}},
      {"trailing break", "a\r\n", {"a"}},
      {"empty lines kept", "a\n\nb\r\r\n", {"a", "", "b", ""}},
      {"nul padding cuts", std::string("ab\0\0 \r\n\t\0", 9), {"ab"}},
      {"nul only", std::string("\0\0", 2), {}},
      {"references not decoded", "&amp;&lt;", {"&amp;&lt;"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LoopbackServer server([&](const std::string&) { return LoopbackServer::Ok(c.body); });
    const Result r = Get(server.Url("/"));
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(r.lines, c.want);
  }
}

TEST(HttpResponse, FramingChunkedAndUntilClose) {
  const struct {
    std::string name, answer;
    std::vector<std::string> want;
  } cases[] = {
      {"chunked",
       Raw("HTTP/1.1 200 OK", "Transfer-Encoding: chunked\r\n",
           "4\r\nabcd\r\n3;ext=1\r\nefg\r\nA\r\n0123456789\r\n0\r\nTrailer: x\r\n\r\n"),
       {"abcdefg0123456789"}},
      {"chunked name in any case",
       Raw("HTTP/1.1 200 OK", "transfer-encoding: Chunked\r\n", "2\r\nok\r\n0\r\n\r\n"),
       {"ok"}},
      {"content coding is left alone",
       Raw("HTTP/1.0 200 OK", "Content-Encoding: gzip\r\nContent-Length: 4\r\n", "\x1F\x8B\x08."),
       {"\x1F\xE2\x80\xB9\x08."}},
      {"body longer than Content-Length",
       Raw("HTTP/1.0 200 OK", "Content-Length: 3\r\n", "abcdef"),
       {"abc"}},
      {"no length: read until closed",
       Raw("HTTP/1.0 200 OK", "", "ate\r\no fim"),
       {"ate", "o fim"}},
      {"status line in lower case", Raw("http/1.1 200 OK", "", "minusculo"), {"minusculo"}},
      {"LF-only header lines", "HTTP/1.0 200 OK\nContent-Length: 2\n\nok", {"ok"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LoopbackServer server([&](const std::string&) { return c.answer; });
    const Result r = Get(server.Url("/"));
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(r.lines, c.want);
  }
}

TEST(HttpFailure, EveryStatusButTwoHundredFailsWithTheFullMessage) {
  const struct {
    std::string name, answer, status, socket, response;
  } cases[] = {
      {"404", Raw("HTTP/1.0 404 Not Found", "", "<h1>nada</h1>\r\naqui"), "404 Not Found", "0 ",
       "<h1>nada</h1>\naqui\n"},
      {"204", Raw("HTTP/1.0 204 No Content", "", ""), "204 No Content", "0 ", "\n"},
      {"304", Raw("HTTP/1.0 304 Not Modified", "", ""), "304 Not Modified", "0 ", "\n"},
      {"201", Raw("HTTP/1.0 201 Created", "Content-Length: 2\r\n", "ok"), "201 Created", "0 ",
       "ok\n"},
      {"500 from the server", Raw("HTTP/1.0 500 Internal Server Error", "", "falhou"),
       "500 Internal Server Error", "0 ", "falhou\n"},
      {"reason with blanks and no reason", Raw("HTTP/1.0 403", "", ""), "403 ", "0 ", "\n"},
      {"reason in Windows-1252", Raw("HTTP/1.0 404 N\xE3o encontrado", "", ""),
       "404 N\xC3\xA3o encontrado", "0 ", "\n"},
      {"utf-8 error page",
       Raw("HTTP/1.0 404 Not Found", "Content-Type: text/html; charset=utf-8\r\n", "n\xC3\xA3o"),
       "404 Not Found", "0 ", "n\xC3\xA3o\n"},
      {"not an HTTP answer", "SSH-2.0-OpenSSH_9.2\r\nmais\r\n", "0 ", "0 ",
       "SSH-2.0-OpenSSH_9.2\nmais\n"},
      {"one short non-HTTP line", "oi", "0 ", "0 ", "oi\n"},
      {"nothing before the close", "", "0 ", "52 O servidor fechou a conexão sem responder", "\n"},
      {"404 cut short", Raw("HTTP/1.0 404 Not Found", "Content-Length: 10\r\n", "abc"),
       "404 Not Found", "18 Transferência interrompida antes do fim", "abc\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LoopbackServer server([&](const std::string&) { return c.answer; });
    const Result r = Get(server.Url("/pagina"));
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message, Failure(c.status, c.socket, server.Url("/pagina"), c.response));
  }
}

TEST(HttpResponse, AStatusCodeIsExactlyThreeDigits) {
  const std::string malformed = "8 Resposta inválida: linha de status sem código de três dígitos";
  const struct {
    std::string statusLine;
    bool ok;
  } cases[] = {
      {"HTTP/1.1 200 OK", true},        {"HTTP/1.1 200", true},     {"HTTP/1.1 0200 OK", false},
      {"HTTP/1.1 000000200 OK", false}, {"HTTP/1.1 20 OK", false},  {"HTTP/1.1 2000 OK", false},
      {"HTTP/1.1 +200 OK", false},      {"HTTP/1.1 2OO OK", false}, {"HTTP/1.1", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.statusLine);
    LoopbackServer server([&](const std::string&) { return Raw(c.statusLine, "", "tabela"); });
    const Result r = Get(server.Url("/"));
    EXPECT_EQ(r.ok, c.ok) << r.message;
    if (!c.ok)
      EXPECT_EQ(r.message, Failure("0 ", malformed, server.Url("/"), "\n"));
  }
}

TEST(HttpResponse, AChunkSizeIsBoundByItsValueNotItsDigits) {
  const struct {
    std::string name, body;
    bool ok;
  } cases[] = {
      {"leading zeros", "000000000000000000001a\r\n" + std::string(26, 'z') + "\r\n0\r\n\r\n",
       true},
      {"zeros before the last chunk", "0000000000000000000000000\r\n\r\n", true},
      {"sixteen digits over the bound", "1000000000000000\r\nzz\r\n0\r\n\r\n", false},
      {"a value past 64 bits", "1" + std::string(20, '0') + "\r\nzz\r\n0\r\n\r\n", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LoopbackServer server([&](const std::string&) {
      return Raw("HTTP/1.1 200 OK", "Transfer-Encoding: chunked\r\n", c.body);
    });
    const Result r = Get(server.Url("/"));
    EXPECT_EQ(r.ok, c.ok) << r.message;
    if (c.ok) {
      EXPECT_EQ(r.lines, c.body.size() > 40 ? std::vector<std::string>{std::string(26, 'z')}
                                            : std::vector<std::string>{});
    } else {
      EXPECT_NE(r.message.find("Socket Error: 56 Transferência interrompida: codificação chunked "
                               "inválida\r\n"),
                std::string::npos)
          << r.message;
    }
  }
}

TEST(HttpFailure, AnAnswerCutShortFailsWhateverItsStatus) {
  const std::string partial = "18 Transferência interrompida antes do fim";
  const struct {
    std::string name, answer, status, socket, response;
  } cases[] = {
      {"body shorter than Content-Length",
       Raw("HTTP/1.0 200 OK", "Content-Length: 100\r\n", "curto"), "200 OK", partial, "curto\n"},
      {"chunked body cut inside a chunk",
       Raw("HTTP/1.1 200 OK", "Transfer-Encoding: chunked\r\n", "10\r\nparte"), "200 OK", partial,
       "parte\n"},
      {"chunked body without its last chunk",
       Raw("HTTP/1.1 200 OK", "Transfer-Encoding: chunked\r\n", "2\r\nok\r\n"), "200 OK", partial,
       "ok\n"},
      {"chunked body without the end of its trailer",
       Raw("HTTP/1.1 200 OK", "Transfer-Encoding: chunked\r\n", "2\r\nok\r\n0\r\n"), "200 OK",
       partial, "ok\n"},
      {"broken chunk size",
       Raw("HTTP/1.1 200 OK", "Transfer-Encoding: chunked\r\n", "2\r\nok\r\nzz\r\nmais\r\n"),
       "200 OK", "56 Transferência interrompida: codificação chunked inválida", "ok\n"},
      {"only the status line", "HTTP/1.0 200 OK\r\n", "200 OK", partial, "\n"},
      {"status line without its break", "HTTP/1.0 200 OK", "200 OK", partial, "\n"},
      {"headers cut short", "HTTP/1.0 200 OK\r\nContent-Type: text/ht", "200 OK", partial, "\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LoopbackServer server([&](const std::string&) { return c.answer; });
    const Result r = Get(server.Url("/pagina"));
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message, Failure(c.status, c.socket, server.Url("/pagina"), c.response));
  }
}

// Answers with head and part of a body, then resets the connection.
class ResettingServer {
 public:
  explicit ResettingServer(std::string answer) : answer_(std::move(answer)) {
    listener_.Start([this](int fd) {
      std::string request;
      char buffer[4096];
      while (request.find("\r\n\r\n") == std::string::npos) {
        const long n = os::Receive(fd, buffer, sizeof buffer);
        if (n <= 0)
          return;
        request.append(buffer, static_cast<size_t>(n));
      }
      [[maybe_unused]] const long sent = os::Send(fd, answer_.data(), answer_.size());
      os::ResetOnClose(fd);
    });
  }
  std::string Url() const { return "http://127.0.0.1:" + std::to_string(listener_.Port()) + "/"; }

 private:
  std::string answer_;
  testing::LoopbackListener listener_;
};

TEST(HttpFailure, AResetOrTimeOutInTheBodyFails) {
  const std::string withLength = Raw("HTTP/1.0 200 OK", "Content-Length: 100\r\n", "parte");
  const std::string untilClose = Raw("HTTP/1.0 200 OK", "", "parte");
  for (const std::string& answer : {withLength, untilClose}) {
    SCOPED_TRACE(answer);
    // Under Wine a zero-linger close reaches the client as a plain end of the stream, so
    // there is no reset to read there.
    if (!os::RunningUnderWine()) {
      ResettingServer server(answer);
      const Result r = Get(server.Url());
      EXPECT_FALSE(r.ok);
      EXPECT_EQ(r.message, Failure("200 OK",
                                   "56 Transferência interrompida: a conexão caiu (Recv failure: "
                                   "Connection reset by peer)",
                                   server.Url(), "parte\n"));
    }
    {
      DownloadSettings impatient;
      impatient.waitLimit = std::chrono::milliseconds(100);
      // Sends the start, then stays silent until the client has given up.
      std::atomic<bool> done{false};
      LoopbackServer server(LoopbackServer::StreamHandler(
          [&](const std::string&, const LoopbackServer::Sender& send) {
            send(answer);
            for (int i = 0; i < 500 && !done; ++i)
              std::this_thread::sleep_for(std::chrono::milliseconds(10));
          }));
      const Result r = Get(server.Url("/"), impatient);
      done = true;
      EXPECT_FALSE(r.ok);
      EXPECT_EQ(r.message, Failure("200 OK", "28 Tempo esgotado esperando o servidor",
                                   server.Url("/"), "parte\n"));
    }
  }
}

TEST(HttpFailure, ResponseTextIsWrappedAtEightyAndCutAfterTwentyLines) {
  std::string body = std::string(200, 'a') + "\r\n";
  for (int i = 0; i < 30; ++i)
    body += "linha " + std::to_string(i) + "\r\n";
  LoopbackServer server(
      [&](const std::string&) { return Raw("HTTP/1.0 404 Not Found", "", body); });
  const Result r = Get(server.Url("/"));
  EXPECT_FALSE(r.ok);
  std::string want =
      std::string(80, 'a') + "\n" + std::string(80, 'a') + "\n" + std::string(40, 'a') + "\n";
  for (int i = 0; i < 17; ++i)
    want += "linha " + std::to_string(i) + "\n";
  EXPECT_EQ(r.message, Failure("404 Not Found", "0 ", server.Url("/"), want));
  EXPECT_EQ(r.lines.size(), 31u);
}

TEST(HttpFailure, TransportFailuresLeaveStatus500) {
  const std::string refused = "http://127.0.0.1:" + std::to_string(ClosedPort()) + "/x";
  const struct {
    std::string name, url, socketPrefix;
  } cases[] = {
      {"refused connection", refused, "7 Conexão recusada pelo servidor"},
      {"not an address", "http://", "3 "},
      {"outside HTTP", "file:///etc/passwd", "3 "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Result r = Get(c.url);
    EXPECT_FALSE(r.ok);
    const std::string head = "Erro HTTP: 500 \r\nSocket Error: " + c.socketPrefix;
    EXPECT_EQ(r.message.rfind(head, 0), 0u) << r.message;
    const std::string tail = "\r\nURL: " + c.url + "\r\n\r\nResposta HTTP:\r\n\n";
    ASSERT_GE(r.message.size(), tail.size());
    EXPECT_EQ(r.message.substr(r.message.size() - tail.size()), tail) << r.message;
    EXPECT_TRUE(r.lines.empty());
  }
}

TEST(HttpBounds, EndlessAnswersEndWithAClearError) {
  DownloadSettings bounded;
  bounded.bodyLimit = 1 << 20;
  const std::string block(size_t{64} * 1024, 'x');
  const struct {
    std::string name, start, socketPrefix;
  } cases[] = {
      {"endless body", "HTTP/1.0 200 OK\r\n\r\n", "63 Resposta maior que 1048576 bytes"},
      {"endless chunked body", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nFFFFFFFF\r\n",
       "63 Resposta maior que 1048576 bytes"},
      {"endless header line",
       "HTTP/1.0 200 OK\r\nX-Longo: ", "8 Resposta inválida: cabeçalho maior que 1048576 bytes"},
      {"endless header lines", "HTTP/1.0 200 OK\r\n",
       "8 Resposta inválida: cabeçalho maior que 1048576 bytes"},
      {"endless status line", "HTTP/1.0 200 ",
       "8 Resposta inválida: cabeçalho maior que 1048576 bytes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const bool manyLines = c.name == "endless header lines";
    LoopbackServer server(LoopbackServer::StreamHandler([&](const std::string&,
                                                            const LoopbackServer::Sender& send) {
      if (!send(c.start))
        return;
      const std::string piece = manyLines ? "X-Linha: " + std::string(100, 'y') + "\r\n" : block;
      while (send(piece)) {
      }
    }));
    const Result r = Get(server.Url("/"), bounded);
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.message.find("\r\nSocket Error: " + c.socketPrefix), std::string::npos)
        << r.message.substr(0, 300);
    EXPECT_LE(r.lines.size(), 20u * 1024u);
  }
  {
    // A declared length beyond the bound fails before the body is read.
    LoopbackServer server([](const std::string&) {
      return Raw("HTTP/1.0 200 OK", "Content-Length: 2000000\r\n", "abc");
    });
    const Result r = Get(server.Url("/"), bounded);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message,
              Failure("200 OK", "63 Resposta maior que 1048576 bytes", server.Url("/"), "\n"));
  }
}

TEST(HttpBounds, TheHeadBoundHoldsToTheByteAndTakesInTheTrailer) {
  constexpr size_t kHead = 1000;
  DownloadSettings bounded;
  bounded.headLimit = kHead;
  // A head of `size` bytes: status line, one filler header, blank line.
  const auto head = [](size_t size, const std::string& headers) {
    const std::string start = "HTTP/1.1 200 OK\r\n" + headers + "X-Enche: ";
    return start + std::string(size - start.size() - 4, 'h') + "\r\n\r\n";
  };
  const std::string chunked = "Transfer-Encoding: chunked\r\n";
  const std::string tooLarge = "8 Resposta inválida: cabeçalho maior que 1000 bytes";
  const struct {
    std::string name, answer;
    bool ok;
  } cases[] = {
      {"head of the bound", head(kHead, "Content-Length: 2\r\n") + "ok", true},
      {"head one byte over", head(kHead + 1, "Content-Length: 2\r\n") + "ok", false},
      {"head and trailer of the bound",
       head(kHead - 20, chunked) + "2\r\nok\r\n0\r\n" + "X-T: " + std::string(11, 't') + "\r\n\r\n",
       true},
      {"head and trailer one byte over",
       head(kHead - 20, chunked) + "2\r\nok\r\n0\r\n" + "X-T: " + std::string(12, 't') + "\r\n\r\n",
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LoopbackServer server([&](const std::string&) { return c.answer; });
    const Result r = Get(server.Url("/"), bounded);
    EXPECT_EQ(r.ok, c.ok) << r.message;
    if (!c.ok) {
      EXPECT_NE(r.message.find("\r\nSocket Error: " + tooLarge + "\r\n"), std::string::npos)
          << r.message.substr(0, 300);
    }
  }

  // Chunk lines carry no body, but they too are bounded: the answer on the wire may pass the
  // body's bound only by the head's.
  bounded.bodyLimit = 1000;
  bounded.headLimit = 100;
  LoopbackServer padded(
      LoopbackServer::StreamHandler([](const std::string&, const LoopbackServer::Sender& send) {
        if (!send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"))
          return;
        while (send("1;" + std::string(4000, 'e') + "\r\nx\r\n")) {
        }
      }));
  const Result r = Get(padded.Url("/"), bounded);
  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.message.find("\r\nSocket Error: 63 Resposta maior que 1100 bytes com a codificação "
                           "chunked\r\n"),
            std::string::npos)
      << r.message.substr(0, 300);
}

TEST(HttpBounds, ContentLengthMustBeOneDecimalNumber) {
  const std::string invalid = "8 Resposta inválida: Content-Length não é um número decimal válido";
  const std::string conflicting = "8 Resposta inválida: Content-Length com valores diferentes";
  const struct {
    std::string headers, socket;
  } cases[] = {
      {"Content-Length: 2\r\nContent-Length: 2\r\n", ""},
      {"Content-Length: 2, 2\r\n", ""},
      {"content-length:  002 \r\n", ""},
      {"Content-Length: 2\r\nContent-Length: 3\r\n", conflicting},
      {"Content-Length: 2, 3\r\n", conflicting},
      {"Content-Length: -1\r\n", invalid},
      {"Content-Length: +2\r\n", invalid},
      {"Content-Length: 0x2\r\n", invalid},
      {"Content-Length:\r\n", invalid},
      {"Content-Length: 2,\r\n", invalid},
      {"Content-Length: 18446744073709551616\r\n", invalid},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.headers);
    LoopbackServer server(
        [&](const std::string&) { return Raw("HTTP/1.0 200 OK", c.headers, "ok"); });
    const Result r = Get(server.Url("/"));
    if (c.socket.empty()) {
      ASSERT_TRUE(r.ok) << r.message;
      EXPECT_EQ(r.lines, std::vector<std::string>{"ok"});
    } else {
      EXPECT_EQ(r.message, Failure("200 OK", c.socket, server.Url("/"), "\n"));
    }
  }
}

TEST(HttpHooks, BusyAndProgressAreReported) {
  std::vector<bool> busy;
  std::vector<std::pair<int64_t, int64_t>> progress;
  DownloadSettings hooks;
  hooks.busy = [&](bool b) { busy.push_back(b); };
  hooks.progress = [&](int64_t got, int64_t total) { progress.push_back({got, total}); };
  LoopbackServer server([](const std::string& q) {
    if (TargetOf(q) == "/sem-tamanho")
      return Raw("HTTP/1.0 200 OK", "", "12345");
    if (TargetOf(q) == "/falha")
      return Raw("HTTP/1.0 404 Not Found", "", "");
    return LoopbackServer::Ok("abcdef");
  });
  EXPECT_TRUE(Get(server.Url("/"), hooks).ok);
  EXPECT_EQ(busy, (std::vector<bool>{true, false}));
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.back(), (std::pair<int64_t, int64_t>{6, 6}));

  progress.clear();
  EXPECT_TRUE(Get(server.Url("/sem-tamanho"), hooks).ok);
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.back(), (std::pair<int64_t, int64_t>{5, -1}));

  busy.clear();
  EXPECT_FALSE(Get(server.Url("/falha"), hooks).ok);
  EXPECT_FALSE(Get("http://", hooks).ok);
  EXPECT_EQ(busy, (std::vector<bool>{true, false, true, false}));
}

TEST(Https, DownloadsOverVerifiedTlsWithServerName) {
  TlsLoopbackServer server([](const std::string&) { return LoopbackServer::Ok("seguro"); });
  for (const char* host : {"127.0.0.1", "localhost"}) {
    SCOPED_TRACE(host);
    const Result r = Get(server.Url("/cv?x=1", host), Trusting(server.AuthorityPem()));
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(r.lines, std::vector<std::string>{"seguro"});
    EXPECT_EQ(server.Requests().back(),
              "GET /cv?x=1 HTTP/1.0\r\n"
              "Host: " +
                  std::string(host) + ":" + std::to_string(server.Port()) +
                  "\r\n"
                  "Keep-Alive: 300\r\n"
                  "Connection: keep-alive\r\n"
                  "User-Agent: Mozilla/4.0 (compatible; Synapse)\r\n"
                  "Accept-Charset: utf-8;q=*;q=0.7\r\n"
                  "\r\n");
  }
  // Names go out for server name indication; addresses do not.
  EXPECT_EQ(server.ServerNames(), (std::vector<std::string>{"", "localhost"}));
}

TEST(Https, EachDownloadHasItsOwnSettingsEvenAtOnce) {
  // Nothing of one download's settings reaches another running beside it.
  TlsLoopbackServer server([](const std::string&) { return LoopbackServer::Ok("seguro"); });
  Result trusted, untrusted;
  {
    std::jthread first([&] { trusted = Get(server.Url("/"), Trusting(server.AuthorityPem())); });
    std::jthread second([&] { untrusted = Get(server.Url("/")); });
  }
  EXPECT_TRUE(trusted.ok) << trusted.message;
  EXPECT_EQ(trusted.lines, std::vector<std::string>{"seguro"});
  EXPECT_FALSE(untrusted.ok);
  EXPECT_NE(untrusted.message.find("Socket Error: 60 Certificado do servidor não confiável"),
            std::string::npos)
      << untrusted.message;
}

TEST(Https, ABodyWithoutLengthEndsOnlyWithCloseNotify) {
  const std::string truncated =
      "56 Transferência interrompida: a conexão TLS terminou sem close_notify";
  const struct {
    std::string name, answer;
    bool closeNotify, ok;
  } cases[] = {
      {"until close, with close_notify", Raw("HTTP/1.0 200 OK", "", "inteiro"), true, true},
      {"until close, bare TCP close", Raw("HTTP/1.0 200 OK", "", "metade"), false, false},
      {"Content-Length, bare TCP close", Raw("HTTP/1.0 200 OK", "Content-Length: 7\r\n", "inteiro"),
       false, true},
      {"chunked, bare TCP close",
       Raw("HTTP/1.1 200 OK", "Transfer-Encoding: chunked\r\n", "7\r\ninteiro\r\n0\r\n\r\n"), false,
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TlsLoopbackServer server([&](const std::string&) { return c.answer; });
    if (!c.closeNotify)
      server.SkipCloseNotify();
    const Result r = Get(server.Url("/"), Trusting(server.AuthorityPem()));
    EXPECT_EQ(r.ok, c.ok) << r.message;
    if (!c.ok) {
      EXPECT_EQ(r.message, Failure("200 OK", truncated, server.Url("/"), "metade\n"));
    }
  }
}

TEST(Https, OffersOnlyHttp11SoAServerPreferringH2StillSpeaksHttp1) {
  for (const auto alpn : {TlsLoopbackServer::Alpn::kPreferH2, TlsLoopbackServer::Alpn::kIgnore}) {
    SCOPED_TRACE(alpn == TlsLoopbackServer::Alpn::kPreferH2 ? "prefers h2" : "without ALPN");
    TlsLoopbackServer server([](const std::string&) { return LoopbackServer::Ok("seguro"); },
                             "IP:127.0.0.1,DNS:localhost", alpn);
    const Result r = Get(server.Url("/cv", "localhost"), Trusting(server.AuthorityPem()));
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(r.lines, std::vector<std::string>{"seguro"});
    EXPECT_EQ(server.OfferedProtocols(), std::vector<std::string>{"http/1.1"});
    ASSERT_EQ(server.Requests().size(), 1u);
    EXPECT_EQ(server.Requests()[0].rfind("GET /cv HTTP/1.0\r\n", 0), 0u);
  }
}

TEST(Https, CertificateFailuresLeaveStatus500) {
  TlsLoopbackServer trusted([](const std::string&) { return LoopbackServer::Ok("x"); });
  TlsLoopbackServer otherName([](const std::string&) { return LoopbackServer::Ok("x"); },
                              "DNS:outro.example");
  const struct {
    std::string name, authority, url, socket;
  } cases[] = {
      {"unknown authority", "", trusted.Url("/"),
       "60 Certificado do servidor não confiável (unable to get local issuer certificate)"},
      {"name does not match", otherName.AuthorityPem(), otherName.Url("/"),
       "60 O certificado do servidor é de outro host"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Result r = Get(c.url, Trusting(c.authority));
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message.rfind("Erro HTTP: 500 \r\nSocket Error: " + c.socket + "\r\n", 0), 0u)
        << r.message;
    EXPECT_NE(r.message.find("\r\nURL: " + c.url + "\r\n"), std::string::npos);
  }
  // With TLS 1.3 the server may finish its side of the handshake before the client rejects
  // it; no request byte may follow either way.
  for (const auto& request : trusted.Requests())
    EXPECT_EQ(request, "");
  for (const auto& request : otherName.Requests())
    EXPECT_EQ(request, "");
}

const char kPagina[] =
    "<html><body><table>\r\n"
    "<tr><td><p class=\"Tabelajustificado\">ITEM</p></td>"
    "<td><p class=\"Tabelajustificado\">CEST</p></td>"
    "<td><p class=\"Tabelajustificado\">NCM/SH</p></td>"
    "<td><p class=\"Tabelajustificado\">DESCRI\xC3\x87\xC3\x83O</p></td></tr>\r\n"
    "<tr><td><p class=\"Tabelajustificado\">2.0</p></td>"
    "<td><p class=\"Tabelajustificado\">01.002.00</p></td>"
    "<td><p class=\"Tabelajustificado\">3917</p></td>"
    "<td><p class=\"Tabelajustificado\">Tubos</p></td></tr>\r\n"
    "<tr><td><p class=\"Tabelajustificado\">1.0</p></td>"
    "<td><p class=\"Tabelajustificado\">01.001.00</p></td>"
    "<td><p class=\"Tabelajustificado\">3815.12.10</p></td>"
    "<td><p class=\"Tabelajustificado\">Catalisadores</p></td></tr>\r\n"
    "</table></body></html>\r\n";

TEST(LerDownload, ReadsAPageOverHttpAndHttps) {
  const std::vector<std::string> want = {"01.001.00;3815.12.10;Catalisadores",
                                         "01.002.00;3917;Tubos"};
  LoopbackServer plain([](const std::string&) { return LoopbackServer::Ok(kPagina); });
  TlsLoopbackServer secure([](const std::string&) { return LoopbackServer::Ok(kPagina); });
  for (const std::string& url : {plain.Url("/cv146_15"), secure.Url("/cv146_15")}) {
    SCOPED_TRACE(url);
    TLeituraCEST leitura(Trusting(secure.AuthorityPem()));
    leitura.SetURL(Utf8ToText(url));
    leitura.Ler();
    EXPECT_EQ(rolvane::testing::LinesOf(leitura.Itens()), want);
  }
}

TEST(LerDownload, AFailedDownloadPassesThroughAndLeavesItensAlone) {
  LoopbackServer server([](const std::string& q) {
    if (TargetOf(q) == "/pagina")
      return LoopbackServer::Ok(kPagina);
    if (TargetOf(q) == "/cortada") {
      // The first row of the table arrives, the rest never does.
      const std::string page = kPagina;
      return Raw("HTTP/1.0 200 OK", "Content-Length: " + std::to_string(page.size()) + "\r\n",
                 page.substr(0, page.find("<tr><td><p class=\"Tabelajustificado\">1.0")));
    }
    return Raw("HTTP/1.0 404 Not Found", "", "sumiu");
  });
  TLeituraCEST leitura;
  leitura.SetURL(Utf8ToText(server.Url("/pagina")));
  leitura.Ler();
  const std::vector<std::string> before = rolvane::testing::LinesOf(leitura.Itens());
  ASSERT_EQ(before.size(), 2u);

  const struct {
    std::string target, head;
  } cases[] = {
      {"/removida", "Erro HTTP: 404 Not Found\r\nSocket Error: 0 \r\n"},
      {"/cortada",
       "Erro HTTP: 200 OK\r\nSocket Error: 18 Transferência interrompida antes do fim\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    leitura.SetURL(Utf8ToText(server.Url(c.target)));
    try {
      leitura.Ler();
      ADD_FAILURE() << "no error";
    } catch (const EACBrHTTPError& e) {
      const std::string message = TextToUtf8(e.Message());
      EXPECT_EQ(message.rfind(c.head + "URL: " + server.Url(c.target) + "\r\n\r\n", 0), 0u)
          << message;
    }
    EXPECT_EQ(rolvane::testing::LinesOf(leitura.Itens()), before);
  }
}

}  // namespace
}  // namespace rolvane
