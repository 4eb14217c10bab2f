// How long the analysis of a day's log takes, in the process and as the
// program runs it.
#include "journee.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "commandes/examen.h"
#include "commun.h"
#include "mesure/analyse.h"
#include "mesure/journal.h"
#include "rapport/graphique.h"
#include "support/jauge_simulee.h"

namespace {

constexpr int secondesParJour = 86400;
constexpr double limiteAnalyseMs = 200.0;
constexpr int essaisAnalyse = 5;

// A day's log as the program writes it, one reading a second: a full 50 Wh
// battery whose gauge updates every 8 s, at 1.5 W, then 0.9 W, then 2.7 W,
// so that the analysis finds its phases.
std::string journalDUneJournee()
{
    JaugeSimulee jauge;
    jauge.depart = jauge.pleine;
    jauge.parSeconde = 1.5e6 / 3600;
    jauge.periode = 8.0;
    jauge.regimes = {{0.0, 1.0}, {20000.0, 0.6}, {50000.0, 1.8}};
    std::string texte = enteteJournal();
    for (int t = 0; t < secondesParJour; ++t) {
        texte += ligneJournal(releveA(jauge, t));
    }
    return texte;
}

}  // namespace

double mesurerAnalyse(const char* programme)
{
    const std::string texte = journalDUneJournee();
    char chemin[] = "/tmp/bench_journal_XXXXXX";
    const int fd = mkstemp(chemin);
    const bool ecrit = fd >= 0 && write(fd, texte.data(), texte.size()) == static_cast<ssize_t>(texte.size());
    if (fd >= 0) {
        close(fd);
    }
    if (!ecrit) {
        std::printf("\nanalysis of a day's log: not measured (no temporary file)\n");
        unlink(chemin);
        return std::nan("");
    }
    std::vector<double> lecture;
    std::vector<double> analyse;
    std::vector<double> graphique;
    std::size_t releves = 0;
    std::size_t phases = 0;
    for (int essai = 0; essai < essaisAnalyse; ++essai) {
        const auto debut = Horloge::now();
        LectureJournal lu;
        lireJournalFichier(chemin, lu);
        lecture.push_back(millisecondesDepuis(debut));
        const auto milieu = Horloge::now();
        const AnalyseJournal resultat = analyserJournal(lu.journal);
        analyse.push_back(millisecondesDepuis(milieu));
        const auto dessin = Horloge::now();
        const std::string svg = dessinerGraphique(lu.journal, resultat);
        graphique.push_back(millisecondesDepuis(dessin));
        releves = resultat.nombreReleves;
        phases = resultat.mesure.resultat ? resultat.mesure.resultat->phases.size() : 0;
    }
    std::printf("\nanalysis of a day's log: %zu readings, %.1f MB, %zu phases found (limit %.0f ms), median of %d\n",
                releves, static_cast<double>(texte.size()) / 1e6, phases, limiteAnalyseMs, essaisAnalyse);
    std::printf("  in the process: read and parse %.1f ms, analysis %.1f ms, chart %.1f ms\n", quantile(lecture, 0.5),
                quantile(analyse, 0.5), quantile(graphique, 0.5));
    double resultat = quantile(lecture, 0.5) + quantile(analyse, 0.5);
    if (programme != nullptr) {
        const std::string svg = std::string(chemin) + ".svg";
        std::vector<double> seul;
        std::vector<double> seulMur;
        std::vector<double> avecGraphique;
        for (int essai = 0; essai < essaisAnalyse; ++essai) {
            const auto a = executer({programme, "--analyser", chemin});
            const auto b = executer({programme, "--analyser", chemin, "--graphique", svg});
            if (!a || !b || a->statut != 0 || b->statut != 0) {
                std::printf("  the program: not measured (it did not run to its end)\n");
                seul.clear();
                break;
            }
            seul.push_back(a->cpu * 1000.0);
            seulMur.push_back(a->mur * 1000.0);
            avecGraphique.push_back(b->cpu * 1000.0);
        }
        if (!seul.empty()) {
            resultat = quantile(seul, 0.5);
            std::printf(
                "  the program, whole process: --analyser %.1f ms of processor (%.1f ms wall), with --graphique "
                "%.1f ms of processor\n",
                resultat, quantile(seulMur, 0.5), quantile(avecGraphique, 0.5));
        }
        unlink(svg.c_str());
    }
    std::printf("  %s the limit\n", resultat < limiteAnalyseMs ? "within" : "OVER");
    unlink(chemin);
    return resultat;
}
