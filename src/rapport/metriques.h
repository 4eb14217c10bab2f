#pragma once

#include <ctime>
#include <optional>
#include <string>
#include <string_view>

#include "batterie/batterie.h"
#include "rapport/resultat.h"
#include "rapport/statuts.h"
#include "rapport/veille.h"

// The figures of a run in Prometheus' text exposition format (version
// 0.0.4), for node_exporter's textfile collector (--metriques): gauges
// named autonomie_..., each with its # HELP and # TYPE lines, in base units
// (seconds, watts, amperes, joules, coulombs, volts, ratios from 0 to 1). A
// figure that is unknown, or infinite, is left out. Lines end in a line feed.

// A test's result. A run that did not end (an error, or no end time) gives
// its status and the time only; maintenant stands for the end of a run that
// has none. The batteries' figures are their sums, without labels.
std::string metriquesResultat(const Resultat& resultat, std::time_t maintenant);

// The batteries' state (--etat): names under autonomie_etat_, so that a test's
// file and a state's may share one directory, and one series per battery,
// labelled batterie="BAT0" (its rank, 1, 2..., where the system gives it no name).
std::string metriquesEtat(const EtatAlimentation& etat, Statut statut, std::time_t instant);

// A sleep watch (--veille): names under autonomie_veille_, so that its file
// may share a directory with a test's and a state's. statut: the exit
// status at the end; nullopt while the watch still runs (a write after a
// sleep was said), which autonomie_veille_en_cours tells. instant: the end,
// or the moment of that write. The sleeps' figures come from their total
// (totaliserVeilles), in W and J, or A and C for batteries that count charge.
std::string metriquesVeille(const VeillesVues& vues, std::optional<Statut> statut, std::time_t instant);

// A label's value as the format writes it between its quotes: valid UTF-8
// (a byte that is not becomes the text \xFF, see utf8Lisible), with \, "
// and the line feed escaped.
std::string echapperEtiquette(std::string_view valeur);
