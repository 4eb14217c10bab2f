#include "charge/charge.h"

#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <iterator>
#include <mutex>
#include <system_error>
#include <thread>

namespace {

// The sampler's waits: a sleep does not count there, the next reading comes a second after the machine wakes.
using Attente = std::chrono::steady_clock;

// Whole nanoseconds: a difference of doubles in the x87 unit of a 32-bit
// build can come out as -0.
long long tempsProcesseurDuFil()
{
    timespec instant{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &instant);
    return static_cast<long long>(instant.tv_sec) * 1'000'000'000LL + instant.tv_nsec;
}

// The load loop for delai seconds, or until arret is set.
void tourner(int delai, const std::atomic<bool>& arret, const LireHorloge& horloge)
{
    // volatile: every pass must really multiply and store, since that work
    // is the load whose cost the test measures.
    volatile float nombreComplexe = 10.3F;
    // A clock the system's date does not move, and that counts the
    // machine's sleep: a test asked for N seconds ends N seconds after it
    // began, even when the lid was closed meanwhile.
    const double curr = horloge().ecoule;
    while (horloge().ecoule - curr < delai && !arret.load(std::memory_order_relaxed)) {
        nombreComplexe = static_cast<float>(nombreComplexe * 3.14);
    }
}

// The load loop on the calling thread; returns the processor time it used, in seconds.
double chargerCeFil(int delai, const std::atomic<bool>& arret, const LireHorloge& horloge)
{
    const long long avant = tempsProcesseurDuFil();
    tourner(delai, arret, horloge);
    return static_cast<double>(tempsProcesseurDuFil() - avant) / 1e9;
}

// No load (--coeurs 0): the calling thread only waits out the duration, in
// short sleeps so that an early end is seen within a fraction of a second.
void patienter(int delai, const std::atomic<bool>& arret, const LireHorloge& horloge)
{
    constexpr double tranche = 0.02;
    const double fin = horloge().ecoule + delai;
    while (!arret.load(std::memory_order_relaxed)) {
        const double reste = fin - horloge().ecoule;
        if (reste <= 0.0) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::duration<double>(std::min(tranche, reste)));
    }
}

}  // namespace

int boucle(int delai)
{
    const std::atomic<bool> jamais{false};
    tourner(delai, jamais, lireHorloge);
    return delai;
}

Occupation occuper(int delai, int coeurs, const ChaqueSeconde& chaqueSeconde, const LireHorloge& horloge)
{
    Occupation bilan;
    // Everyone waits for the start, so that the loads begin together and the
    // first reading falls as they begin. A mutex and its condition, not
    // std::latch: where there is no futex (Windows, libstdc++ 12), a latch's
    // wait can miss the count down and sleep for ever, and the test with it.
    std::mutex verrouDepart;
    std::condition_variable signalDepart;
    bool donne = false;
    // Given with the start when a thread could not be created: those
    // already waiting end at once.
    bool abandon = false;
    // True when the thread may go on.
    const auto attendreDepart = [&] {
        std::unique_lock attente(verrouDepart);
        signalDepart.wait(attente, [&] { return donne; });
        return !abandon;
    };
    const auto donnerDepart = [&](bool abandonner) {
        {
            const std::lock_guard garde(verrouDepart);
            abandon = abandonner;
            donne = true;
        }
        signalDepart.notify_all();
    };
    TempsVeille debut;
    Attente::time_point debutAttente;
    std::mutex verrou;
    std::condition_variable reveil;
    bool fini = false;
    // Set when the call each second has seen enough: every load ends at its next pass.
    std::atomic<bool> arret{false};

    const auto echantillonner = [&] {
        bool dernier = false;
        TempsVeille precedent = debut;
        for (int seconde = 1;; ++seconde) {
            const TempsVeille maintenant = horloge();
            const std::optional<double> veille = veilleEntre(precedent, maintenant);
            precedent = maintenant;
            // Never below 0, not even -0 (the x87 unit of a 32-bit build): it is the log's t_s.
            if (chaqueSeconde(std::max(0.0, maintenant.ecoule - debut.ecoule), veille) && !dernier) {
                bilan.arreteTot = true;
                arret = true;
            }
            if (dernier) {
                break;
            }
            // Asleep between readings, so as not to take from the load;
            // woken as the load ends for one last reading. The whole second
            // of the duration is that last reading's: the load ends then.
            std::unique_lock attente(verrou);
            if (seconde < delai) {
                dernier =
                    reveil.wait_until(attente, debutAttente + std::chrono::seconds(seconde), [&] { return fini; });
            } else {
                reveil.wait(attente, [&] { return fini; });
                dernier = true;
            }
        }
    };

    std::vector<double> tempsDesFils(coeurs > 1 ? static_cast<std::size_t>(coeurs - 1) : 0);
    std::vector<std::thread> fils;
    fils.reserve(tempsDesFils.size() + 1);
    try {
        std::transform(tempsDesFils.begin(), tempsDesFils.end(), std::back_inserter(fils),
                       [&attendreDepart, &arret, &horloge, delai](double& temps) {
                           return std::thread([&attendreDepart, &arret, &temps, &horloge, delai] {
                               if (attendreDepart()) {
                                   temps = chargerCeFil(delai, arret, horloge);
                               }
                           });
                       });
        if (chaqueSeconde) {
            fils.emplace_back([&] {
                if (attendreDepart()) {
                    echantillonner();
                }
            });
        }
    } catch (const std::system_error&) {
        donnerDepart(true);
        for (auto& f : fils) {
            f.join();
        }
        throw;
    }

    debut = horloge();
    debutAttente = Attente::now();
    donnerDepart(false);
    if (coeurs > 0) {
        bilan.tempsProcesseur = chargerCeFil(delai, arret, horloge);
    } else {
        patienter(delai, arret, horloge);
    }
    const TempsVeille fin = horloge();
    bilan.duree = std::max(0.0, fin.ecoule - debut.ecoule);
    bilan.veille = veilleEntre(debut, fin).value_or(0.0);
    {
        const std::lock_guard garde(verrou);
        fini = true;
    }
    reveil.notify_one();
    for (auto& f : fils) {
        f.join();
    }
    for (const double temps : tempsDesFils) {
        bilan.tempsProcesseur += temps;
    }
    return bilan;
}
