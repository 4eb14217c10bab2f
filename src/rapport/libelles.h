#pragma once

#include <cstddef>
#include <string>

#include "mesure/analyse.h"
#include "mesure/comparaison.h"

// The chart's labels (--graphique), of a log and of two runs compared; the
// chart has no JSON form.
std::string titreGraphique(const AnalyseJournal& analyse);
// The label of one phase's line on the chart: "Phase 2 : 7,8 W".
std::string etiquettePhase(std::size_t numero, const Phase& phase, bool enEnergie);
// The same where a narrow phase leaves no room: "2 : 7,8 W".
std::string etiquettePhaseCourte(std::size_t numero, const Phase& phase, bool enEnergie);
std::string axeTemps(const char* unite);
std::string axeCharge();
std::string axeJauge();
std::string axePuissance(bool enEnergie);
std::string legendeDroite();
// The measured drain on the power axis: each phase's, or the mean's.
std::string legendePaliers(bool phases, bool enEnergie);
// A hole in the log, where the machine slept, and its drain.
std::string legendeVeille(bool enEnergie, bool avecDebit);
std::string etiquetteFin(const AnalyseJournal& analyse);

// The chart of two runs: its title (the report's difference line), each
// run's charge and each run's measured drain in the legend.
std::string titreComparaison(const Comparaison& comparaison);
std::string legendeChargeCote(const char* nom, const CoteCompare& cote);
std::string legendeCote(const char* nom, const CoteCompare& cote);
