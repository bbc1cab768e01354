// rolvane-cli against loopback servers written to break the download: each must fail clearly
// (exit status 1, --output untouched) or be read whole, never pass with part of the table.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cli/cli.h"
#include "tests/support/cli_in_process.h"
#include "tests/support/loopback_server.h"
#include "tests/support/page_markup.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/tls_loopback_server.h"

namespace rolvane {
namespace {

using testing::LoopbackServer;
using testing::TlsLoopbackServer;

constexpr size_t kMiB = size_t{1} << 20;

// A table of `rows` entries, one NCM code each, with accents in every description.
std::string Page(int rows) {
  std::string body;
  for (int i = 0; i < rows; ++i) {
    char cest[16];
    std::snprintf(cest, sizeof cest, "01.%03d.00", i);
    char ncm[16];
    std::snprintf(ncm, sizeof ncm, "%04d.10.00", 1000 + i);
    body += testing::Row(cest, ncm, "Peças de ação " + std::to_string(i)) + "\r\n";
  }
  return "<html><body>\r\n" + testing::Table(body) + "\r\n</body></html>\r\n";
}

std::string Head(std::string_view statusLine, std::string_view headers) {
  return std::string(statusLine) + "\r\n" + std::string(headers) + "\r\n";
}

std::string Hex(size_t n) {
  char s[32];
  std::snprintf(s, sizeof s, "%zX", n);
  return s;
}

using Result = testing::CliResult;

Result RunCliWith(const std::vector<std::string>& args, CliEnvironment environment = {}) {
  return testing::RunCliInProcess(args, std::move(environment));
}

class CliDownloadAttackTest : public testing::ScratchDirTest {
 protected:
  void SetUp() override {
    ScratchDirTest::SetUp();
    page_ = Page(100);
    WriteFile("page.html", page_);
    const Result whole = RunCliWith({"--input", Path("page.html")});
    ASSERT_EQ(whole.status, 0) << whole.err;
    csv_ = whole.out;
  }

  // Runs with --output over yesterday's good table; whether the table was kept.
  bool RunKeeping(std::vector<std::string> args, Result& r, CliEnvironment environment = {}) {
    WriteFile("cest.csv", kYesterday);
    args.insert(args.end(), {"--output", Path("cest.csv")});
    r = RunCliWith(args, std::move(environment));
    return ReadFile("cest.csv") == kYesterday;
  }

  static constexpr const char* kYesterday = "the good table of yesterday\n";
  // What a successful run says of yesterday's file, which is no CSV of this program's.
  std::string NaoComparado() const {
    return "rolvane-cli: '" + Path("cest.csv") +
           "' não está na forma csv (linha 1); não foi comparado com o novo resultado\n";
  }
  std::string page_;
  std::string csv_;
};

TEST_F(CliDownloadAttackTest, EachBreakFailsClearlyOrIsReadWhole) {
  const std::string cut = page_.substr(0, page_.size() * 42 / 100);
  const std::string length = "Content-Length: " + std::to_string(page_.size()) + "\r\n";
  const std::string utf8 = "Content-Type: text/html; charset=utf-8\r\n";
  std::string nulInside = page_;
  nulInside[page_.size() * 60 / 100] = '\0';
  const std::string nulPadding = page_ + std::string(4096, '\0');
  const std::string trailerLine = "X-Trailer: " + std::string(8000, 't') + "\r\n";

  struct Case {
    std::string name;
    LoopbackServer::StreamHandler answer;
    std::vector<std::string> options;
    int status;
    std::string errStart;  // empty: success, with the whole table written
  };
  const auto bytes = [](std::string answer) -> LoopbackServer::StreamHandler {
    return [answer = std::move(answer)](const std::string&, const LoopbackServer::Sender& send) {
      send(answer);
    };
  };
  const Case cases[] = {
      {"endless trailer",
       [&](const std::string&, const LoopbackServer::Sender& send) {
         if (!send(Head("HTTP/1.1 200 OK", "Transfer-Encoding: chunked\r\n") + Hex(page_.size()) +
                   "\r\n" + page_ + "\r\n0\r\n"))
           return;
         while (send(trailerLine)) {
         }
       },
       {},
       1,
       "Erro HTTP: 200 OK\nSocket Error: 8 Resposta inválida: cabeçalho maior que 1048576 "
       "bytes\n"},
      {"head of 1 MiB and 8 000 bytes",
       bytes(
           Head("HTTP/1.0 200 OK", length + "X-Longo: " + std::string(kMiB + 8000, 'h') + "\r\n") +
           page_),
       {},
       1,
       "Erro HTTP: 200 OK\nSocket Error: 8 Resposta inválida: cabeçalho maior que"},
      {"status line of 1 MiB",
       bytes(Head("HTTP/1.0 200 " + std::string(kMiB, 'O'), length) + page_),
       {},
       1,
       "Erro HTTP: 0 \nSocket Error: 8 Resposta inválida: cabeçalho maior que"},
      {"conflicting Content-Length",
       bytes(Head("HTTP/1.0 200 OK", "Content-Length: " + std::to_string(cut.size()) +
                                         "\r\nContent-Length: " + std::to_string(page_.size()) +
                                         "\r\n") +
             page_),
       {},
       1,
       "Erro HTTP: 200 OK\nSocket Error: 8 Resposta inválida: Content-Length com valores "
       "diferentes\n"},
      {"Content-Length -1",
       bytes(Head("HTTP/1.0 200 OK", "Content-Length: -1\r\n") + page_),
       {},
       1,
       "Erro HTTP: 200 OK\nSocket Error: 8 Resposta inválida: Content-Length não é um número "
       "decimal válido\n"},
      {"Content-Length of 20 digits",
       bytes(Head("HTTP/1.0 200 OK", "Content-Length: 18446744073709551616\r\n") + page_),
       {},
       1,
       "Erro HTTP: 200 OK\nSocket Error: 8 Resposta inválida: Content-Length não é um número"},
      {"the same Content-Length twice",
       bytes(Head("HTTP/1.0 200 OK", utf8 + length +
                                         "content-length: " + std::to_string(page_.size()) + ", " +
                                         std::to_string(page_.size()) + "\r\n") +
             page_),
       {},
       0,
       ""},
      {"a U+0000 at 60 %",
       bytes(Head("HTTP/1.0 200 OK", "") + nulInside),
       {},
       1,
       "A página tem um caractere U+0000 no byte " + std::to_string(page_.size() * 60 / 100) +
           " (contado a partir de 0) seguido de mais texto"},
      {"U+0000 padding at the end", bytes(Head("HTTP/1.0 200 OK", utf8) + nulPadding), {}, 0, ""},
      {"lower-case content-type",
       bytes(Head("HTTP/1.0 200 OK", "content-type: text/html; charset=utf-8\r\n") + page_),
       {},
       0,
       ""},
      {"lower-case location",
       [&](const std::string& request, const LoopbackServer::Sender& send) {
         send(request.rfind("GET /fim ", 0) == 0
                  ? Head("HTTP/1.0 200 OK", utf8) + page_
                  : Head("HTTP/1.0 302 Found", "location: /fim\r\n"));
       },
       {},
       0,
       ""},
      {"100 000 cookies over ten redirects",
       [&](const std::string& request, const LoopbackServer::Sender& send) {
         const size_t hop = request.rfind("GET /r", 0) == 0 ? request[6] - '0' + 1 : 0;
         if (hop == 10) {
           send(Head("HTTP/1.0 200 OK", utf8) + page_);
           return;
         }
         std::string cookies;
         for (int i = 0; i < 10000; ++i)
           cookies += "Set-Cookie: c" + std::to_string(hop * 10000 + i) + "=v; Path=/\r\n";
         send(Head("HTTP/1.0 302 Found", cookies + "Location: /r" + std::to_string(hop) + "\r\n"));
       },
       {},
       0,
       ""},
      {"--charset over a wrong declaration",
       bytes(Head("HTTP/1.0 200 OK", "Content-Type: text/html; charset=windows-1252\r\n") + page_),
       {"--charset", "utf-8"},
       0,
       ""},
      {"a drip of one byte every 50 ms",
       [&](const std::string&, const LoopbackServer::Sender& send) {
         if (!send(Head("HTTP/1.0 200 OK", utf8)))
           return;
         for (const char c : page_) {
           std::this_thread::sleep_for(std::chrono::milliseconds(50));
           if (!send(std::string_view(&c, 1)))
             return;
         }
       },
       {"--prazo", "1"},
       1,
       "Erro HTTP: 200 OK\nSocket Error: 28 Tempo esgotado: o download passou do prazo de 1 s\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LoopbackServer server(c.answer);
    std::vector<std::string> args = {"--url", server.Url("/cv146_15")};
    args.insert(args.end(), c.options.begin(), c.options.end());
    Result r;
    const bool kept = RunKeeping(args, r);
    EXPECT_EQ(r.status, c.status) << r.err.substr(0, 400);
    EXPECT_EQ(r.out, "");
    if (c.errStart.empty()) {
      EXPECT_EQ(r.err, NaoComparado());
      EXPECT_FALSE(kept);
      EXPECT_TRUE(ReadFile("cest.csv") == csv_);
    } else {
      EXPECT_EQ(r.err.rfind(c.errStart, 0), 0u) << r.err.substr(0, 400);
      EXPECT_TRUE(kept);
    }
  }
}

TEST_F(CliDownloadAttackTest, OverTlsABareTcpCloseCutsNoTable) {
  const std::string utf8 = "Content-Type: text/html; charset=utf-8\r\n";
  const std::string cut = page_.substr(0, page_.size() * 42 / 100);
  const struct {
    std::string name, answer;
    bool closeNotify;
    int status;
  } cases[] = {
      {"no length, close_notify", Head("HTTP/1.0 200 OK", utf8) + page_, true, 0},
      {"no length, forged FIN", Head("HTTP/1.0 200 OK", utf8) + cut, false, 1},
      {"Content-Length, forged FIN after the body",
       Head("HTTP/1.0 200 OK", utf8 + "Content-Length: " + std::to_string(page_.size()) + "\r\n") +
           page_,
       false, 0},
      {"chunked, forged FIN after the body",
       Head("HTTP/1.1 200 OK", utf8 + "Transfer-Encoding: chunked\r\n") + Hex(page_.size()) +
           "\r\n" + page_ + "\r\n0\r\n\r\n",
       false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TlsLoopbackServer server([&](const std::string&) { return c.answer; });
    if (!c.closeNotify)
      server.SkipCloseNotify();
    CliEnvironment environment;
    environment.download.trustedAuthority = server.AuthorityPem();
    Result r;
    const bool kept = RunKeeping({"--url", server.Url("/cv146_15")}, r, environment);
    EXPECT_EQ(r.status, c.status) << r.err.substr(0, 400);
    EXPECT_EQ(kept, c.status != 0);
    if (c.status != 0) {
      EXPECT_EQ(r.err.rfind("Erro HTTP: 200 OK\nSocket Error: 56 Transferência interrompida: a "
                            "conexão TLS terminou sem close_notify\n",
                            0),
                0u)
          << r.err;
    } else {
      EXPECT_TRUE(ReadFile("cest.csv") == csv_);
    }
  }
}

TEST_F(CliDownloadAttackTest, WhatTheMessageShowsIsMaskedAndCut) {
  uint16_t port = 0;
  LoopbackServer server([&](const std::string& request) {
    if (request.rfind("GET /inicio ", 0) == 0) {
      return Head("HTTP/1.0 302 Found", "Location: http://fulano:s3cret@127.0.0.1:" +
                                            std::to_string(port) + "/destino\r\n");
    }
    return Head("HTTP/1.0 404 " + std::string(1000000, 'r'), "");
  });
  port = server.Port();
  Result r;
  EXPECT_TRUE(RunKeeping({"--url", server.Url("/inicio")}, r));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "Erro HTTP: 404 " + std::string(200, 'r') +
                       "\xE2\x80\xA6\nSocket Error: 0 \nURL: http://fulano:***@127.0.0.1:" +
                       std::to_string(port) + "/destino\n\nResposta HTTP:\n\n");

  // The address as typed is shown so too.
  const Result typed =
      RunCliWith({"--url", "http://fulano:s3cret@127.0.0.1:" + std::to_string(port) + "/destino"});
  EXPECT_EQ(typed.err.find("s3cret"), std::string::npos) << typed.err.substr(0, 300);
  EXPECT_NE(typed.err.find("\nURL: http://fulano:***@127.0.0.1:"), std::string::npos);
}

TEST_F(CliDownloadAttackTest, FailuresThatMayPassAreRetriedAfterGrowingWaits) {
  std::atomic<int> answered{0};
  LoopbackServer flaky([&](const std::string&) {
    if (++answered <= 2)
      return Head("HTTP/1.0 503 Service Unavailable", "");
    return Head("HTTP/1.0 200 OK", "Content-Type: text/html; charset=utf-8\r\n") + page_;
  });
  std::vector<int64_t> waits;
  CliEnvironment environment;
  environment.esperar = [&](std::chrono::seconds s) { waits.push_back(s.count()); };
  Result r;
  EXPECT_FALSE(RunKeeping({"--url", flaky.Url("/"), "--tentativas", "3"}, r, environment));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadFile("cest.csv"), csv_);
  EXPECT_EQ(waits, (std::vector<int64_t>{30, 60}));
  const std::string url = flaky.Url("/");
  EXPECT_EQ(r.err,
            "rolvane-cli: a tentativa 1 de 3 falhou; outra em 30 s:\n"
            "Erro HTTP: 503 Service Unavailable\nSocket Error: 0 \nURL: " +
                url +
                "\n"
                "rolvane-cli: a tentativa 2 de 3 falhou; outra em 60 s:\n"
                "Erro HTTP: 503 Service Unavailable\nSocket Error: 0 \nURL: " +
                url + "\n" + NaoComparado());

  // All attempts failing: the last failure is the run's, as without retries.
  answered = -100;
  waits.clear();
  EXPECT_TRUE(RunKeeping({"--url", flaky.Url("/"), "--tentativas", "4"}, r, environment));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(waits, (std::vector<int64_t>{30, 60, 120}));
  EXPECT_NE(r.err.find("a tentativa 3 de 4 falhou; outra em 120 s:\n"), std::string::npos);
  EXPECT_NE(r.err.rfind("Erro HTTP: 503 Service Unavailable\nSocket Error: 0 \nURL: " + url +
                        "\n\nResposta HTTP:\n\n"),
            std::string::npos)
      << r.err;

  // A 404 will not pass by waiting, nor will an address that is no address; without
  // --tentativas nothing is retried.
  LoopbackServer gone([](const std::string&) { return Head("HTTP/1.0 404 Not Found", ""); });
  const std::vector<std::vector<std::string>> never = {
      {"--url", gone.Url("/"), "--tentativas", "5"},
      {"--url", "http://", "--tentativas", "5"},
      {"--url", flaky.Url("/")}};
  for (const auto& args : never) {
    SCOPED_TRACE(args[1]);
    waits.clear();
    answered = -100;
    EXPECT_TRUE(RunKeeping(args, r, environment));
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(waits.empty());
    EXPECT_EQ(r.err.find("tentativa"), std::string::npos) << r.err;
  }
}

}  // namespace
}  // namespace rolvane
