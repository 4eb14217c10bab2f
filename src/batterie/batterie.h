#pragma once

#include <optional>
#include <string>
#include <vector>

// The one port to the system's batteries: lireAlimentation, below. Each
// platform implements it once, in src/plateforme/, and says there only what
// the system says; batteries.h makes the gauge, the counters and the state of
// that one reading, the same way on every platform.

// What the gauge shows now, as the system's own indicator would.
struct Jauge {
    std::optional<int> pourcentage;  // whole percent; none when no battery can be read
    bool surSecteur = false;         // a charger is online
};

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
    std::string batteries;                // which batteries are in, as identifierBatteries tells, in the same reading
    std::optional<double> veille;         // seconds the machine slept since the reading before, when it did
    // µWh: the full energy of batteries that give their percent and no counter now.
    std::optional<double> pleineSansCompteur;
};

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

// Where a battery stands, in the system's own words.
enum class StatutBrut {
    inconnu,
    decharge,
    charge,
    pleine,
    enAttente,  // on a charger, neither charging nor full
    branchee,   // on a charger, neither charging nor discharging: full or waiting, the system does not say
};

// One unit's counters as a battery gives them.
struct CompteursBruts {
    std::optional<long long> maintenant;  // now
    std::optional<long long> pleine;      // at the last full charge
    std::optional<long long> origine;     // when new (design capacity)
};

// One system battery (never a mouse's) as the system describes it, value by
// value, nothing derived; what it does not give, or gives as "unknown", is
// left unset. Strings are the system's own bytes, not necessarily UTF-8.
struct BatterieBrute {
    std::string cle;                 // its slot, and on Windows the tag of the battery in it
    std::optional<std::string> nom;  // the system's name for the slot (BAT0, ACPI\PNP0C0A\1)
    std::optional<std::string> fabricant;
    std::optional<std::string> modele;
    std::optional<std::string> serie;
    std::optional<std::string> technologie;
    StatutBrut statut = StatutBrut::inconnu;
    std::optional<long long> capacite;         // its whole percent, as the system shows it (Linux)
    bool unitesPropres = false;                // energie counts in the battery's own units: for its percent only
    CompteursBruts energie;                    // µWh
    CompteursBruts charge;                     // µAh
    std::optional<long long> tension;          // µV, now
    std::optional<long long> tensionMinimale;  // µV, the design minimum
    std::optional<long long> puissance;        // µW, whatever its sign
    std::optional<long long> courant;          // µA, whatever its sign
    std::optional<long long> cycles;
    std::optional<long long> granularite;  // µWh, the gauge's step at the present charge
};

// What a system sums over its batteries itself (Windows' power manager).
struct SommesSysteme {
    bool presente = false;  // some battery is in
    bool enCharge = false;
    bool enDecharge = false;
    bool surSecteur = false;
    std::optional<long long> maintenant;  // µWh
    std::optional<long long> pleine;      // µWh
    std::optional<long long> puissance;   // µW, negative while discharging
};

// One reading of the system's supply: every battery and the charger, at once.
struct Alimentation {
    std::vector<BatterieBrute> batteries;  // in a stable order
    std::optional<bool> surSecteur;        // a charger is online; unset when the system cannot tell
    // Where the system keeps its own gauge (Windows), its percent as it gives
    // it, unset for its "unknown"; the batteries' counters never make it there.
    bool jaugeDuSysteme = false;
    std::optional<int> pourcentage;
    // Charging, as the system's gauge tells alone; unset when it tells of no battery.
    std::optional<bool> seChargeSelonJauge;
    std::optional<SommesSysteme> sommes;
};

// Asks the system afresh. Never fails: what cannot be read is left out.
Alimentation lireAlimentation();
