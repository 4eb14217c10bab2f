#pragma once

#include <cstdint>
#include <optional>

// Estimated battery life in minutes for a loss argument (points lost plus
// one) over delai seconds; nullopt when the argument is below 1, that is
// when the charge rose during the test.
std::optional<std::int64_t> calculerEstimation(int pourcentagePerdu, int delai);
