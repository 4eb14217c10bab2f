#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "batterie/grandeurs.h"

// What every report's JSON form shares: an optional value as null, and the
// one way an object is written.

template <typename T>
nlohmann::json enJson(const std::optional<T>& valeur)
{
    return valeur ? nlohmann::json(*valeur) : nlohmann::json(nullptr);
}

// A power and its 95 % interval, or a current where the batteries count
// charge and give no voltage: the names say which.
inline nlohmann::json debitJson(bool enEnergie, double valeur, double min, double max)
{
    const NomsDebit noms = nomsDebit(enEnergie);
    const auto cle = [&noms](std::string_view borne) {
        return std::string(noms.grandeur).append(borne).append("_").append(noms.symbole);
    };
    return nlohmann::json{{cle(""), valeur}, {cle("_min"), min}, {cle("_max"), max}};
}

// On one line ending in a line feed. Never throws: a byte that is not UTF-8
// (from the system or a file name) becomes U+FFFD.
template <typename Json>
std::string ligneJson(const Json& objet)
{
    return objet.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}
