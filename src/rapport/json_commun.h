#pragma once

#include <algorithm>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "batterie/grandeurs.h"
#include "mesure/droite.h"

// What every report's JSON form shares: an optional value as null, and the
// one way an object is written.

template <typename T>
nlohmann::json enJson(const std::optional<T>& valeur)
{
    return valeur ? nlohmann::json(*valeur) : nlohmann::json(nullptr);
}

// A power and its 95 % interval, or a current where the batteries count
// charge and give no voltage: the names say which.
inline nlohmann::json debitJson(bool enEnergie, double valeur, double min, double max)
{
    const NomsDebit noms = nomsDebit(enEnergie);
    const auto cle = [&noms](std::string_view borne) {
        return std::string(noms.grandeur).append(borne).append("_").append(noms.symbole);
    };
    return nlohmann::json{{cle(""), valeur}, {cle("_min"), min}, {cle("_max"), max}};
}

// The holes of a discharge, as a log's analysis and --veille give them;
// what a hole drained is null where the percent alone tells it.
inline nlohmann::json veillesEnJson(const std::vector<Veille>& veilles, bool enEnergie)
{
    nlohmann::json liste = nlohmann::json::array();
    for (const Veille& v : veilles) {
        nlohmann::json veille{{"debut_s", v.debut},
                              {"fin_s", v.fin},
                              {"duree_s", v.fin - v.debut},
                              {"pourcentage_par_heure", v.pourcentParHeure},
                              {"pourcentage_par_heure_min", v.pourcentParHeureMin},
                              {"pourcentage_par_heure_max", v.pourcentParHeureMax}};
        veille[enEnergie ? "energie_wh" : "charge_ah"] = v.chiffree ? nlohmann::json(v.consomme) : nullptr;
        nlohmann::json debits = debitJson(enEnergie, v.puissance, v.puissanceMin, v.puissanceMax);
        if (!v.chiffree) {
            std::fill(debits.begin(), debits.end(), nullptr);
        }
        veille.update(debits);
        liste.push_back(veille);
    }
    return liste;
}

// On one line ending in a line feed. Never throws: a byte that is not UTF-8
// (from the system or a file name) becomes U+FFFD.
template <typename Json>
std::string ligneJson(const Json& objet)
{
    return objet.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}
