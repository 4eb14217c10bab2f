#include "mesure/estimation.h"

std::optional<std::int64_t> calculerEstimation(int pourcentagePerdu, int delai)
{
    if (pourcentagePerdu < 1) {
        return std::nullopt;
    }
    // 100 is divided first, so q only takes whole values (a loss argument of
    // 3 gives 33, not 33 1/3); 64 bits keep q × delai exact for any delai.
    const std::int64_t q = 100 / pourcentagePerdu;
    const std::int64_t dureeBatterieEstimee = q * delai / 60;
    return dureeBatterieEstimee;
}
