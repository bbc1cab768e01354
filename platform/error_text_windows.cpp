/*
 * Turns a GetLastError value into words: a switch groups related system codes under one Portuguese
 * text, and a code it does not list falls back to SystemMessage with the number added. Callers
 * must fetch the code right after the failed call, since a later system call may replace it.
 */
#include <windows.h>

#include <string>

#include "platform/error_text.h"
#include "platform/utf16_windows.h"

namespace rolvane::platform {
namespace {

const char* Portuguese(unsigned long code) {
  switch (code) {
    // Windows tells a missing file from a missing folder on the way to it; both get the wording
    // that ENOENT has on POSIX.
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      return "arquivo ou pasta inexistente";
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
      return "caminho de rede inexistente";
    case ERROR_ACCESS_DENIED:
      return "acesso negado";
    // Another process's open mode, a locked byte range and a mapped view all block access in the
    // same way for the user.
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_USER_MAPPED_FILE:
      return "o arquivo está aberto em outro programa";
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return "não há espaço no disco";
    case ERROR_WRITE_PROTECT:
      return "o disco está protegido contra gravação";
    case ERROR_NOT_READY:
      return "a unidade não está pronta";
    case ERROR_CRC:
    case ERROR_IO_DEVICE:
      return "erro de entrada e saída no disco";
    case ERROR_INVALID_NAME:
      return "nome de arquivo inválido";
    case ERROR_FILENAME_EXCED_RANGE:
      return "nome de arquivo longo demais";
    case ERROR_DIRECTORY:
      // "The directory name is invalid": a folder's name that is wrong, not a folder.
      return "nome de pasta inválido";
    // ReadWholeFile passes this code itself when the path it failed to open turns out to be a
    // folder.
    case kErrorDirectoryNotSupported:
      return "é uma pasta";
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return "o arquivo já existe";
    case ERROR_TOO_MANY_OPEN_FILES:
      return "arquivos abertos demais";
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return "memória insuficiente";
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA:
      return "quem lia a saída a fechou";
    // Null tells ErrorText to use the system's message, so a code missing here still reaches the
    // user.
    default:
      return nullptr;
  }
}

}  // namespace

std::string ErrorText(unsigned long code) {
  if (const char* text = Portuguese(code))
    return text;
  return SystemMessage(code) + " (erro " + std::to_string(code) + ")";
}

}  // namespace rolvane::platform
