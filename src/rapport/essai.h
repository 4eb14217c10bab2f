#pragma once

#include <cstdint>
#include <ctime>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>

#include "mesure/precis.h"
#include "rapport/resultat.h"

// The test report, in its order, as text and as JSON. Lines end with their
// line feed where the report ends them.
std::string inviteDuree();
std::string ligneExecution(int delai);
std::string ligneAvant(int pourcentage);
std::string lignePendant(int delai);
std::string lignePerte(int pourcentagePerdu, int delai);
// No line feed: the wait's prompt follows on the same line.
std::string ligneEstimation(const std::optional<std::int64_t>& dureeBatterieEstimee);
std::string inviteTouche();
// After the report, when the machine slept during the test.
std::string ligneVeille(double secondes);
// When the precise measurement was sure enough before the duration.
std::string lignePrecisionAtteinte(int secondes);

// The progress line, with the power measured so far when there is one.
std::string ligneProgression(double ecoule, int delai, const std::optional<MesurePrecise>& mesure);

// The result as one JSON object, on one line ending in a line feed: only the
// error and the status when the run could not end.
std::string resultatJson(const Resultat& resultat);

// ISO 8601 local time with its offset written with a colon:
// 2026-12-11T15:03:30+01:00; in UTC (2026-12-11T14:03:30Z) when the local
// offset is not a whole number of minutes within 23:59, which no reader
// would take.
std::string horodatageIso(std::time_t instant);
