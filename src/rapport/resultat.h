#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>

#include "mesure/analyse.h"
#include "mesure/precis.h"
#include "rapport/statuts.h"

// What one run found: what the JSON result tells.
struct Resultat {
    Statut statut = Statut::reussi;
    std::string erreur;        // the French message, when the run could not end
    std::optional<int> delai;  // seconds asked, on the command line or at the prompt; none for a rundown without
    int delaiReel = 0;         // seconds the load ran, the machine's sleep included
    double veille = 0.0;       // seconds the machine slept while the load ran
    int coeurs = 1;
    int pourcentageDepart = 0;  // the first sample, which the report prints as "avant"
    int pourcentageAvant = 0;   // the base of the loss
    int pourcentageApres = 0;
    int pourcentagePerdu = 0;
    std::time_t debut = 0;
    std::time_t fin = 0;
    std::optional<std::int64_t> estimation;  // none when the charge rose
    bool secteur = false;
    double tempsProcesseur = 0.0;
    std::optional<MesurePrecise> precis;      // with --precis only
    std::optional<int> jusqua;                // with --jusqua only: its threshold,
    std::optional<DechargeMesuree> decharge;  // and what the rundown measured, when it ran to its end
};
