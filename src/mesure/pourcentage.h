#pragma once

#include <cstddef>
#include <optional>
#include <span>

struct Point;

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
// full capacity in µWh where the battery or the log gives it.
MesurePourcentage mesurerPourcentage(std::span<const Point> points, std::optional<double> pleine);
