#pragma once

#include <string>

#include "batterie/batterie.h"

// The batteries' state (--etat), as text and as JSON.

// A block of "Nom : valeur" lines per battery, the total when there are
// several, then the charger; a field the system does not give is left out.
// Empty without a battery.
std::string formaterEtat(const EtatAlimentation& etat);

// One JSON object on one line: {"version", "secteur", "batteries": [...]},
// every battery with the same fields, null where unknown. Bytes from the
// system that are not UTF-8 are each written as the text \xFF.
std::string etatJson(const EtatAlimentation& etat);
