// How late the load's sampler comes after each whole second, and what
// writing and syncing the log's line costs it.
#include "echantillonneur.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "batterie/batterie.h"
#include "charge/charge.h"
#include "commandes/deroulement.h"
#include "commun.h"
#include "mesure/journal.h"

namespace {

// How late the sampler's calls come after their whole second, in seconds,
// on the real load with coeurs processors busy; the first and last calls,
// which come as the load begins and ends, are left out.
std::vector<double> mesurerRetards(int delai, int coeurs)
{
    std::vector<double> retards;
    occuper(delai, coeurs, [&retards, delai](double ecoule, std::optional<double>) {
        const double seconde = std::floor(ecoule);
        if (seconde >= 1 && seconde < delai) {
            retards.push_back(ecoule - seconde);
        }
        return false;
    });
    return retards;
}

struct Echantillonneur {
    std::vector<double> retards;    // s, as mesurerRetards
    std::vector<double> ecritures;  // s that writing and syncing each line took
    int erreur = 0;                 // errno of the log's failure
};

// The same with the counters read, as the program does for its log, and,
// when chemin is given, each reading's line written to the log there and
// synced before the next, by the program's own log.
Echantillonneur mesurerRetardsAvecJournal(int delai, int coeurs, const char* chemin)
{
    Echantillonneur mesure;
    Journal journal;
    if (chemin != nullptr && (mesure.erreur = ouvrirJournal(journal, chemin)) != 0) {
        return mesure;
    }
    const auto observer = [&](double ecoule, const std::vector<Releve>& releves) {
        const double seconde = std::floor(ecoule);
        if (seconde >= 1 && seconde < delai) {
            mesure.retards.push_back(ecoule - seconde);
        }
        if (journal.ouvert) {
            const auto debut = Horloge::now();
            ecrireJournal(journal, releves.back());
            mesure.ecritures.push_back(secondesDepuis(debut));
        }
        return false;
    };
    executerCharge<Releve>(delai, coeurs, releverCommeLeJournal, observer);
    if (journal.ouvert) {
        mesure.erreur = fermerJournal(journal);
        std::remove(chemin);
    }
    return mesure;
}

void afficherRetards(const std::string& nom, const std::vector<double>& retards, const char* quoi = "calls")
{
    if (retards.empty()) {
        std::printf("  %-36s no %s\n", nom.c_str(), quoi);
        return;
    }
    std::printf("  %-36s %3zu %s: p50 %.3f ms, p95 %.3f ms, max %.3f ms\n", nom.c_str(), retards.size(), quoi,
                quantile(retards, 0.5) * 1000, quantile(retards, 0.95) * 1000,
                *std::max_element(retards.begin(), retards.end()) * 1000);
}

// The sampler reading the counters, without a log and with one synced on
// each line, in the build directory (beside this program) and in /tmp when
// that is another file system; returns the p95 of a line's write and sync.
double mesurerJournalSynchronise(int processeurs)
{
    std::printf(
        "\nsampler with the counters read: lateness without a log, and with each line written and\n"
        "synced (fdatasync) before the next reading; then how long each line's write and sync took\n");
    std::string ici = "bench_journal.csv";
    if (char chemin[4096]; readlink("/proc/self/exe", chemin, sizeof chemin - 1) > 0) {
        chemin[sizeof chemin - 1] = '\0';
        ici = std::string(chemin, std::strrchr(chemin, '/') + 1) + ici;
    }
    std::printf("  (the log: %s", ici.c_str());
    std::vector<std::pair<std::string, std::string>> chemins{{"build dir", ici}};
    struct stat dossierIci {};
    struct stat dossierTmp {};
    if (stat(ici.substr(0, ici.rfind('/') + 1).c_str(), &dossierIci) == 0 && stat("/tmp", &dossierTmp) == 0 &&
        dossierIci.st_dev != dossierTmp.st_dev) {
        chemins.emplace_back("/tmp", "/tmp/bench_journal.csv");
        std::printf(", and /tmp/bench_journal.csv)\n");
    } else {
        std::printf("; /tmp is on the same file system)\n");
    }
    std::vector<double> ecritures;
    for (const int coeurs : {1, processeurs}) {
        const std::string occupes = coeurs == 1 ? "1 core busy" : "all " + std::to_string(coeurs) + " cores busy";
        afficherRetards("no log, " + occupes, mesurerRetardsAvecJournal(10, coeurs, nullptr).retards);
        for (const auto& [dossier, chemin] : chemins) {
            const Echantillonneur mesure = mesurerRetardsAvecJournal(10, coeurs, chemin.c_str());
            const std::string nom = "log in " + dossier + ", " + occupes;
            if (mesure.erreur != 0) {
                std::printf("  %-36s the log failed: %s\n", nom.c_str(), std::strerror(mesure.erreur));
                continue;
            }
            afficherRetards(nom, mesure.retards);
            afficherRetards("  its write and sync", mesure.ecritures, "lines");
            ecritures.insert(ecritures.end(), mesure.ecritures.begin(), mesure.ecritures.end());
        }
    }
    return quantile(ecritures, 0.95) * 1000;
}

}  // namespace

double mesurerEchantillonneur(int processeurs)
{
    std::printf("\nsampler: lateness of its calls after each whole second, on the real load, 10 s each\n");
    afficherRetards("1 core busy", mesurerRetards(10, 1));
    afficherRetards("all " + std::to_string(processeurs) + " cores busy", mesurerRetards(10, processeurs));
    return mesurerJournalSynchronise(processeurs);
}
