#pragma once

#include <optional>
#include <string>
#include <vector>

#include "batterie/batterie.h"
#include "batterie/grandeurs.h"

// What the program makes of one reading of the system's supply, the same on
// every platform: the gauge, the counters, the batteries' identity and their
// state. A value out of any laptop battery's range is no reading: left unset,
// never wrapped.

// The gauge as the system's own indicator would show it.
Jauge jaugeDe(const Alimentation& alimentation);

// The counters summed, each unit apart. No counters at all when a battery
// that holds something counts nothing: the sums would be wrong.
Releve releveDe(const Alimentation& alimentation);

// Which batteries are in: their slots and serial numbers, in a stable order;
// empty where the system does not show them. Two different answers mean a
// battery was added, removed or swapped in between.
std::string identifierBatteries(const Alimentation& alimentation);

// Each battery as --etat shows it, and the charger.
EtatAlimentation etatDe(const Alimentation& alimentation);

// The capacity at the last full charge over the design capacity, in percent;
// none unless the battery gives both, and none past what a battery can be.
std::optional<double> sante(const FicheBatterie& fiche);

// The batteries summed in µWh, a charge turned into energy with its battery's
// voltage: each sum only when every battery gives its term and can be turned
// into energy.
struct TotalEnergie {
    std::optional<double> maintenant;
    std::optional<double> pleine;
    std::optional<double> origine;
};
TotalEnergie totaliser(const std::vector<FicheBatterie>& batteries);

// One reading of the system, made into each: what the program calls.
Jauge lireJauge();
Releve lireReleve();
EtatAlimentation lireEtatAlimentation();
