#include "journal.h"

#include <cstdio>
#include <optional>

namespace {

// A cell of the log: empty when the system does not give the value.
std::string cellule(const std::optional<double>& valeur)
{
    if (!valeur) {
        return {};
    }
    char texte[32];
    std::snprintf(texte, sizeof texte, "%.0f", *valeur);
    return texte;
}

}  // namespace

int ouvrirJournal(Journal& journal, const std::string& chemin)
{
    if (const int erreur = creerFichier(journal.fichier, chemin); erreur != 0) {
        return erreur;
    }
    if (const int erreur = ecrireLigne(journal.fichier, enteteJournal()); erreur != 0) {
        fermerFichier(journal.fichier);
        return erreur;
    }
    journal.ouvert = true;
    journal.erreur = 0;
    return 0;
}

void ecrireJournal(Journal& journal, const Releve& releve)
{
    // After a failure the file may end in part of a line: nothing more goes there.
    if (journal.ouvert && journal.erreur == 0) {
        journal.erreur = ecrireLigne(journal.fichier, ligneJournal(releve));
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

std::string enteteJournal()
{
    return "t_s,pourcentage,energie_uwh,charge_uah,tension_uv,puissance_uw,secteur\n";
}

std::string ligneJournal(const Releve& r)
{
    char instant[32];
    std::snprintf(instant, sizeof instant, "%.3f", r.instant);
    // Each unit's raw counter in its own column.
    const auto compteur = [](const std::optional<Compteurs>& compteurs) {
        return compteurs ? std::optional<double>(compteurs->maintenant) : std::nullopt;
    };
    const std::string pourcentage = r.pourcentage ? std::to_string(*r.pourcentage) : std::string();
    return std::string(instant) + "," + pourcentage + "," + cellule(compteur(r.energie)) + "," +
           cellule(compteur(r.charge)) + "," + cellule(r.tension) + "," + cellule(r.puissance) + "," +
           (r.surSecteur ? "1" : "0") + "\n";
}
