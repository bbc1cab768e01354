/*
 * Turns an errno value into words in two steps: a switch gives fixed Portuguese text for the
 * causes it lists, and any other value gets strerror's text with the number added. The switch
 * reports a miss as a null pointer, so the fallback is built in one place, ErrorText.
 */
#include <cerrno>
#include <cstring>
#include <string>

#include "platform/error_text.h"

namespace rolvane::platform {
namespace {

const char* Portuguese(int code) {
  switch (code) {
    case ENOENT:
      return "arquivo ou pasta inexistente";
    case ENOTDIR:
      return "uma parte do caminho não é uma pasta";
    case EISDIR:
      return "é uma pasta";
    case EACCES:
      return "permissão negada";
    case EPERM:
      return "operação não permitida";
    case EROFS:
      return "o sistema de arquivos é somente leitura";
    case ENOSPC:
      return "não há espaço no disco";
    case EDQUOT:
      return "a cota de disco acabou";
    case EFBIG:
      return "arquivo grande demais";
    case EIO:
      return "erro de entrada e saída no disco";
    case ENAMETOOLONG:
      return "nome de arquivo longo demais";
    case ELOOP:
      return "links simbólicos demais no caminho";
    case EEXIST:
      return "o arquivo já existe";
    // ETXTBSY is a running program's file being opened for writing, which to the user is also a
    // file in use.
    case EBUSY:
    case ETXTBSY:
      return "o arquivo está em uso";
    case EMFILE:
    case ENFILE:
      return "arquivos abertos demais";
    case ENXIO:
      return "dispositivo inexistente ou sem leitor";
    case EBADF:
      return "descritor de arquivo fechado ou só de leitura";
    case EPIPE:
      return "quem lia a saída a fechou";
    case ENOMEM:
      return "memória insuficiente";
    default:
      return nullptr;
  }
}

}  // namespace

std::string ErrorText(unsigned long code) {
  // errno values are ints; the wider parameter comes from the declaration shared with Windows.
  const int errnum = static_cast<int>(code);
  if (const char* text = Portuguese(errnum))
    return text;
  // For example, EINVAL on Linux in the C locale gives "Invalid argument (erro 22)".
  return std::string(std::strerror(errnum)) + " (erro " + std::to_string(errnum) + ")";
}

}  // namespace rolvane::platform
