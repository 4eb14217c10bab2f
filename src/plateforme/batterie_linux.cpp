// The battery port on Linux: the kernel's power-supply class.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "plateforme/batterie_linux.h"

namespace {

namespace fs = std::filesystem;

// Attribute files hold a word or a number; anything longer is not one.
constexpr std::size_t tailleMaxAttribut = 64;

constexpr const char* dossierAlimentation = "/sys/class/power_supply";

// Contents of one attribute file, trimmed; nullopt when it is missing,
// unreadable, empty, too long or not a regular file. Opened without blocking
// so that a stray FIFO or device can never hang the gauge.
std::optional<std::string> lireAttribut(const fs::path& dossier, const char* nom)
{
    const int fd = ::open((dossier / nom).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return std::nullopt;
    }
    std::array<char, tailleMaxAttribut + 1> tampon{};
    std::size_t lus = 0;
    struct stat etat {};
    bool valable = ::fstat(fd, &etat) == 0 && S_ISREG(etat.st_mode);
    while (valable && lus < tampon.size()) {
        const ssize_t n = ::read(fd, tampon.data() + lus, tampon.size() - lus);
        if (n == 0) {
            break;
        }
        if (n < 0) {
            valable = false;
        } else {
            lus += static_cast<std::size_t>(n);
        }
    }
    ::close(fd);
    if (!valable || lus > tailleMaxAttribut) {
        return std::nullopt;
    }
    std::string_view texte(tampon.data(), lus);
    const auto debut = texte.find_first_not_of(" \t\r\n");
    if (debut == std::string_view::npos) {
        return std::nullopt;
    }
    texte = texte.substr(debut, texte.find_last_not_of(" \t\r\n") - debut + 1);
    return std::string(texte);
}

std::optional<long long> lireNombre(const fs::path& dossier, const char* nom)
{
    const auto texte = lireAttribut(dossier, nom);
    if (!texte) {
        return std::nullopt;
    }
    long long valeur = 0;
    const char* fin = texte->data() + texte->size();
    const auto [ptr, erreur] = std::from_chars(texte->data(), fin, valeur);
    if (erreur != std::errc{} || ptr != fin) {
        return std::nullopt;
    }
    return valeur;
}

bool attributVaut(const fs::path& dossier, const char* nom, std::string_view valeur)
{
    const auto texte = lireAttribut(dossier, nom);
    return texte && *texte == valeur;
}

// Wireless mice, keyboards and pens report their own batteries with scope
// Device: they say nothing of the computer's supply.
bool estDuSysteme(const fs::path& dossier)
{
    return !attributVaut(dossier, "scope", "Device");
}

struct Reserve {
    double maintenant;
    double plein;
    bool enEnergie;  // µWh; otherwise µAh
};

// One unit's counters as the battery's files give them: energy_* or charge_*.
struct CompteursLus {
    std::optional<long long> maintenant;
    std::optional<long long> pleine;
    std::optional<long long> origine;
};

// Everything the program reads of one system battery: each file once, then
// what the percent, the counters and the description make of it.
struct Batterie {
    std::string nom;
    std::optional<std::string> fabricant;
    std::optional<std::string> modele;
    std::optional<std::string> serie;
    std::optional<std::string> technologie;
    std::optional<std::string> statut;
    std::optional<long long> capacite;         // 0 and above; a negative one is no reading
    CompteursLus energie;                      // µWh
    CompteursLus charge;                       // µAh
    std::optional<long long> tension;          // µV, to turn µAh into µWh for the percent
    std::optional<long long> tensionActuelle;  // voltage_now, µV
    std::optional<double> puissance;           // µW
    std::optional<long long> cycles;
    std::optional<Reserve> reserve;  // for the percent: now may come from the capacity
    // The counters as the battery gives them, never derived.
    std::optional<Reserve> compteurs;
    std::optional<double> origine;  // design capacity, in the counters' unit
    bool fantome = false;           // gives no full capacity at all: holds nothing, counts for nothing
};

// Full and present charge in one unit: energy when the battery gives it,
// else charge; a missing present value is derived from the capacity when
// deriver is true.
std::optional<Reserve> lireReserve(const Batterie& batterie, bool deriver)
{
    for (const bool enEnergie : {true, false}) {
        const CompteursLus& compteurs = enEnergie ? batterie.energie : batterie.charge;
        if (!compteurs.pleine || *compteurs.pleine <= 0) {
            continue;
        }
        const double pleinD = static_cast<double>(*compteurs.pleine);
        if (compteurs.maintenant && *compteurs.maintenant >= 0) {
            return Reserve{std::min(static_cast<double>(*compteurs.maintenant), pleinD), pleinD, enEnergie};
        }
        if (batterie.capacite && deriver) {
            const auto part = std::min(*batterie.capacite, 100LL);
            return Reserve{pleinD * static_cast<double>(part) / 100.0, pleinD, enEnergie};
        }
        return std::nullopt;
    }
    return std::nullopt;
}

std::optional<long long> positif(std::optional<long long> valeur)
{
    return valeur && *valeur > 0 ? valeur : std::nullopt;
}

CompteursLus lireCompteurs(const fs::path& dossier, const std::string& prefixe)
{
    return CompteursLus{lireNombre(dossier, (prefixe + "_now").c_str()),
                        lireNombre(dossier, (prefixe + "_full").c_str()),
                        lireNombre(dossier, (prefixe + "_full_design").c_str())};
}

Batterie lireBatterie(const fs::path& dossier)
{
    Batterie batterie;
    batterie.nom = dossier.filename().string();
    batterie.fabricant = lireAttribut(dossier, "manufacturer");
    batterie.modele = lireAttribut(dossier, "model_name");
    batterie.serie = lireAttribut(dossier, "serial_number");
    batterie.technologie = lireAttribut(dossier, "technology");
    batterie.statut = lireAttribut(dossier, "status");
    batterie.capacite = lireNombre(dossier, "capacity");
    if (batterie.capacite && *batterie.capacite < 0) {
        batterie.capacite.reset();  // nonsense: the counters decide
    }
    batterie.energie = lireCompteurs(dossier, "energy");
    batterie.charge = lireCompteurs(dossier, "charge");
    batterie.tensionActuelle = positif(lireNombre(dossier, "voltage_now"));
    batterie.tension = positif(lireNombre(dossier, "voltage_min_design"));
    if (!batterie.tension) {
        batterie.tension = batterie.tensionActuelle;
    }
    // Drivers disagree on the sign of the current: only its size counts.
    if (const auto puissance = lireNombre(dossier, "power_now")) {
        batterie.puissance = std::abs(static_cast<double>(*puissance));
    } else if (const auto courant = lireNombre(dossier, "current_now"); courant && batterie.tensionActuelle) {
        batterie.puissance =
            std::abs(static_cast<double>(*courant)) * static_cast<double>(*batterie.tensionActuelle) / 1e6;
    }
    batterie.cycles = positif(lireNombre(dossier, "cycle_count"));

    batterie.reserve = lireReserve(batterie, true);
    batterie.compteurs = lireReserve(batterie, false);
    batterie.fantome = !positif(batterie.energie.pleine) && !positif(batterie.charge.pleine);
    if (batterie.compteurs) {
        if (const auto origine =
                positif((batterie.compteurs->enEnergie ? batterie.energie : batterie.charge).origine)) {
            batterie.origine = static_cast<double>(*origine);
        }
    }
    return batterie;
}

// Reserves summed over the batteries, each unit apart: µWh for the batteries
// that count energy, µAh for those that count charge.
struct Sommes {
    std::optional<Compteurs> energie;
    std::optional<Compteurs> charge;
};

// The reserve summed is quelle (derived or raw). With volts, a charge is
// turned into energy with the battery's voltage volts and summed with the
// energies; without, units stay apart. With toutes, a battery that holds
// something but gives no such reserve makes the sum impossible rather than
// wrong. nullopt when there is nothing to add up, or a charge cannot be
// turned into energy for lack of a voltage.
std::optional<Sommes> sommer(const std::vector<Batterie>& batteries, std::optional<Reserve> Batterie::*quelle,
                             bool toutes, std::optional<long long> Batterie::*volts = nullptr)
{
    Sommes sommes;
    bool origineEnEnergie = true;
    bool origineEnCharge = true;
    for (const auto& batterie : batteries) {
        const auto& reserve = batterie.*quelle;
        if (!reserve) {
            if (toutes && !batterie.fantome) {
                return std::nullopt;
            }
            continue;
        }
        double facteur = 1.0;
        const bool enEnergie = reserve->enEnergie || volts != nullptr;
        if (!reserve->enEnergie && volts != nullptr) {
            const auto& tension = batterie.*volts;
            if (!tension) {
                return std::nullopt;
            }
            facteur = static_cast<double>(*tension) / 1e6;
        }
        auto& somme = enEnergie ? sommes.energie : sommes.charge;
        bool& origineConnue = enEnergie ? origineEnEnergie : origineEnCharge;
        if (!somme) {
            somme = Compteurs{};
            somme->origine = 0.0;
        }
        somme->maintenant += reserve->maintenant * facteur;
        somme->pleine += reserve->plein * facteur;
        origineConnue = origineConnue && batterie.origine;
        *somme->origine += batterie.origine.value_or(0.0) * facteur;
    }
    for (auto [somme, connue] : {std::pair{&sommes.energie, origineEnEnergie}, {&sommes.charge, origineEnCharge}}) {
        if (*somme && !connue) {
            (*somme)->origine.reset();
        }
    }
    if (!sommes.energie && !sommes.charge) {
        return std::nullopt;
    }
    return sommes;
}

std::optional<double> moyenneDesCapacites(const std::vector<Batterie>& batteries)
{
    double somme = 0.0;
    int nombre = 0;
    for (const auto& batterie : batteries) {
        if (batterie.capacite) {
            somme += static_cast<double>(std::clamp(*batterie.capacite, 0LL, 100LL));
            ++nombre;
        }
    }
    if (nombre == 0) {
        return std::nullopt;
    }
    return somme / nombre;
}

std::optional<double> pourcentageDe(const std::vector<Batterie>& batteries)
{
    if (batteries.size() == 1 && batteries.front().capacite) {
        // What the desktop's own indicator shows.
        return static_cast<double>(*batteries.front().capacite);
    }
    // Several batteries weigh by size: an empty phantom battery, or a small
    // one beside a large one, must not count as much as the main battery.
    auto sommes = sommer(batteries, &Batterie::reserve, false);
    if (sommes && sommes->energie && sommes->charge) {
        // Units differ: everything in energy, each charge at its battery's voltage.
        sommes = sommer(batteries, &Batterie::reserve, false, &Batterie::tension);
    }
    if (sommes) {
        const Compteurs& somme = sommes->energie ? *sommes->energie : *sommes->charge;
        return 100.0 * somme.maintenant / somme.pleine;
    }
    return moyenneDesCapacites(batteries);
}

struct Inventaire {
    std::vector<Batterie> batteries;  // by name, so that every walk sees them in the same order
    bool surSecteur = false;
};

Inventaire inventorier(const fs::path& dossier)
{
    Inventaire inventaire;
    std::error_code erreur;
    for (fs::directory_iterator it(dossier, erreur), fin; !erreur && it != fin; it.increment(erreur)) {
        const fs::path& entree = it->path();
        const auto type = lireAttribut(entree, "type");
        if (!type || !estDuSysteme(entree)) {
            continue;
        }
        // Names vary (BAT0, BAT1, CMB0, battery...): only the type counts.
        if (*type == "Battery") {
            if (!attributVaut(entree, "present", "0")) {
                inventaire.batteries.push_back(lireBatterie(entree));
            }
        } else if (const auto enLigne = lireNombre(entree, "online"); enLigne && *enLigne != 0) {
            // Mains, USB, USB_PD, Wireless...: any charger online; USB-C
            // ports that negotiate their voltage say 2.
            inventaire.surSecteur = true;
        }
    }
    std::sort(inventaire.batteries.begin(), inventaire.batteries.end(),
              [](const Batterie& a, const Batterie& b) { return a.nom < b.nom; });
    return inventaire;
}

std::optional<int> pourcentageEntier(const std::vector<Batterie>& batteries)
{
    if (const auto valeur = pourcentageDe(batteries); valeur && std::isfinite(*valeur)) {
        return static_cast<int>(std::lround(std::clamp(*valeur, 0.0, 100.0)));
    }
    return std::nullopt;
}

// The mean voltage of the batteries that count charge, to turn their charge
// into energy; nullopt when one of them gives none.
std::optional<double> tensionDesCharges(const std::vector<Batterie>& batteries)
{
    double somme = 0.0;
    int nombre = 0;
    for (const auto& batterie : batteries) {
        if (batterie.compteurs && !batterie.compteurs->enEnergie) {
            if (!batterie.tensionActuelle) {
                return std::nullopt;
            }
            somme += static_cast<double>(*batterie.tensionActuelle);
            ++nombre;
        }
    }
    if (nombre == 0) {
        return std::nullopt;
    }
    return somme / nombre;
}

EtatCharge etatCharge(const std::optional<std::string>& statut)
{
    const struct {
        const char* texte;
        EtatCharge etat;
    } etats[] = {{"Discharging", EtatCharge::decharge},
                 {"Charging", EtatCharge::charge},
                 {"Full", EtatCharge::pleine},
                 {"Not charging", EtatCharge::enAttente}};
    const auto* trouve =
        std::find_if(std::begin(etats), std::end(etats), [&statut](const auto& e) { return statut == e.texte; });
    // Unknown, or a word this program does not know: unknown.
    return trouve != std::end(etats) ? trouve->etat : EtatCharge::inconnu;
}

// The battery as it describes itself, each counter in its own unit.
FicheBatterie decrire(const Batterie& batterie)
{
    FicheBatterie fiche;
    fiche.nom = batterie.nom;
    fiche.fabricant = batterie.fabricant;
    fiche.modele = batterie.modele;
    fiche.serie = batterie.serie;
    if (batterie.technologie != "Unknown") {
        fiche.technologie = batterie.technologie;
    }
    fiche.statut = etatCharge(batterie.statut);
    fiche.pourcentage = pourcentageEntier({batterie});
    const auto donne = [](const CompteursLus& c) { return c.maintenant || c.pleine || c.origine; };
    // Energy when it gives energy files, but the counters' own unit when
    // it gives both: what the precise measurement reads.
    const bool enEnergie = batterie.compteurs ? batterie.compteurs->enEnergie : donne(batterie.energie);
    const CompteursLus& compteurs = enEnergie ? batterie.energie : batterie.charge;
    if (donne(compteurs)) {
        fiche.enCharge = !enEnergie;
        if (compteurs.maintenant && *compteurs.maintenant >= 0) {
            fiche.maintenant = compteurs.maintenant;
        }
        fiche.pleine = positif(compteurs.pleine);
        fiche.origine = positif(compteurs.origine);
    }
    fiche.cycles = batterie.cycles;
    fiche.tension = batterie.tensionActuelle;
    if (batterie.puissance) {
        fiche.puissance = std::llround(*batterie.puissance);
    }
    return fiche;
}

}  // namespace

EtatAlimentation lireEtatAlimentationDans(const fs::path& dossier)
{
    const Inventaire inventaire = inventorier(dossier);
    EtatAlimentation etat;
    etat.surSecteur = inventaire.surSecteur;
    for (const auto& batterie : inventaire.batteries) {
        etat.batteries.push_back(decrire(batterie));
    }
    return etat;
}

Jauge lireJaugeDans(const fs::path& dossier)
{
    const Inventaire inventaire = inventorier(dossier);
    return Jauge{pourcentageEntier(inventaire.batteries), inventaire.surSecteur};
}

Releve lireReleveDans(const fs::path& dossier)
{
    const Inventaire inventaire = inventorier(dossier);
    Releve releve;
    releve.pourcentage = pourcentageEntier(inventaire.batteries);
    releve.surSecteur = inventaire.surSecteur;
    double tensions = 0.0;
    int nombreTensions = 0;
    double puissance = 0.0;
    bool puissanceConnue = !inventaire.batteries.empty();
    for (const auto& batterie : inventaire.batteries) {
        releve.seCharge = releve.seCharge || batterie.statut == "Charging" || batterie.statut == "Full";
        if (batterie.tensionActuelle) {
            tensions += static_cast<double>(*batterie.tensionActuelle);
            ++nombreTensions;
        }
        puissanceConnue = puissanceConnue && batterie.puissance;
        puissance += batterie.puissance.value_or(0.0);
        if (batterie.cycles && (!releve.cycles || *batterie.cycles > *releve.cycles)) {
            releve.cycles = batterie.cycles;
        }
    }
    if (nombreTensions > 0) {
        releve.tension = tensions / nombreTensions;
    }
    if (puissanceConnue) {
        releve.puissance = puissance;
    }
    // The raw counters only, every battery that holds something included.
    if (const auto sommes = sommer(inventaire.batteries, &Batterie::compteurs, true)) {
        releve.energie = sommes->energie;
        releve.charge = sommes->charge;
        releve.tensionCharge = tensionDesCharges(inventaire.batteries);
    }
    return releve;
}

std::string identifierBatteriesDans(const fs::path& dossier)
{
    std::string identite;
    for (const auto& batterie : inventorier(dossier).batteries) {
        identite += batterie.nom + "=" + batterie.serie.value_or("") + "\n";
    }
    return identite;
}

Jauge lireJauge()
{
    return lireJaugeDans(dossierAlimentation);
}

Releve lireReleve()
{
    return lireReleveDans(dossierAlimentation);
}

std::string identifierBatteries()
{
    return identifierBatteriesDans(dossierAlimentation);
}

EtatAlimentation lireEtatAlimentation()
{
    return lireEtatAlimentationDans(dossierAlimentation);
}
