#pragma once

#include "batterie/batterie.h"
#include "rapport/sortie.h"
#include "rapport/statuts.h"

// The batteries' state and health at a glance: what --etat shows, at once,
// without a test.

// Writes the state on standard output, as text or as JSON; without a battery,
// says so on the error stream and returns status 2 (the JSON is written all
// the same, with no battery in it).
Statut montrerEtat(const EtatAlimentation& etat, bool enJson, Sortie& sortie);
