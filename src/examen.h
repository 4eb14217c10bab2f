#pragma once

#include <string>

#include "options.h"
#include "sortie.h"
#include "statuts.h"

// What is made of a log once written: its analysis (--analyser), printed as
// text or JSON, and its chart (--graphique).

// The whole file into contenu; 0, or the errno of what failed. Stops early
// on a file that cannot be a log (peutEtreUnJournal).
int lireFichier(const std::string& chemin, std::string& contenu);

// --analyser: no test, no battery. Returns the status to exit with.
Statut examinerJournal(const Options& options, Sortie& sortie);

// --graphique after a test: the chart of the log it wrote; a message on the
// error stream and the status when it cannot be made, reussi otherwise.
Statut tracerJournal(const std::string& journal, const std::string& graphique);
