#pragma once

// The simulated gauges that the accuracy, the interval and the comparison
// share.
#include <utility>

#include "support/jauge_simulee.h"

// Lateness of the readings assumed by the simulation: above what the
// sampler shows here, so that the tables do not flatter the estimate.
inline constexpr double gigueSimulee = 0.010;  // s
inline constexpr int tiragesParCase = 2000;
inline constexpr double pleineSimulee = 50e6;     // µWh
inline constexpr double pasJauge = 10e3;          // µWh
inline constexpr double tensionSimulee = 11.4e6;  // µV

// Every model of a real gauge's fault, as the interval's and the
// comparison's tables run them.
inline constexpr std::pair<Defaut, const char*> modelesDeJauge[] = {
    {Defaut::aucun, "ideal steps"},
    {Defaut::pourcentage, "percent in disguise"},
    {Defaut::tensionBruitee, "charge x noisy voltage"},
    {Defaut::recalibrage, "recalibrated up once"},
    {Defaut::irreguliere, "updates 3 to 25 s apart"},
    {Defaut::lectureRatee, "a read fails now and then"},
    {Defaut::tensionQuiBaisse, "charge, voltage sags"},
    {Defaut::deuxBatteries, "second battery empty"},
    {Defaut::recalibrageBas, "recalibrated down once"},
    {Defaut::changeDeRegime, "15 W then 8 W halfway"},
    {Defaut::rafale, "turbo, then throttled"},
    {Defaut::controleur, "polled by a controller"},
    {Defaut::alternance, "0.7, 1.3 x by turns"},
    {Defaut::publicationTardive, "published late, 1 s"},
};

// The model at watts, 10 mWh steps every 8 s; a drain that changes does so
// halfway through a test of duree seconds.
JaugeSimulee jaugeDuModele(Defaut defaut, double watts, int duree);
