#pragma once

#include <optional>
#include <vector>

#include "batterie.h"
#include "sortie.h"
#include "statuts.h"

// The batteries' state and health at a glance: what --etat shows, at once,
// without a test.

// The capacity at the last full charge over the design capacity, in percent;
// none unless the battery gives both.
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

// Writes the state on standard output, as text or as JSON; without a battery,
// says so on the error stream and returns status 2 (the JSON is written all
// the same, with no battery in it).
Statut montrerEtat(const EtatAlimentation& etat, bool enJson, Sortie& sortie);
