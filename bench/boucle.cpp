// The load loop's throughput on one core, against stress-ng's float load.
#include "boucle.h"

#include <dlfcn.h>
#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "charge/charge.h"
#include "commun.h"

namespace {

// The load loop reads two clocks once per pass (lireHorloge: the one that
// counts sleep and the one that does not), through clock_gettime; counting
// the calls here counts twice its passes, at the price of an indirect call
// per read. Per thread, so that the sampler's and the
// other loads' reads neither race nor count.
using FonctionHorloge = int (*)(clockid_t, timespec*);
FonctionHorloge horlogeReelle = nullptr;
thread_local unsigned long long lecturesHorloge = 0;

}  // namespace

// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name): glibc's names are reserved ones
extern "C" int clock_gettime(clockid_t horloge, timespec* instant) noexcept
{
    ++lecturesHorloge;
    return horlogeReelle(horloge, instant);
}

namespace {

Mesure mesurerBoucle(int delai)
{
    rusage avant{};
    getrusage(RUSAGE_SELF, &avant);
    const auto debut = Horloge::now();
    lecturesHorloge = 0;
    boucle(delai);
    const unsigned long long passes = lecturesHorloge / 2;
    const double mur = secondesDepuis(debut);
    rusage apres{};
    getrusage(RUSAGE_SELF, &apres);
    return {(secondesProcesseur(apres) - secondesProcesseur(avant)) / mur, (mur - delai) * 1000.0,
            static_cast<double>(passes) / mur};
}

}  // namespace

bool intercepterHorloge()
{
    horlogeReelle = reinterpret_cast<FonctionHorloge>(dlsym(RTLD_NEXT, "clock_gettime"));
    return horlogeReelle != nullptr;
}

std::optional<Mesure> mesurerStressNg(int delai, int coeurs)
{
    const auto execution = executer({"stress-ng", "--cpu", std::to_string(coeurs), "--cpu-method", "float", "--timeout",
                                     std::to_string(delai) + "s"});
    if (!execution || execution->statut != 0) {
        return std::nullopt;
    }
    return Mesure{execution->cpu / execution->mur, (execution->mur - delai) * 1000.0, 0.0};
}

ResumeBoucle mesurerLesBoucles()
{
    std::printf("load loop, one core (physical limit of cpu/wall: 1.000)\n");
    std::printf("%-10s %9s %9s %14s %13s %14s %9s\n", "duration", "cpu/wall", "over(ms)", "passes/s", "stress-ng",
                "stress over", "ours/ref");
    Mesure pire{1e9, 0.0, 0.0};
    double passes = 0.0;
    bool avecReference = true;
    for (const int delai : {1, 3, 10}) {
        const Mesure nous = mesurerBoucle(delai);
        const auto reference = mesurerStressNg(delai, 1);
        avecReference = avecReference && reference.has_value();
        pire.cpuSurMur = std::min(pire.cpuSurMur, nous.cpuSurMur);
        pire.depassementMs = std::max(pire.depassementMs, nous.depassementMs);
        passes += nous.passesParSeconde / 3;
        if (reference) {
            std::printf("%-10s %9.4f %9.3f %14.0f %13.4f %14.1f %9.4f\n", (std::to_string(delai) + " s").c_str(),
                        nous.cpuSurMur, nous.depassementMs, nous.passesParSeconde, reference->cpuSurMur,
                        reference->depassementMs, nous.cpuSurMur / reference->cpuSurMur);
        } else {
            std::printf("%-10s %9.4f %9.3f %14.0f %13s %14s %9s\n", (std::to_string(delai) + " s").c_str(),
                        nous.cpuSurMur, nous.depassementMs, nous.passesParSeconde, "-", "-", "-");
        }
    }
    if (!avecReference) {
        std::printf("stress-ng is missing or failed: no reference load (Debian package stress-ng)\n");
    }
    std::printf("(stress-ng: cpu/wall and overshoot of the whole command, start-up and exit included)\n");
    return {pire, passes};
}
