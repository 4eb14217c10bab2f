#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <vector>

// The few statistics the fits share: a median and Student's t.

// The upper median (the middle of an odd count, the higher of the two
// middles of an even one); 0 for none.
inline double mediane(std::vector<double> valeurs)
{
    if (valeurs.empty()) {
        return 0.0;
    }
    const auto milieu = valeurs.begin() + static_cast<std::ptrdiff_t>(valeurs.size() / 2);
    std::nth_element(valeurs.begin(), milieu, valeurs.end());
    return *milieu;
}

// Student's t at 97.5 % for nu degrees of freedom: the two-sided 95 % quantile.
inline double quantileStudent(double nu)
{
    constexpr std::array<double, 30> table{12.706, 4.303, 3.182, 2.776, 2.571, 2.447, 2.365, 2.306, 2.262, 2.228,
                                           2.201,  2.179, 2.160, 2.145, 2.131, 2.120, 2.110, 2.101, 2.093, 2.086,
                                           2.080,  2.074, 2.069, 2.064, 2.060, 2.056, 2.052, 2.048, 2.045, 2.042};
    const auto entier = static_cast<std::size_t>(std::max(1.0, std::floor(nu)));
    if (entier <= table.size()) {
        return table.at(entier - 1);
    }
    return 1.96 + 2.4 / nu;  // within 0.002 beyond 30
}
