/*
 * Builds the one-line JSON forms of the reports with nlohmann::json: the run's result, the
 * batteries' state, a log's analysis and a comparison of two runs. Each public function fills an
 * object from its struct and turns empty optionals into null through enJson. An enEnergie flag
 * switches the names and units between energy (Wh, W) and charge (mAh, A). Every object is dumped
 * with the replace handler, so invalid UTF-8 becomes U+FFFD instead of throwing. horodatageIso
 * writes instants as local time with a colon offset; it uses secondesCiviles to get that offset
 * and falls back to UTC.
 */
#include "json.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <nlohmann/json.hpp>

#include "batteries.h"
#include "textes.h"

namespace {

using nlohmann::json;

// An empty optional becomes null and a set one its value, so every optional field is present in
// the object, never left out.
template <typename T>
json enJson(const std::optional<T>& valeur)
{
    return valeur ? json(*valeur) : json(nullptr);
}

// The stretches of steady drain: W and Wh, or A and Ah in charge.
json phasesEnJson(const std::vector<Phase>& phases, bool enEnergie)
{
    json liste = json::array();
    for (const Phase& p : phases) {
        json objet{{"debut_s", p.debut}, {"fin_s", p.fin}, {"autonomie_pleine_min", p.autonomiePleine}};
        // The same Phase fields go under the names of the unit: puissance holds W or A, consomme
        // Wh or Ah. Nothing is converted here, so in charge the phases stay in Ah while the
        // summary is in mAh.
        if (enEnergie) {
            objet.update({{"puissance_w", p.puissance},
                          {"puissance_min_w", p.puissanceMin},
                          {"puissance_max_w", p.puissanceMax},
                          {"energie_wh", p.consomme}});
        } else {
            objet.update({{"courant_a", p.puissance},
                          {"courant_min_a", p.puissanceMin},
                          {"courant_max_a", p.puissanceMax},
                          {"charge_ah", p.consomme}});
        }
        liste.push_back(objet);
    }
    return liste;
}

json precisEnJson(const MesurePrecise& mesure)
{
    // Without a result the object holds only the reason under impossible, and none of the other
    // keys.
    if (!mesure.resultat) {
        return json{{"impossible", raisonRefus(mesure)}};
    }
    const ResultatPrecis& r = *mesure.resultat;
    // A bound that is infinite (a power that may be near nothing) is null.
    const auto borne = [](double valeur) { return std::isfinite(valeur) ? json(valeur) : json(nullptr); };
    // sante_pct is pleine over origine as a percent: pleine 45 and origine 50 give 90. It is null
    // when origine is unknown.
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
            // The energy keys stay present as null, so a reader finds them in both units.
            objet[nom] = nullptr;
        }
        // Charge is held in Ah: times 1000 gives mAh, so 2.5 Ah is written as 2500. Current stays
        // in A.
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

// Seconds from 1970-01-01T00:00:00 to the broken-down time read as UTC, on
// the proleptic Gregorian calendar (days from the civil date).
long long secondesCiviles(const std::tm& t)
{
    // The year is taken to begin in March, so that a leap day falls last. January and February
    // count in the year before: February 2024 is year 2023, month 11.
    const long long annee = t.tm_year + 1900LL - (t.tm_mon < 2 ? 1 : 0);
    // Eras of 400 years, 146097 days each. Subtracting 399 first makes the division floor for
    // negative years.
    const long long ere = (annee >= 0 ? annee : annee - 399) / 400;
    const long long anneeDeLEre = annee - ere * 400;
    const long long mois = t.tm_mon + (t.tm_mon < 2 ? 10 : -2);  // from March
    // (153 * mois + 2) / 5 is the number of days before that month, counted from March 1. For
    // April (mois 1) it gives 155 / 5 = 31.
    const long long jourDeLAnnee = (153 * mois + 2) / 5 + t.tm_mday - 1;
    const long long jourDeLEre = anneeDeLEre * 365 + anneeDeLEre / 4 - anneeDeLEre / 100 + jourDeLAnnee;
    // For 1970-01-01: annee 1969, ere 4, anneeDeLEre 369, jourDeLAnnee 306 and jourDeLEre 135080,
    // so 584388 + 135080 - 719468 = 0.
    const long long jours = ere * 146097 + jourDeLEre - 719468;
    // Days become seconds with the time of day added; tm_sec is added as it is, even 60.
    return ((jours * 24 + t.tm_hour) * 60 + t.tm_min) * 60 + t.tm_sec;
}

// A rundown's block: Wh and W, or mAh and A when the batteries count charge without a voltage.
json dechargeEnJson(const DechargeMesuree& d)
{
    json objet{{"pourcentage_debut", d.pourcentageDebut},
               {"pourcentage_fin", d.pourcentageFin},
               {"duree_s", d.duree},
               {"autonomie_reelle_min", enJson(d.autonomie)},
               {"phases", phasesEnJson(d.phases, d.enEnergie)}};
    // Percents, duration, real autonomy and phases are written the same way in both units.
    if (d.enEnergie) {
        objet.update({{"energie_consommee_wh", enJson(d.consomme)}, {"puissance_w", enJson(d.puissance)}});
    } else {
        // In charge, the energy and power keys are null and the charge is given in mAh, converted
        // from the stored Ah.
        objet.update({{"energie_consommee_wh", nullptr},
                      {"puissance_w", nullptr},
                      {"charge_consommee_mah", d.consomme ? json(*d.consomme * 1000.0) : json(nullptr)},
                      {"courant_a", enJson(d.puissance)}});
    }
    return objet;
}

const char* nomDeFin(FinDecharge fin)
{
    // journal has no return of its own; it, and any value without a case, ends at the final
    // return.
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
        case FinDecharge::changees:
            return "changees";
        case FinDecharge::arret:
            return "arret";
        case FinDecharge::journal:
            break;
    }
    return "journal";
}

// The battery's status as a stable word for scripts.
json statutJson(EtatCharge statut)
{
    // inconnu, and any value without a case, is written as null rather than as a word.
    switch (statut) {
        case EtatCharge::decharge:
            return "en_decharge";
        case EtatCharge::charge:
            return "en_charge";
        case EtatCharge::pleine:
            return "pleine";
        case EtatCharge::enAttente:
            return "en_attente";
        case EtatCharge::inconnu:
            break;
    }
    return nullptr;
}

// In the order doc/formats.md lists them, for the people who read it too.
nlohmann::ordered_json ficheJson(const FicheBatterie& f)
{
    // Each counter under its unit's names, null under the other's.
    const auto en = [&f](bool enCharge, const std::optional<long long>& valeur) {
        // A battery counting charge gets its counters under the _uah keys and null under _uwh, and
        // the reverse for energy. All six keys are present either way.
        return f.enCharge == enCharge ? enJson(valeur) : json(nullptr);
    };
    const auto s = sante(f);
    // ordered_json keeps the keys in the order written here. The plain json objects elsewhere in
    // this file come out sorted by key.
    return nlohmann::ordered_json{
        {"nom", enJson(f.nom)},
        {"fabricant", enJson(f.fabricant)},
        {"modele", enJson(f.modele)},
        {"serie", enJson(f.serie)},
        {"technologie", enJson(f.technologie)},
        {"statut", statutJson(f.statut)},
        {"pourcentage", enJson(f.pourcentage)},
        {"energie_uwh", en(false, f.maintenant)},
        {"pleine_uwh", en(false, f.pleine)},
        {"origine_uwh", en(false, f.origine)},
        {"charge_uah", en(true, f.maintenant)},
        {"pleine_uah", en(true, f.pleine)},
        {"origine_uah", en(true, f.origine)},
        // One decimal: the counters are no finer than that.
        {"sante_pct", s ? json(std::round(*s * 10.0) / 10.0) : json(nullptr)},
        {"cycles", enJson(f.cycles)},
        {"tension_uv", enJson(f.tension)},
        {"puissance_uw", enJson(f.puissance)},
    };
}

}  // namespace

std::string etatJson(const EtatAlimentation& etat)
{
    nlohmann::ordered_json batteries = nlohmann::ordered_json::array();
    // One object per battery, in the order of etat.batteries.
    std::transform(etat.batteries.begin(), etat.batteries.end(), std::back_inserter(batteries), ficheJson);
    const nlohmann::ordered_json objet{
        {"version", AUTONOMIE_VERSION}, {"secteur", enJson(etat.surSecteur)}, {"batteries", batteries}};
    // Never throws: a byte that is not UTF-8 becomes U+FFFD.
    return objet.dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
}

std::string analyseJson(const AnalyseJournal& a, Statut statut)
{
    // In Wh, or in mAh when the batteries count charge without a voltage.
    const auto quantite = [&a](const std::optional<double>& valeur, bool wh) {
        // A quantity appears only under the unit the analysis used. The other unit's key is null,
        // and 1.5 Ah is written as 1500 mAh.
        if (!valeur || wh != a.enEnergie) {
            return json(nullptr);
        }
        return json(wh ? *valeur : *valeur * 1000.0);
    };
    // ecart_instant_s follows ecartMax: it is null whenever ecartMax is empty.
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
    // The mAh keys exist only for charge logs; in energy logs they are absent, not null.
    if (!a.enEnergie) {
        objet.update({{"charge_consommee_mah", quantite(a.consomme, false)},
                      {"restante_mah", quantite(a.restante, false)},
                      {"pleine_mah", quantite(a.pleine, false)}});
    }
    return objet.dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
}

std::string comparaisonJson(const Comparaison& c, Statut statut)
{
    // Each side is written in the comparison's unit (c.enEnergie), not in a unit of its own. In
    // charge, pleine in Ah becomes mAh.
    const auto cote = [&c](const CoteCompare& cote) {
        const ResultatPrecis& r = cote.mesure;
        json objet{{"fichier", cote.chemin},
                   {"duree_decharge_s", cote.duree},
                   {"fenetre_s", r.fenetre},
                   {"incertitude_pct", r.incertitude},
                   {"autonomie_pleine_min", r.autonomiePleine}};
        if (c.enEnergie) {
            objet.update({{"puissance_w", r.puissance},
                          {"puissance_min_w", r.puissanceMin},
                          {"puissance_max_w", r.puissanceMax},
                          {"pleine_wh", r.pleine}});
        } else {
            objet.update({{"courant_a", r.puissance},
                          {"courant_min_a", r.puissanceMin},
                          {"courant_max_a", r.puissanceMax},
                          {"pleine_mah", r.pleine * 1000.0}});
        }
        return objet;
    };
    // The difference keys carry the unit as a suffix: difference_w in energy, difference_a in
    // charge.
    const std::string unite = c.enEnergie ? "_w" : "_a";
    json objet{
        {"version", AUTONOMIE_VERSION},
        {"a", cote(c.a)},
        {"b", cote(c.b)},
        {"difference" + unite, c.difference},
        {"difference_min" + unite, c.differenceMin},
        {"difference_max" + unite, c.differenceMax},
        {"difference_pct", c.differencePct},
        {"significative", c.significative},
        {"duree_necessaire_s", c.dureeNecessaire ? json(*c.dureeNecessaire) : json(nullptr)},
        {"meme_batterie", c.memeBatterie},
        {"statut", enEntier(statut)},
    };
    return objet.dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
}

std::string resultatJson(const Resultat& r)
{
    json objet;
    // A run that could not end gives only erreur and statut, with no version and no figures.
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
        // precis, jusqua and decharge are added only when the run produced them; otherwise they
        // are absent, not null.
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
    // Year, month, day, T, then hours, minutes and seconds, followed by the suffix given: Z or the
    // offset.
    const auto texte = [](const std::tm& t, const char* fin) {
        char date[64];
        std::snprintf(date, sizeof date, "%04d-%02d-%02dT%02d:%02d:%02d%s", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                      t.tm_hour, t.tm_min, t.tm_sec, fin);
        return std::string(date);
    };
    std::tm universel{};
    // gmtime and localtime return pointers into shared static storage, so each result is copied
    // before the other call can overwrite it.
    if (const std::tm* t = std::gmtime(&instant)) {
        universel = *t;
    }
    const std::tm* pointeur = std::localtime(&instant);
    // No local time can be had: the same instant is written in UTC, with Z.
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
    // UTC+5:30 gives 19800 s, a whole number of minutes and within 86340, so it is written as an
    // offset. 19830 s is not whole minutes, so Z is used.
    if (decalage % 60 != 0 || decalage > decalageMaximal || decalage < -decalageMaximal) {
        return texte(universel, "Z");
    }
    // Minutes come from the absolute value and the sign is written apart: -19800 s gives 330
    // minutes, written -05:30.
    const long long minutes = (decalage < 0 ? -decalage : decalage) / 60;
    char fin[16];
    std::snprintf(fin, sizeof fin, "%c%02lld:%02lld", decalage < 0 ? '-' : '+', minutes / 60, minutes % 60);
    // The local time goes with the offset, so both name the same instant.
    return texte(local, fin);
}
