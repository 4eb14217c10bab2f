#include "batterie/batteries.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <utility>

namespace {

// Beyond these, a value is a driver's fault or a wrapped number, not what a
// laptop battery holds or draws: it is no reading.
// QUIRK: drivers report wrapped or absurd values (an unsigned -1, 2^63 - 1): out of bounds, no reading
constexpr long long compteurMax = 10'000'000'000LL;  // µWh or µAh: 10 kWh, 10 kAh
constexpr long long tensionMax = 1'000'000'000LL;    // µV: 1 kV
constexpr double puissanceMax = 1e10;                // µW: 10 kW
constexpr long long cyclesMax = 1'000'000;
constexpr double santeMax = 1000.0;  // %: ten times its design capacity

std::optional<long long> borne(std::optional<long long> valeur, long long maximum)
{
    return valeur && *valeur >= -maximum && *valeur <= maximum ? valeur : std::nullopt;
}

std::optional<long long> positif(std::optional<long long> valeur)
{
    return valeur && *valeur > 0 ? valeur : std::nullopt;
}

// A power's size in µW, within bounds; never through a long long that could wrap.
std::optional<double> taillePuissance(std::optional<double> puissance)
{
    if (!puissance || !(std::abs(*puissance) <= puissanceMax)) {
        return std::nullopt;
    }
    return std::abs(*puissance);
}

struct Reserve {
    double maintenant;
    double plein;
    bool enEnergie;  // µWh; otherwise µAh
};

// One battery's reading within bounds, and what the percent, the counters
// and the state make of it.
struct Batterie {
    const BatterieBrute* brute = nullptr;
    std::optional<long long> capacite;         // 0 and above; a negative one is no reading
    CompteursBruts energie;                    // µWh
    CompteursBruts charge;                     // µAh
    std::optional<long long> tension;          // µV, to turn µAh into µWh for the percent
    std::optional<long long> tensionActuelle;  // µV
    std::optional<double> puissance;           // µW, its size
    std::optional<long long> cycles;
    std::optional<Reserve> reserve;  // for the percent: now may come from the capacity
    // The counters as the battery gives them, never derived; none in the battery's own units.
    std::optional<Reserve> compteurs;
    std::optional<double> origine;  // design capacity, in the counters' unit
    bool fantome = false;           // gives no full capacity at all: holds nothing, counts for nothing
};

CompteursBruts dansLesLimites(const CompteursBruts& c)
{
    return CompteursBruts{borne(c.maintenant, compteurMax), borne(c.pleine, compteurMax),
                          borne(c.origine, compteurMax)};
}

// Full and present charge in one unit: energy when the battery gives it,
// else charge; a missing present value is derived from the capacity when
// deriver is true.
std::optional<Reserve> lireReserve(const Batterie& batterie, bool deriver)
{
    for (const bool enEnergie : {true, false}) {
        const CompteursBruts& compteurs = enEnergie ? batterie.energie : batterie.charge;
        if (!compteurs.pleine || *compteurs.pleine <= 0) {
            continue;
        }
        const double pleinD = static_cast<double>(*compteurs.pleine);
        if (compteurs.maintenant && *compteurs.maintenant >= 0) {
            // QUIRK: the counter now can exceed the full one (full recalibrated down, a charge topped off)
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

Batterie lireBatterie(const BatterieBrute& brute)
{
    Batterie batterie;
    batterie.brute = &brute;
    if (brute.capacite && *brute.capacite >= 0) {
        batterie.capacite = brute.capacite;  // a negative one is nonsense: the counters decide
    }
    batterie.energie = dansLesLimites(brute.energie);
    batterie.charge = dansLesLimites(brute.charge);
    // QUIRK: some gauges report a voltage of 0 (not measured yet): no voltage
    batterie.tensionActuelle = positif(borne(brute.tension, tensionMax));
    batterie.tension = positif(borne(brute.tensionMinimale, tensionMax));
    if (!batterie.tension) {
        batterie.tension = batterie.tensionActuelle;
    }
    // Drivers disagree on the sign of the current: only its size counts.
    // QUIRK: power_now and current_now are negative while discharging on some drivers, positive on others
    if (brute.puissance) {
        batterie.puissance = taillePuissance(static_cast<double>(*brute.puissance));
    } else if (brute.courant && batterie.tensionActuelle) {
        batterie.puissance = taillePuissance(
            puissanceDuCourant(static_cast<double>(*brute.courant), static_cast<double>(*batterie.tensionActuelle)));
    }
    batterie.cycles = positif(borne(brute.cycles, cyclesMax));

    batterie.reserve = lireReserve(batterie, true);
    if (!brute.unitesPropres) {
        batterie.compteurs = lireReserve(batterie, false);
    }
    // QUIRK: a second battery entry may give no full capacity at all (an empty bay, a phantom): it holds nothing
    batterie.fantome = !positif(batterie.energie.pleine) && !positif(batterie.charge.pleine);
    if (batterie.compteurs) {
        if (const auto origine =
                positif((batterie.compteurs->enEnergie ? batterie.energie : batterie.charge).origine)) {
            batterie.origine = static_cast<double>(*origine);
        }
    }
    return batterie;
}

std::vector<Batterie> lireBatteries(const Alimentation& alimentation)
{
    std::vector<Batterie> batteries;
    std::transform(alimentation.batteries.begin(), alimentation.batteries.end(), std::back_inserter(batteries),
                   lireBatterie);
    return batteries;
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
            // QUIRK: a battery's counters fail to read now and then: then no counters, not a sum missing them
            if (toutes && !batterie.fantome) {
                return std::nullopt;
            }
            continue;
        }
        std::optional<double> tension;
        const bool enEnergie = reserve->enEnergie || volts != nullptr;
        if (!reserve->enEnergie && volts != nullptr) {
            const auto& v = batterie.*volts;
            if (!v) {
                return std::nullopt;
            }
            tension = static_cast<double>(*v);
        }
        const auto enUnite = [&tension](double valeur) { return tension ? energieDe(valeur, *tension) : valeur; };
        auto& somme = enEnergie ? sommes.energie : sommes.charge;
        bool& origineConnue = enEnergie ? origineEnEnergie : origineEnCharge;
        if (!somme) {
            somme = Compteurs{};
            somme->origine = 0.0;
        }
        somme->maintenant += enUnite(reserve->maintenant);
        somme->pleine += enUnite(reserve->plein);
        origineConnue = origineConnue && batterie.origine;
        *somme->origine += enUnite(batterie.origine.value_or(0.0));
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

// A battery's voltage now (µV), as a term of a mean.
std::optional<double> tensionActuelle(const Batterie& batterie)
{
    if (!batterie.tensionActuelle) {
        return std::nullopt;
    }
    return static_cast<double>(*batterie.tensionActuelle);
}

std::optional<double> moyenneDesCapacites(const std::vector<Batterie>& batteries)
{
    const auto capacite = [](const Batterie& batterie) -> std::optional<double> {
        if (!batterie.capacite) {
            return std::nullopt;
        }
        return static_cast<double>(std::clamp(*batterie.capacite, 0LL, 100LL));
    };
    return moyenne(batteries, capacite, SiAbsent::passer);
}

std::optional<double> pourcentageDe(const std::vector<Batterie>& batteries)
{
    if (batteries.size() == 1 && batteries.front().capacite) {
        // What the desktop's own indicator shows.
        return static_cast<double>(*batteries.front().capacite);
    }
    // QUIRK: a second battery, empty or small, sits beside the main one: each weighs by its size
    // Several batteries weigh by size: an empty phantom battery, or a small
    // one beside a large one, must not count as much as the main battery.
    auto sommes = sommer(batteries, &Batterie::reserve, false);
    if (sommes && sommes->energie && sommes->charge) {
        // QUIRK: one battery may count energy (µWh) and another charge (µAh)
        // Units differ: everything in energy, each charge at its battery's voltage.
        sommes = sommer(batteries, &Batterie::reserve, false, &Batterie::tension);
    }
    if (sommes) {
        const Compteurs& somme = sommes->energie ? *sommes->energie : *sommes->charge;
        return 100.0 * somme.maintenant / somme.pleine;
    }
    return moyenneDesCapacites(batteries);
}

std::optional<int> pourcentageEntier(const std::vector<Batterie>& batteries)
{
    if (const auto valeur = pourcentageDe(batteries); valeur && std::isfinite(*valeur)) {
        return static_cast<int>(std::lround(std::clamp(*valeur, 0.0, 100.0)));
    }
    return std::nullopt;
}

// The system's own percent, where it keeps one, as a reading takes it: 0 to 100.
std::optional<int> pourcentageDuSysteme(const Alimentation& alimentation)
{
    const auto& p = alimentation.pourcentage;
    return p && *p >= 0 && *p <= 100 ? p : std::nullopt;
}

// The mean voltage of the batteries that count charge, to turn their charge
// into energy; nullopt when one of them gives none.
std::optional<double> tensionDesCharges(const std::vector<Batterie>& batteries)
{
    const auto compteEnCharge = [](const Batterie& batterie) {
        return batterie.compteurs && !batterie.compteurs->enEnergie;
    };
    return moyenne(batteries, compteEnCharge, tensionActuelle, SiAbsent::renoncer);
}

// What every battery adds to a reading, whoever sums the counters: the mean
// voltage, the most worn battery's cycles, the finest step declared. A
// battery in its own units makes the cycles and steps of the others
// incomparable.
void completer(Releve& releve, const std::vector<Batterie>& batteries)
{
    bool unitesPropres = false;
    for (const auto& batterie : batteries) {
        if (batterie.cycles && (!releve.cycles || *batterie.cycles > *releve.cycles)) {
            releve.cycles = batterie.cycles;
        }
        if (const auto pas = positif(borne(batterie.brute->granularite, compteurMax))) {
            releve.granularite =
                std::min(releve.granularite.value_or(static_cast<double>(*pas)), static_cast<double>(*pas));
        }
        unitesPropres = unitesPropres || batterie.brute->unitesPropres;
    }
    if (const auto tension = moyenne(batteries, tensionActuelle, SiAbsent::passer)) {
        releve.tension = tension;
    }
    if (unitesPropres) {
        releve.cycles.reset();
        releve.granularite.reset();
    }
}

// One term summed over every battery; none when one lacks it.
std::optional<double> sommeDe(const std::vector<Batterie>& batteries, std::optional<long long> CompteursBruts::*terme)
{
    if (batteries.empty()) {
        return std::nullopt;
    }
    double somme = 0.0;
    for (const auto& batterie : batteries) {
        const auto valeur = positif(batterie.energie.*terme);
        if (!valeur) {
            return std::nullopt;
        }
        somme += static_cast<double>(*valeur);
    }
    return somme;
}

// Where the system sums the batteries itself (Windows): its gauge and its
// sums, the batteries' design capacities and full charges for what the sums lack.
void releveDuSysteme(const Alimentation& alimentation, const std::vector<Batterie>& batteries, Releve& releve)
{
    releve.pourcentage = pourcentageDuSysteme(alimentation);
    releve.surSecteur = alimentation.surSecteur.value_or(false);
    if (!alimentation.sommes) {
        releve.seCharge = alimentation.seChargeSelonJauge.value_or(false);
        return;
    }
    const SommesSysteme& sommes = *alimentation.sommes;
    releve.surSecteur = sommes.surSecteur;
    if (!sommes.presente) {
        return;
    }
    releve.seCharge = sommes.enCharge || !sommes.enDecharge;
    if (sommes.enDecharge && sommes.puissance && *sommes.puissance < 0) {
        releve.puissance = taillePuissance(static_cast<double>(*sommes.puissance));
    }
    completer(releve, batteries);
    const auto maintenant = borne(sommes.maintenant, compteurMax);
    const bool unitesPropres =
        std::any_of(batteries.begin(), batteries.end(), [](const Batterie& b) { return b.brute->unitesPropres; });
    // QUIRK: with a relative battery (Windows), the power manager's sums are in its own units too: no µWh counter
    if (unitesPropres) {
        // Not µWh: no counter to give.
        return;
    }
    std::optional<double> pleine;
    if (const auto p = positif(borne(sommes.pleine, compteurMax))) {
        pleine = static_cast<double>(*p);
    } else {
        pleine = sommeDe(batteries, &CompteursBruts::pleine);
    }
    if (!maintenant || *maintenant < 0) {
        // QUIRK: a battery may give its full energy but not what it holds now: the percent then tells the drain in W.
        releve.pleineSansCompteur = pleine;
        return;
    }
    if (pleine) {
        releve.energie =
            Compteurs{static_cast<double>(*maintenant), *pleine, sommeDe(batteries, &CompteursBruts::origine)};
    }
}

EtatCharge etatCharge(StatutBrut statut, const std::optional<int>& pourcentage)
{
    switch (statut) {
        case StatutBrut::decharge:
            return EtatCharge::decharge;
        case StatutBrut::charge:
            return EtatCharge::charge;
        case StatutBrut::pleine:
            return EtatCharge::pleine;
        case StatutBrut::enAttente:
            return EtatCharge::enAttente;
        case StatutBrut::branchee:
            return pourcentage && *pourcentage >= 100 ? EtatCharge::pleine : EtatCharge::enAttente;
        case StatutBrut::inconnu:
            break;
    }
    return EtatCharge::inconnu;
}

// The battery as it describes itself, each counter in its own unit.
FicheBatterie decrire(const Batterie& batterie)
{
    const BatterieBrute& brute = *batterie.brute;
    FicheBatterie fiche;
    fiche.nom = brute.nom;
    fiche.fabricant = brute.fabricant;
    fiche.modele = brute.modele;
    fiche.serie = brute.serie;
    // QUIRK: technology says Unknown where the driver does not know it
    if (brute.technologie != "Unknown") {
        fiche.technologie = brute.technologie;
    }
    fiche.pourcentage = pourcentageEntier({batterie});
    fiche.statut = etatCharge(brute.statut, fiche.pourcentage);
    const auto donne = [](const CompteursBruts& c) { return c.maintenant || c.pleine || c.origine; };
    // Energy when it gives energy counters, but the counters' own unit when
    // it gives both: what the precise measurement reads.
    const bool enEnergie = batterie.compteurs ? batterie.compteurs->enEnergie : donne(batterie.energie);
    const CompteursBruts& compteurs = enEnergie ? batterie.energie : batterie.charge;
    if (!brute.unitesPropres && donne(compteurs)) {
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
    fiche.granularite = positif(borne(brute.granularite, compteurMax));
    return fiche;
}

// QUIRK: Wine has no battery devices: only GetSystemPowerStatus and the power manager's sums
// Where the system shows no battery of its own (Wine): its sums, as one
// battery without a name; its gauge alone when it gives no sums.
std::optional<FicheBatterie> decrireSommes(const Alimentation& alimentation)
{
    FicheBatterie fiche;
    fiche.pourcentage = pourcentageDuSysteme(alimentation);
    if (!alimentation.sommes) {
        if (!fiche.pourcentage || !alimentation.seChargeSelonJauge) {
            return std::nullopt;
        }
        if (*alimentation.seChargeSelonJauge) {
            fiche.statut = EtatCharge::charge;
        }
        return fiche;
    }
    const SommesSysteme& sommes = *alimentation.sommes;
    if (!sommes.presente) {
        return std::nullopt;
    }
    if (const auto maintenant = borne(sommes.maintenant, compteurMax); maintenant && *maintenant >= 0) {
        fiche.maintenant = maintenant;
    }
    fiche.pleine = positif(borne(sommes.pleine, compteurMax));
    StatutBrut statut = StatutBrut::inconnu;
    if (sommes.enCharge) {
        statut = StatutBrut::charge;
    } else if (sommes.enDecharge) {
        statut = StatutBrut::decharge;
    } else if (sommes.surSecteur) {
        statut = StatutBrut::branchee;
    }
    std::optional<int> part;
    if (fiche.maintenant && fiche.pleine) {
        part = static_cast<int>(std::lround(
            std::min(100.0, 100.0 * static_cast<double>(*fiche.maintenant) / static_cast<double>(*fiche.pleine))));
    }
    fiche.statut = etatCharge(statut, part);
    if (sommes.puissance) {
        if (const auto taille = taillePuissance(static_cast<double>(*sommes.puissance))) {
            fiche.puissance = std::llround(*taille);
        }
    }
    return fiche;
}

}  // namespace

Jauge jaugeDe(const Alimentation& alimentation)
{
    Jauge jauge;
    // The system's own byte is passed on as it gives it.
    jauge.pourcentage =
        alimentation.jaugeDuSysteme ? alimentation.pourcentage : pourcentageEntier(lireBatteries(alimentation));
    jauge.surSecteur = alimentation.surSecteur.value_or(false);
    return jauge;
}

Releve releveDe(const Alimentation& alimentation)
{
    const std::vector<Batterie> batteries = lireBatteries(alimentation);
    Releve releve;
    releve.batteries = identifierBatteries(alimentation);
    if (alimentation.jaugeDuSysteme) {
        releveDuSysteme(alimentation, batteries, releve);
        return releve;
    }
    releve.pourcentage = pourcentageEntier(batteries);
    releve.surSecteur = alimentation.surSecteur.value_or(false);
    double puissance = 0.0;
    bool puissanceConnue = !batteries.empty();
    for (const auto& batterie : batteries) {
        const StatutBrut statut = batterie.brute->statut;
        releve.seCharge = releve.seCharge || statut == StatutBrut::charge || statut == StatutBrut::pleine;
        puissanceConnue = puissanceConnue && batterie.puissance;
        puissance += batterie.puissance.value_or(0.0);
    }
    completer(releve, batteries);
    if (puissanceConnue) {
        releve.puissance = puissance;
    }
    // The raw counters only, every battery that holds something included.
    if (const auto sommes = sommer(batteries, &Batterie::compteurs, true)) {
        releve.energie = sommes->energie;
        releve.charge = sommes->charge;
        // QUIRK: charge counters are kept in µAh: their voltage sags with the load, so each reading carries its own
        releve.tensionCharge = tensionDesCharges(batteries);
    } else if (std::none_of(batteries.begin(), batteries.end(), [](const Batterie& b) {
                   return b.energie.maintenant || b.charge.maintenant || b.brute->unitesPropres;
               })) {
        // QUIRK: a battery may give its full energy but not what it holds now: the percent then tells the drain in W.
        // Not a counter that failed to read once: none gives one at all.
        releve.pleineSansCompteur = sommeDe(batteries, &CompteursBruts::pleine);
    }
    return releve;
}

std::string identifierBatteries(const Alimentation& alimentation)
{
    std::string identite;
    for (const BatterieBrute& batterie : alimentation.batteries) {
        identite += batterie.cle + "=" + batterie.serie.value_or("") + "\n";
    }
    return identite;
}

EtatAlimentation etatDe(const Alimentation& alimentation)
{
    EtatAlimentation etat;
    etat.surSecteur = alimentation.surSecteur;
    if (!etat.surSecteur && alimentation.sommes) {
        etat.surSecteur = alimentation.sommes->surSecteur;
    }
    for (const auto& batterie : lireBatteries(alimentation)) {
        etat.batteries.push_back(decrire(batterie));
    }
    if (etat.batteries.empty() && alimentation.jaugeDuSysteme) {
        if (auto sommes = decrireSommes(alimentation)) {
            etat.batteries.push_back(std::move(*sommes));
        }
    }
    return etat;
}

std::optional<double> sante(const FicheBatterie& fiche)
{
    if (!fiche.pleine || !fiche.origine || *fiche.origine <= 0) {
        return std::nullopt;
    }
    const double pourcent = 100.0 * static_cast<double>(*fiche.pleine) / static_cast<double>(*fiche.origine);
    if (!(pourcent >= 0.0 && pourcent <= santeMax)) {
        return std::nullopt;
    }
    return pourcent;
}

TotalEnergie totaliser(const std::vector<FicheBatterie>& batteries)
{
    TotalEnergie total;
    if (batteries.empty()) {
        return total;
    }
    total = {0.0, 0.0, 0.0};
    for (const FicheBatterie& fiche : batteries) {
        const auto ajouter = [&fiche](std::optional<double>& somme, const std::optional<long long>& terme) {
            if (!somme || !terme || (fiche.enCharge && !fiche.tension)) {
                somme.reset();
                return;
            }
            const auto valeur = static_cast<double>(*terme);
            *somme += fiche.enCharge ? energieDe(valeur, static_cast<double>(*fiche.tension)) : valeur;
        };
        ajouter(total.maintenant, fiche.maintenant);
        ajouter(total.pleine, fiche.pleine);
        ajouter(total.origine, fiche.origine);
    }
    return total;
}

Jauge lireJauge()
{
    return jaugeDe(lireAlimentation());
}

Releve lireReleve()
{
    return releveDe(lireAlimentation());
}

EtatAlimentation lireEtatAlimentation()
{
    return etatDe(lireAlimentation());
}
