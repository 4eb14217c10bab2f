#include "mesure/journal.h"

#include <cmath>
#include <cstdio>
#include <new>
#include <optional>

#include "mesure/colonnes.h"

namespace {

// The cells of the columns the log has, each as cellule gives it, between
// commas, and the line feed.
template <typename Cellule>
std::string joindre(bool decharge, Cellule cellule)
{
    std::string ligne;
    bool premiere = true;
    for (const ColonneJournal& colonne : colonnesDuJournal) {
        if (colonne.partie == PartieJournal::decharge && !decharge) {
            continue;
        }
        if (!premiere) {
            ligne += ',';
        }
        premiere = false;
        ligne += cellule(colonne);
    }
    return ligne + "\n";
}

// The line as the log holds it, read back for the chart.
void garderLigne(Journal& journal, const std::string& ligne)
{
    if (!journal.garder || journal.memoireEpuisee) {
        return;
    }
    try {
        lireMorceau(journal.relu, ligne);
    } catch (const std::bad_alloc&) {
        journal.memoireEpuisee = true;
        journal.relu = LectureEnCours{};
    }
}

// After a write failed, the log says so when the disk lets it: cut back to
// its last whole line, then a short line, which may still fit in the space
// the file already holds where a reading's line did not. Best effort: the
// run reports the failure anyway; a pipe's lost bytes cannot be taken back.
void noterEcritureImpossible(Journal& journal)
{
    if (journal.fichier.synchroniser && couperLigneEntamee(journal.fichier) == 0 &&
        ecrireLigne(journal.fichier, std::string(marqueEcritureImpossible) + "\n") != 0) {
        couperLigneEntamee(journal.fichier);  // not even that: whole lines only, as before it
    }
}

}  // namespace

int ouvrirJournal(Journal& journal, const std::string& chemin)
{
    if (const int erreur = creerFichier(journal.fichier, chemin); erreur != 0) {
        return erreur;
    }
    const std::string entete = enteteJournal(journal.decharge);
    if (const int erreur = ecrireLigne(journal.fichier, entete); erreur != 0) {
        // An empty file where there was none would pass for a log that ran.
        const bool cree = journal.fichier.cree;
        fermerFichier(journal.fichier);
        if (cree) {
            std::remove(chemin.c_str());
        }
        return erreur;
    }
    journal.ouvert = true;
    journal.erreur = 0;
    journal.relu = LectureEnCours{};
    journal.memoireEpuisee = false;
    garderLigne(journal, entete);
    return 0;
}

void ecrireJournal(Journal& journal, const Releve& releve, std::string_view arret)
{
    // After a failure the file may end in part of a line: nothing more goes there.
    if (journal.ouvert && journal.erreur == 0) {
        const std::string ligne = ligneJournal(releve, journal.decharge, arret);
        journal.erreur = ecrireLigne(journal.fichier, ligne);
        if (journal.erreur == 0) {
            garderLigne(journal, ligne);
        } else {
            noterEcritureImpossible(journal);
        }
    }
}

int fermerJournal(Journal& journal)
{
    if (const int erreur = fermerFichier(journal.fichier); erreur != 0 && journal.erreur == 0) {
        journal.erreur = erreur;
    }
    journal.ouvert = false;
    return journal.erreur;
}

std::string enteteJournal(const std::optional<ColonnesDecharge>& decharge)
{
    return joindre(decharge.has_value(), [](const ColonneJournal& colonne) { return std::string(colonne.nom); });
}

std::string ligneJournal(const Releve& r, const std::optional<ColonnesDecharge>& decharge, std::string_view arret)
{
    const LigneAEcrire ligne{r, decharge, arret};
    return joindre(decharge.has_value(), [&ligne](const ColonneJournal& colonne) { return colonne.ecrire(ligne); });
}

Releve commeLeJournal(Releve releve)
{
    const auto arrondir = [](std::optional<double>& valeur) {
        if (valeur) {
            valeur = std::round(*valeur);
        }
    };
    releve.instant = std::round(releve.instant * 1000.0) / 1000.0;
    if (releve.veille) {
        releve.veille = std::round(*releve.veille * 1000.0) / 1000.0;
    }
    for (std::optional<Compteurs>* compteurs : {&releve.energie, &releve.charge}) {
        if (*compteurs) {
            (*compteurs)->maintenant = std::round((*compteurs)->maintenant);
            (*compteurs)->pleine = std::round((*compteurs)->pleine);
        }
    }
    arrondir(releve.tensionCharge);
    arrondir(releve.tension);
    arrondir(releve.puissance);
    arrondir(releve.granularite);
    return releve;
}
