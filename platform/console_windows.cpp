#include <windows.h>

#include <streambuf>
#include <string>

#include "platform/console.h"
#include "platform/utf16_windows.h"

namespace rolvane::platform {
namespace {

// How many bytes at the end of `bytes` start a UTF-8 sequence that has not ended yet.
size_t UnfinishedTail(const std::string& bytes) {
  for (size_t back = 1; back <= 3 && back <= bytes.size(); ++back) {
    const auto c = static_cast<unsigned char>(bytes[bytes.size() - back]);
    if ((c & 0xC0) != 0x80) {
      const size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
      return length > back ? back : 0;
    }
  }
  return 0;
}

// Writes UTF-8 to a console as UTF-16, holding back a character cut between two writes.
class ConsoleBuffer : public std::streambuf {
 public:
  explicit ConsoleBuffer(HANDLE console) : console_(console) {}

 protected:
  std::streamsize xsputn(const char* data, std::streamsize size) override {
    pending_.append(data, static_cast<size_t>(size));
    return Flush() ? size : 0;
  }
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof()))
      return Flush() ? traits_type::not_eof(c) : traits_type::eof();
    pending_.push_back(traits_type::to_char_type(c));
    return Flush() ? c : traits_type::eof();
  }
  int sync() override { return Flush() ? 0 : -1; }

 private:
  bool Flush() {
    const size_t ready = pending_.size() - UnfinishedTail(pending_);
    const std::wstring wide = WideFromUtf8(std::string_view(pending_).substr(0, ready));
    pending_.erase(0, ready);
    const wchar_t* rest = wide.data();
    size_t left = wide.size();
    while (left > 0) {
      DWORD written = 0;
      const auto chunk = static_cast<DWORD>(left < 16384 ? left : 16384);
      if (!::WriteConsoleW(console_, rest, chunk, &written, nullptr) || written == 0)
        return false;
      rest += written;
      left -= written;
    }
    return true;
  }

  HANDLE console_;
  std::string pending_;
};

void Route(std::ostream& stream, DWORD which) {
  const HANDLE handle = ::GetStdHandle(which);
  DWORD mode = 0;
  if (handle == INVALID_HANDLE_VALUE || handle == nullptr || !::GetConsoleMode(handle, &mode))
    return;  // a file or a pipe: the bytes go as they are
  stream.flush();
  // Lives as long as the process: the stream may be written to until its very end.
  stream.rdbuf(new ConsoleBuffer(handle));  // NOLINT(cppcoreguidelines-owning-memory)
}

}  // namespace

void WriteConsolesInUnicode(std::ostream& out, std::ostream& err) {
  Route(out, STD_OUTPUT_HANDLE);
  Route(err, STD_ERROR_HANDLE);
}

}  // namespace rolvane::platform
