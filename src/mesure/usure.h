#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "mesure/historique.h"

// The wear of each battery over the months of its history (--usure): the
// trend of its full capacity, in percent of its design capacity, with a 95 %
// interval, and when it would reach 80 % at that pace.

// A line through readings that a gauge's recalibrations shift in steps: a
// change of the mean level over a few readings far beyond the noise (after
// the trend) is a step, not wear. One slope is fitted over every segment
// between steps, each segment with its own level. Its 95 % interval is the
// wider of two: from the residuals, widened by their correlation from one
// reading to the next, and from the slope fitted again without each stretch
// of the history in turn (a wander over days, a step too small to be found);
// each with Student's t.
struct PenteUsure {
    bool valable = false;              // enough readings, after the steps, for a slope and its interval
    double pente = 0.0;                // per day, in the readings' unit
    double demiLargeur = 0.0;          // 95 %, per day
    std::size_t sauts = 0;             // steps found
    std::vector<std::size_t> segment;  // each reading's segment, from 0
    std::vector<double> niveaux;       // each segment's level at day 0
};

// jours in increasing order, valeurs the readings at them (same size).
PenteUsure ajusterPente(const std::vector<double>& jours, const std::vector<double>& valeurs);

// One battery's wear, from its last life in the history.
struct UsureBatterie {
    std::string batterie;
    std::string serie;  // empty when unknown
    bool enCharge = false;
    long long pleine = 0;  // at the last reading
    std::optional<long long> origine;
    std::optional<long long> cycles;  // at the last reading that gives them
    std::size_t mesures = 0;
    std::int64_t debut = 0;  // first and last readings, seconds since 1970 (UTC)
    std::int64_t fin = 0;
    std::optional<std::int64_t> remplaceeLe;  // the first reading of this battery, when another was there before
    // In percent of the design capacity, or of the first reading's full
    // capacity where the design is unknown.
    double sante = 0.0;  // today: on the line, or the last reading without one
    bool tendance = false;
    double perte = 0.0;  // percent a year, above 0 when falling
    double perteMin = 0.0;
    double perteMax = 0.0;
    std::size_t sauts = 0;
    // 80 % of the design capacity at that pace, and at the interval's ends
    // (the fastest loss first); none when not falling or beyond 50 years.
    std::optional<std::int64_t> date80;
    std::optional<std::int64_t> date80Tot;
    std::optional<std::int64_t> date80Tard;
    // For the chart: the readings in days since debut and percent, and the fit.
    std::vector<double> jours;
    std::vector<double> valeurs;
    PenteUsure ajustement;
};

// Under a month or three readings, no trend: the figure of today only.
constexpr double joursMinTendance = 30.0;
constexpr std::size_t mesuresMinTendance = 3;

// Each battery's name in the order it first appears; a battery whose serial
// number, unit or design capacity changes under the same name was replaced.
std::vector<UsureBatterie> analyserUsure(const std::vector<MesureUsure>& mesures);
