#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "plateforme/horloge.h"

// Keeps one processor busy with floating-point work for delai seconds
// (nothing at all when delai is 0 or less) and returns delai.
int boucle(int delai);

// The clock the load and its sampler read: the machine's time, sleep
// included, and the seconds slept (lireHorloge); the tests give their own.
using LireHorloge = std::function<TempsVeille()>;

// What the load did, whatever was read beside it.
struct Occupation {
    double tempsProcesseur = 0.0;  // seconds of processor time the load used, all its threads together
    double duree = 0.0;            // seconds the load ran, the machine's sleep included
    double veille = 0.0;           // seconds of those the machine slept
    bool arreteTot = false;        // the call each second ended it before its duration
};

// Called about once a second while the load runs, from a thread of its own
// that sleeps in between, with the seconds since the load began (sleep
// included) and the seconds the machine slept since the call before, when
// it did. The first call comes as the load begins, the last as it ends.
// Returns true when the load may end now, before its duration.
using ChaqueSeconde = std::function<bool(double ecoule, std::optional<double> veille)>;

// Keeps coeurs processors busy for delai seconds of horloge (the machine's
// sleep included: a test ends when it was asked to), each with the load loop
// (the first on the calling thread), started together; with coeurs 0, none:
// the machine is measured as it is, the calling thread only waits. When
// chaqueSeconde is set, a thread calls it about once a second; otherwise
// none is started. Throws std::system_error, with no thread left running,
// when a thread cannot be created.
Occupation occuper(int delai, int coeurs, const ChaqueSeconde& chaqueSeconde, const LireHorloge& horloge = lireHorloge);

// What the caller reads at each call, at ecoule seconds into the load, with
// the seconds slept since the call before: the load itself knows nothing of
// what is read, nor where it comes from.
template <typename Lecture>
using Lecteur = std::function<Lecture(double ecoule, std::optional<double> veille)>;

// Called at each call after the reading, with the readings so far, the
// newest last (always empty when nothing is read). Returns true when the
// load may end now, before its duration.
template <typename Lecture>
using Observateur = std::function<bool(double ecoule, const std::vector<Lecture>& releves)>;

template <typename Lecture>
struct BilanCharge : Occupation {
    std::vector<Lecture> releves;  // the readings, when asked for
};

// occuper, with a reading taken by lire at each call when lire is set, and
// observer called after it when set; no thread beside the loads without either.
template <typename Lecture>
BilanCharge<Lecture> executerCharge(int delai, int coeurs, const Lecteur<Lecture>& lire,
                                    const Observateur<Lecture>& observer, const LireHorloge& horloge = lireHorloge)
{
    BilanCharge<Lecture> bilan;
    ChaqueSeconde chaqueSeconde;
    if (lire || observer) {
        // The readings are the sampler thread's alone until the loads are
        // joined, before occuper returns.
        chaqueSeconde = [&bilan, &lire, &observer](double ecoule, std::optional<double> veille) {
            if (lire) {
                bilan.releves.push_back(lire(ecoule, veille));
            }
            return observer && observer(ecoule, bilan.releves);
        };
    }
    static_cast<Occupation&>(bilan) = occuper(delai, coeurs, chaqueSeconde, horloge);
    return bilan;
}
