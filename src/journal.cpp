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
    std::fputs(enteteJournal(journal.decharge).c_str(), journal.fichier);
    std::fflush(journal.fichier);
    return 0;
}

void ecrireJournal(Journal& journal, const Releve& releve)
{
    errno = 0;
    if ((std::fputs(ligneJournal(releve, journal.decharge).c_str(), journal.fichier) < 0 ||
         std::fflush(journal.fichier) != 0) &&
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

std::string enteteJournal(const std::optional<ColonnesDecharge>& decharge)
{
    return std::string("t_s,pourcentage,energie_uwh,charge_uah,tension_uv,puissance_uw,secteur") +
           (decharge ? ",pleine_uwh,pleine_uah,jusqua_pct,duree_s" : "") + "\n";
}

std::string ligneJournal(const Releve& r, const std::optional<ColonnesDecharge>& decharge)
{
    char instant[32];
    std::snprintf(instant, sizeof instant, "%.3f", r.instant);
    const auto compteur = [&r](Unite unite) {
        return r.unite == unite ? std::optional<double>(r.maintenant) : std::nullopt;
    };
    const std::string pourcentage = r.pourcentage ? std::to_string(*r.pourcentage) : std::string();
    std::string ligne = std::string(instant) + "," + pourcentage + "," + cellule(compteur(Unite::energie)) + "," +
                        cellule(compteur(Unite::charge)) + "," + cellule(r.tension) + "," + cellule(r.puissance) + "," +
                        (r.surSecteur ? "1" : "0");
    if (decharge) {
        const auto pleine = [&r](Unite unite) {
            return r.unite == unite && r.pleine > 0 ? std::optional<double>(r.pleine) : std::nullopt;
        };
        for (const std::string& valeur :
             {cellule(pleine(Unite::energie)), cellule(pleine(Unite::charge)), std::to_string(decharge->jusqua),
              decharge->duree ? std::to_string(*decharge->duree) : std::string()}) {
            ligne += ',';
            ligne += valeur;
        }
    }
    return ligne + "\n";
}
