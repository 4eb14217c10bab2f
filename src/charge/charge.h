#pragma once

#include <functional>
#include <vector>

#include "batterie/batterie.h"

// Keeps one processor busy with floating-point work for delai seconds
// (nothing at all when delai is 0 or less) and returns delai.
int boucle(int delai);

// Called about once a second while the load runs, from a thread of its own
// that sleeps in between: seconds since the load began, and the readings
// taken so far, the newest last (always empty when the counters are not
// read). The first call comes as the load begins, the last as it ends.
// Returns true when the load may end now, before its duration.
using Observateur = std::function<bool(double ecoule, const std::vector<Releve>& releves)>;

struct BilanCharge {
    double tempsProcesseur = 0.0;  // seconds of processor time the load used, all its threads together
    double duree = 0.0;            // seconds the load ran
    bool arreteTot = false;        // the observer ended it before its duration
    std::vector<Releve> releves;   // the readings, when asked for
};

// Keeps coeurs processors busy for delai seconds, each with the load loop
// (the first on the calling thread), started together; with coeurs 0, none:
// the machine is measured as it is, the calling thread only waits. When relever is true
// or observer is set, a thread reads the counters (relever) and calls observer
// about once a second; otherwise none is started. Throws std::system_error,
// with no thread left running, when a thread cannot be created.
BilanCharge executerCharge(int delai, int coeurs, bool relever, const Observateur& observer);
