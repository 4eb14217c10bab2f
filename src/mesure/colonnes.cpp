#include "mesure/colonnes.h"

#include <charconv>
#include <cmath>
#include <cstdio>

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

std::string entier(const std::optional<int>& valeur)
{
    return valeur ? std::to_string(*valeur) : std::string();
}

std::optional<double> maintenant(const std::optional<Compteurs>& compteurs)
{
    return compteurs ? std::optional<double>(compteurs->maintenant) : std::nullopt;
}

// A rundown knows the full capacity; 0 is none.
std::optional<double> pleine(const std::optional<Compteurs>& compteurs)
{
    return compteurs && compteurs->pleine > 0 ? std::optional<double>(compteurs->pleine) : std::nullopt;
}

// A cell: empty (nullopt inside), a finite number, or unreadable (false).
bool lireNombre(std::string_view texte, std::optional<double>& valeur)
{
    valeur.reset();
    if (texte.empty()) {
        return true;
    }
    double nombre = 0.0;
    const auto [fin, erreur] = std::from_chars(texte.data(), texte.data() + texte.size(), nombre);
    if (erreur != std::errc{} || fin != texte.data() + texte.size() || !std::isfinite(nombre)) {
        return false;
    }
    valeur = nombre;
    return true;
}

// A cell within what a battery can report: [min, max).
bool lireNombre(std::string_view texte, double min, double max, std::optional<double>& valeur)
{
    return lireNombre(texte, valeur) && (!valeur || (*valeur >= min && *valeur < max));
}

bool lireEntier(std::string_view texte, int min, int max, std::optional<int>& valeur)
{
    valeur.reset();
    if (texte.empty()) {
        return true;
    }
    int nombre = 0;
    const auto [fin, erreur] = std::from_chars(texte.data(), texte.data() + texte.size(), nombre);
    if (erreur != std::errc{} || fin != texte.data() + texte.size() || nombre < min || nombre > max) {
        return false;
    }
    valeur = nombre;
    return true;
}

// Beyond these, a value is none a battery reports: ten years of seconds,
// 10^10 µWh or µAh (10 MWh), 100 V, 10 kW either way. Taken as they are,
// they make sums overflow to inf and durations wrap.
constexpr double maxInstant = 10 * 365.25 * 86400;
constexpr double maxCompteur = 1e10;
constexpr double maxTension = 1e8;
constexpr double maxPuissance = 1e10;

// What a cell holds, for its bounds.
enum class Grandeur { compteur, tension, puissance };

constexpr double minimum(Grandeur grandeur)
{
    return grandeur == Grandeur::puissance ? -maxPuissance : 0.0;
}

constexpr double maximum(Grandeur grandeur)
{
    switch (grandeur) {
        case Grandeur::tension:
            return maxTension;
        case Grandeur::puissance:
            return maxPuissance;
        default:
            return maxCompteur;
    }
}

// A counter, a voltage or a step, read into its cell of lues.
template <std::optional<double> CellulesLues::*champ, Grandeur grandeur>
bool nombreEntre(std::string_view texte, CellulesLues& lues)
{
    return lireNombre(texte, minimum(grandeur), maximum(grandeur), lues.*champ);
}

template <std::optional<int> CellulesLues::*champ, int min, int max>
bool entierEntre(std::string_view texte, CellulesLues& lues)
{
    return lireEntier(texte, min, max, lues.*champ);
}

// Seconds to the millisecond.
std::string secondes(double valeur)
{
    char texte[32];
    std::snprintf(texte, sizeof texte, "%.3f", valeur);
    return texte;
}

// The sampler's clock; every line has it.
std::string ecrireInstant(const LigneAEcrire& l)
{
    return secondes(l.releve.instant);
}

bool lireInstant(std::string_view texte, CellulesLues& lues)
{
    return lireNombre(texte, 0.0, maxInstant, lues.instant) && lues.instant;
}

bool lireSecteur(std::string_view texte, CellulesLues& lues)
{
    return lireEntier(texte, 0, 1, lues.secteur) && lues.secteur;
}

// Seconds the machine slept since the reading before; empty when it did not.
bool lireVeille(std::string_view texte, CellulesLues& lues)
{
    return lireNombre(texte, 0.0, maxInstant, lues.veille);
}

bool lireArret(std::string_view texte, CellulesLues& lues)
{
    lues.arret = texte;
    return true;
}

}  // namespace

constexpr std::array<ColonneJournal, 15> colonnesDuJournal = {{
    {"t_s", PartieJournal::base, nullptr, ecrireInstant, lireInstant},
    {"pourcentage", PartieJournal::base, nullptr, [](const LigneAEcrire& l) { return entier(l.releve.pourcentage); },
     entierEntre<&CellulesLues::pourcentage, 0, 100>},
    // Each unit's raw counter in its own column.
    {"energie_uwh", PartieJournal::base, nullptr,
     [](const LigneAEcrire& l) { return cellule(maintenant(l.releve.energie)); },
     nombreEntre<&CellulesLues::energie, Grandeur::compteur>},
    {"charge_uah", PartieJournal::base, nullptr,
     [](const LigneAEcrire& l) { return cellule(maintenant(l.releve.charge)); },
     nombreEntre<&CellulesLues::charge, Grandeur::compteur>},
    {"tension_uv", PartieJournal::base, nullptr, [](const LigneAEcrire& l) { return cellule(l.releve.tension); },
     nombreEntre<&CellulesLues::tension, Grandeur::tension>},
    {"puissance_uw", PartieJournal::base, nullptr, [](const LigneAEcrire& l) { return cellule(l.releve.puissance); },
     nombreEntre<&CellulesLues::puissance, Grandeur::puissance>},
    {"secteur", PartieJournal::base, nullptr,
     [](const LigneAEcrire& l) { return std::string(l.releve.surSecteur ? "1" : "0"); }, lireSecteur},
    // A rundown's: the full capacity, the threshold, the planned duration, why it ended.
    {"pleine_uwh", PartieJournal::decharge, &ColonnesJournal::pleineEnergie,
     [](const LigneAEcrire& l) {
         return cellule(l.releve.energie ? pleine(l.releve.energie) : l.releve.pleineSansCompteur);
     },
     nombreEntre<&CellulesLues::pleineEnergie, Grandeur::compteur>},
    {"pleine_uah", PartieJournal::decharge, &ColonnesJournal::pleineCharge,
     [](const LigneAEcrire& l) { return cellule(pleine(l.releve.charge)); },
     nombreEntre<&CellulesLues::pleineCharge, Grandeur::compteur>},
    {"jusqua_pct", PartieJournal::decharge, &ColonnesJournal::jusqua,
     [](const LigneAEcrire& l) { return std::to_string(l.decharge->jusqua); },
     entierEntre<&CellulesLues::jusqua, 0, 99>},
    {"duree_s", PartieJournal::decharge, &ColonnesJournal::duree,
     [](const LigneAEcrire& l) { return entier(l.decharge->duree); }, entierEntre<&CellulesLues::duree, 1, 2147483647>},
    {"arret", PartieJournal::decharge, &ColonnesJournal::arret,
     [](const LigneAEcrire& l) { return std::string(l.arret); }, lireArret},
    // What the measurement needs beside the counters: the voltage that turns
    // the batteries' charge into energy, and the step the batteries declare.
    {"tension_charge_uv", PartieJournal::ajoutee, &ColonnesJournal::tensionCharge,
     [](const LigneAEcrire& l) { return cellule(l.releve.tensionCharge); },
     nombreEntre<&CellulesLues::tensionCharge, Grandeur::tension>},
    {"granularite_uwh", PartieJournal::ajoutee, &ColonnesJournal::granularite,
     [](const LigneAEcrire& l) { return cellule(l.releve.granularite); },
     nombreEntre<&CellulesLues::granularite, Grandeur::compteur>},
    // The seconds the machine slept since the line before (t_s counts them): empty when it did not.
    {"veille_s", PartieJournal::ajoutee, &ColonnesJournal::veille,
     [](const LigneAEcrire& l) { return l.releve.veille ? secondes(*l.releve.veille) : std::string(); }, lireVeille},
}};
