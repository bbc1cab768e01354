// The whole download loop under a server made of the fuzzer's bytes: every connection that
// HTTPGet opens is one end of a loopback TCP pair whose other end sends a scripted answer,
// piece by piece, each piece sent only once the client has read the last, so that each
// arrives as one read. A crash, a read out of range, a result beyond the bounds or a
// download that outlives its time limits is a fault.
//
// The input: one settings byte, then the scripts of the connections in the order they are
// opened. A script is a run of operations:
//   0x00-0xEF  a piece of (op + 1) bytes follows, sent as one read;
//   0xF0-0xFB  the last piece sent again 2^(op - 0xEF) times (endless answers, in short);
//   0xFC       the answer stalls: nothing more is sent, the connection stays open;
//   0xFD       a pause of 30 ms before the next piece (a drip, against the deadline); at
//              most 20 in an input, the rest ignored;
//   0xFE-0xFF  the answer ends: the connection is closed, the next script begins.
// Settings: bit 0 sets a deadline of 300 ms on the whole download; bits 1-2 pick the
// charset (declared, UTF-8, Windows-1252).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/encoding.h"
#include "core/errors.h"
#include "core/text_ops.h"
#include "net/http.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr size_t kBodyLimit = size_t{64} << 10;
constexpr size_t kHeadLimit = size_t{4} << 10;
constexpr long kWaitLimitMs = 40;
constexpr auto kDeadline = std::chrono::milliseconds(300);
constexpr int kMaxConnections = 12;  // the first request and 11 redirects

void Check(bool ok) {
  if (!ok)
    std::abort();
}

constexpr auto kPause = std::chrono::milliseconds(30);
constexpr int kMaxPauses = 20;

struct Script {
  std::vector<std::string> pieces;  // an empty piece is a pause
  bool stall = false;
};

std::vector<Script> ParseScripts(std::string_view in) {
  std::vector<Script> scripts(1);
  int pauses = 0;
  size_t i = 0;
  while (i < in.size()) {
    const auto op = static_cast<unsigned char>(in[i++]);
    Script& s = scripts.back();
    if (op <= 0xEF) {
      const size_t n = std::min<size_t>(op + 1, in.size() - i);
      s.pieces.emplace_back(in.substr(i, n));
      i += n;
    } else if (op <= 0xFB) {
      if (!s.pieces.empty() && !s.pieces.back().empty()) {
        const std::string last = s.pieces.back();
        for (size_t k = 0; k < (size_t{1} << (op - 0xEF)); ++k)
          s.pieces.push_back(last);
      }
    } else if (op == 0xFC) {
      s.stall = true;
    } else if (op == 0xFD) {
      if (pauses++ < kMaxPauses)
        s.pieces.emplace_back();
    } else {
      scripts.emplace_back();
    }
  }
  return scripts;
}

// Until the client has read all it was sent (or a short while has passed).
void AwaitRead(int client) {
  const auto until = Clock::now() + std::chrono::milliseconds(20);
  int waiting = 0;
  while (::ioctl(client, FIONREAD, &waiting) == 0 && waiting > 0 && Clock::now() < until)
    std::this_thread::yield();
}

// The request, read up to its blank line, so that closing with it unread sends no reset.
void ReadRequest(int fd) {
  std::string request;
  char buffer[4096];
  pollfd p{fd, POLLIN, 0};
  while (request.find("\r\n\r\n") == std::string::npos && ::poll(&p, 1, 1000) > 0) {
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0)
      break;
    request.append(buffer, static_cast<size_t>(n));
  }
}

// Plays one script into the accepted connection until the client has gone.
void Serve(int fd, int client, const Script& script) {
  const int on = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  ReadRequest(fd);
  for (const std::string& piece : script.pieces) {
    if (piece.empty()) {
      std::this_thread::sleep_for(kPause);
      continue;
    }
    if (::send(fd, piece.data(), piece.size(), MSG_NOSIGNAL) < 0)
      break;
    AwaitRead(client);
  }
  if (script.stall) {
    // Held open until the client hangs up (it gives up after its wait limit); what it sends
    // meanwhile is read and dropped.
    char buffer[4096];
    pollfd p{fd, POLLIN, 0};
    const auto until = Clock::now() + std::chrono::seconds(5);
    while (Clock::now() < until && ::poll(&p, 1, 50) >= 0) {
      if ((p.revents & POLLIN) && ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT) <= 0)
        break;
      if (p.revents & (POLLHUP | POLLERR))
        break;
    }
  }
  ::shutdown(fd, SHUT_WR);
  ::close(fd);
}

// One listening socket on 127.0.0.1 for the whole run.
int Listener() {
  static const int listener = [] {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (s < 0 || ::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(s, 16) != 0) {
      std::abort();
    }
    return s;
  }();
  return listener;
}

uint16_t PortOf(int s, bool peer) {
  sockaddr_in address{};
  socklen_t length = sizeof address;
  const int rc = peer ? ::getpeername(s, reinterpret_cast<sockaddr*>(&address), &length)
                      : ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
  return rc == 0 ? ntohs(address.sin_port) : 0;
}

// Hands out the client's sockets and answers each connection that arrives from one of them
// with the next script, one connection at a time, as the download makes them.
class ScriptedServer {
 public:
  explicit ScriptedServer(std::vector<Script> scripts)
      : scripts_(std::move(scripts)), thread_([this] { Accept(); }) {}
  ~ScriptedServer() {
    stop_ = true;
    thread_.join();
  }

  std::intptr_t Connect() {
    const int client = ::socket(AF_INET, SOCK_STREAM, 0);
    const std::lock_guard lock(mutex_);
    ++connections_;
    if (client >= 0)
      clients_.push_back(client);
    return client;
  }

  int Connections() const {
    const std::lock_guard lock(mutex_);
    return connections_;
  }

 private:
  void Accept() {
    size_t next = 0;
    pollfd p{Listener(), POLLIN, 0};
    while (!stop_) {
      if (::poll(&p, 1, 1) <= 0 || !(p.revents & POLLIN))
        continue;
      const int fd = ::accept(Listener(), nullptr, nullptr);
      if (fd < 0)
        continue;
      // The client socket whose connection this is, for what it has still to read.
      int client = -1;
      {
        const std::lock_guard lock(mutex_);
        for (const int c : clients_) {
          if (PortOf(c, false) == PortOf(fd, true))
            client = c;
        }
      }
      static const Script kNothing;
      Serve(fd, client, next < scripts_.size() ? scripts_[next++] : kNothing);
    }
  }

  std::vector<Script> scripts_;
  std::vector<int> clients_;
  int connections_ = 0;
  std::atomic<bool> stop_ = false;
  mutable std::mutex mutex_;
  std::thread thread_;  // last: it uses the members above
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0)
    return 0;
  const auto settings = static_cast<unsigned char>(data[0]);
  const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);

  auto server = std::make_unique<ScriptedServer>(ParseScripts(rest));
  rolvane::DownloadSettings download;
  download.bodyLimit = kBodyLimit;
  download.headLimit = kHeadLimit;
  download.waitLimit = std::chrono::milliseconds(kWaitLimitMs);
  const bool deadline = (settings & 1) != 0;
  if (deadline)
    download.deadline = kDeadline;
  download.charset = static_cast<rolvane::http::BodyCharset>(((settings >> 1) & 3) % 3);
  download.socketSource = [&server] { return server->Connect(); };

  const auto start = Clock::now();
  rolvane::TACBrHTTP http(download);
  bool ok = true;
  std::u16string message;
  try {
    http.HTTPGet(u"http://127.0.0.1:" + rolvane::FormatInteger(PortOf(Listener(), false)) +
                 u"/cv146_15");
  } catch (const rolvane::EACBrHTTPError& e) {
    ok = false;
    message = e.Message();
  } catch (const rolvane::EPaginaError&) {
    ok = false;
  }
  const auto elapsed = Clock::now() - start;

  // Each connection waits at most once in vain, besides the script's pauses; a deadline ends
  // the whole of it.
  const auto bound = deadline ? kDeadline + std::chrono::seconds(1)
                              : std::chrono::milliseconds(kMaxConnections * (kWaitLimitMs + 250)) +
                                    kMaxPauses * kPause;
  Check(elapsed < bound);
  Check(server->Connections() <= kMaxConnections);
  size_t units = 0;
  for (const rolvane::Text& line : http.RespHTTP()) {
    Check(line.find(u'\r') == rolvane::Text::npos && line.find(u'\n') == rolvane::Text::npos);
    units += line.size();
  }
  // A body, or the quoted start of a failed one, never passes its bound.
  Check(units <= kBodyLimit);
  if (!ok && !message.empty()) {
    // Four labelled lines (a reason of at most 200 characters and the last address, whose
    // target came from a head of at most 4 KiB), then at most 20 lines of 80.
    Check(message.size() <= 300 + 3 * kHeadLimit + 20 * 81);
    Check(message.back() == u'\n');
  }
  server.reset();
  return 0;
}
