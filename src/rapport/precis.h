#pragma once

#include <nlohmann/json_fwd.hpp>
#include <string>

#include "mesure/precis.h"

// The precise measurement's block, each line ending in a line feed, and the
// reason alone when it is refused.
std::string formaterMesure(const MesurePrecise& mesure);
std::string raisonRefus(const MesurePrecise& mesure);

// The precise measurement as a JSON object, or its reason when refused; a
// log's analysis gives it too.
nlohmann::json precisEnJson(const MesurePrecise& mesure);

// The drain a battery's percent alone tells, from its rate to the full
// battery's life, without a line feed.
std::string lignePourcentage(const ResultatPourcentage& pourcentage);

// The measurement so far, for a progress line: " ; 15,8 W +- 2,1 %" (the
// interval only with incertitude), or " ; 11,4 % par heure +- 6,0 %" for a
// battery that gives its percent alone; nothing without a measurement.
std::string mesureEnCours(const std::optional<MesurePrecise>& mesure, bool incertitude);
