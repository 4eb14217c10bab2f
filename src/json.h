#pragma once

#include <ctime>
#include <string>

#include "analyse.h"
#include "batterie.h"
#include "comparaison.h"
#include "resultat.h"

// The result as one JSON object, on one line ending in a line feed: only the
// error and the status when the run could not end.
std::string resultatJson(const Resultat& resultat);

// The batteries' state (--etat) as one JSON object on one line:
// {"version", "secteur", "batteries": [...]}, every battery with the same
// fields, null where unknown. Bytes from the system that are not UTF-8 are
// each replaced with U+FFFD.
std::string etatJson(const EtatAlimentation& etat);

// A log's analysis (--analyser --json), with the status the run ends with.
std::string analyseJson(const AnalyseJournal& analyse, Statut statut);

// Two runs compared (--comparer --json): each side's figures, the
// difference B minus A and its 95 % interval, with the status.
std::string comparaisonJson(const Comparaison& comparaison, Statut statut);

// ISO 8601 local time with its offset written with a colon:
// 2026-12-11T15:03:30+01:00; in UTC (2026-12-11T14:03:30Z) when the local
// offset is not a whole number of minutes within 23:59, which no reader
// would take.
std::string horodatageIso(std::time_t instant);
