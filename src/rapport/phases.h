#pragma once

#include <nlohmann/json_fwd.hpp>
#include <string>
#include <vector>

#include "mesure/precis.h"

// The phases of a drain that changed: one line each, nothing for a steady
// one; and as a JSON array (W and Wh, or A and Ah in charge). A rundown's
// block, a log's analysis and the precise measurement show them.
std::string lignesPhases(const std::vector<Phase>& phases, bool enEnergie);
nlohmann::json phasesEnJson(const std::vector<Phase>& phases, bool enEnergie);
