#pragma once

#include <cstdint>
#include <string>

#include "batterie/batterie.h"
#include "rapport/sortie.h"
#include "rapport/statuts.h"

// The batteries' state and health at a glance: what --etat shows, at once,
// without a test.

// Writes the state on standard output, as text or as JSON; without a battery,
// says so on the error stream and returns status 2 (the JSON is written all
// the same, with no battery in it).
Statut montrerEtat(const EtatAlimentation& etat, bool enJson, Sortie& sortie);

// --etat --historique: one line per battery appended to the wear history
// (created with its header when absent), each synced to the disk. A failure
// is said on the error stream and turns a success into status 73, or 65
// when the file there is not a history.
Statut enregistrerHistorique(const EtatAlimentation& etat, const std::string& chemin, std::int64_t instant,
                             Statut statut, Sortie& sortie);
