// The test report: each command's text form and its JSON form side by side in its rapport_*.cpp.
#include "rapport_test.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <iterator>

#include "json_commun.h"
#include "rapport_analyse.h"
#include "rapport_jusqua.h"
#include "unites.h"

namespace {

using nlohmann::json;

// Each refusal's reason, as the report and the JSON give it; the two out of
// bounds are completed with the value refused.
struct LibelleRefus {
    Refus refus;
    // Shown after "Mesure precise impossible : " or under the JSON key impossible. For horsLimites
    // it is only the tail, starting with a space, which raisonRefus puts after the quantity's
    // name.
    const char* raison;
};

// Refus::aucun has an empty reason, so a measure without a refusal yields an empty string, just as
// a value missing from the table does.
constexpr LibelleRefus libellesRefus[] = {
    {Refus::aucun, ""},
    {Refus::secteur, "l'ordinateur est branche sur le secteur"},
    {Refus::sansCompteurs, "la batterie ne donne ni energie ni charge"},
    {Refus::sansDecharge, "la batterie ne se decharge pas"},
    {Refus::tropPeuDeChangements, "la jauge n'a pas change assez souvent ; allongez le test"},
    {Refus::horsLimites, " hors limites"},
    {Refus::autonomieHorsLimites, "autonomie mesuree hors limites"},
};

const char* libelleRefus(Refus refus)
{
    // Linear search over the seven entries. The order of the table does not matter as long as each
    // Refus appears at most once, since the first match wins.
    const auto* const l = std::find_if(std::begin(libellesRefus), std::end(libellesRefus),
                                       [refus](const LibelleRefus& l) { return l.refus == refus; });
    return l == std::end(libellesRefus) ? "" : l->raison;
}

}  // namespace

std::string inviteDuree()
{
    return "Entree la duree du test en seconde (minimum 120s recommandees)\n"
           "Notez que la pr\xE9"
           "cision du test depend de la celle-ci.\n";
}

std::string ligneExecution(int delai)
{
    return formater("Execution du test pour une duree de %d seconde\n", delai);
}

std::string ligneAvant(int pourcentage)
{
    return formater("Pourcentage de la batterie avant le debut du test : %d %%\n", pourcentage);
}

std::string lignePendant(int delai)
{
    return formater("Le test va s'executer pendant %d secondes\n", delai);
}

std::string lignePerte(int pourcentagePerdu, int delai)
{
    return formater("La batterie a perdu %d %%en l'espace de %d secondes ;\n", pourcentagePerdu, delai);
}

std::string ligneEstimation(const std::optional<std::int64_t>& dureeBatterieEstimee)
{
    if (!dureeBatterieEstimee) {
        return "DUREE DE LA BATTERIE EN UTILISATION NORMALE : INCONNUE (la batterie s'est chargee pendant le test)";
    }
    return formater("DUREE DE LA BATTERIE EN UTILISATION NORMALE : ENVIRON %" PRId64 " minutes", *dureeBatterieEstimee);
}

std::string inviteTouche()
{
    return "Appuyez sur une touche pour continuer...";
}

std::string lignePrecisionAtteinte(int secondes)
{
    return formater("Precision atteinte apres %d s : test arrete.\n", secondes);
}

std::string raisonRefus(const MesurePrecise& mesure)
{
    std::string raison = libelleRefus(mesure.refus);
    switch (mesure.refus) {
        // The table's tail " hors limites" gets the quantity in front of it and the refused value
        // after it, in watts or amperes as debit formats it.
        case Refus::horsLimites:
            return (mesure.enEnergie ? "puissance mesuree" : "courant mesure") + raison + " (" +
                   debit(mesure.valeurRefusee, mesure.enEnergie) + ")";
        case Refus::autonomieHorsLimites:
            // The refused autonomy is in minutes and rounded to a whole number: 4321.6 gives
            // "autonomie mesuree hors limites (4322 minutes)".
            return raison + " (" + entier(mesure.valeurRefusee) + " minutes)";
        default:
            return raison;
    }
}

std::string formaterMesure(const MesurePrecise& mesure)
{
    // Without a result the refusal is the whole text, ending with a period and a newline like the
    // lines of a result.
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
        // Health is the full charge over the original one: 45 Wh full against 50 Wh at origin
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
             " s environ, par pas de " + auMoinsUn(r.pasJauge / 1000) + (e ? " mWh\n" : " mAh\n");
    if (r.compteursGrossiers) {
        texte += "Attention : les compteurs de cette batterie ne sont pas plus fins que son pourcentage.\n";
    }
    if (!r.reguliere) {
        texte += "Attention : la consommation a change pendant la mesure ; la puissance donnee est sa moyenne.\n";
    }
    return texte;
}

// The elapsed time is truncated, not rounded, so 59.9 s prints as 59 s. The power and its margin
// are added only once a provisional result exists.
std::string ligneProgression(double ecoule, int delai, const std::optional<ResultatPrecis>& mesure)
{
    std::string ligne =
        "Test en cours : " + std::to_string(static_cast<long long>(ecoule)) + " s sur " + std::to_string(delai) + " s";
    if (mesure) {
        ligne += " ; " + debit(mesure->puissance, mesure->enEnergie) + " +- " + decimal(mesure->incertitude, 1) + " %";
    }
    return ligne;
}

json precisEnJson(const MesurePrecise& mesure)
{
    if (!mesure.resultat) {
        // A refused measure becomes an object with the single key impossible, holding the same
        // reason as the text.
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
    // Merges the power keys built by debitJson into the object; any key it writes replaces one of
    // the same name.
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
            objet[nom] = nullptr;
        }
        // The charge figures are in Ah and become mAh here, so 2.5 Ah gives 2500. pasJauge already
        // counts in µAh and is not scaled.
        objet.update({{"charge_consommee_mah", r.consomme * 1000.0},
                      {"pleine_mah", r.pleine * 1000.0},
                      {"actuelle_mah", r.actuelle * 1000.0},
                      {"jauge_pas_uah", r.pasJauge}});
    }
    return objet;
}

std::string resultatJson(const Resultat& r)
{
    json objet;
    // An error replaces the whole object: only the message and the status are written, none of the
    // measures.
    if (!r.erreur.empty()) {
        objet = {{"erreur", r.erreur}, {"statut", enEntier(r.statut)}};
    } else {
        objet = {
            {"version", AUTONOMIE_VERSION},
            {"duree_s", enJson(r.delai)},
            {"duree_reelle_s", r.delaiReel},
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
        // Each of the three sections is written only when the result carries it, so a missing key
        // means the result had no such part.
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
    return ligneJson(objet);
}

namespace {

// Seconds from 1970-01-01T00:00:00 to the broken-down time read as UTC, on
// the proleptic Gregorian calendar (days from the civil date).
long long secondesCiviles(const std::tm& t)
{
    // January and February count in the previous year, so that each year runs from March and its
    // leap day comes last.
    const long long annee = t.tm_year + 1900LL - (t.tm_mon < 2 ? 1 : 0);
    // Floor division into 400-year eras, which also holds for negative years: annee -1 gives (-1 -
    // 399) / 400 = -1.
    const long long ere = (annee >= 0 ? annee : annee - 399) / 400;
    const long long anneeDeLEre = annee - ere * 400;
    const long long mois = t.tm_mon + (t.tm_mon < 2 ? 10 : -2);  // from March
    // Days before the month's first day in a year that starts in March: mois 1 (April) gives (153
    // + 2) / 5 = 31.
    const long long jourDeLAnnee = (153 * mois + 2) / 5 + t.tm_mday - 1;
    // Days into the era: 365 per year, plus the leap days before that year, one every four years
    // less one every hundred.
    const long long jourDeLEre = anneeDeLEre * 365 + anneeDeLEre / 4 - anneeDeLEre / 100 + jourDeLAnnee;
    // An era of 400 years has 146097 days, and subtracting 719468 makes 1970-01-01 day 0. That
    // date gives annee 1969, ere 4 and jourDeLEre 135080, and 4 × 146097 + 135080 = 719468.
    const long long jours = ere * 146097 + jourDeLEre - 719468;
    return ((jours * 24 + t.tm_hour) * 60 + t.tm_min) * 60 + t.tm_sec;
}

}  // namespace

std::string horodatageIso(std::time_t instant)
{
    // Writes a broken-down time as date and time followed by the given suffix, either Z or an
    // offset.
    const auto texte = [](const std::tm& t, const char* fin) {
        char date[64];
        std::snprintf(date, sizeof date, "%04d-%02d-%02dT%02d:%02d:%02d%s", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                      t.tm_hour, t.tm_min, t.tm_sec, fin);
        return std::string(date);
    };
    std::tm universel{};
    if (const std::tm* t = std::gmtime(&instant)) {
        universel = *t;
    }
    // Without a local time, the instant is written in UTC.
    const std::tm* pointeur = std::localtime(&instant);
    if (pointeur == nullptr) {
        return texte(universel, "Z");
    }
    const std::tm local = *pointeur;
    // The offset from the two broken-down times, to the second: %z is not an
    // offset everywhere, and some zones are not whole minutes away.
    const long long decalage = secondesCiviles(local) - secondesCiviles(universel);
    // Beyond what an offset may say, or not in whole minutes: the same
    // instant in UTC, which every reader takes.
    constexpr long long decalageMaximal = (23 * 60 + 59) * 60LL;
    if (decalage % 60 != 0 || decalage > decalageMaximal || decalage < -decalageMaximal) {
        return texte(universel, "Z");
    }
    // An offset of -5400 s gives 90 minutes and "-01:30". The sign is split off first because /
    // and % on a negative value would give a negative hour and minute.
    const long long minutes = (decalage < 0 ? -decalage : decalage) / 60;
    char fin[16];
    std::snprintf(fin, sizeof fin, "%c%02lld:%02lld", decalage < 0 ? '-' : '+', minutes / 60, minutes % 60);
    return texte(local, fin);
}
