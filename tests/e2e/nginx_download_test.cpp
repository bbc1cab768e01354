// The download against a real web server: Debian's nginx on a free loopback port, with a
// configuration of its own in a scratch directory, TLS from an authority made for the test
// and HTTP/2 on, serving the same page as UTF-8 and as Windows-1252, a redirect and a 404.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/encoding.h"
#include "core/errors.h"
#include "net/http.h"
#include "reading/leitura_cest.h"
#include "tests/support/child_process.h"
#include "tests/support/item_texts.h"
#include "tests/support/page_markup.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/test_authority.h"

namespace rolvane {
namespace {

namespace fs = std::filesystem;
using testing::BackgroundProgram;
using testing::ProgramResult;
using testing::RunProgram;

// Called while kPageUtf8 is initialised, before main, so whatever it comes to use must be ready
// that early.
std::string Row(const std::string& item, const std::string& cest, const std::string& ncm,
                const std::string& descricao) {
  return testing::RowOf({item, cest, ncm, descricao}) + "\r\n";
}

// Every character has a Windows-1252 byte, so the page can be served both ways.
const std::string kPageUtf8 =
    "<html><head><title>Conv\xC3\xAAnio ICMS</title></head><body><table>\r\n" +
    Row("ITEM", "CEST", "NCM/SH", "DESCRI\xC3\x87\xC3\x83O") +
    Row("3.0", "01.003.00", "4016.93.00<br>4823.90.00",
        "Juntas, gaxetas e veda\xC3\xA7\xC3\xB5"
        "es") +
    Row("1.0", "01.001.00", "3815.12.10 3815.12.90", "Catalisadores em colmeia cer\xC3\xA2mica") +
    Row("2.0", "01.002.00", "3917", "Tubos e seus acess\xC3\xB3rios \xE2\x80\x94 \xE2\x82\xAC 5") +
    "</table></body></html>\r\n";

// Works on UTF-16 units and writes one byte for each, so a character needing two units would not
// fit. The two UTF-8 bytes C3 AA become U+00EA and then the byte EA; the three bytes of the euro
// sign become U+20AC and then 80.
std::string ToWindows1252(const std::string& utf8) {
  std::string out;
  for (const char16_t unit : Utf8ToText(utf8))
    out += static_cast<char>(TextUnitToWindows1252(unit));
  return out;
}

// Looks at full paths, so PATH plays no part. An empty result makes SetUp skip the test.
std::string NginxProgram() {
  for (const char* path : {"/usr/sbin/nginx", "/usr/bin/nginx"}) {
    if (::access(path, X_OK) == 0)
      return path;
  }
  return "";
}

// A port that was free a moment ago; nginx binds it next.
uint16_t FreePort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  // sin_port stays zero from the initialiser, which asks the kernel to choose a free port;
  // getsockname then reads back the choice.
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  (void)::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(fd);
  return ntohs(addr.sin_port);
}

// A plain TCP connect with no TLS handshake: it tells that something listens on the port, not that
// a page can be fetched.
bool Accepts(uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(port);
  const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  ::close(fd);
  return ok;
}

// Every path nginx writes stays inside the scratch directory; it runs as one foreground
// process, so stopping its pid stops all of it.
std::string Config(const std::string& dir, uint16_t port) {
  std::string c;
  c += "daemon off;\nmaster_process off;\nworker_processes 1;\n";
  c += "pid " + dir + "/nginx.pid;\nerror_log " + dir + "/error.log warn;\n";
  c += "events { worker_connections 64; }\n";
  c += "http {\n  access_log off;\n";
  // nginx creates these directories when it starts, even with nothing proxied. Its built-in
  // defaults usually lie where an ordinary user cannot write.
  for (const char* temp : {"client_body", "proxy", "fastcgi", "uwsgi", "scgi"})
    c += std::string("  ") + temp + "_temp_path " + dir + "/" + temp + ";\n";
  // The html mapping matters for the charsets below: nginx adds a charset to text/html but not to
  // application/octet-stream.
  c += "  types { text/html html; }\n  default_type application/octet-stream;\n";
  c += "  server {\n    listen 127.0.0.1:" + std::to_string(port) + " ssl http2;\n";
  c += "    server_name localhost;\n";
  c += "    ssl_certificate " + dir + "/server.pem;\n";
  c += "    ssl_certificate_key " + dir + "/server.key;\n";
  c += "    root " + dir + "/www;\n";
  c += "    location = /utf8.html { charset utf-8; }\n";
  // With no source_charset set, this labels the response and converts nothing, so the file on disk
  // must already hold Windows-1252 bytes.
  c += "    location = /cp1252.html { charset windows-1252; }\n";
  c += "    location = /antiga { return 301 /utf8.html; }\n";
  c += "  }\n}\n";
  return c;
}

// Starts a server of its own for each test. authorityPem_ is what a client must trust to reach it,
// and port_ and nginx_ are set together once the server accepts connections.
class NginxDownload : public testing::ScratchDirTest {
 protected:
  void SetUp() override {
    ScratchDirTest::SetUp();
    const std::string nginx = NginxProgram();
    // The skip leaves SetUp at once and the test body does not run, but TearDown still does, with
    // nginx_ null.
    if (nginx.empty())
      GTEST_SKIP() << "nginx is not installed (scripts/setup.sh installs nginx-light)";
    const testing::TestAuthority authority;
    // The name must match the host in Url(), or the client's certificate check would refuse the
    // server.
    const testing::ServerCredentials credentials = authority.Issue("DNS:localhost");
    authorityPem_ = authority.CertificatePem();
    WriteFile("authority.pem", authorityPem_);
    WriteFile("server.pem", credentials.certificatePem);
    WriteFile("server.key", credentials.keyPem);
    // Kept outside www: this copy is read from disk through --input and is not served.
    WriteFile("page.html", kPageUtf8);
    fs::create_directory(Path("www"));
    WriteFile("www/utf8.html", kPageUtf8);
    WriteFile("www/cp1252.html", ToWindows1252(kPageUtf8));
    // A port taken in between makes nginx end at once: try another.
    for (int attempt = 0; attempt < 5 && !nginx_; ++attempt) {
      const uint16_t port = FreePort();
      // Written again on each attempt, because the port is part of the configuration.
      WriteFile("nginx.conf", Config(dir_, port));
      // The -e option covers messages nginx logs before it has read error_log from the
      // configuration.
      auto started = std::make_unique<BackgroundProgram>(
          std::vector<std::string>{nginx, "-p", dir_, "-c", Path("nginx.conf"), "-e",
                                   Path("error.log")},
          Path("nginx.log"));
      // Polls for about 10 seconds at most (1000 waits of 10 ms). If nginx exits early the loop
      // ends at once and the next attempt takes another port.
      for (int i = 0; i < 1000 && started->Running(); ++i) {
        if (Accepts(port)) {
          port_ = port;
          // The move leaves started null, so the break must follow before the loop condition uses
          // it again.
          nginx_ = std::move(started);
          break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    }
    ASSERT_TRUE(nginx_) << "nginx did not start:\n"
                        << ReadFile("nginx.log") << ReadFile("error.log");
  }

  void TearDown() override {
    // Stop the server before deleting the directory that holds its logs and pages.
    nginx_.reset();
    // Takes the error of remove_all, which would otherwise throw out of TearDown.
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }

  // Valid after SetUp has stored the port; path must begin with a slash.
  std::string Url(const std::string& path) const {
    return "https://localhost:" + std::to_string(port_) + path;
  }

  std::string authorityPem_;
  uint16_t port_ = 0;
  std::unique_ptr<BackgroundProgram> nginx_;
};

TEST_F(NginxDownload, TheServerWouldChooseHttp2) {
  // Without this the test below would prove nothing: nginx picks h2 whenever it is offered.
  const ProgramResult r =
      RunProgram({"openssl", "s_client", "-connect", "127.0.0.1:" + std::to_string(port_),
                  "-servername", "localhost", "-alpn", "h2,http/1.1"},
                 dir_);
  // s_client is given no authority, but by default it carries on after a failed verification, so
  // the ALPN line is still printed.
  EXPECT_NE(r.out.find("ALPN protocol: h2"), std::string::npos) << r.out << r.err;
}

TEST_F(NginxDownload, EveryFormOfThePageReadsLikeTheSavedPage) {
  TLeituraCEST saved;
  saved.LerTexto(Utf8ToText(kPageUtf8));
  const std::vector<std::string> want = rolvane::testing::LinesOf(saved.Itens());
  // One entry for each NCM code: two for item 3.0 (split by <br>), two for 1.0 (split by a space)
  // and one for 2.0. The fixed count also keeps two empty lists from passing as equal.
  ASSERT_EQ(want.size(), 5u);
  DownloadSettings trusting;
  trusting.trustedAuthority = authorityPem_;
  for (const char* path : {"/utf8.html", "/cp1252.html", "/antiga"}) {
    SCOPED_TRACE(path);
    // A new reader for each address, so no items from the previous one can make the comparison
    // pass.
    TLeituraCEST leitura(trusting);
    leitura.SetURL(Utf8ToText(Url(path)));
    try {
      leitura.Ler();
    } catch (const EACBrHTTPError& e) {
      ADD_FAILURE() << e.what();
    }
    EXPECT_EQ(rolvane::testing::LinesOf(leitura.Itens()), want);
  }
  TLeituraCEST missing(trusting);
  missing.SetURL(Utf8ToText(Url("/sumiu")));
  try {
    missing.Ler();
    ADD_FAILURE() << "no error";
  } catch (const EACBrHTTPError& e) {
    const std::string message = e.what();
    // rfind with position 0 can match at the start alone, so this checks a prefix; what follows is
    // the body the server sent.
    EXPECT_EQ(message.rfind("Erro HTTP: 404 Not Found\r\nSocket Error: 0 \r\nURL: " +
                                Url("/sumiu") + "\r\n\r\nResposta HTTP:\r\n",
                            0),
              0u)
        << message;
    // nginx's built-in 404 page names the server, which shows that the response body reached the
    // message.
    EXPECT_NE(message.find("nginx"), std::string::npos) << message;
  }
}

// The program has no way to trust another authority, so it runs in a mount namespace of its
// own in which the system's bundle is the test authority; nothing changes outside it.
std::vector<std::string> WithTestAuthority(const std::string& authorityFile) {
  // Returns the beginning of a command line; the caller appends the program and its arguments.
  // With "true" appended, the shell sees the authority file as $0 and "true" as "$@". A failed
  // mount stops before the program, and exec makes the program's exit status the one reported.
  std::vector<std::string> argv = {"unshare", "--mount"};
  // Mounting needs privilege, so an ordinary user also gets a user namespace in which it is mapped
  // to root.
  if (::geteuid() != 0)
    argv.push_back("--map-root-user");
  argv.insert(argv.end(),
              {"sh", "-c", "mount --bind \"$0\" /etc/ssl/certs/ca-certificates.crt && exec \"$@\"",
               authorityFile});
  return argv;
}

TEST_F(NginxDownload, TheCliPrintsWhatItsInputOptionPrints) {
  std::vector<std::string> probe = WithTestAuthority(Path("authority.pem"));
  // Running "true" tries both the namespace and the mount, so a machine that forbids either leads
  // to a skip and not to failures below.
  probe.push_back("true");
  const ProgramResult namespaces = RunProgram(probe, dir_);
  if (namespaces.status != 0) {
    GTEST_SKIP() << "cannot give rolvane-cli the test authority: no private mount namespace ("
                 << namespaces.err << ")";
  }
  for (const char* format : {"csv", "json", "sql"}) {
    SCOPED_TRACE(format);
    const ProgramResult saved =
        RunProgram({ROLVANE_CLI, "--input", Path("page.html"), "--format", format}, dir_);
    // The saved page's output is the reference for the three addresses, so a failed or empty run
    // ends the test here.
    ASSERT_EQ(saved.status, 0) << saved.err;
    ASSERT_FALSE(saved.out.empty());
    for (const char* path : {"/utf8.html", "/cp1252.html", "/antiga"}) {
      SCOPED_TRACE(path);
      std::vector<std::string> argv = WithTestAuthority(Path("authority.pem"));
      argv.insert(argv.end(), {ROLVANE_CLI, "--url", Url(path), "--format", format});
      const ProgramResult r = RunProgram(argv, dir_);
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(r.out, saved.out);
      // A successful download must leave standard error empty too, redirect included.
      EXPECT_EQ(r.err, "");
    }
  }
  std::vector<std::string> argv = WithTestAuthority(Path("authority.pem"));
  argv.insert(argv.end(), {ROLVANE_CLI, "--url", Url("/sumiu")});
  const ProgramResult missing = RunProgram(argv, dir_);
  // A failed download gives status 1 and writes nothing to standard output; the message goes to
  // standard error.
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.out, "");
  // The window's message, with LF line ends on the command line.
  EXPECT_EQ(missing.err.rfind("Erro HTTP: 404 Not Found\nSocket Error: 0 \n", 0), 0u)
      << missing.err;
}

}  // namespace
}  // namespace rolvane
