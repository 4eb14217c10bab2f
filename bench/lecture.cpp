// The cost of one read of the batteries, as the sampler does it.
#include "lecture.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <vector>

#include "batterie/batteries.h"
#include "commun.h"

namespace {

// Reads follow each other with no pause, faster than any cache_time the driver reports, so as the
// printed note says, most may return cached values.
constexpr int lecturesChronometrees = 200;

}  // namespace

double mesurerLecture()
{
    std::vector<double> durees;
    int avecCompteurs = 0;
    for (int i = 0; i < lecturesChronometrees; ++i) {
        const auto debut = Horloge::now();
        const Releve releve = lireReleve();
        // secondesDepuis gives seconds; stored in µs.
        durees.push_back(secondesDepuis(debut) * 1e6);
        // A read counts when it carries either an energy or a charge counter.
        avecCompteurs += releve.energie || releve.charge ? 1 : 0;
    }
    std::printf("\nthe program's read of the batteries (lireReleve, as the sampler calls it), %d in a row\n",
                lecturesChronometrees);
    std::printf("  p50 %.1f us, p95 %.1f us, max %.1f us (%d of them with counters)\n", quantile(durees, 0.5),
                quantile(durees, 0.95), *std::max_element(durees.begin(), durees.end()), avecCompteurs);
    std::ifstream cache("/sys/module/battery/parameters/cache_time");
    long millisecondes = 0;
    // A missing file or a value that does not parse both lead to the no-driver message.
    if (cache >> millisecondes) {
        std::printf("  ACPI battery driver: cache_time %ld ms\n", millisecondes);
    } else {
        std::printf("  no ACPI battery driver loaded\n");
    }
    std::printf(
        "  (on ACPI the kernel answers a read within cache_time of the last one from its cache: reading\n"
        "  faster than that returns the same values)\n");
    return quantile(durees, 0.5);
}
