#pragma once

#include <limits>
#include <string>

#include "intervalle.h"
#include "support/jauge_simulee.h"

inline constexpr double sansLimite = std::numeric_limits<double>::infinity();

// The first instant (s from the first reading) at which the certain
// interval's half-width is within --precision of the true drain; infinite
// when that never comes in duree s, or when no steady line passes through
// what the gauge showed over the whole run (a recalibration, a drain that
// changes, a voltage that moves the counter).
double limiteDInformation(const JaugeSimulee& jauge, int duree);

// Our median stop over the information limit's: how much longer the
// program's rule waits than what the gauge allows. Infinite when the rule
// never stops where the limit comes; NaN without a limit.
double rapportALaLimite(const Couverture& c);

// The ratio as the tables show it: a rule that never stopped waited more
// than the whole run.
std::string texteRapport(const Couverture& c);

// The worst of the ideal cells' ratios: infinite when the rule stops in one
// of them no more, NaN when one has no limit, so that neither is passed over.
double pireRapport(const ResumeIntervalle& resume);

// A time in seconds as format prints it; - when it is not finite.
std::string enSecondes(double valeur, const char* format);

// The ideal cells' stops beside their information limits, as a table.
void afficherLimite(const ResumeIntervalle& resume);
