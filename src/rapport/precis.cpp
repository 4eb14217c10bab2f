// The precise measurement's block, as text and as JSON, with its refusals.
#include "rapport/precis.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <nlohmann/json.hpp>

#include "batterie/grandeurs.h"
#include "rapport/json_commun.h"
#include "rapport/phases.h"
#include "rapport/unites.h"

using nlohmann::json;

namespace {

// Each refusal's reason, as the report and the JSON give it; the two out of
// bounds are completed with the value refused.
struct LibelleRefus {
    Refus refus;
    const char* raison;
};

// Refus::aucun maps to an empty reason. The horsLimites text starts with a space because
// raisonRefus puts "puissance mesuree" or "courant mesure" before it.
constexpr LibelleRefus libellesRefus[] = {
    {Refus::aucun, ""},
    {Refus::secteur, "l'ordinateur est branche sur le secteur"},
    {Refus::sansCompteurs, "la batterie ne donne ni energie ni charge"},
    {Refus::sansDecharge, "la batterie ne se decharge pas"},
    {Refus::tropPeuDeChangements, "la jauge n'a pas change assez souvent ; allongez le test"},
    {Refus::horsLimites, " hors limites"},
    {Refus::autonomieHorsLimites, "autonomie mesuree hors limites"},
    {Refus::pourcentageImmobile,
     "la batterie ne donne que son pourcentage, qui a change moins de 3 fois ; allongez le test"},
};

const char* libelleRefus(Refus refus)
{
    // A linear search of the table; a Refus missing from it gives an empty reason rather than
    // failing.
    const auto* const l = std::find_if(std::begin(libellesRefus), std::end(libellesRefus),
                                       [refus](const LibelleRefus& l) { return l.refus == refus; });
    return l == std::end(libellesRefus) ? "" : l->raison;
}

}  // namespace

std::string raisonRefus(const MesurePrecise& mesure)
{
    // What needs a power (a comparison) has none from the percent alone.
    if (mesure.pourcentage) {
        return "la batterie ne donne que son pourcentage";
    }
    std::string raison = libelleRefus(mesure.refus);
    switch (mesure.refus) {
        case Refus::horsLimites:
            // With energy counters this gives "puissance mesuree hors limites (" followed by the
            // refused rate from debit and ")"; with charge counters it starts with "courant
            // mesure" instead.
            return (mesure.enEnergie ? "puissance mesuree" : "courant mesure") + raison + " (" +
                   debit(mesure.valeurRefusee, mesure.enEnergie) + ")";
        case Refus::autonomieHorsLimites:
            return raison + " (" + entier(mesure.valeurRefusee) + " minutes)";
        default:
            return raison;
    }
}

std::string lignePourcentage(const ResultatPourcentage& p)
{
    // autonomiePleine is in minutes, as autonomie_pleine_min in the JSON shows; it is turned to
    // seconds for heuresMinutes, so 300 minutes become 18000 s.
    return decimal(p.parHeure, 1) + " % par heure a plus ou moins " + decimal(p.incertitude, 1) +
           " % (intervalle de confiance a 95 %) ; batterie pleine : " + heuresMinutes(60.0 * p.autonomiePleine);
}

std::string mesureEnCours(const std::optional<MesurePrecise>& mesure, bool incertitude)
{
    if (!mesure) {
        return "";
    }
    // Gives the "+- x %" part only when the caller asks for the interval; otherwise an empty
    // string.
    const auto plusOuMoins = [incertitude](double valeur) {
        return incertitude ? " +- " + decimal(valeur, 1) + " %" : std::string();
    };
    // A counter result takes precedence over a percent one; with neither, the progress line gets
    // nothing.
    if (mesure->resultat) {
        const ResultatPrecis& r = *mesure->resultat;
        return " ; " + debit(r.puissance, r.enEnergie) + plusOuMoins(r.incertitude);
    }
    if (mesure->pourcentage) {
        const ResultatPourcentage& p = *mesure->pourcentage;
        return " ; " + decimal(p.parHeure, 1) + " % par heure" + plusOuMoins(p.incertitude);
    }
    return "";
}

namespace {

// A battery that gives its percent alone: the drain in percent per hour, in W
// where its full capacity is known.
std::string formaterPourcentage(const ResultatPourcentage& p)
{
    std::string texte = "Mesure precise : " + entier(p.baisse) + " % en " + heuresMinutes(p.fenetre) + ", soit " +
                        lignePourcentage(p) + "\n";
    // The power line also reads *p.pleine, which it expects to be set whenever puissance is.
    if (p.puissance) {
        texte += "Puissance : " + debit(*p.puissance, true) + " en moyenne, pour une pleine charge de " +
                 reserve(*p.pleine, true) + "\n";
    }
    texte += "Attention : la batterie ne donne que son pourcentage ; la mesure suit ses " +
             std::to_string(p.changements) + " changements.\n";
    return texte;
}

json pourcentageEnJson(const ResultatPourcentage& p)
{
    // A bound that is not finite becomes null, since JSON has no number for infinity.
    const auto borne = [](double valeur) { return std::isfinite(valeur) ? json(valeur) : json(nullptr); };
    json objet{
        {"fenetre_s", p.fenetre},
        {"baisse_pct", p.baisse},
        {"changements", p.changements},
        {"pourcentage_par_heure", p.parHeure},
        {"pourcentage_par_heure_min", p.parHeureMin},
        {"pourcentage_par_heure_max", p.parHeureMax},
        {"incertitude_pct", p.incertitude},
        {"autonomie_pleine_min", p.autonomiePleine},
        {"autonomie_pleine_min_min", borne(p.autonomiePleineMin)},
        {"autonomie_pleine_max_min", borne(p.autonomiePleineMax)},
        {"pleine_wh", enJson(p.pleine)},
        {"puissance_w", enJson(p.puissance)},
        {"puissance_min_w", enJson(p.puissanceMin)},
        {"puissance_max_w", enJson(p.puissanceMax)},
    };
    // No counter: what only counters tell is not known.
    for (const char* nom : {"energie_consommee_wh", "actuelle_wh", "autonomie_actuelle_min"}) {
        objet[nom] = nullptr;
    }
    return objet;
}

}  // namespace

std::string formaterMesure(const MesurePrecise& mesure)
{
    // Percent-only comes first, then a refusal with its reason, and only then the full block from
    // counters.
    if (mesure.pourcentage) {
        return formaterPourcentage(*mesure.pourcentage);
    }
    if (!mesure.resultat) {
        return "Mesure precise impossible : " + raisonRefus(mesure) + ".\n";
    }
    const ResultatPrecis& r = *mesure.resultat;
    const bool e = r.enEnergie;
    std::string texte = "Mesure precise : " + quantite(r.consomme, e) + " consommes en " + entier(r.fenetre) +
                        " s entre deux mises a jour de la jauge, soit " + debit(r.puissance, e) + " en moyenne\n";
    // Energy in Wh, or charge in whole mAh when there is no voltage.
    texte += "Batterie : " + reserve(r.actuelle, e) + " sur " + reserve(r.pleine, e);
    if (r.origine) {
        // Health is full capacity over original capacity: 45 Wh full against 50 Wh at origin
        // prints 90 %.
        texte += ", " + entier(100.0 * r.pleine / *r.origine) + " % de sa capacite d'origine (" +
                 reserve(*r.origine, e) + ")";
    }
    if (r.cycles) {
        texte += ", " + std::to_string(*r.cycles) + " cycles";
    }
    texte += "\nAUTONOMIE MESUREE : " + entier(r.autonomiePleine) + " minutes batterie pleine, " +
             entier(r.autonomieActuelle) + " minutes avec la charge actuelle\n";
    // Whole seconds and milli-units, at least 1: a gauge is never seen finer.
    const auto auMoinsUn = [](double valeur) { return std::to_string(std::max(1LL, std::llround(valeur))); };
    texte += "Precision : a plus ou moins " + decimal(r.incertitude, 1) +
             " % (intervalle de confiance a 95 %) ; jauge mise a jour toutes les " + auMoinsUn(r.periodeJauge) +
             " s environ, par pas de " + auMoinsUn(milliDepuisMicro(r.pasJauge)) + (e ? " mWh\n" : " mAh\n");
    if (r.compteursGrossiers) {
        texte += "Attention : les compteurs de cette batterie ne sont pas plus fins que son pourcentage.\n";
    }
    if (!r.reguliere) {
        texte += "Attention : la consommation a change pendant la mesure ; la puissance donnee est sa moyenne.\n";
    }
    return texte;
}

json precisEnJson(const MesurePrecise& mesure)
{
    // The same order as formaterMesure: a percent result first, then a refusal, then the full
    // object.
    if (mesure.pourcentage) {
        return pourcentageEnJson(*mesure.pourcentage);
    }
    if (!mesure.resultat) {
        // A refusal gives an object whose only key is impossible, holding the same text as the
        // report.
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
        {"decharge_reguliere", r.reguliere},
        {"phases", phasesEnJson(r.phases, r.enEnergie)},
    };
    // The rate keys from debitJson are merged first; the charge branch below may then overwrite
    // some of them.
    objet.update(debitJson(r.enEnergie, r.puissance, r.puissanceMin, r.puissanceMax));
    if (r.enEnergie) {
        objet.update({{"energie_consommee_wh", r.consomme},
                      {"jauge_pas_uwh", r.pasJauge},
                      {"pleine_wh", r.pleine},
                      {"actuelle_wh", r.actuelle},
                      {"origine_wh", enJson(r.origine)}});
    } else {
        // Charge without a voltage: no energy can be told.
        for (const char* nom : {"energie_consommee_wh", "puissance_w", "pleine_wh", "actuelle_wh", "origine_wh"}) {
            // Coming after the debitJson merge, these nulls override any energy keys already
            // there, so a charge-only battery never shows a power in W.
            objet[nom] = nullptr;
        }
        // Charge goes to mAh through milliDepuisUnite, while the gauge step stays in µAh as it is
        // stored.
        objet.update({{"charge_consommee_mah", milliDepuisUnite(r.consomme)},
                      {"pleine_mah", milliDepuisUnite(r.pleine)},
                      {"actuelle_mah", milliDepuisUnite(r.actuelle)},
                      {"jauge_pas_uah", r.pasJauge}});
    }
    return objet;
}
