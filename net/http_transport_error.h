// The transport's error text of the "Socket Error: " line: Portuguese for the failures a user
// meets most, curl's own text for the rare rest. The number stays curl's.
#pragma once

#include <string>

namespace rolvane::http {

// What is known about a failure besides its curl code.
struct TransportFacts {
  long osError = 0;        // the system's error number of a failed connect
  std::string curlDetail;  // curl's error buffer, or empty
};

std::string TransportErrorText(int curlCode, const TransportFacts& facts);

// Texts of the failures the download itself finds in an answer.
std::string HeadTooLargeText(size_t limit);
std::string BodyTooLargeText(size_t limit);
std::string AnswerTooLargeText(size_t limit);
std::string InvalidContentLengthText();
std::string ConflictingContentLengthText();
std::string MalformedStatusLineText();
std::string InvalidChunkedText();
std::string RefusedDowngradeText();
std::string RefusedSchemeText(const std::string& scheme);
std::string TlsTruncationText();
std::string DeadlineText(long milliseconds);
std::string InvalidAddressText(const std::string& detail);

}  // namespace rolvane::http
