#include "json.h"

#include <cinttypes>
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
    json objet{
        {"fenetre_s", r.fenetre},
        {"sante_pct", r.origine ? json(100.0 * r.pleine / *r.origine) : json(nullptr)},
        {"cycles", r.cycles ? json(*r.cycles) : json(nullptr)},
        {"autonomie_pleine_min", r.autonomiePleine},
        {"autonomie_actuelle_min", r.autonomieActuelle},
    };
    if (r.enEnergie) {
        objet.update({{"energie_consommee_wh", r.consomme},
                      {"puissance_w", r.puissance},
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
                      {"courant_a", r.puissance}});
    }
    return objet;
}

// A rundown's block: Wh and W, or mAh and A when the batteries count charge without a voltage.
json dechargeEnJson(const DechargeMesuree& d)
{
    json objet{{"pourcentage_debut", d.pourcentageDebut},
               {"pourcentage_fin", d.pourcentageFin},
               {"duree_s", d.duree},
               {"autonomie_reelle_min", enJson(d.autonomie)}};
    if (d.enEnergie) {
        objet.update({{"energie_consommee_wh", enJson(d.consomme)}, {"puissance_w", enJson(d.puissance)}});
    } else {
        objet.update({{"energie_consommee_wh", nullptr},
                      {"puissance_w", nullptr},
                      {"charge_consommee_mah", d.consomme ? json(*d.consomme * 1000.0) : json(nullptr)},
                      {"courant_a", enJson(d.puissance)}});
    }
    return objet;
}

const char* nomDeFin(FinDecharge fin)
{
    switch (fin) {
        case FinDecharge::seuil:
            return "seuil";
        case FinDecharge::duree:
            return "duree";
        case FinDecharge::secteur:
            return "secteur";
        case FinDecharge::illisible:
            return "illisible";
        case FinDecharge::remontee:
            return "remontee";
        case FinDecharge::arret:
            return "arret";
        case FinDecharge::journal:
            break;
    }
    return "journal";
}

json enJson(const std::optional<int>& valeur)
{
    return valeur ? json(*valeur) : json(nullptr);
}

}  // namespace

std::string analyseJson(const AnalyseJournal& a, Statut statut)
{
    // In Wh, or in mAh when the batteries count charge without a voltage.
    const auto quantite = [&a](const std::optional<double>& valeur, bool wh) {
        if (!valeur || wh != a.enEnergie) {
            return json(nullptr);
        }
        return json(wh ? *valeur : *valeur * 1000.0);
    };
    json objet{
        {"version", AUTONOMIE_VERSION},
        {"releves", a.nombreReleves},
        {"etendue_s", a.etendue},
        {"ligne_coupee", a.ligneCoupee ? json(*a.ligneCoupee) : json(nullptr)},
        {"jusqua", enJson(a.jusqua)},
        {"pourcentage_debut", enJson(a.pourcentageDebut)},
        {"pourcentage_fin", enJson(a.pourcentageFin)},
        {"duree_decharge_s", a.dureeDecharge},
        {"energie_consommee_wh", quantite(a.consomme, true)},
        {"restante_wh", quantite(a.restante, true)},
        {"pleine_wh", quantite(a.pleine, true)},
        {"pleine_deduite", a.pleineDeduite},
        {"precis", precisEnJson(a.mesure)},
        {"ecart_max_pct", enJson(a.ecartMax)},
        {"ecart_instant_s", a.ecartMax ? json(a.instantEcart) : json(nullptr)},
        {"fin", nomDeFin(a.fin)},
        {"fin_s", a.instantFin},
        {"statut", enEntier(statut)},
    };
    if (!a.enEnergie) {
        objet.update({{"charge_consommee_mah", quantite(a.consomme, false)},
                      {"restante_mah", quantite(a.restante, false)},
                      {"pleine_mah", quantite(a.pleine, false)}});
    }
    return objet.dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
}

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
        if (r.precis) {
            objet["precis"] = precisEnJson(*r.precis);
        }
        if (r.jusqua) {
            objet["jusqua"] = *r.jusqua;
        }
        if (r.decharge) {
            objet["decharge"] = dechargeEnJson(*r.decharge);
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
