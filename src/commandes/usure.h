#pragma once

#include "commandes/options.h"
#include "rapport/sortie.h"
#include "rapport/statuts.h"

// --usure: a wear history read, each battery's trend printed as text or
// JSON, and drawn with --graphique. No test, no battery. Returns the status
// to exit with: 66 when the file cannot be read, 65 when it is not a
// history or a line of it is unreadable, 73 when the chart cannot be written.
Statut examinerUsure(const Options& options, Sortie& sortie);
