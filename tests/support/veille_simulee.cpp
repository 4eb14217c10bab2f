// The black-box tests' simulated sleep, loaded into the program with
// LD_PRELOAD and never linked into it: clock_gettime as the system's, but
// CLOCK_BOOTTIME ahead by the seconds written in the file
// $AUTONOMIE_VEILLE, as if the machine had slept that long. The test stops
// the program, writes the file, and lets it go on.
#include <dlfcn.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>

namespace {

using FonctionHorloge = int (*)(clockid_t, timespec*);

// The seconds the file says; 0 without one.
double lireDecalage()
{
    const char* chemin = std::getenv("AUTONOMIE_VEILLE");
    std::FILE* fichier = chemin != nullptr ? std::fopen(chemin, "r") : nullptr;
    if (fichier == nullptr) {
        return 0.0;
    }
    double secondes = 0.0;
    if (std::fscanf(fichier, "%lf", &secondes) != 1) {
        secondes = 0.0;
    }
    std::fclose(fichier);
    return secondes;
}

}  // namespace

// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name): glibc's names are reserved ones
extern "C" __attribute__((visibility("default"))) int clock_gettime(clockid_t horloge, timespec* instant) noexcept
{
    static const auto reelle = reinterpret_cast<FonctionHorloge>(dlsym(RTLD_NEXT, "clock_gettime"));
    const int resultat = reelle(horloge, instant);
    if (resultat != 0 || horloge != CLOCK_BOOTTIME) {
        return resultat;
    }
    // The load reads the clock millions of times a second: the file is read
    // again only every 20 ms, by each thread for itself.
    thread_local double decalage = 0.0;
    thread_local double luA = -1.0;
    timespec maintenant{};
    reelle(CLOCK_MONOTONIC, &maintenant);
    const double seconde = static_cast<double>(maintenant.tv_sec) + static_cast<double>(maintenant.tv_nsec) / 1e9;
    if (luA < 0.0 || seconde - luA > 0.02) {
        decalage = lireDecalage();
        luA = seconde;
    }
    const long long nanos = static_cast<long long>(instant->tv_nsec) + static_cast<long long>(decalage * 1e9);
    instant->tv_sec += static_cast<time_t>(nanos / 1'000'000'000LL);
    instant->tv_nsec = static_cast<long>(nanos % 1'000'000'000LL);
    return resultat;
}
