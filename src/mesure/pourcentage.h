#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "mesure/droite.h"

// The drain of a battery that gives its whole percent and no counter: the
// line through the instants its percent changed (each a crossing of a
// level), in percent per hour, with its 95 % interval.
struct ResultatPourcentage {
    double debut = 0.0;    // seconds, the first change of the percent
    double baisse = 0.0;   // percent lost over the window, on the line
    double fenetre = 0.0;  // seconds, the first change of the percent to its last
    double parHeure = 0.0;
    double parHeureMin = 0.0;
    double parHeureMax = 0.0;
    double incertitude = 0.0;  // half-width, in % of parHeure
    // Minutes of a full battery, 100 % at that drain, and their bounds.
    double autonomiePleine = 0.0;
    double autonomiePleineMin = 0.0;
    double autonomiePleineMax = 0.0;
    std::size_t changements = 0;  // changes of the percent the line went through
    // Where a full capacity is known (µWh): it in Wh, and the power in W.
    std::optional<double> pleine;
    std::optional<double> puissance;
    std::optional<double> puissanceMin;
    std::optional<double> puissanceMax;
    Droite droite;                // in percent: the line through the crossings, awake
    std::vector<Veille> veilles;  // the holes, in Wh where a full capacity is known (else 0) and % per hour
};

// Why the percent tells no drain.
enum class RefusPourcentage {
    aucun,
    tropPeuDeChangements,  // fewer than changementsMinPourcentage changes of the percent
    remontee,              // the percent rose, or fell by nothing over the window
    horsLimites,           // a full battery's life no battery has
};

// A line through fewer crossings says next to nothing of its slope.
constexpr std::size_t changementsMinPourcentage = 3;

struct MesurePourcentage {
    std::optional<ResultatPourcentage> resultat;
    RefusPourcentage refus = RefusPourcentage::aucun;
    double autonomieRefusee = 0.0;  // minutes, with horsLimites
};

// points: each reading's instant (s) and whole percent, in order; pleine: the
// full capacity in µWh where the battery or the log gives it; raccords: the
// holes squeezed out of the points, each joined within a step.
MesurePourcentage mesurerPourcentage(std::span<const Point> points, std::optional<double> pleine,
                                     std::size_t raccords = 0);

// A hole between two readings of the percent (avant, apres): the fall the
// percent shows across it, within a step at each end, the gauge's lateness
// and the sampler's interval (usuel, s) of drain awake (parSeconde, % per
// second) at each end. In Wh over pleine (µWh) where it is known.
Veille veilleAuPourcentage(const Point& avant, const Point& apres, double parSeconde, double usuel,
                           std::optional<double> pleine);
