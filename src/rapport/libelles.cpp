// The chart's labels, of a log and of two runs.
#include "rapport/libelles.h"

#include "rapport/analyse.h"
#include "rapport/comparaison.h"
#include "rapport/unites.h"

std::string titreGraphique(const AnalyseJournal& a)
{
    std::string titre = "Decharge de la batterie";
    // The range and duration are added only when a discharge was found.
    if (a.decharge > 0) {
        titre += " : de " + pourcentageOuInconnu(a.pourcentageDebut) + " % a " +
                 pourcentageOuInconnu(a.pourcentageFin) + " % en " + heuresMinutesSecondes(a.dureeDecharge);
    }
    // The mean drain is added only when the precise measurement gave a result.
    if (a.mesure.resultat) {
        titre += ", " + debit(a.mesure.resultat->puissance, a.mesure.resultat->enEnergie) + " en moyenne";
    }
    return titre;
}

std::string etiquettePhase(std::size_t numero, const Phase& phase, bool enEnergie)
{
    return "Phase " + std::to_string(numero) + " : " + debit(phase.puissance, enEnergie);
}

std::string etiquettePhaseCourte(std::size_t numero, const Phase& phase, bool enEnergie)
{
    return std::to_string(numero) + " : " + debit(phase.puissance, enEnergie);
}

std::string axeTemps(const char* unite)
{
    return std::string("Temps (") + unite + ")";
}

std::string axeCharge()
{
    return "Charge (% de la pleine charge)";
}

std::string axeJauge()
{
    return "Jauge (%)";
}

std::string axePuissance(bool enEnergie)
{
    return enEnergie ? "Puissance (W)" : "Courant (A)";
}

std::string legendeDroite()
{
    return "Droite ajustee";
}

std::string etiquetteFin(const AnalyseJournal& a)
{
    const LibelleFin& l = libelleFin(a.fin);
    std::string etiquette = l.etiquette;
    // A threshold end adds the threshold, shown as 0 when none is recorded; a stop adds the last
    // percent; other ends keep the base label.
    if (l.fin == FinDecharge::seuil) {
        etiquette += std::to_string(a.jusqua.value_or(0)) + " % atteint";
    } else if (l.fin == FinDecharge::arret) {
        etiquette += pourcentageOuInconnu(a.pourcentageFin) + " %";
    }
    return etiquette;
}

std::string titreComparaison(const Comparaison& c)
{
    const std::string texte = formaterComparaison(c);
    // Takes the third line of the comparison report: in "A\nB\nC\nD" the second line feed is at 3,
    // so debut is 4 and the title is "C".
    const std::size_t debut = texte.find('\n', texte.find('\n') + 1) + 1;
    return texte.substr(debut, texte.find('\n', debut) - debut);
}

std::string legendePaliers(bool phases, bool enEnergie)
{
    // Four labels: power or current, for each phase or for the mean.
    const std::string quoi = enEnergie ? (phases ? "Puissance de chaque phase" : "Puissance moyenne")
                                       : (phases ? "Courant de chaque phase" : "Courant moyen");
    return quoi + " (intervalle a 95 %)";
}

std::string legendeVeille(bool enEnergie, bool avecDebit)
{
    // Without a drain, the legend names only the hole.
    if (!avecDebit) {
        return "Veille, sans releve";
    }
    return std::string("Veille, sans releve, et sa ") + (enEnergie ? "puissance" : "courant");
}

std::string legendeChargeCote(const char* nom, const CoteCompare& cote)
{
    return std::string("Charge de ") + nom + " : " + propre(cote.chemin);
}

std::string legendeCote(const char* nom, const CoteCompare& cote)
{
    return std::string(cote.mesure.enEnergie ? "Puissance de " : "Courant de ") + nom + " : " +
           debit(cote.mesure.puissance, cote.mesure.enEnergie) + " (intervalle a 95 %)";
}
