#pragma once

#include <filesystem>
#include <string>

#include "batterie.h"

// The battery port read from a power-supply class tree such as
// /sys/class/power_supply: what the tests and the fuzzer drive with trees of
// their own.
Jauge lireJaugeDans(const std::filesystem::path& dossier);
Releve lireReleveDans(const std::filesystem::path& dossier);
std::string identifierBatteriesDans(const std::filesystem::path& dossier);
EtatAlimentation lireEtatAlimentationDans(const std::filesystem::path& dossier);
