#pragma once

#include <filesystem>
#include <string>

#include "batterie/batteries.h"

// The battery port read from a power-supply class tree such as
// /sys/class/power_supply: what the tests and the fuzzer drive with trees of
// their own.
Alimentation lireAlimentationDans(const std::filesystem::path& dossier);

inline Jauge lireJaugeDans(const std::filesystem::path& dossier)
{
    return jaugeDe(lireAlimentationDans(dossier));
}

inline Releve lireReleveDans(const std::filesystem::path& dossier)
{
    return releveDe(lireAlimentationDans(dossier));
}

inline std::string identifierBatteriesDans(const std::filesystem::path& dossier)
{
    return identifierBatteries(lireAlimentationDans(dossier));
}

inline EtatAlimentation lireEtatAlimentationDans(const std::filesystem::path& dossier)
{
    return etatDe(lireAlimentationDans(dossier));
}
