// The test report, as text and as JSON.
#include "rapport/essai.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <iterator>

#include "rapport/json_commun.h"
#include "rapport/jusqua.h"
#include "rapport/precis.h"
#include "rapport/unites.h"

using nlohmann::json;

// The literal is split after the escape because a hex escape takes every hex digit that follows,
// and the next letter c is one.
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
    // In the formater pattern, %% prints one percent sign after the value.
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
    // With no estimate the line is a fixed sentence rather than a count; PRId64 matches the int64
    // value whatever the platform's long is.
    if (!dureeBatterieEstimee) {
        return "DUREE DE LA BATTERIE EN UTILISATION NORMALE : INCONNUE (la batterie s'est chargee pendant le test)";
    }
    return formater("DUREE DE LA BATTERIE EN UTILISATION NORMALE : ENVIRON %" PRId64 " minutes", *dureeBatterieEstimee);
}

std::string inviteTouche()
{
    return "Appuyez sur une touche pour continuer...";
}

std::string ligneVeille(double secondes)
{
    return "Attention : l'ordinateur s'est mis en veille pendant " + minutesSecondes(secondes) +
           " ; la perte mesuree compte cette veille.\n";
}

std::string lignePrecisionAtteinte(int secondes)
{
    return formater("Precision atteinte apres %d s : test arrete.\n", secondes);
}

std::string ligneProgression(double ecoule, int delai, const std::optional<MesurePrecise>& mesure)
{
    // The elapsed time is cut toward zero by the cast, so 59.9 s prints as 59; mesureEnCours adds
    // the measurement so far.
    return "Test en cours : " + std::to_string(static_cast<long long>(ecoule)) + " s sur " + std::to_string(delai) +
           " s" + mesureEnCours(mesure, true);
}

std::string resultatJson(const Resultat& r)
{
    json objet;
    // An error short-circuits: the object holds only erreur and statut, with no version or
    // figures.
    if (!r.erreur.empty()) {
        objet = {{"erreur", r.erreur}, {"statut", enEntier(r.statut)}};
    } else {
        objet = {
            {"version", AUTONOMIE_VERSION},
            {"duree_s", enJson(r.delai)},
            {"duree_reelle_s", r.delaiReel},
            {"veille_s", r.veille},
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
        // precis, jusqua and decharge appear only when set, so readers must test whether the key
        // exists rather than compare with null.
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
    // January and February count as months 10 and 11 of the year before, so a leap day falls at
    // the end of the counted year.
    const long long annee = t.tm_year + 1900LL - (t.tm_mon < 2 ? 1 : 0);
    // Floor division for negative years: year -1 gives (-1 - 399) / 400 = -1, not 0.
    const long long ere = (annee >= 0 ? annee : annee - 399) / 400;
    const long long anneeDeLEre = annee - ere * 400;
    const long long mois = t.tm_mon + (t.tm_mon < 2 ? 10 : -2);  // from March
    // (153 * mois + 2) / 5 gives the days before each month counted from March: April, mois 1,
    // gives 155 / 5 = 31.
    const long long jourDeLAnnee = (153 * mois + 2) / 5 + t.tm_mday - 1;
    const long long jourDeLEre = anneeDeLEre * 365 + anneeDeLEre / 4 - anneeDeLEre / 100 + jourDeLAnnee;
    // Worked example: 2000-03-01 gives annee 2000, ere 5, day of era 0, so 5 * 146097 - 719468 =
    // 11017 days, that day's count from 1970-01-01.
    const long long jours = ere * 146097 + jourDeLEre - 719468;
    return ((jours * 24 + t.tm_hour) * 60 + t.tm_min) * 60 + t.tm_sec;
}

}  // namespace

std::string horodatageIso(std::time_t instant)
{
    const auto texte = [](const std::tm& t, const char* fin) {
        char date[64];
        std::snprintf(date, sizeof date, "%04d-%02d-%02dT%02d:%02d:%02d%s", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                      t.tm_hour, t.tm_min, t.tm_sec, fin);
        return std::string(date);
    };
    std::tm universel{};
    // The result is copied at once because gmtime and localtime may return the same static object,
    // which the next call overwrites.
    if (const std::tm* t = std::gmtime(&instant)) {
        universel = *t;
    }
    const std::tm* pointeur = std::localtime(&instant);
    // When local time cannot be computed, the UTC time is written with Z.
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
    // An offset of +05:45 is 20700 s, a whole number of minutes within range, so it is kept; an
    // offset with 30 stray seconds falls back to Z.
    if (decalage % 60 != 0 || decalage > decalageMaximal || decalage < -decalageMaximal) {
        return texte(universel, "Z");
    }
    // The sign is written apart and the minutes come from the absolute value: -12600 s gives 210
    // minutes, printed -03:30.
    const long long minutes = (decalage < 0 ? -decalage : decalage) / 60;
    char fin[16];
    std::snprintf(fin, sizeof fin, "%c%02lld:%02lld", decalage < 0 ? '-' : '+', minutes / 60, minutes % 60);
    return texte(local, fin);
}
