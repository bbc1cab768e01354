// Calendar dates of the council's notes and of the reference date, as civil days.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "core/text_ops.h"

namespace rolvane {

using TData = std::chrono::year_month_day;

// "2026-12-21": four-digit year, two-digit month and day, a real day of the calendar.
std::optional<TData> LerDataISO(std::string_view texto);
std::string DataISO(TData data);
// Empty for no date.
Text DataISOTexto(const std::optional<TData>& data);

// A real day from its parts, or none (31.02.21).
std::optional<TData> DataValida(int ano, int mes, int dia);

TData DiaAnterior(TData data);

// The day in Brasília (UTC-03:00 all year since 2019) at `instante`.
TData DiaEmBrasilia(std::chrono::system_clock::time_point instante);
// Today in Brasília, from the system clock: the one place the reading asks for the time.
TData HojeEmBrasilia();

}  // namespace rolvane
