#pragma once

#include <optional>
#include <string>
#include <vector>

// The one port to the system's batteries. Each platform implements it once,
// in src/plateforme/; nothing else knows how a platform tells its charge.

// What the gauge shows now, as the system's own indicator would.
struct Jauge {
    std::optional<int> pourcentage;  // whole percent; none when no battery can be read
    bool surSecteur = false;         // a charger is online
};

// Asks the system afresh on every call.
Jauge lireJauge();

// What the batteries that count in one unit hold, summed over them.
struct Compteurs {
    double maintenant = 0.0;        // now
    double pleine = 0.0;            // at their last full charge, above 0
    std::optional<double> origine;  // when new (design capacity), when every one gives it
};

// The batteries' own counters, far finer than their whole percent: what the
// precise measurement and the log are built on. One reading of the system's
// batteries (never a mouse's), each unit kept as the batteries count it: a
// charge is never turned into energy here, since the voltage of the moment
// moves with the load.
struct Releve {
    double instant = 0.0;                 // seconds since the load began, set by whoever reads
    std::optional<int> pourcentage;       // whole percent, 0 to 100
    bool surSecteur = false;              // a charger is online
    bool seCharge = false;                // a battery says it is charging or full, not discharging
    std::optional<Compteurs> energie;     // µWh, the batteries that count energy
    std::optional<Compteurs> charge;      // µAh, the batteries that count charge
    std::optional<double> tensionCharge;  // µV, mean voltage of the batteries that count charge
    std::optional<double> tension;        // µV, mean over the batteries that give it
    std::optional<double> puissance;      // µW as the firmware reports it (smoothed): for the log only
    std::optional<long long> cycles;      // charge cycles, when above 0
    std::optional<double> granularite;    // µWh, the finest step the batteries declare, where they do
};

// Reads the counters now. Never fails: what the system does not give is left
// unset (no counters at all when a battery that holds something counts
// nothing, or a read failed: the sums would be wrong).
Releve lireReleve();

// Which batteries are in: their names and serial numbers, in a stable order;
// empty where the system does not show them. Two different answers mean a
// battery was added, removed or swapped in between.
std::string identifierBatteries();

// Where a battery stands, as its own status tells.
enum class EtatCharge {
    inconnu,
    decharge,
    charge,
    pleine,
    enAttente,  // on a charger, but neither charging nor full
};

// One battery as the system describes it; what the system does not give is
// left unset. Strings are the system's own bytes, not necessarily UTF-8.
struct FicheBatterie {
    std::optional<std::string> nom;  // the system's name for the battery's slot (BAT0, ACPI\PNP0C0A\1)
    std::optional<std::string> fabricant;
    std::optional<std::string> modele;
    std::optional<std::string> serie;
    std::optional<std::string> technologie;  // Li-ion, LION, NiMH...
    EtatCharge statut = EtatCharge::inconnu;
    std::optional<int> pourcentage;        // whole percent, 0 to 100
    bool enCharge = false;                 // maintenant, pleine and origine in µAh; otherwise µWh
    std::optional<long long> maintenant;   // held now
    std::optional<long long> pleine;       // held at the last full charge
    std::optional<long long> origine;      // held when new (design capacity)
    std::optional<long long> cycles;       // charge cycles, when above 0
    std::optional<long long> tension;      // µV
    std::optional<long long> puissance;    // µW as the firmware reports it, whatever its sign
    std::optional<long long> granularite;  // µWh: the gauge's step at the present charge, where the system tells

    bool operator==(const FicheBatterie&) const = default;
};

struct EtatAlimentation {
    std::vector<FicheBatterie> batteries;  // the system's batteries (never a mouse's), in the platform's order
    std::optional<bool> surSecteur;        // a charger is online; unset when the system cannot tell
};

// Asks the system afresh: every battery and the charger, at once.
EtatAlimentation lireEtatAlimentation();
