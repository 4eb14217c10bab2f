#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

// What every report's JSON form shares: an optional value as null, and the
// one way an object is written.

template <typename T>
nlohmann::json enJson(const std::optional<T>& valeur)
{
    return valeur ? nlohmann::json(*valeur) : nlohmann::json(nullptr);
}

// On one line ending in a line feed. Never throws: a byte that is not UTF-8
// (from the system or a file name) becomes U+FFFD.
template <typename Json>
std::string ligneJson(const Json& objet)
{
    return objet.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}
