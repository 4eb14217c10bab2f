#pragma once

#include <optional>
#include <string>
#include <string_view>

// The formatting every report shares: numbers with a decimal comma,
// durations, quantities of energy or charge, powers or currents. French
// writes a comma; the C locale is never changed, so printf's point is the one
// replaced.

// printf into a string, so that the compiler checks every format (at most
// 511 bytes).
std::string formater(const char* format, ...) __attribute__((format(printf, 1, 2)));

// "7,85" with that many decimals, and "8" rounded to a whole number.
std::string decimal(double valeur, int chiffres);
std::string entier(double valeur);

// A percentage of the gauge, "?" when unknown.
std::string pourcentageOuInconnu(const std::optional<int>& pourcentage);

// A string from the system, shown as it is but for control characters,
// which could drive the terminal: each becomes '?'.
std::string propre(const std::string& texte);

// A string from the system as valid UTF-8: its valid sequences as they
// are, each byte that is not UTF-8 written as the four characters \xFF, so
// that names told apart by such bytes stay apart (one replacement character
// for every such byte would make BAT\xFF and BAT\xFE one name).
std::string utf8Lisible(std::string_view texte);

// "1 h 05 min" and "1 h 05 min 07 s", rounded to the last unit shown;
// "2 min 00 s" below an hour and "1 h 02 min 03 s" from an hour on.
std::string heuresMinutes(double secondes);
std::string heuresMinutesSecondes(double secondes);
std::string minutesSecondes(double secondes);

// Energy in Wh, or charge in Ah: "1,234 Wh", three decimals unless told.
std::string quantite(double valeur, bool enEnergie, int chiffres = 3);

// What a battery holds, from Wh or Ah: "45,2 Wh", or "3200 mAh" in whole mAh.
std::string reserve(double valeur, bool enEnergie);
// The same from the system's counters in µWh or µAh, whose mAh are rounded
// from the µAh themselves.
std::string reserveMicro(double valeur, bool enEnergie);

// A power in W with one decimal, or a current in A with two, and as many
// more decimals as told: "7,8 W", "0,52 A".
std::string debit(double valeur, bool enEnergie, int chiffresEnPlus = 0);
