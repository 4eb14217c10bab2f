// Load and accuracy benchmark.
//
//     bench_charge [--programme PATH/autonomie --autonomie-vraie MIN] [--sans-programme RAISON]
//     bench_charge --simulation-seule
//     bench_charge --journaux-seuls [PATH/autonomie]
//     bench_charge --phases-seules
//     bench_charge --intervalle-seul
//     bench_charge --veilles-seules
//     bench_charge --pourcentage-seul
//
// Run by bench/lanceur.py, which mounts a simulated battery draining at a
// known power over /sys/class/power_supply for this process and its
// children, and gives the true full-battery life in minutes. Measures:
// - the load loop (linked in) against stress-ng's float load;
// - the sampler's lateness, on the real load with its sampler thread, and
//   with the counters read and each line of the log synced to the disk;
// - in simulation, the error of the precise estimate and of the original
//   whole-percent one against the true battery life;
// - with the program: start-up, peak memory, processor time over wall time
//   with --precis, and with --coeurs 1 and tous beside stress-ng;
// - the analysis of a day's log at one reading a second (--analyser), in
//   the process and as the program runs it; and the program's peak memory
//   and time on a month's, the most a log may hold (--journaux-seuls: these
//   two alone);
// - the cost of one read of the batteries, as the sampler does it;
// - the phases of long logs whose drain changed, and their intervals.
// Each part in a file of its own: boucle (the load loop), echantillonneur
// (the sampler and the log's sync), lecture (a read's cost), precision,
// intervalle and limite (the stated interval, the stopping rule and the
// information limit), comparaison (--comparer's interval), programme (the
// program run whole), journee (a day's log analysed), usure (the wear
// trend's interval over simulated histories), phases (the phases of long
// logs); commun and
// simulation hold what they share.
//
// The last line sums it up for machines:
//     cpu/wall 0.998 overshoot_ms 0.4 passes_per_s 41000000 startup_ms 1.3 rss_kib 3100
//     precis_p95_pct 1.9 seed_p95_pct 100.0 sync_p95_ms 2.1 analyse_ms 60.0 couverture_min_pct 96 arret_p50_s 108
//     ratio_limite_p50 1.8 lecture_us_p50 40 couverture_usure_min_pct 96.8 mois_rss_kib 230000 mois_cpu_ms 1500
//     couverture_phases_min_pct 95.8 couverture_veilles_min_pct 100.0 couverture_pourcentage_min_pct 100.0
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "boucle.h"
#include "comparaison.h"
#include "echantillonneur.h"
#include "intervalle.h"
#include "journee.h"
#include "lecture.h"
#include "limite.h"
#include "phases.h"
#include "plateforme/processeurs.h"
#include "pourcentage.h"
#include "precision.h"
#include "programme.h"
#include "usure.h"
#include "veille.h"

namespace {

struct Arguments {
    const char* programme = nullptr;
    double autonomieVraie = std::nan("");
    std::string sansProgramme = "no program given";
};

std::optional<Arguments> lireArguments(int argc, char** argv)
{
    Arguments arguments;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--programme") {
            arguments.programme = argv[i + 1];
        } else if (option == "--autonomie-vraie") {
            arguments.autonomieVraie = std::strtod(argv[i + 1], nullptr);
        } else if (option == "--sans-programme") {
            arguments.sansProgramme = argv[i + 1];
        } else {
            return std::nullopt;
        }
    }
    if (argc % 2 == 0) {
        return std::nullopt;
    }
    return arguments;
}

}  // namespace

int main(int argc, char** argv)
{
    const bool horlogeInterceptee = intercepterHorloge();
    // The phases of long logs alone.
    if (argc == 2 && std::strcmp(argv[1], "--phases-seules") == 0) {
        std::setvbuf(stdout, nullptr, _IOLBF, 0);
        std::printf("couverture_phases_min_pct %.1f\n", mesurerPhases());
        return 0;
    }
    // The holes of logs with a sleep in them alone.
    if (argc == 2 && std::strcmp(argv[1], "--veilles-seules") == 0) {
        std::setvbuf(stdout, nullptr, _IOLBF, 0);
        std::printf("couverture_veilles_min_pct %.1f\n", mesurerVeilles());
        return 0;
    }
    // The percent-only interval alone.
    if (argc == 2 && std::strcmp(argv[1], "--pourcentage-seul") == 0) {
        std::setvbuf(stdout, nullptr, _IOLBF, 0);
        std::printf("couverture_pourcentage_min_pct %.1f\n", mesurerPourcentageSeul());
        return 0;
    }
    // The stated interval and the stopping rule alone.
    if (argc == 2 && std::strcmp(argv[1], "--intervalle-seul") == 0) {
        std::setvbuf(stdout, nullptr, _IOLBF, 0);
        const ResumeIntervalle intervalle = mesurerIntervalle();
        std::printf("couverture_min_pct %.1f arret_p50_s %.0f ratio_limite_p50 %.2f\n", intervalle.couvertureMin,
                    intervalle.arretP50, pireRapport(intervalle));
        return 0;
    }
    // The simulations alone: what tuning the estimator needs, in a minute.
    if (argc == 2 && std::strcmp(argv[1], "--simulation-seule") == 0) {
        std::setvbuf(stdout, nullptr, _IOLBF, 0);
        mesurerPrecision();
        const ResumeIntervalle intervalle = mesurerIntervalle();
        std::printf("couverture_min_pct %.1f arret_p50_s %.0f ratio_limite_p50 %.2f\n", intervalle.couvertureMin,
                    intervalle.arretP50, pireRapport(intervalle));
        mesurerComparaison();
        std::printf("couverture_usure_min_pct %.1f\n", mesurerUsure());
        return 0;
    }
    // The analysis of long logs alone, the program's when given: no battery needed.
    if (argc >= 2 && argc <= 3 && std::strcmp(argv[1], "--journaux-seuls") == 0) {
        std::setvbuf(stdout, nullptr, _IOLBF, 0);
        const char* programme = argc == 3 ? argv[2] : nullptr;
        const double analyseMs = mesurerAnalyse(programme);
        const Mois mois = mesurerMois(programme);
        std::printf("analyse_ms %.1f mois_rss_kib %.0f mois_cpu_ms %.0f\n", analyseMs, mois.rssKib, mois.cpuMs);
        return 0;
    }
    const auto arguments = lireArguments(argc, argv);
    if (!arguments || !horlogeInterceptee) {
        std::fprintf(stderr,
                     "usage: bench_charge [--programme PATH/autonomie --autonomie-vraie MIN] [--sans-programme "
                     "RAISON]\n");
        return 2;
    }
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const auto [pire, passes] = mesurerLesBoucles();
    const double synchronisationP95 = mesurerEchantillonneur(processeursEnLigne());
    const double lectureP50 = mesurerLecture();

    const Precision precision = mesurerPrecision();
    const ResumeIntervalle intervalle = mesurerIntervalle();
    const double couvertureDifference = mesurerComparaison();
    const double couvertureUsure = mesurerUsure();
    const double couverturePhases = mesurerPhases();
    const double couvertureVeilles = mesurerVeilles();
    const double couverturePourcentage = mesurerPourcentageSeul();

    std::optional<Programme> programme;
    if (arguments->programme != nullptr) {
        programme = mesurerDemarrage(arguments->programme);
    }
    if (programme) {
        std::printf("\nprogram: start-up to the first prompt %.2f ms (median of 21), peak resident memory %ld KiB\n",
                    programme->demarrageMs, programme->rssKib);
        mesurerPrecis(arguments->programme, arguments->autonomieVraie);
        mesurerCoeurs(arguments->programme);
    } else {
        std::printf("\nprogram: not measured (%s)\n",
                    arguments->programme != nullptr ? "it did not start or answer" : arguments->sansProgramme.c_str());
    }

    const char* programmeLance = arguments->programme != nullptr && programme ? arguments->programme : nullptr;
    const double analyseMs = mesurerAnalyse(programmeLance);
    const Mois mois = mesurerMois(programmeLance);

    char demarrage[32] = "nan";
    char memoire[32] = "nan";
    if (programme) {
        std::snprintf(demarrage, sizeof demarrage, "%.2f", programme->demarrageMs);
        std::snprintf(memoire, sizeof memoire, "%ld", programme->rssKib);
    }
    std::printf(
        "cpu/wall %.3f overshoot_ms %.3f passes_per_s %.0f startup_ms %s rss_kib %s precis_p95_pct %.1f "
        "seed_p95_pct %.1f sync_p95_ms %.2f analyse_ms %.1f couverture_min_pct %.1f arret_p50_s %.0f "
        "couverture_difference_min_pct %.1f ratio_limite_p50 %.2f lecture_us_p50 %.0f couverture_usure_min_pct %.1f "
        "mois_rss_kib %.0f mois_cpu_ms %.0f couverture_phases_min_pct %.1f couverture_veilles_min_pct %.1f "
        "couverture_pourcentage_min_pct %.1f\n",
        pire.cpuSurMur, pire.depassementMs, passes, demarrage, memoire, precision.precisP95, precision.originalP95,
        synchronisationP95, analyseMs, intervalle.couvertureMin, intervalle.arretP50, couvertureDifference,
        pireRapport(intervalle), lectureP50, couvertureUsure, mois.rssKib, mois.cpuMs, couverturePhases,
        couvertureVeilles, couverturePourcentage);
    return 0;
}
