// How long the analysis of a day's log takes, in the process and as the
// program runs it.
#include "journee.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "commandes/examen.h"
#include "commun.h"
#include "mesure/analyse.h"
#include "mesure/journal.h"
#include "rapport/graphique.h"
#include "support/jauge_simulee.h"

namespace {

constexpr int secondesParJour = 86400;
constexpr int secondesParMois = 31 * secondesParJour;
// Compared in bytes with the larger peak of the two month runs, after rssKib is multiplied by
// 1024.
constexpr double limiteMoisOctets = 300e6;
// The bound that mesurerAnalyse's result is checked against: the program's processor time when it
// ran, otherwise the in-process read and analysis time.
constexpr double limiteAnalyseMs = 200.0;
constexpr int essaisAnalyse = 5;

// A day's log as the program writes it, one reading a second: a full 50 Wh
// battery whose gauge updates every 8 s, at 1.5 W, then 0.9 W, then 2.7 W,
// so that the analysis finds its phases.
std::string journalDUneJournee()
{
    JaugeSimulee jauge;
    jauge.depart = jauge.pleine;
    // In µWh per second: 1.5e6 / 3600 ≈ 416.7, which is 1.5 W.
    jauge.parSeconde = 1.5e6 / 3600;
    jauge.periode = 8.0;
    // Each pair is a start in seconds and a factor on parSeconde: 1.5 W × 0.6 = 0.9 W from 20000
    // s, and 1.5 W × 1.8 = 2.7 W from 50000 s.
    jauge.regimes = {{0.0, 1.0}, {20000.0, 0.6}, {50000.0, 1.8}};
    std::string texte = enteteJournal();
    // t runs from 0 to 86399, so the log holds 86400 lines after its header.
    for (int t = 0; t < secondesParJour; ++t) {
        texte += ligneJournal(releveA(jauge, t));
    }
    return texte;
}

}  // namespace

double mesurerAnalyse(const char* programme)
{
    const std::string texte = journalDUneJournee();
    // mkstemp rewrites the XXXXXX in place, so the template must be a writable array; chemin then
    // names the file for the reads, for the program and for unlink.
    char chemin[] = "/tmp/bench_journal_XXXXXX";
    const int fd = mkstemp(chemin);
    // A short write counts as a failure, the same as an error return.
    const bool ecrit = fd >= 0 && write(fd, texte.data(), texte.size()) == static_cast<ssize_t>(texte.size());
    // The descriptor is closed whatever the write did, before the file is read back by name.
    if (fd >= 0) {
        close(fd);
    }
    if (!ecrit) {
        std::printf("\nanalysis of a day's log: not measured (no temporary file)\n");
        unlink(chemin);
        // NaN tells the caller that nothing was measured.
        return std::nan("");
    }
    std::vector<double> lecture;
    std::vector<double> analyse;
    std::vector<double> graphique;
    std::size_t releves = 0;
    std::size_t phases = 0;
    // Each trial times reading, analysis and chart from their own start instants, so no stage's
    // time includes another's.
    for (int essai = 0; essai < essaisAnalyse; ++essai) {
        const auto debut = Horloge::now();
        LectureJournal lu;
        lireJournalFichier(chemin, lu);
        lecture.push_back(millisecondesDepuis(debut));
        const auto milieu = Horloge::now();
        const AnalyseJournal resultat = analyserJournal(lu.journal);
        analyse.push_back(millisecondesDepuis(milieu));
        const auto dessin = Horloge::now();
        // The chart is only timed; its text is not written anywhere.
        const std::string svg = dessinerGraphique(lu.journal, resultat);
        graphique.push_back(millisecondesDepuis(dessin));
        releves = resultat.nombreReleves;
        // Taken from the last trial; 0 phases when the analysis gave no result.
        phases = resultat.mesure.resultat ? resultat.mesure.resultat->phases.size() : 0;
    }
    std::printf("\nanalysis of a day's log: %zu readings, %.1f MB, %zu phases found (limit %.0f ms), median of %d\n",
                releves, static_cast<double>(texte.size()) / 1e6, phases, limiteAnalyseMs, essaisAnalyse);
    std::printf("  in the process: read and parse %.1f ms, analysis %.1f ms, chart %.1f ms\n", quantile(lecture, 0.5),
                quantile(analyse, 0.5), quantile(graphique, 0.5));
    // The chart's time is left out, since --analyser alone does not draw it.
    double resultat = quantile(lecture, 0.5) + quantile(analyse, 0.5);
    if (programme != nullptr) {
        const std::string svg = std::string(chemin) + ".svg";
        std::vector<double> seul;
        std::vector<double> seulMur;
        std::vector<double> avecGraphique;
        for (int essai = 0; essai < essaisAnalyse; ++essai) {
            const auto a = executer({programme, "--analyser", chemin});
            // The second run writes its chart beside the temporary log, under the same name with
            // .svg added.
            const auto b = executer({programme, "--analyser", chemin, "--graphique", svg});
            // A failure of either run in any trial abandons all of them: seul is cleared, so
            // resultat keeps its in-process value and no program line is printed.
            if (!a || !b || a->statut != 0 || b->statut != 0) {
                std::printf("  the program: not measured (it did not run to its end)\n");
                seul.clear();
                break;
            }
            // cpu and mur come in seconds and are kept in ms.
            seul.push_back(a->cpu * 1000.0);
            seulMur.push_back(a->mur * 1000.0);
            avecGraphique.push_back(b->cpu * 1000.0);
        }
        if (!seul.empty()) {
            // Once the program has run, the returned value becomes the median processor time of
            // --analyser alone.
            resultat = quantile(seul, 0.5);
            std::printf(
                "  the program, whole process: --analyser %.1f ms of processor (%.1f ms wall), with --graphique "
                "%.1f ms of processor\n",
                resultat, quantile(seulMur, 0.5), quantile(avecGraphique, 0.5));
        }
        // The chart file is removed whether or not the runs succeeded.
        unlink(svg.c_str());
    }
    std::printf("  %s the limit\n", resultat < limiteAnalyseMs ? "within" : "OVER");
    unlink(chemin);
    return resultat;
}

namespace {

// A month's log, 2,678,400 readings a second apart, the most a log may hold:
// a 99 Wh battery drained from full over the month, at 0.12 W, then 0.10 W,
// then 0.14 W, its counter in 1 µWh steps updated every second, so that each
// reading is a change point and the phases have them all to cut. Written a
// piece at a time: the benchmark does not hold its 100 MB.
bool ecrireUnMois(int fd, std::size_t& octets)
{
    JaugeSimulee jauge;
    // In µWh, as parSeconde: 99e6 is 99 Wh.
    jauge.pleine = 99e6;
    jauge.depart = jauge.pleine;
    jauge.parSeconde = 0.12e6 / 3600;
    jauge.pas = 1.0;
    jauge.periode = 1.0;
    // With 0.12 W over the first 250 h, 0.102 W over the next 250 h and 0.144 W over the last 244
    // h, about 90.6 Wh is drawn, under the 99 Wh it starts with.
    jauge.regimes = {{0.0, 1.0}, {900000.0, 0.85}, {1800000.0, 1.2}};
    std::string texte = enteteJournal();
    octets = 0;
    for (int t = 0; t < secondesParMois; ++t) {
        texte += ligneJournal(releveA(jauge, t));
        // The buffer is flushed once it reaches 1 MiB (1,048,576 bytes), and at the last reading
        // so that the final partial piece is written too.
        if (texte.size() >= (std::size_t{1} << 20) || t + 1 == secondesParMois) {
            if (write(fd, texte.data(), texte.size()) != static_cast<ssize_t>(texte.size())) {
                return false;
            }
            // octets counts only what was written, and is what the caller reports as the log's
            // size.
            octets += texte.size();
            texte.clear();
        }
    }
    return true;
}

}  // namespace

Mois mesurerMois(const char* programme)
{
    // Both fields stay NaN on each path that returns before measuring.
    Mois mois{std::nan(""), std::nan("")};
    // The month is measured only through the program's own process, since only that gives a peak
    // resident memory.
    if (programme == nullptr) {
        std::printf("\nanalysis of a month's log: not measured (no program)\n");
        return mois;
    }
    char chemin[] = "/tmp/bench_mois_XXXXXX";
    const int fd = mkstemp(chemin);
    std::size_t octets = 0;
    const bool ecrit = fd >= 0 && ecrireUnMois(fd, octets);
    if (fd >= 0) {
        close(fd);
    }
    if (!ecrit) {
        std::printf("\nanalysis of a month's log: not measured (no temporary file)\n");
        unlink(chemin);
        return mois;
    }
    const std::string svg = std::string(chemin) + ".svg";
    const auto seul = executer({programme, "--analyser", chemin});
    const auto avecGraphique = executer({programme, "--analyser", chemin, "--graphique", svg});
    // Both files are removed right after the two runs, before their outcome is checked, so the
    // failure path below leaves none behind.
    unlink(svg.c_str());
    unlink(chemin);
    std::printf(
        "\nanalysis of a month's log: %d readings, %.1f MB, each a change of the counter (limit %.0f MB of "
        "memory)\n",
        secondesParMois, static_cast<double>(octets) / 1e6, limiteMoisOctets / 1e6);
    if (!seul || !avecGraphique || seul->statut != 0 || avecGraphique->statut != 0) {
        std::printf("  the program: not measured (it did not run to its end)\n");
        return mois;
    }
    for (const auto& [nom, execution] :
         {std::pair{"--analyser", *seul}, std::pair{"with --graphique", *avecGraphique}}) {
        std::printf("  %-16s peak resident memory %.1f MB, %.2f s of processor (%.2f s wall)\n", nom,
                    static_cast<double>(execution.rssKib) * 1024 / 1e6, execution.cpu, execution.mur);
    }
    const long pire = std::max(seul->rssKib, avecGraphique->rssKib);
    std::printf("  %s the limit\n", static_cast<double>(pire) * 1024 < limiteMoisOctets ? "within" : "OVER");
    // The peak is the worse of the two runs, while the processor time is that of --analyser alone.
    mois.rssKib = static_cast<double>(pire);
    mois.cpuMs = seul->cpu * 1000.0;
    return mois;
}
