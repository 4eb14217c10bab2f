#pragma once

#include <cstddef>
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

// Seconds a full battery lasts at that drain, in percent of its full
// charge an hour (above 0).
double secondesBatteriePleine(double pourcentParHeure);

// The sleeps measured, added: their time, what they drained and its bounds
// (each sleep's worst case at once), the mean drain over their time, and
// the share of the full charge they lost an hour where every one of them
// knows it. The total line and the metrics both read it.
struct TotalVeilles {
    std::size_t nombre = 0;
    double duree = 0.0;     // seconds asleep
    double consomme = 0.0;  // Wh or Ah
    double consommeMin = 0.0;
    double consommeMax = 0.0;
    // W or A over their time; none without any time asleep.
    std::optional<double> puissance;
    std::optional<double> puissanceMin;
    std::optional<double> puissanceMax;
    std::optional<double> pourcentParHeure;
    bool chiffre = false;  // every sleep's drain in Wh or Ah is known (not the percent alone)
};

TotalVeilles totaliserVeilles(const std::vector<VeilleMesuree>& veilles);

// What a watch has found so far: the sleeps said (nombre, measured or not),
// those measured, their unit, and the seconds watched.
struct VeillesVues {
    int nombre = 0;
    std::vector<VeilleMesuree> veilles;
    bool enEnergie = true;
    double duree = 0.0;
};

// A sleep's drain told by the percent alone: "1,0 % par heure (de 0,8 a 1,2)".
std::string pourcentParHeureEtBornes(const Veille& v);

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
