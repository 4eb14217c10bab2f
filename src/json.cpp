#include "json.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "textes.h"

namespace {

using nlohmann::json;

json enJson(const std::optional<double>& valeur)
{
    return valeur ? json(*valeur) : json(nullptr);
}

json precisEnJson(const MesurePrecise& mesure)
{
    if (!mesure.resultat) {
        return json{{"impossible", raisonRefus(mesure)}};
    }
    const ResultatPrecis& r = *mesure.resultat;
    // A bound that is infinite (a power that may be near nothing) is null.
    const auto borne = [](double valeur) { return std::isfinite(valeur) ? json(valeur) : json(nullptr); };
    json objet{
        {"fenetre_s", r.fenetre},
        {"sante_pct", r.origine ? json(100.0 * r.pleine / *r.origine) : json(nullptr)},
        {"cycles", r.cycles ? json(*r.cycles) : json(nullptr)},
        {"autonomie_pleine_min", r.autonomiePleine},
        {"autonomie_actuelle_min", r.autonomieActuelle},
        {"incertitude_pct", r.incertitude},
        {"autonomie_pleine_min_min", borne(r.autonomiePleineMin)},
        {"autonomie_pleine_max_min", borne(r.autonomiePleineMax)},
        {"autonomie_actuelle_min_min", borne(r.autonomieActuelleMin)},
        {"autonomie_actuelle_max_min", borne(r.autonomieActuelleMax)},
        {"jauge_periode_s", r.periodeJauge},
        {"compteurs_grossiers", r.compteursGrossiers},
    };
    if (r.enEnergie) {
        objet.update({{"energie_consommee_wh", r.consomme},
                      {"puissance_w", r.puissance},
                      {"puissance_min_w", r.puissanceMin},
                      {"puissance_max_w", r.puissanceMax},
                      {"jauge_pas_uwh", r.pasJauge},
                      {"pleine_wh", r.pleine},
                      {"actuelle_wh", r.actuelle},
                      {"origine_wh", enJson(r.origine)}});
    } else {
        // Charge without a voltage: no energy can be told.
        for (const char* nom : {"energie_consommee_wh", "puissance_w", "pleine_wh", "actuelle_wh", "origine_wh"}) {
            objet[nom] = nullptr;
        }
        objet.update({{"charge_consommee_mah", r.consomme * 1000.0},
                      {"pleine_mah", r.pleine * 1000.0},
                      {"actuelle_mah", r.actuelle * 1000.0},
                      {"courant_a", r.puissance},
                      {"courant_min_a", r.puissanceMin},
                      {"courant_max_a", r.puissanceMax},
                      {"jauge_pas_uah", r.pasJauge}});
    }
    return objet;
}

}  // namespace

std::string resultatJson(const Resultat& r)
{
    json objet;
    if (!r.erreur.empty()) {
        objet = {{"erreur", r.erreur}, {"statut", enEntier(r.statut)}};
    } else {
        objet = {
            {"version", AUTONOMIE_VERSION},
            {"duree_s", r.delai},
            {"coeurs", r.coeurs},
            {"pourcentage_depart", r.pourcentageDepart},
            {"pourcentage_avant", r.pourcentageAvant},
            {"pourcentage_apres", r.pourcentageApres},
            {"perte_points", r.pourcentagePerdu},
            {"debut", horodatageIso(r.debut)},
            {"fin", horodatageIso(r.fin)},
            {"estimation_minutes", r.estimation ? json(*r.estimation) : json(nullptr)},
            {"secteur", r.secteur},
            {"cpu_s", r.tempsProcesseur},
            {"statut", enEntier(r.statut)},
        };
        if (r.delaiReel) {
            objet["duree_reelle_s"] = *r.delaiReel;
        }
        if (r.precis) {
            objet["precis"] = precisEnJson(*r.precis);
        }
    }
    // The texts are ASCII; a stray byte must not make the dump throw.
    return objet.dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
}

std::string horodatageIso(std::time_t instant)
{
    std::tm local{};
    std::tm universel{};
    if (const std::tm* t = std::localtime(&instant)) {
        local = *t;
    }
    if (const std::tm* t = std::gmtime(&instant)) {
        universel = *t;
    }
    // The offset from the two broken-down times: %z is not an offset everywhere.
    long decalage = (local.tm_hour - universel.tm_hour) * 3600L + (local.tm_min - universel.tm_min) * 60L;
    if (local.tm_year != universel.tm_year) {
        decalage += local.tm_year > universel.tm_year ? 86400L : -86400L;
    } else {
        decalage += (local.tm_yday - universel.tm_yday) * 86400L;
    }
    const long minutes = std::labs(decalage) / 60;
    char texte[64];
    std::snprintf(texte, sizeof texte, "%04d-%02d-%02dT%02d:%02d:%02d%c%02ld:%02ld", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, decalage < 0 ? '-' : '+',
                  minutes / 60, minutes % 60);
    return texte;
}
