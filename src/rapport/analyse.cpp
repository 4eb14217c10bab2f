// The analysis of a log, as text and as JSON.
#include "rapport/analyse.h"

#include <algorithm>
#include <iterator>

#include "batterie/grandeurs.h"
#include "rapport/json_commun.h"
#include "rapport/phases.h"
#include "rapport/precis.h"
#include "rapport/unites.h"
#include "rapport/veille.h"

namespace {

using nlohmann::json;

// Shared tail for the endings after which the rest of the log is skipped; it goes into the row's
// second text, which comes right after the time.
constexpr const char* suiteNonAnalysee = " ; la suite du journal n'est pas analysee";

// The last row, another test's log, is the one for any other value.
constexpr LibelleFin libellesFin[] = {
    {FinDecharge::seuil, "seuil", "seuil de ", "", nullptr, "Seuil de "},
    {FinDecharge::duree, "duree", "duree prevue atteinte", "", nullptr, "Duree prevue atteinte"},
    {FinDecharge::secteur, "secteur", "chargeur branche", suiteNonAnalysee, nullptr, "Chargeur branche"},
    {FinDecharge::illisible, "illisible", "batterie illisible ou retiree", suiteNonAnalysee, nullptr,
     "Batterie illisible"},
    {FinDecharge::remontee, "remontee", "la charge est remontee",
     " (batterie en charge ou changee) ; la suite du journal n'est pas analysee", nullptr, "Charge remontee"},
    {FinDecharge::changees, "changees", "batteries changees", suiteNonAnalysee, nullptr, "Batteries changees"},
    {FinDecharge::ecriture, "ecriture", "journal interrompu",
     " : son ecriture a echoue (disque plein ?), la suite de la decharge n'y est pas ; la jauge indiquait ", "",
     "Journal interrompu"},
    {FinDecharge::arret, "arret", "arret en decharge",
     " (machine eteinte ou programme interrompu) ; la jauge indiquait encore ", " : la reserve a l'arret",
     "Arret, reserve "},
    {FinDecharge::journal, "journal", "journal termine en decharge", " ; la jauge indiquait ", "", "Fin du journal"},
};

// Assembles "Fin : " and the row's phrase, then " apres " with the time and the row's tail. Rows
// whose gauge text is null stop there. The others add the gauge's percent, the remaining quantity
// when known, and their gauge text. For the arret row that gives "... ; la jauge indiquait encore
// 12 % (...) : la reserve a l'arret".
std::string ligneFin(const AnalyseJournal& a)
{
    // Any value with no row of its own gets the last row, so it prints as the end of the log.
    const LibelleFin& l = libelleFin(a.fin);
    std::string texte = std::string("Fin : ") + l.phrase;
    // Only the threshold ending carries a number. A missing threshold prints as 0, giving "seuil
    // de 0 % atteint".
    if (l.fin == FinDecharge::seuil) {
        texte += std::to_string(a.jusqua.value_or(0)) + " % atteint";
    }
    texte += " apres " + heuresMinutesSecondes(a.instantFin) + l.suite;
    // The ecriture, arret and journal rows all have a non-null gauge text, even when it is "". So
    // all three show the percent and the remaining quantity.
    if (l.jauge != nullptr) {
        texte += pourcentageOuInconnu(a.pourcentageFin) + " %";
        if (a.restante) {
            texte += " (" + quantite(*a.restante, a.enEnergie) + ")";
        }
        texte += l.jauge;
    }
    return texte + "\n";
}

// A recalibration's size in the log's own unit, with its sign: -363 mAh.
std::string tailleDuSaut(const Recalibrage& saut, UniteJournal unite)
{
    // The raw jump is divided by a thousand. "%+" always prints its sign and ".0f" rounds to a
    // whole number, so a jump of -363000 gives "-363 mAh". The unit word follows the log's unit,
    // not whether the result is in energy.
    return formater("%+.0f %s", saut.brut / 1e3, unite == UniteJournal::charge ? "mAh" : "mWh");
}

// One line per hole: what it drained and at what rate, in the counters'
// unit where known, else in percent of the full charge alone.
std::string lignesVeilles(const std::vector<Veille>& veilles, bool enEnergie)
{
    std::string texte;
    // Holes are printed in the order they are stored, each on one line.
    for (const Veille& v : veilles) {
        texte += "Veille : de " + heuresMinutes(v.debut) + " a " + heuresMinutes(v.fin) + " (" +
                 minutesSecondes(v.fin - v.debut) + "), ";
        // A hole priced from the counters shows its use to two decimals, its rate and its
        // uncertainty. The percent-per-hour figure is added only when it is above zero.
        if (v.chiffree) {
            texte += quantite(v.consomme, enEnergie, 2) + ", soit " + debit(v.puissance, enEnergie) +
                     " a plus ou moins " + entier(v.incertitude) + " %";
            if (v.pourcentParHeure > 0.0) {
                texte += " (" + decimal(v.pourcentParHeure, 1) + " % par heure)";
            }
        } else {
            // Without counter figures, the line falls back to the percent drop and its bounds.
            texte += pourcentParHeureEtBornes(v);
        }
        texte += "\n";
    }
    return texte;
}

// The holes, the recalibrations and a gauge that held: what happened
// between readings, or before and after the counter moved.
std::string lignesEntreReleves(const AnalyseJournal& a)
{
    std::string texte;
    // A gauge stuck at the start or end of the log is reported with how long it held. The measure
    // then starts at its first change or ends at its last one.
    if (a.jaugeFigeeDebut) {
        texte += "La jauge est restee a " + pourcentageOuInconnu(a.pourcentageFigeDebut) + " % pendant " +
                 minutesSecondes(*a.jaugeFigeeDebut) + " : mesure a partir de son premier changement.\n";
    }
    if (a.jaugeFigeeFin) {
        texte += "La jauge est restee a " + pourcentageOuInconnu(a.pourcentageFigeFin) + " % pendant " +
                 minutesSecondes(*a.jaugeFigeeFin) + " : mesure jusqu'a son dernier changement.\n";
    }
    // The note explaining averages taken outside the holes appears once, before the hole lines.
    // Its wording depends on which result exists. When neither exists, the holes are still listed
    // without it.
    const std::vector<Veille>& veilles = veillesDe(a.mesure);
    if (!veilles.empty() && a.mesure.resultat) {
        texte += std::string(a.mesure.resultat->enEnergie ? "Puissance moyenne" : "Courant moyen") +
                 " : hors veille, ce qui a ete consomme eveille sur le temps eveille\n";
    } else if (!veilles.empty() && a.mesure.pourcentage) {
        texte += "Baisse moyenne : hors veille, ce que le pourcentage a perdu eveille sur le temps eveille\n";
    }
    // The percent alone counts in Wh where it counts at all.
    texte += lignesVeilles(veilles, a.mesure.resultat ? a.mesure.resultat->enEnergie : true);
    // Recalibrations belong only to the counter result, so a percent-only or refused measure stops
    // here.
    if (!a.mesure.resultat) {
        return texte;
    }
    const ResultatPrecis& r = *a.mesure.resultat;
    for (const Recalibrage& saut : r.recalibrages) {
        texte += "Recalibrage de la jauge a " + heuresMinutes(saut.instant) + " : " + tailleDuSaut(saut, a.unite) +
                 ", hors de la moyenne\n";
    }
    return texte;
}

}  // namespace

// Linear search of the table. When nothing matches, the last row is returned, so every value has a
// label.
const LibelleFin& libelleFin(FinDecharge fin)
{
    const auto* const l = std::find_if(std::begin(libellesFin), std::end(libellesFin),
                                       [fin](const LibelleFin& l) { return l.fin == fin; });
    return l == std::end(libellesFin) ? *std::prev(std::end(libellesFin)) : *l;
}

// Lines come in a fixed order: span, discharge, mean rate, deviation, full charge, ending, cut
// line, events between readings, then phases. A zero discharge prints "aucune" and skips the
// percent range.
std::string formaterAnalyse(const AnalyseJournal& a)
{
    std::string texte =
        "Journal : " + std::to_string(a.nombreReleves) + " releves sur " + heuresMinutesSecondes(a.etendue) + "\n";
    if (a.decharge == 0) {
        texte += "Decharge mesuree : aucune\n";
    } else {
        texte += "Decharge mesuree : de " + pourcentageOuInconnu(a.pourcentageDebut) + " % a " +
                 pourcentageOuInconnu(a.pourcentageFin) + " % en " + heuresMinutesSecondes(a.dureeDecharge);
        if (a.consomme) {
            texte += ", " + quantite(*a.consomme, a.enEnergie) + " consommes";
        }
        texte += "\n";
    }
    // The mean power, as --precis measures it.
    if (a.mesure.resultat) {
        const ResultatPrecis& r = *a.mesure.resultat;
        // A drain that changed has no one slope: its mean is what was used over the time.
        const std::string comment =
            r.reguliere ? "droite des moindres carres sur " : "la consommation a change : ce qui a ete consomme sur ";
        texte += (r.enEnergie ? "Puissance moyenne : " : "Courant moyen : ") + debit(r.puissance, r.enEnergie) +
                 " a plus ou moins " + decimal(r.incertitude, 1) + " % (intervalle de confiance a 95 %, " + comment +
                 entier(r.fenetre) + " s entre deux mises a jour de la jauge, comme --precis)\n";
    } else if (a.mesure.pourcentage) {
        // With only the percent measure, the power line appears only when a full charge let it be
        // converted to watts.
        const ResultatPourcentage& p = *a.mesure.pourcentage;
        texte += "Baisse moyenne : " + lignePourcentage(p) + " (droite des moindres carres sur " +
                 std::to_string(p.changements) + " changements du pourcentage, comme --precis)\n";
        if (p.puissance) {
            texte += "Puissance moyenne : " + debit(*p.puissance, true) + ", pour la pleine charge du journal\n";
        }
    } else {
        // Neither result: the line gives the reason for the refusal instead.
        texte += "Puissance moyenne impossible : " + raisonRefus(a.mesure) + ".\n";
    }
    if (a.ecartMax) {
        texte += "Ecart a la droite : " + decimal(*a.ecartMax, 2) + " % de la pleine charge au plus, a " +
                 heuresMinutesSecondes(a.instantEcart) + "\n";
    } else {
        texte += "Ecart a la droite : inconnu\n";
    }
    // The full charge found by the percent measure is used only when the log gives none. It is
    // always printed in Wh.
    if (!a.pleine && a.mesure.pourcentage && a.mesure.pourcentage->pleine) {
        texte += "Pleine charge : " + reserve(*a.mesure.pourcentage->pleine, true) + "\n";
    } else if (a.pleine) {
        texte += "Pleine charge : " + reserve(*a.pleine, a.enEnergie);
        texte += a.pleineDeduite ? " (deduite du pourcentage et du compteur : le journal ne la donne pas)\n" : "\n";
    } else {
        texte += "Pleine charge : inconnue\n";
    }
    texte += ligneFin(a);
    // The cut line's number is printed, and that line is left out of the analysis.
    if (a.ligneCoupee) {
        texte += "Derniere ligne (" + std::to_string(*a.ligneCoupee) +
                 ") coupee en pleine ecriture, par une coupure de courant ou un disque plein : ignoree\n";
    }
    texte += lignesEntreReleves(a);
    if (a.mesure.resultat) {
        texte += lignesPhases(a.mesure.resultat->phases, a.mesure.resultat->enEnergie);
    }
    return texte;
}

namespace {

// Only where the log has them: a log without keeps its JSON as it was.
void entreRelevesEnJson(const AnalyseJournal& a, json& objet)
{
    if (a.jaugeFigeeDebut) {
        objet["jauge_figee_debut_s"] = *a.jaugeFigeeDebut;
    }
    if (a.jaugeFigeeFin) {
        objet["jauge_figee_fin_s"] = *a.jaugeFigeeFin;
    }
    // The holes key is written only when there are holes. Without a counter result the holes are
    // priced in Wh, as in the text.
    if (const std::vector<Veille>& veilles = veillesDe(a.mesure); !veilles.empty()) {
        objet["veilles"] = veillesEnJson(veilles, a.mesure.resultat ? a.mesure.resultat->enEnergie : true);
    }
    if (!a.mesure.resultat) {
        return;
    }
    const ResultatPrecis& r = *a.mesure.resultat;
    if (!r.recalibrages.empty()) {
        json liste = json::array();
        std::transform(r.recalibrages.begin(), r.recalibrages.end(), std::back_inserter(liste),
                       [&a](const Recalibrage& saut) {
                           // The key name follows the log's unit. The value uses the same division
                           // by a thousand as the text.
                           return json{{"instant_s", saut.instant},
                                       {a.unite == UniteJournal::charge ? "delta_mah" : "delta_mwh", saut.brut / 1e3}};
                       });
        objet["recalibrages"] = liste;
    }
}

}  // namespace

// For the keys that use enUnite, the value appears only under the unit that matches the log. It is
// null when missing or when the requested unit differs from the result's. Wh values are written as
// they are, while charge values go through milliDepuisUnite.
std::string analyseJson(const AnalyseJournal& a, Statut statut)
{
    // In Wh, or in mAh when the batteries count charge without a voltage.
    const auto enUnite = [&a](const std::optional<double>& valeur, bool wh) {
        if (!valeur || wh != a.enEnergie) {
            return json(nullptr);
        }
        return json(wh ? *valeur : milliDepuisUnite(*valeur));
    };
    // The wh keys are always present. In a charge log they are null, and the mah keys hold the
    // figures.
    json objet{
        {"version", AUTONOMIE_VERSION},
        {"releves", a.nombreReleves},
        {"etendue_s", a.etendue},
        {"ligne_coupee", a.ligneCoupee ? json(*a.ligneCoupee) : json(nullptr)},
        {"jusqua", enJson(a.jusqua)},
        {"pourcentage_debut", enJson(a.pourcentageDebut)},
        {"pourcentage_fin", enJson(a.pourcentageFin)},
        {"duree_decharge_s", a.dureeDecharge},
        {"energie_consommee_wh", enUnite(a.consomme, true)},
        {"restante_wh", enUnite(a.restante, true)},
        {"pleine_wh", enUnite(a.pleine, true)},
        {"pleine_deduite", a.pleineDeduite},
        {"precis", precisEnJson(a.mesure)},
        {"ecart_max_pct", enJson(a.ecartMax)},
        {"ecart_instant_s", a.ecartMax ? json(a.instantEcart) : json(nullptr)},
        {"fin", libelleFin(a.fin).mot},
        {"fin_s", a.instantFin},
        {"statut", enEntier(statut)},
    };
    // Optional keys are merged in after the fixed ones, so a log without these events keeps the
    // same set of keys.
    entreRelevesEnJson(a, objet);
    if (!a.enEnergie) {
        // The mah keys are added only for logs that count charge, so energy logs never carry them.
        objet.update({{"charge_consommee_mah", enUnite(a.consomme, false)},
                      {"restante_mah", enUnite(a.restante, false)},
                      {"pleine_mah", enUnite(a.pleine, false)}});
    }
    return ligneJson(objet);
}
