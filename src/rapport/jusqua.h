#pragma once

#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>

#include "mesure/analyse.h"
#include "mesure/precis.h"

// A rundown to a threshold (--jusqua), as text and as JSON: the lines before
// the load without --duree, the progress line, and the block that ends the
// report.
std::string ligneExecutionJusqua(int seuil);
std::string lignePendantJusqua(int seuil);
std::string ligneProgressionJusqua(double ecoule, const std::optional<int>& delai, int seuil,
                                   const std::optional<int>& pourcentage, const std::optional<MesurePrecise>& mesure);
std::string formaterDecharge(const DechargeMesuree& decharge);

// The block as a JSON object, under the result's "decharge": Wh and W, or
// mAh and A when the batteries count charge without a voltage.
nlohmann::json dechargeEnJson(const DechargeMesuree& decharge);
