#pragma once

#include <string>

#include "mesure/analyse.h"
#include "mesure/comparaison.h"
#include "rapport/svg.h"

// The chart of a log (--graphique): a standalone SVG 1.1 document, text in
// and text out. Against time: the charge in % of full (the counter over the
// full charge, or the gauge's percent without counters), the power from the
// counter's fall between its change points, the line --precis fits, and the
// end of the discharge.
std::string dessinerGraphique(const JournalLu& journal, const AnalyseJournal& analyse);

// Two runs on one chart (--comparer --graphique): each discharge's charge
// from its own start, each with its line.
std::string dessinerComparaison(const JournalLu& journalA, const AnalyseJournal& a, const JournalLu& journalB,
                                const AnalyseJournal& b, const Comparaison& comparaison);
