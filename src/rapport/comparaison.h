#pragma once

#include <string>

#include "mesure/comparaison.h"
#include "rapport/statuts.h"

// --comparer, as text and as JSON: the two runs, their difference and its
// interval; in JSON each side's figures, the difference B minus A and its
// 95 % interval, with the status.
std::string formaterComparaison(const Comparaison& comparaison);
std::string comparaisonJson(const Comparaison& comparaison, Statut statut);
