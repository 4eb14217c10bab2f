#pragma once

#include "batterie/batterie.h"
#include "commandes/options.h"
#include "rapport/resultat.h"
#include "rapport/sortie.h"

// One test as its steps: the samples, the prompt, the load with its log and
// progress line, the report and the estimate, and the precise measurement.
struct Deroulement {
    Resultat resultat;
    bool dureeTapee = false;  // the duration was read at the prompt: the rest of its line is the user's
    bool abandonne = false;   // the log could not be created as the test began: nothing to wait for
};

Deroulement deroulerTest(const Options& options, Sortie& sortie);

// The reading the load takes each second, at ecoule seconds into it (the
// machine's sleep included), after veille seconds of sleep since the reading
// before when there were, for the log and the precise measurement: the batteries read, and rounded as the
// log's line keeps them, so that an analysis of the log finds the same.
Releve releverCommeLeJournal(double ecoule, std::optional<double> veille);
