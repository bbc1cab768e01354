/*
 * Builds the message shown for a failed download and hides passwords in addresses. FailureMessage
 * joins status, socket error, address and the response, wrapped and capped in length. It prints
 * the address as given, so masking is a separate step for the caller.
 */
#include "net/http_failure.h"

#include <algorithm>

namespace rolvane::http {

Text FailureMessage(int32_t status, TextView reason, long socketError, TextView socketText,
                    TextView url, const TextList& response) {
  constexpr size_t kWidth = 80;
  constexpr size_t kMaxLines = 20;
  constexpr size_t kMaxReason = 200;
  Text m = u"Erro HTTP: ";
  m += FormatInteger(status);
  m += u' ';
  if (reason.size() > kMaxReason) {
    m += reason.substr(0, kMaxReason);
    m += u'\u2026';
  } else {
    m += reason;
  }
  m += u"\r\nSocket Error: ";
  m += FormatInteger(static_cast<int32_t>(socketError));
  m += u' ';
  m += socketText;
  m += u"\r\nURL: ";
  m += url;
  m += u"\r\n\r\nResposta HTTP:\r\n";
  size_t written = 0;
  for (const Text& line : response) {
    size_t start = 0;
    // The body runs at least once, so an empty response line still gives a blank one. A line of
    // 170 characters takes three rounds, normally of 80, 80 and 10, and each counts toward
    // kMaxLines.
    do {
      if (written == kMaxLines)
        return m;
      size_t take = std::min(kWidth, line.size() - start);
      // Never split a surrogate pair across two lines.
      if (take == kWidth && start + take < line.size() && line[start + take - 1] >= 0xD800 &&
          line[start + take - 1] <= 0xDBFF) {
        --take;
      }
      m.append(line, start, take);
      m += u'\n';
      start += take;
      ++written;
    } while (start < line.size());
  }
  if (written == 0)
    m += u'\n';
  return m;
}

Text MaskPassword(TextView url) {
  const size_t scheme = url.find(u"://");
  const size_t begin = scheme == TextView::npos ? 0 : scheme + 3;
  // Stopping at the end of the authority keeps an "@" in the path or query from passing for user
  // information.
  const size_t end = std::min(url.find_first_of(u"/?#", begin), url.size());
  const TextView authority = url.substr(begin, end - begin);
  // The last "@" ends the user information, so a password that holds one is hidden whole:
  // "u:p@q@h/x" becomes "u:***@h/x".
  const size_t at = authority.rfind(u'@');
  if (at == TextView::npos)
    return Text(url);
  const size_t colon = authority.substr(0, at).find(u':');
  if (colon == TextView::npos)
    return Text(url);
  Text masked(url.substr(0, begin + colon + 1));
  masked += u"***";
  masked += url.substr(begin + at);
  return masked;
}

}  // namespace rolvane::http
