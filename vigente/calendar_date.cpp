/*
 * Reads, writes and shifts calendar days. Text passes a strict shape check, then digit conversion,
 * then DataValida, which decides whether the day exists. The Brasília functions turn an instant
 * into a day, and only HojeEmBrasilia reads the clock.
 */
#include "vigente/calendar_date.h"

#include <cstdio>

#include "core/ascii.h"
#include "core/encoding.h"

namespace rolvane {
namespace {

bool Digitos(std::string_view texto) {
  for (const char c : texto) {
    if (!IsAsciiDigit(c))
      return false;
  }
  return true;
}

int Numero(std::string_view texto) {
  int n = 0;
  for (const char c : texto)
    n = n * 10 + (c - '0');
  return n;
}

}  // namespace

std::optional<TData> DataValida(int ano, int mes, int dia) {
  const TData data{std::chrono::year(ano), std::chrono::month(static_cast<unsigned>(mes)),
                   std::chrono::day(static_cast<unsigned>(dia))};
  // The date type guarantees stored months and days only up to 255, so the raw integers are
  // range-checked too; ok() then rejects days such as 31 February.
  if (mes < 1 || mes > 12 || dia < 1 || dia > 31 || !data.ok())
    return std::nullopt;
  return data;
}

std::optional<TData> LerDataISO(std::string_view texto) {
  if (texto.size() != 10 || texto[4] != '-' || texto[7] != '-')
    return std::nullopt;
  const std::string_view ano = texto.substr(0, 4);
  const std::string_view mes = texto.substr(5, 2);
  const std::string_view dia = texto.substr(8, 2);
  if (!Digitos(ano) || !Digitos(mes) || !Digitos(dia))
    return std::nullopt;
  return DataValida(Numero(ano), Numero(mes), Numero(dia));
}

std::string DataISO(TData data) {
  char texto[16];
  std::snprintf(texto, sizeof texto, "%04d-%02u-%02u", static_cast<int>(data.year()),
                static_cast<unsigned>(data.month()), static_cast<unsigned>(data.day()));
  return texto;
}

Text DataISOTexto(const std::optional<TData>& data) {
  return data ? Utf8ToText(DataISO(*data)) : Text();
}

TData DiaAnterior(TData data) {
  // Counting in serial days carries over month and year ends: 2026-03-01 gives 2026-02-28.
  return TData{std::chrono::sys_days(data) - std::chrono::days(1)};
}

TData DiaEmBrasilia(std::chrono::system_clock::time_point instante) {
  // The shift must come before the floor: 02:00 UTC on 2026-03-01 is 23:00 on 2026-02-28.
  return TData{std::chrono::floor<std::chrono::days>(instante - std::chrono::hours(3))};
}

TData HojeEmBrasilia() {
  return DiaEmBrasilia(std::chrono::system_clock::now());
}

}  // namespace rolvane
