/*
 * Writes the CSV log through stdio in three steps that must come in order: ouvrirJournal creates
 * or empties the file and writes the header, ecrireJournal appends one line per reading and
 * flushes it, and fermerJournal closes the file and returns the error. Each Journal keeps in
 * erreur only the first failure's errno, so a later failure cannot hide it. Cells the system gave
 * no value for stay empty between their commas.
 */
#include "journal.h"

#include <cerrno>
#include <optional>

namespace {

// A cell of the log: empty when the system does not give the value.
std::string cellule(const std::optional<double>& valeur)
{
    if (!valeur) {
        return {};
    }
    char texte[32];
    // %.0f rounds to a whole unit: 1234.6 becomes 1235.
    std::snprintf(texte, sizeof texte, "%.0f", *valeur);
    return texte;
}

}  // namespace

int ouvrirJournal(Journal& journal, const std::string& chemin)
{
    journal.fichier = std::fopen(chemin.c_str(), "w");
    if (journal.fichier == nullptr) {
        return errno;
    }
    std::fputs(enteteJournal().c_str(), journal.fichier);
    std::fflush(journal.fichier);
    return 0;
}

void ecrireJournal(Journal& journal, const Releve& releve)
{
    // errno is cleared first, so a failure that sets none is stored as EIO rather than as an
    // older, unrelated errno.
    errno = 0;
    if ((std::fputs(ligneJournal(releve).c_str(), journal.fichier) < 0 || std::fflush(journal.fichier) != 0) &&
        journal.erreur == 0) {
        journal.erreur = errno != 0 ? errno : EIO;
    }
}

int fermerJournal(Journal& journal)
{
    if (std::fclose(journal.fichier) != 0 && journal.erreur == 0) {
        journal.erreur = errno;
    }
    journal.fichier = nullptr;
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
    // A missing percent leaves its cell empty, as cellule does for missing counters.
    const std::string pourcentage = r.pourcentage ? std::to_string(*r.pourcentage) : std::string();
    return std::string(instant) + "," + pourcentage + "," + cellule(compteur(r.energie)) + "," +
           cellule(compteur(r.charge)) + "," + cellule(r.tension) + "," + cellule(r.puissance) + "," +
           (r.surSecteur ? "1" : "0") + "\n";
}
