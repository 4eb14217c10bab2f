#pragma once

#include <optional>
#include <string>
#include <vector>

#include "mesure/precis.h"
#include "rapport/statuts.h"

// --veille: the drain while the machine sleeps, one line per sleep and
// their total.

// One sleep as measured on the readings, with what the gauge showed on
// either side of it.
struct VeilleMesuree {
    Veille veille;
    std::optional<int> avant;  // percent
    std::optional<int> apres;
};

// "6 j 10 h", "5 h" below a day: how long a full battery lasts asleep.
std::string joursHeures(double secondes);

// "Veille 1 : 0 h 07 min, de 80 % a 76 %, 2,10 Wh, soit 0,29 W a plus ou
// moins 3 % ; 0,6 % par heure ; batterie pleine : 6 j 10 h en veille".
std::string ligneMiseEnVeille(int numero, const VeilleMesuree& mesuree, bool enEnergie);

// The sleeps together: their time, what they drained, and its mean with the
// interval their bounds give when added (each sleep's worst case at once).
std::string ligneTotalVeilles(const std::vector<VeilleMesuree>& veilles, bool enEnergie);

std::string aucuneVeille();

// A sleep the readings could not measure (too few of them awake): its time
// and what the gauge showed.
std::string ligneVeilleNonMesuree(int numero, double duree, std::optional<int> avant, std::optional<int> apres);

// What the watch says as it starts: until when, and how to end it.
std::string ligneDebutVeille(std::optional<int> duree);

// The JSON object of the run: the status, the time watched, and the
// sleeps with the keys of a log's analysis.
std::string veillesJson(const std::vector<VeilleMesuree>& veilles, bool enEnergie, double duree, Statut statut);
