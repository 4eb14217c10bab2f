#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>

#include "compteurs.h"
#include "precis.h"

// What one run found, for the JSON result.
struct Resultat {
    int statut = 0;
    std::string erreur;  // the French message, when the run could not end
    int duree = 0;
    int coeurs = 1;
    int pourcentageDepart = 0;
    int pourcentageAvant = 0;
    int pourcentageApres = 0;
    int pourcentagePerdu = 0;
    std::time_t debut = 0;
    std::time_t fin = 0;
    std::optional<std::int64_t> estimation;  // none when the charge rose
    bool secteur = false;
    double tempsProcesseur = 0.0;
    std::optional<MesurePrecise> precis;  // with --precis only
};

// The result as one JSON object, on one line ending in a line feed: only the
// error and the status when the run could not end.
std::string resultatJson(const Resultat& resultat);

// ISO 8601 local time with its offset written with a colon:
// 2026-12-11T15:03:30+01:00.
std::string horodatageIso(std::time_t instant);

// The CSV log: its header line and one line per reading, each with its line feed.
std::string enteteJournal();
std::string ligneJournal(const Releve& releve);
