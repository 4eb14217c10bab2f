/*
 * Writes the tool's results as text in the Prometheus exposition format: a HELP line, a TYPE gauge
 * line, then one line per series. Three entry points build it: a test run's result, a reading of
 * the power state and a sleep measurement. Each appends families through ajouter or
 * ajouterFamille, the only place that writes the header lines and which drops a family with no
 * finite value. Values are put into base units first: minutes to seconds, percent to a ratio on 1,
 * per-hour quantities times secondesParHeure, micro units times micro. Drain and cumul names come
 * from nomsDebit, the table the JSON keys also use.
 */
#include "rapport/metriques.h"

#include <charconv>
#include <cmath>
#include <optional>
#include <utility>
#include <vector>

#include "batterie/batteries.h"
#include "batterie/grandeurs.h"
#include "rapport/unites.h"

namespace {

// A drain's series, named from the same table as the JSON's keys: the
// prefix, the drain (puissance, courant), the bound, its unit.
std::string nomDebit(const NomsDebit& noms, std::string_view prefixe, std::string_view borne)
{
    // The name is the prefix, the drain's name, the bound (empty, "_min" or "_max"), an underscore
    // and the unit.
    return std::string(prefixe).append(noms.grandeur).append(borne).append("_").append(noms.unite);
}

// What the drain adds up to (joules, coulombs), after the series' name.
std::string nomCumul(const NomsDebit& noms, std::string_view nom)
{
    return std::string(nom).append("_").append(noms.cumul);
}

// One series of a family: its labels, name and value, and its value.
struct Serie {
    // Label names and values, written in this order within the braces.
    std::vector<std::pair<std::string, std::string>> etiquettes;
    double valeur = 0.0;
};

// A value as the format reads it: whole numbers without a decimal point nor
// an exponent (a time stamp stays 1796997810), others as short as they read
// back exactly.
std::string nombre(double valeur)
{
    // Zero is caught first so that -0.0 prints as "0" too.
    if (valeur == 0.0) {
        return "0";  // never -0
    }
    char tampon[64];
    // Whole values under 1e15 use fixed notation, which prints no decimal point (1796997810.0
    // gives "1796997810"); others take the shortest form that reads back exactly, such as "0.125"
    // or "1e+20".
    const bool rond = std::nearbyint(valeur) == valeur && std::fabs(valeur) < 1e15;
    const auto [fin, erreur] = rond ? std::to_chars(tampon, tampon + sizeof tampon, valeur, std::chars_format::fixed)
                                    : std::to_chars(tampon, tampon + sizeof tampon, valeur);
    // A failed conversion writes "0" rather than an empty value.
    return erreur == std::errc{} ? std::string(tampon, fin) : std::string("0");
}

// A family of gauges: its HELP and TYPE lines, then its series; nothing
// when none is known. A value that is not finite is left out.
void ajouterFamille(std::string& texte, std::string_view nom, std::string_view aide, const std::vector<Serie>& series)
{
    // Series lines are built apart so that the HELP and TYPE lines are written only when at least
    // one finite value follows.
    std::string lignes;
    for (const Serie& serie : series) {
        if (!std::isfinite(serie.valeur)) {
            continue;
        }
        lignes += nom;
        if (!serie.etiquettes.empty()) {
            lignes += '{';
            for (std::size_t i = 0; i < serie.etiquettes.size(); ++i) {
                // Label values are escaped; label names are written as given.
                lignes += (i > 0 ? "," : "") + serie.etiquettes[i].first + "=\"" +
                          echapperEtiquette(serie.etiquettes[i].second) + '"';
            }
            lignes += '}';
        }
        lignes += ' ' + nombre(serie.valeur) + '\n';
    }
    if (lignes.empty()) {
        return;
    }
    texte.append("# HELP ").append(nom).append(" ").append(aide).append("\n");
    texte.append("# TYPE ").append(nom).append(" gauge\n");
    texte += lignes;
}

// One figure without labels; nothing when it is unknown.
void ajouter(std::string& texte, std::string_view nom, std::string_view aide, std::optional<double> valeur)
{
    // An unknown value writes nothing; a known one that is NaN or infinite is still dropped by
    // ajouterFamille.
    if (valeur) {
        ajouterFamille(texte, nom, aide, {Serie{{}, *valeur}});
    }
}

// A value known or not, in another unit.
template <typename T>
std::optional<double> fois(const std::optional<T>& valeur, double facteur)
{
    // Also serves, with a factor of 1.0, to turn an optional integer into an optional double.
    return valeur ? std::optional<double>(static_cast<double>(*valeur) * facteur) : std::nullopt;
}

// A full battery's life and its 95 % bounds, given in minutes.
void ajouterAutonomiePleine(std::string& texte, double minutes, double minutesMin, double minutesMax)
{
    // Minutes times 60 gives the seconds the names promise.
    ajouter(texte, "autonomie_pleine_seconds", "Autonomie mesuree, batterie pleine", minutes * 60.0);
    ajouter(texte, "autonomie_pleine_min_seconds", "Borne basse de l'autonomie batterie pleine (95 %)",
            minutesMin * 60.0);
    ajouter(texte, "autonomie_pleine_max_seconds", "Borne haute de l'autonomie batterie pleine (95 %)",
            minutesMax * 60.0);
}

// The drain of a battery that tells its percent alone: the share of the full
// charge lost an hour and a full battery's life, with their intervals; the
// power where a full capacity is known.
void ajouterPourcentage(std::string& texte, const ResultatPourcentage& p)
{
    // Percent divided by 100 gives a ratio: 12 % an hour is 0.12.
    ajouter(texte, "autonomie_perte_ratio_par_heure",
            "Part de la pleine charge perdue par heure, d'apres le pourcentage", p.parHeure / 100.0);
    ajouter(texte, "autonomie_perte_min_ratio_par_heure",
            "Borne basse de la perte par heure (intervalle de confiance a 95 %)", p.parHeureMin / 100.0);
    ajouter(texte, "autonomie_perte_max_ratio_par_heure",
            "Borne haute de la perte par heure (intervalle de confiance a 95 %)", p.parHeureMax / 100.0);
    // The percent path always uses the energy names, since its power comes from a full capacity.
    const NomsDebit noms = nomsDebit(true);
    ajouter(texte, nomDebit(noms, "autonomie_", ""), "Puissance d'apres le pourcentage et la capacite a pleine charge",
            p.puissance);
    ajouter(texte, nomDebit(noms, "autonomie_", "_min"), "Borne basse de la puissance (intervalle de confiance a 95 %)",
            p.puissanceMin);
    ajouter(texte, nomDebit(noms, "autonomie_", "_max"), "Borne haute de la puissance (intervalle de confiance a 95 %)",
            p.puissanceMax);
    ajouter(texte, nomCumul(noms, "autonomie_capacite_pleine"), "Energie des batteries a leur derniere pleine charge",
            fois(p.pleine, secondesParHeure));
    ajouterAutonomiePleine(texte, p.autonomiePleine, p.autonomiePleineMin, p.autonomiePleineMax);
    ajouter(texte, "autonomie_incertitude_ratio", "Demi-largeur de l'intervalle de confiance a 95 %, part de la mesure",
            p.incertitude / 100.0);
}

// The precise measurement: W and J, or A and C for batteries that count
// charge without a voltage; the drain in percent for batteries that tell
// nothing else.
void ajouterMesure(std::string& texte, const MesurePrecise& mesure)
{
    // Always written: 1 only when neither the counters nor the percent gave a result.
    ajouter(texte, "autonomie_mesure_impossible", "1 quand la mesure precise (--precis) n'a pas pu etre faite",
            mesure.resultat || mesure.pourcentage ? 0.0 : 1.0);
    // Without a counter result, either the percent figures are written or nothing more.
    if (!mesure.resultat) {
        if (mesure.pourcentage) {
            ajouterPourcentage(texte, *mesure.pourcentage);
        }
        return;
    }
    const ResultatPrecis& m = *mesure.resultat;
    const NomsDebit noms = nomsDebit(m.enEnergie);
    const bool e = m.enEnergie;
    ajouter(texte, nomDebit(noms, "autonomie_", ""),
            e ? "Puissance mesuree sur les compteurs d'energie" : "Courant mesure sur les compteurs de charge",
            m.puissance);
    ajouter(texte, nomDebit(noms, "autonomie_", "_min"),
            e ? "Borne basse de la puissance (intervalle de confiance a 95 %)"
              : "Borne basse du courant (intervalle de confiance a 95 %)",
            m.puissanceMin);
    ajouter(texte, nomDebit(noms, "autonomie_", "_max"),
            e ? "Borne haute de la puissance (intervalle de confiance a 95 %)"
              : "Borne haute du courant (intervalle de confiance a 95 %)",
            m.puissanceMax);
    // Per-hour amounts times secondesParHeure give the cumul unit the name ends in.
    ajouter(texte, nomCumul(noms, "autonomie_consommee"),
            e ? "Energie consommee pendant la mesure" : "Charge consommee pendant la mesure",
            m.consomme * secondesParHeure);
    ajouter(texte, nomCumul(noms, "autonomie_capacite_actuelle"),
            e ? "Energie dans les batteries a la fin de la mesure" : "Charge des batteries a la fin de la mesure",
            m.actuelle * secondesParHeure);
    ajouter(texte, nomCumul(noms, "autonomie_capacite_pleine"),
            e ? "Energie des batteries a leur derniere pleine charge"
              : "Charge des batteries a leur derniere pleine charge",
            m.pleine * secondesParHeure);
    ajouter(
        texte, nomCumul(noms, "autonomie_capacite_origine"),
        e ? "Energie des batteries neuves (capacite d'origine)" : "Charge des batteries neuves (capacite d'origine)",
        fois(m.origine, secondesParHeure));
    ajouterAutonomiePleine(texte, m.autonomiePleine, m.autonomiePleineMin, m.autonomiePleineMax);
    ajouter(texte, "autonomie_actuelle_seconds", "Autonomie mesuree avec la charge actuelle",
            m.autonomieActuelle * 60.0);
    ajouter(texte, "autonomie_actuelle_min_seconds", "Borne basse de l'autonomie avec la charge actuelle (95 %)",
            m.autonomieActuelleMin * 60.0);
    ajouter(texte, "autonomie_actuelle_max_seconds", "Borne haute de l'autonomie avec la charge actuelle (95 %)",
            m.autonomieActuelleMax * 60.0);
    ajouter(texte, "autonomie_incertitude_ratio", "Demi-largeur de l'intervalle de confiance a 95 %, part de la mesure",
            m.incertitude / 100.0);
    // Health is written only with a known, positive original capacity, so there is no division by
    // zero.
    if (m.origine && *m.origine > 0.0) {
        ajouter(texte, "autonomie_sante_ratio", "Capacite a pleine charge sur capacite d'origine",
                m.pleine / *m.origine);
    }
    ajouter(texte, "autonomie_cycles", "Cycles de charge des batteries", fois(m.cycles, 1.0));
}

// A rundown run to its end (--jusqua).
void ajouterDecharge(std::string& texte, const DechargeMesuree& d)
{
    // The duration is already in seconds.
    ajouter(texte, "autonomie_decharge_duree_seconds", "Duree de la decharge jusqu'au seuil", d.duree);
    const NomsDebit noms = nomsDebit(d.enEnergie);
    ajouter(texte, nomDebit(noms, "autonomie_decharge_", ""),
            d.enEnergie ? "Puissance moyenne de la decharge" : "Courant moyen de la decharge", d.puissance);
    ajouter(texte, nomCumul(noms, "autonomie_decharge_consommee"),
            d.enEnergie ? "Energie consommee pendant la decharge" : "Charge consommee pendant la decharge",
            fois(d.consomme, secondesParHeure));
    // The autonomy is kept in minutes, hence the 60.
    ajouter(texte, "autonomie_reelle_seconds", "Autonomie de 100 % a 0 % au rythme de la decharge",
            fois(d.autonomie, 60.0));
}

// The battery's name as a label: the system's, or its rank.
std::string nomDeBatterie(const EtatAlimentation& etat, std::size_t rang)
{
    // Rank plus one, so an unnamed first battery is labelled "1".
    const auto& nom = etat.batteries[rang].nom;
    return nom ? *nom : std::to_string(rang + 1);
}

}  // namespace

// Backslash, double quote and line feed are escaped, as label values in this format require; the
// input goes through utf8Lisible first.
std::string echapperEtiquette(std::string_view valeur)
{
    std::string texte;
    for (const char c : utf8Lisible(valeur)) {
        if (c == '\\') {
            texte += "\\\\";
        } else if (c == '"') {
            texte += "\\\"";
        } else if (c == '\n') {
            texte += "\\n";
        } else {
            texte += c;
        }
    }
    return texte;
}

std::string metriquesResultat(const Resultat& r, std::time_t maintenant)
{
    std::string texte;
    // The exit status and end time are always written, even after an error; without an end time
    // the current time stands in.
    ajouter(texte, "autonomie_statut_sortie", "Statut de sortie du test (0 : reussi)", enEntier(r.statut));
    ajouter(texte, "autonomie_fin_timestamp_seconds", "Fin du test, en secondes depuis 1970-01-01 UTC",
            static_cast<double>(r.fin != 0 ? r.fin : maintenant));
    // On an error or without an end time, the report stops after those two figures.
    if (!r.erreur.empty() || r.fin == 0) {
        return texte;
    }
    ajouter(texte, "autonomie_debut_timestamp_seconds", "Debut de la charge, en secondes depuis 1970-01-01 UTC",
            static_cast<double>(r.debut));
    ajouter(texte, "autonomie_duree_demandee_seconds", "Duree demandee du test", fois(r.delai, 1.0));
    ajouter(texte, "autonomie_duree_reelle_seconds", "Duree pendant laquelle la charge a tourne", r.delaiReel);
    ajouter(texte, "autonomie_coeurs", "Processeurs occupes pendant le test", r.coeurs);
    // A boolean written as 1 or 0.
    ajouter(texte, "autonomie_secteur", "1 quand l'ordinateur etait sur secteur au debut du test", r.secteur ? 1 : 0);
    ajouter(texte, "autonomie_jauge_debut_ratio", "Pourcentage de la batterie avant le test, sur 1",
            r.pourcentageDepart / 100.0);
    ajouter(texte, "autonomie_jauge_fin_ratio", "Pourcentage de la batterie apres le test, sur 1",
            r.pourcentageApres / 100.0);
    // The estimate is in minutes, turned into seconds.
    ajouter(texte, "autonomie_estimation_seconds", "Autonomie estimee d'apres la perte en pourcentage",
            r.estimation ? std::optional<double>(static_cast<double>(*r.estimation) * 60.0) : std::nullopt);
    if (r.precis) {
        ajouterMesure(texte, *r.precis);
    }
    if (r.jusqua) {
        // The threshold percent becomes a ratio: 20 gives 0.2.
        ajouter(texte, "autonomie_jusqua_ratio", "Seuil de la decharge (--jusqua), sur 1", *r.jusqua / 100.0);
    }
    if (r.decharge) {
        ajouterDecharge(texte, *r.decharge);
    }
    return texte;
}

std::string metriquesEtat(const EtatAlimentation& etat, Statut statut, std::time_t instant)
{
    std::string texte;
    ajouter(texte, "autonomie_etat_statut_sortie", "Statut de sortie de --etat (0 : reussi)", enEntier(statut));
    ajouter(texte, "autonomie_etat_timestamp_seconds", "Instant de la lecture, en secondes depuis 1970-01-01 UTC",
            static_cast<double>(instant));
    // Written only when the system says whether a charger is present.
    if (etat.surSecteur) {
        ajouter(texte, "autonomie_etat_secteur", "1 quand un chargeur est branche", *etat.surSecteur ? 1 : 0);
    }
    ajouter(texte, "autonomie_etat_batteries", "Nombre de batteries du systeme",
            static_cast<double>(etat.batteries.size()));
    // One family per figure, a series per battery that gives it.
    const auto famille = [&texte, &etat](std::string_view nom, std::string_view aide, const auto& valeur) {
        // valeur picks one figure of a battery as an optional; batteries without it get no series,
        // and a family with no series is not written.
        std::vector<Serie> series;
        for (std::size_t i = 0; i < etat.batteries.size(); ++i) {
            if (const std::optional<double> v = valeur(etat.batteries[i])) {
                series.push_back(Serie{{{"batterie", nomDeBatterie(etat, i)}}, *v});
            }
        }
        ajouterFamille(texte, nom, aide, series);
    };
    // What the system says of the battery, as labels of a series of 1.
    std::vector<Serie> fiches;
    // Every battery gets an info series of value 1, labelled by its name, with only the fields the
    // system gave as further labels.
    for (std::size_t i = 0; i < etat.batteries.size(); ++i) {
        const FicheBatterie& f = etat.batteries[i];
        Serie serie{{{"batterie", nomDeBatterie(etat, i)}}, 1.0};
        // Each pair holds the label's name and a pointer to the optional field that supplies its
        // value.
        for (const auto& [etiquette, valeur] :
             {std::pair{"fabricant", &f.fabricant}, std::pair{"modele", &f.modele}, std::pair{"serie", &f.serie},
              std::pair{"technologie", &f.technologie}}) {
            if (*valeur) {
                serie.etiquettes.emplace_back(etiquette, **valeur);
            }
        }
        fiches.push_back(std::move(serie));
    }
    ajouterFamille(texte, "autonomie_etat_batterie_info", "Fabricant, modele, numero de serie et technologie", fiches);
    famille("autonomie_etat_jauge_ratio", "Pourcentage de la batterie, sur 1",
            [](const FicheBatterie& f) { return fois(f.pourcentage, 0.01); });
    // Each counter in its unit's family: joules from µWh, coulombs from µAh.
    const auto enEnergie = [](const std::optional<long long>& valeur, bool enCharge, bool charge) {
        // A counter is kept only when the battery's counting mode matches the family being
        // written, so each battery's counter lands in exactly one of the two families; the µWh or
        // µAh reading is scaled by parMicroHeure.
        return enCharge == charge ? fois(valeur, parMicroHeure) : std::nullopt;
    };
    // The false pass writes the energy families and the true pass the charge families, each unit
    // suffix taken from nomsDebit.
    for (const bool charge : {false, true}) {
        const std::string unite = std::string("_").append(nomsDebit(!charge).cumul);
        const char* grandeur = charge ? "Charge" : "Energie";
        famille("autonomie_etat_capacite_actuelle" + unite, std::string(grandeur) + " dans la batterie",
                [&](const FicheBatterie& f) { return enEnergie(f.maintenant, f.enCharge, charge); });
        famille("autonomie_etat_capacite_pleine" + unite, std::string(grandeur) + " a la derniere pleine charge",
                [&](const FicheBatterie& f) { return enEnergie(f.pleine, f.enCharge, charge); });
        famille("autonomie_etat_capacite_origine" + unite, std::string(grandeur) + " de la batterie neuve",
                [&](const FicheBatterie& f) { return enEnergie(f.origine, f.enCharge, charge); });
    }
    // Health in percent becomes a ratio on 1.
    famille("autonomie_etat_sante_ratio", "Capacite a pleine charge sur capacite d'origine",
            [](const FicheBatterie& f) { return fois(sante(f), 0.01); });
    famille("autonomie_etat_cycles", "Cycles de charge", [](const FicheBatterie& f) { return fois(f.cycles, 1.0); });
    // Micro units times micro give volts and watts.
    famille("autonomie_etat_tension_volts", "Tension de la batterie",
            [](const FicheBatterie& f) { return fois(f.tension, micro); });
    famille("autonomie_etat_puissance_watts", "Puissance donnee par le micrologiciel (lissee)",
            [](const FicheBatterie& f) { return fois(f.puissance, micro); });
    return texte;
}

namespace {

// The share of the full charge lost an hour asleep, where it is known.
void ajouterPerteEnVeille(std::string& texte, const TotalVeilles& total)
{
    // Both figures need a known loss rate; a full battery's sleeping time is derived from it by
    // secondesBatteriePleine.
    if (total.pourcentParHeure) {
        ajouter(texte, "autonomie_veille_perte_ratio_par_heure", "Part de la pleine charge perdue par heure de veille",
                *total.pourcentParHeure / 100.0);
        ajouter(texte, "autonomie_veille_pleine_seconds", "Duree d'une batterie pleine en veille, a ce rythme",
                secondesBatteriePleine(*total.pourcentParHeure));
    }
}

}  // namespace

std::string metriquesVeille(const VeillesVues& vues, std::optional<Statut> statut, std::time_t instant)
{
    std::string texte;
    // A status is present only at the end, so en_cours is 1 while the measurement is running and 0
    // once it is over.
    if (statut) {
        ajouter(texte, "autonomie_veille_statut_sortie", "Statut de sortie de --veille (0 : reussi)",
                enEntier(*statut));
    }
    ajouter(texte, "autonomie_veille_en_cours", "1 pendant la mesure (chiffres ecrits a un reveil), 0 a sa fin",
            statut ? 0.0 : 1.0);
    ajouter(texte, "autonomie_veille_fin_timestamp_seconds",
            "Fin de la mesure (pendant la mesure : instant de l'ecriture), en secondes depuis 1970-01-01 UTC",
            static_cast<double>(instant));
    ajouter(texte, "autonomie_veille_duree_seconds", "Duree de la mesure, veilles comprises", vues.duree);
    ajouter(texte, "autonomie_veille_nombre", "Mises en veille vues pendant la mesure", vues.nombre);
    const TotalVeilles total = totaliserVeilles(vues.veilles);
    ajouter(texte, "autonomie_veille_mesurees", "Mises en veille dont la consommation a pu etre mesuree",
            static_cast<double>(total.nombre));
    ajouter(texte, "autonomie_veille_sommeil_seconds", "Temps passe dans les veilles mesurees", total.duree);
    // With no measured sleep, only the counts and durations are written.
    if (total.nombre == 0) {
        return texte;
    }
    // Where only the percent is known, only the loss rate and its full-battery time follow.
    if (!total.chiffre) {
        ajouterPerteEnVeille(texte, total);
        return texte;
    }
    const NomsDebit noms = nomsDebit(vues.enEnergie);
    const bool e = vues.enEnergie;
    // Sums of each sleep's consumption and its 95 % bounds, per-hour amounts times
    // secondesParHeure.
    ajouter(texte, nomCumul(noms, "autonomie_veille_consommee"),
            e ? "Energie consommee pendant les veilles mesurees" : "Charge consommee pendant les veilles mesurees",
            total.consomme * secondesParHeure);
    ajouter(texte, nomCumul(noms, "autonomie_veille_consommee_min"),
            "Borne basse de la consommation en veille (somme des bornes a 95 % de chaque veille)",
            total.consommeMin * secondesParHeure);
    ajouter(texte, nomCumul(noms, "autonomie_veille_consommee_max"),
            "Borne haute de la consommation en veille (somme des bornes a 95 % de chaque veille)",
            total.consommeMax * secondesParHeure);
    ajouter(texte, nomDebit(noms, "autonomie_veille_", ""),
            e ? "Puissance moyenne en veille" : "Courant moyen en veille", total.puissance);
    ajouter(texte, nomDebit(noms, "autonomie_veille_", "_min"),
            e ? "Borne basse de la puissance moyenne en veille" : "Borne basse du courant moyen en veille",
            total.puissanceMin);
    ajouter(texte, nomDebit(noms, "autonomie_veille_", "_max"),
            e ? "Borne haute de la puissance moyenne en veille" : "Borne haute du courant moyen en veille",
            total.puissanceMax);
    ajouterPerteEnVeille(texte, total);
    return texte;
}
