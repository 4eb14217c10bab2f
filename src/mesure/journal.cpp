#include "mesure/journal.h"

#include <cmath>
#include <cstdio>
#include <new>
#include <optional>

namespace {

// A cell of the log: empty when the system does not give the value.
std::string cellule(const std::optional<double>& valeur)
{
    if (!valeur) {
        return {};
    }
    char texte[32];
    // Halves away from zero, as commeLeJournal rounds them (printf's would go to even).
    std::snprintf(texte, sizeof texte, "%.0f", std::round(*valeur));
    return texte;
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
    // Columns are only ever added at the end, so that older logs still read.
    return std::string("t_s,pourcentage,energie_uwh,charge_uah,tension_uv,puissance_uw,secteur") +
           (decharge ? ",pleine_uwh,pleine_uah,jusqua_pct,duree_s,arret" : "") + ",tension_charge_uv,granularite_uwh\n";
}

std::string ligneJournal(const Releve& r, const std::optional<ColonnesDecharge>& decharge, std::string_view arret)
{
    char instant[32];
    std::snprintf(instant, sizeof instant, "%.3f", r.instant);
    // Each unit's raw counter in its own column.
    const auto compteur = [](const std::optional<Compteurs>& compteurs) {
        return compteurs ? std::optional<double>(compteurs->maintenant) : std::nullopt;
    };
    const std::string pourcentage = r.pourcentage ? std::to_string(*r.pourcentage) : std::string();
    std::string ligne = std::string(instant) + "," + pourcentage + "," + cellule(compteur(r.energie)) + "," +
                        cellule(compteur(r.charge)) + "," + cellule(r.tension) + "," + cellule(r.puissance) + "," +
                        (r.surSecteur ? "1" : "0");
    if (decharge) {
        const auto pleine = [](const std::optional<Compteurs>& compteurs) {
            return compteurs && compteurs->pleine > 0 ? std::optional<double>(compteurs->pleine) : std::nullopt;
        };
        for (const std::string& valeur :
             {cellule(pleine(r.energie)), cellule(pleine(r.charge)), std::to_string(decharge->jusqua),
              decharge->duree ? std::to_string(*decharge->duree) : std::string(), std::string(arret)}) {
            ligne += ',';
            ligne += valeur;
        }
    }
    // What the measurement needs beside the counters: the voltage that turns
    // the batteries' charge into energy, and the step the batteries declare.
    return ligne + "," + cellule(r.tensionCharge) + "," + cellule(r.granularite) + "\n";
}

Releve commeLeJournal(Releve releve)
{
    const auto arrondir = [](std::optional<double>& valeur) {
        if (valeur) {
            valeur = std::round(*valeur);
        }
    };
    releve.instant = std::round(releve.instant * 1000.0) / 1000.0;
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
