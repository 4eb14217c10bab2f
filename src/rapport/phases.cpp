// The phases of a drain that changed, as text and as JSON.
#include "rapport/phases.h"

#include <nlohmann/json.hpp>

#include "rapport/json_commun.h"
#include "rapport/unites.h"

using nlohmann::json;

std::string lignesPhases(const std::vector<Phase>& phases, bool enEnergie)
{
    // Fewer than two phases give no line at all, so a drain that never changed adds nothing to the
    // rundown's text.
    if (phases.size() < 2) {
        return "";
    }
    std::string texte;
    for (std::size_t i = 0; i < phases.size(); ++i) {
        const Phase& p = phases[i];
        // autonomiePleine is in minutes, as autonomie_pleine_min in the JSON shows, while debut
        // and fin are in seconds; the factor 60 brings it to seconds before heuresMinutes, so 90
        // minutes become 5400 s.
        texte += "Phase " + std::to_string(i + 1) + " : de " + heuresMinutes(p.debut) + " a " + heuresMinutes(p.fin) +
                 ", " + debit(p.puissance, enEnergie) + " a plus ou moins " + decimal(p.incertitude, 1) + " %" +
                 (p.reguliere ? "" : " (la consommation a change : sa moyenne)") +
                 " ; batterie pleine : " + heuresMinutes(p.autonomiePleine * 60.0) + "\n";
    }
    return texte;
}

json phasesEnJson(const std::vector<Phase>& phases, bool enEnergie)
{
    // Unlike lignesPhases, every phase is listed here, even a single one, so an empty vector gives
    // an empty array.
    json liste = json::array();
    for (const Phase& p : phases) {
        json objet{{"debut_s", p.debut}, {"fin_s", p.fin}, {"autonomie_pleine_min", p.autonomiePleine}};
        objet.update(debitJson(enEnergie, p.puissance, p.puissanceMin, p.puissanceMax));
        // The key is written only when false, so its absence means the phase was steady.
        if (!p.reguliere) {
            objet["decharge_reguliere"] = false;  // its drain changed faster than a phase can last
        }
        // The amount consumed takes the key of the unit the battery counts in, Wh for energy or Ah
        // for charge, never both.
        if (enEnergie) {
            objet["energie_wh"] = p.consomme;
        } else {
            objet["charge_ah"] = p.consomme;
        }
        liste.push_back(objet);
    }
    return liste;
}
