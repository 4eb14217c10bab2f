// Load and accuracy benchmark.
//
//     bench_charge [--programme PATH/autonomie --autonomie-vraie MIN] [--sans-programme RAISON]
//     bench_charge --simulation-seule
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
//   the process and as the program runs it;
// - the cost of one read of the batteries, as the sampler does it.
//
// The last line sums it up for machines:
//     cpu/wall 0.998 overshoot_ms 0.4 passes_per_s 41000000 startup_ms 1.3 rss_kib 3100
//     precis_p95_pct 1.9 seed_p95_pct 100.0 sync_p95_ms 2.1 analyse_ms 60.0 couverture_min_pct 96 arret_p50_s 108
//     ratio_limite_p50 1.8 lecture_us_p50 40
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "batterie/batteries.h"
#include "charge/charge.h"
#include "commandes/deroulement.h"
#include "commandes/examen.h"
#include "mesure/analyse.h"
#include "mesure/comparaison.h"
#include "mesure/estimation.h"
#include "mesure/journal.h"
#include "mesure/precis.h"
#include "plateforme/processeurs.h"
#include "rapport/graphique.h"
#include "support/jauge_simulee.h"

namespace {

using Horloge = std::chrono::steady_clock;

// The load loop reads the monotonic clock once per pass, through
// clock_gettime; counting the calls here counts its passes, at the price of
// one indirect call per pass. Per thread, so that the sampler's and the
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

double secondesProcesseur(const rusage& usage)
{
    const auto enSecondes = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
    };
    return enSecondes(usage.ru_utime) + enSecondes(usage.ru_stime);
}

double secondesDepuis(Horloge::time_point debut)
{
    return std::chrono::duration<double>(Horloge::now() - debut).count();
}

// The q-quantile of values (0 < q <= 1), nearest rank; NaN when empty.
double quantile(std::vector<double> valeurs, double q)
{
    if (valeurs.empty()) {
        return std::nan("");
    }
    const auto rang = static_cast<std::size_t>(std::ceil(q * static_cast<double>(valeurs.size())));
    const auto position = valeurs.begin() + static_cast<std::ptrdiff_t>(std::max<std::size_t>(rang, 1) - 1);
    std::nth_element(valeurs.begin(), position, valeurs.end());
    return *position;
}

// ---------------------------------------------------------------- load loop

struct Mesure {
    double cpuSurMur;
    double depassementMs;
    double passesParSeconde;  // 0 when not counted
};

Mesure mesurerBoucle(int delai)
{
    rusage avant{};
    getrusage(RUSAGE_SELF, &avant);
    const auto debut = Horloge::now();
    lecturesHorloge = 0;
    boucle(delai);
    const unsigned long long passes = lecturesHorloge;
    const double mur = secondesDepuis(debut);
    rusage apres{};
    getrusage(RUSAGE_SELF, &apres);
    return {(secondesProcesseur(apres) - secondesProcesseur(avant)) / mur, (mur - delai) * 1000.0,
            static_cast<double>(passes) / mur};
}

struct Execution {
    int statut = -1;  // exit status, or -1 when it did not exit normally
    double cpu = 0.0;
    double mur = 0.0;
    std::string sortie;
};

// Runs argv to its end with no input, standard output captured, the error
// stream dropped: its processor time (all its threads and children waited
// for) and the wall time from fork to exit.
std::optional<Execution> executer(const std::vector<std::string>& argv)
{
    int tube[2];
    if (pipe2(tube, O_CLOEXEC) != 0) {
        return std::nullopt;
    }
    std::vector<char*> arguments;
    arguments.reserve(argv.size() + 1);
    for (const auto& argument : argv) {
        arguments.push_back(const_cast<char*>(argument.c_str()));
    }
    arguments.push_back(nullptr);
    const auto debut = Horloge::now();
    const pid_t pid = fork();
    if (pid == 0) {
        const int nul = open("/dev/null", O_RDWR);
        dup2(nul, STDIN_FILENO);
        dup2(tube[1], STDOUT_FILENO);
        dup2(nul, STDERR_FILENO);
        execvp(arguments[0], arguments.data());
        _exit(127);
    }
    close(tube[1]);
    Execution execution;
    char tampon[4096];
    for (ssize_t n = 0; pid > 0 && (n = read(tube[0], tampon, sizeof tampon)) > 0;) {
        execution.sortie.append(tampon, static_cast<std::size_t>(n));
    }
    close(tube[0]);
    int statut = 0;
    rusage usage{};
    if (pid < 0 || wait4(pid, &statut, 0, &usage) != pid) {
        return std::nullopt;
    }
    execution.mur = secondesDepuis(debut);
    execution.cpu = secondesProcesseur(usage);
    execution.statut = WIFEXITED(statut) ? WEXITSTATUS(statut) : -1;
    return execution;
}

// stress-ng's float load on coeurs processors for the same duration,
// measured from outside: processor time of the process and its workers over
// the wall time from start to exit.
std::optional<Mesure> mesurerStressNg(int delai, int coeurs)
{
    const auto execution = executer({"stress-ng", "--cpu", std::to_string(coeurs), "--cpu-method", "float", "--timeout",
                                     std::to_string(delai) + "s"});
    if (!execution || execution->statut != 0) {
        return std::nullopt;
    }
    return Mesure{execution->cpu / execution->mur, (execution->mur - delai) * 1000.0, 0.0};
}

// ------------------------------------------------------------ sampler jitter

// How late the sampler's calls come after their whole second, in seconds,
// on the real load with coeurs processors busy; the first and last calls,
// which come as the load begins and ends, are left out.
std::vector<double> mesurerRetards(int delai, int coeurs)
{
    std::vector<double> retards;
    occuper(delai, coeurs, [&retards, delai](double ecoule) {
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
    executerCharge<Releve>(delai, coeurs, releverCommeLeJournal,
                           [&](double ecoule, const std::vector<Releve>& releves) {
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
                           });
    if (journal.ouvert) {
        mesure.erreur = fermerJournal(journal);
        std::remove(chemin);
    }
    return mesure;
}

// ---------------------------------------------------------------- accuracy

// Lateness of the readings assumed by the simulation: above what the
// sampler shows here, so that the table does not flatter the estimate.
constexpr double gigueSimulee = 0.010;  // s
constexpr int tiragesParCase = 2000;
constexpr double pleineSimulee = 50e6;     // µWh
constexpr double pasJauge = 10e3;          // µWh
constexpr double tensionSimulee = 11.4e6;  // µV

struct Cas {
    double watts;
    double miseAJour;  // s between the gauge's updates
    int duree;         // s
};

// |error| in percent of each estimator over the runs of one case; a run
// with no precise result counts in sansResultat.
struct Erreurs {
    std::vector<double> extremites;
    std::vector<double> moindresCarres;
    std::vector<double> pipeline;
    std::vector<double> original;
    int sansResultat = 0;
};

Erreurs simulerCas(const Cas& cas, std::uint64_t graine)
{
    std::mt19937_64 generateur(graine);
    std::uniform_real_distribution<double> unite(0.0, 1.0);
    JaugeSimulee jauge;
    jauge.pleine = pleineSimulee;
    jauge.parSeconde = cas.watts * 1e6 / 3600.0;  // µWh/s
    jauge.pas = pasJauge;
    jauge.periode = cas.miseAJour;
    jauge.tension = tensionSimulee;
    const double vraie = pleineSimulee / jauge.parSeconde / 60.0;
    const auto ecart = [vraie](double estimation) { return 100.0 * std::abs(estimation - vraie) / vraie; };
    Erreurs erreurs;
    std::vector<Point> points;
    std::vector<Releve> releves;
    for (int tirage = 0; tirage < tiragesParCase; ++tirage) {
        // Anywhere within the 60 % point, and a gauge updating at a random phase.
        jauge.depart = pleineSimulee * (0.60 + 0.01 * unite(generateur));
        jauge.phase = cas.miseAJour * unite(generateur);
        points.clear();
        releves.clear();
        for (int k = 0; k <= cas.duree; ++k) {
            // The first reading as the load begins, the last exactly at its end.
            const double t = k == 0 || k == cas.duree ? k : k + gigueSimulee * unite(generateur);
            releves.push_back(releveA(jauge, t));
            points.push_back(Point{t, releves.back().energie->maintenant});
        }
        const auto extremites = penteExtremites(points);
        const auto moindresCarres = penteMoindresCarres(points);
        const auto mesure = evaluerMesure(releves);
        if (!extremites || !moindresCarres || !mesure.resultat) {
            ++erreurs.sansResultat;
        }
        if (extremites && extremites->parSeconde > 0) {
            erreurs.extremites.push_back(ecart(pleineSimulee / extremites->parSeconde / 60.0));
        }
        if (moindresCarres && moindresCarres->parSeconde > 0) {
            erreurs.moindresCarres.push_back(ecart(pleineSimulee / moindresCarres->parSeconde / 60.0));
        }
        if (mesure.resultat) {
            erreurs.pipeline.push_back(ecart(mesure.resultat->autonomiePleine));
        }
        const int perte = *releves.front().pourcentage - *releves.back().pourcentage;
        if (const auto estimation = calculerEstimation(perte + 1, cas.duree)) {
            erreurs.original.push_back(ecart(static_cast<double>(*estimation)));
        }
    }
    return erreurs;
}

std::string colonnes(const std::vector<double>& valeurs)
{
    if (valeurs.empty()) {
        return "    -     -     -";
    }
    char texte[48];
    std::snprintf(texte, sizeof texte, "%5.1f %5.1f %5.1f", quantile(valeurs, 0.5), quantile(valeurs, 0.95),
                  *std::max_element(valeurs.begin(), valeurs.end()));
    return texte;
}

struct Precision {
    double precisP95;  // evaluerMesure, 15 W, 8 s updates, 120 s
    double originalP95;
};

Precision mesurerPrecision()
{
    std::printf("\naccuracy in simulation: |estimate - true full-battery life| in %%, p50 p95 max over %d runs\n",
                tiragesParCase);
    std::printf("(50 Wh at 60 %%, gauge step 10 mWh at a random phase, a reading each second %.0f ms late at most)\n",
                gigueSimulee * 1000);
    std::printf("%5s %6s %5s  %-17s  %-17s  %-17s  %-17s %6s\n", "W", "update", "test", "ends", "least squares",
                "evaluerMesure", "whole percent", "no est");
    Precision resume{std::nan(""), std::nan("")};
    std::uint64_t graine = 20261211;
    for (const double watts : {5.0, 15.0, 40.0}) {
        for (const double miseAJour : {1.0, 8.0, 15.0, 30.0}) {
            for (const int duree : {60, 120, 300}) {
                const Cas cas{watts, miseAJour, duree};
                const Erreurs e = simulerCas(cas, graine++);
                std::printf("%5.0f %5.0fs %4ds  %s  %s  %s  %s %6d\n", watts, miseAJour, duree,
                            colonnes(e.extremites).c_str(), colonnes(e.moindresCarres).c_str(),
                            colonnes(e.pipeline).c_str(), colonnes(e.original).c_str(), e.sansResultat);
                if (watts == 15.0 && miseAJour == 8.0 && duree == 120) {
                    resume = {quantile(e.pipeline, 0.95), quantile(e.original, 0.95)};
                }
            }
        }
    }
    std::printf(
        "(whole percent: the original estimate, 100 / (loss + 1) x duration / 60 in whole numbers;\n"
        " no est: runs where a precise estimator found fewer than two gauge changes)\n");
    return resume;
}

// ---------------------------------------------------- the stated interval

// How honest the interval of evaluerMesure is, over simulated runs of one
// gauge: the share of results whose interval holds the true life, its
// median half-width, the refusals; and with the program's own stopping rule
// for a precision asked, when the runs stop and how often the truth lies in
// the interval of a run that stopped.
struct Couverture {
    int duree = 0;  // s, of each run
    int resultats = 0;
    int couverts = 0;
    int refus = 0;
    std::vector<double> demiLargeurs;  // %
    int arretes = 0;
    int arretesCouverts = 0;
    std::vector<double> arrets;   // s, the runs that stopped before the end
    std::vector<double> limites;  // s, each run's information limit, infinite when it has none
};

// The truth is the full battery's life at the true mean drain over the
// window measured: a drain that changes has no other.
bool couvre(const ResultatPrecis& r, const JaugeSimulee& jauge)
{
    const double vraie = autonomieVraieEntre(jauge, r.droite.debut, r.droite.fin);
    return r.autonomiePleineMin <= vraie && vraie <= r.autonomiePleineMax;
}

constexpr double precisionDArret = 2.0;  // %, as --precision 2
constexpr int tiragesDArret = 300;       // the stopping rule re-runs the estimator each second
constexpr int tiragesLimite = 200;
constexpr double sansLimite = std::numeric_limits<double>::infinity();

// ------------------------------------------------- the information limit

// How soon the gauge itself allows --precision for certain: someone who knew
// each instant u_k it updates at, and the counter c_k it shows from then,
// would know only that S c_k <= E0 - P u_k < S (c_k + 1). The slopes P of
// the lines through every band so far span [pMin, pMax], the narrowest
// certain interval; eliminating E0 leaves one bound per pair of updates, so
// the pairs give it exactly. Readings taken each second know less.

// The gauge's step as the model rounds to it.
double pasDuModele(const JaugeSimulee& jauge)
{
    return jauge.defaut == Defaut::pourcentage ? jauge.pleine / 100.0 : jauge.pas;
}

// The instants of the gauge's updates, from the one whose counter the first
// reading shows to the end of the run.
std::vector<double> instantsDeMiseAJour(const JaugeSimulee& jauge, int duree)
{
    const double premiere = jauge.phase + jauge.periode * std::floor(-jauge.phase / jauge.periode);
    std::vector<double> instants{premiere};
    if (jauge.defaut != Defaut::irreguliere) {
        for (int k = 1; premiere + k * jauge.periode <= duree; ++k) {
            instants.push_back(premiere + k * jauge.periode);
        }
        return instants;
    }
    // Drawn at random 3 to 25 s apart from phase on: found where the counter
    // changes, which at 15 W on 10 mWh steps it does at every update. A
    // scan finer than the shortest gap, then halving to the instant.
    constexpr double balayage = 0.5;  // s
    for (double a = premiere; a < duree;) {
        const double b = std::min(a + balayage, static_cast<double>(duree));
        const double avant = compteurA(jauge, a);
        if (compteurA(jauge, b) != avant) {
            double bas = a;
            double haut = b;
            for (int i = 0; i < 60 && haut - bas > 1e-9; ++i) {
                const double milieu = (bas + haut) / 2;
                (compteurA(jauge, milieu) == avant ? bas : haut) = milieu;
            }
            instants.push_back(haut);
            a = haut;
        } else {
            a = b;
        }
    }
    return instants;
}

// The first instant (s from the first reading) at which the certain
// interval's half-width is within --precision of the true drain; infinite
// when that never comes in duree s, or when no steady line passes through
// what the gauge showed over the whole run (a recalibration, a drain that
// changes, a voltage that moves the counter).
double limiteDInformation(const JaugeSimulee& jauge, int duree)
{
    const double pas = pasDuModele(jauge);
    const double voulue = precisionDArret / 100.0 * jauge.parSeconde;
    const double tolerance = 1e-9 * jauge.parSeconde;  // rounding of the model's own sums
    // Read a hair after each update: at the instant itself, rounding may
    // still show the one before.
    constexpr double apres = 1e-6;  // s
    const std::vector<double> instants = instantsDeMiseAJour(jauge, duree);
    std::vector<double> compteurs;
    compteurs.reserve(instants.size());
    double pMin = -sansLimite;
    double pMax = sansLimite;
    double limite = sansLimite;
    for (std::size_t j = 0; j < instants.size(); ++j) {
        const double c = compteurA(jauge, instants[j] + apres);
        for (std::size_t i = 0; i < j; ++i) {
            const double ecart = instants[j] - instants[i];
            pMax = std::min(pMax, (compteurs[i] + pas - c) / ecart);
            pMin = std::max(pMin, (compteurs[i] - c - pas) / ecart);
        }
        compteurs.push_back(c);
        if (pMin > pMax + tolerance) {
            return sansLimite;
        }
        if (limite == sansLimite && (pMax - pMin) / 2 <= voulue) {
            limite = std::max(instants[j], 0.0);
        }
    }
    return limite;
}

// How the program's sampler reads the gauge: once a second, directly, or
// through the ACPI driver's cache, which answers from its last read for 1 s:
// a reading that comes a hair early by the driver's clock gets the one of a
// second ago.
enum class Lecture { uneParSeconde, cacheAcpi };

struct Lecteur {
    Lecture lecture = Lecture::uneParSeconde;
    double rafraichie = -1e9;  // s, the driver's last read (cacheAcpi)
};

// Second k's reading, as the sampler takes it.
void lireSeconde(const JaugeSimulee& jauge, int k, int duree, Lecteur& lecteur, std::mt19937_64& generateur,
                 std::vector<Releve>& releves)
{
    std::uniform_real_distribution<double> unite(0.0, 1.0);
    const double t = k == 0 || k == duree ? k : k + gigueSimulee * unite(generateur);
    switch (lecteur.lecture) {
        case Lecture::uneParSeconde:
            releves.push_back(releveA(jauge, t));
            break;
        case Lecture::cacheAcpi: {
            constexpr double cache = 1.0;  // s, cache_time's default
            if (t - lecteur.rafraichie >= cache) {
                lecteur.rafraichie = t;
            }
            Releve releve = releveA(jauge, lecteur.rafraichie);
            releve.instant = t;
            releves.push_back(releve);
            break;
        }
    }
}

Couverture simulerIntervalle(JaugeSimulee jauge, int duree, std::uint64_t graine, int tirages,
                             Lecture lecture = Lecture::uneParSeconde)
{
    std::mt19937_64 generateur(graine);
    std::uniform_real_distribution<double> unite(0.0, 1.0);
    const double periode = jauge.periode;
    Couverture c;
    c.duree = duree;
    std::vector<Releve> releves;
    for (int tirage = 0; tirage < tirages; ++tirage) {
        jauge.depart = jauge.pleine * (0.60 + 0.01 * unite(generateur));
        jauge.phase = periode * unite(generateur);
        jauge.graine = generateur();
        if (tirage < tiragesLimite) {
            c.limites.push_back(limiteDInformation(jauge, duree));
        }
        releves.clear();
        bool arrete = false;
        Lecteur lecteur{lecture, -1e9};
        for (int k = 0; k <= duree; ++k) {
            lireSeconde(jauge, k, duree, lecteur, generateur, releves);
            // The stopping rule runs as each second's reading comes.
            const double t = releves.back().instant;
            if (tirage < tiragesDArret && !arrete && k < duree) {
                const MesurePrecise enCours = evaluerMesure(releves);
                if (precisionAtteinte(enCours, t, precisionDArret)) {
                    arrete = true;
                    ++c.arretes;
                    c.arrets.push_back(t);
                    c.arretesCouverts += couvre(*enCours.resultat, jauge) ? 1 : 0;
                }
            }
        }
        const MesurePrecise mesure = evaluerMesure(releves);
        if (!mesure.resultat) {
            ++c.refus;
            continue;
        }
        ++c.resultats;
        c.couverts += couvre(*mesure.resultat, jauge) ? 1 : 0;
        c.demiLargeurs.push_back(mesure.resultat->incertitude);
    }
    return c;
}

double pourcent(int part, int tout)
{
    return tout > 0 ? 100.0 * part / tout : std::nan("");
}

// Our median stop over the information limit's: how much longer the
// program's rule waits than what the gauge allows. Infinite when the rule
// never stops where the limit comes; NaN without a limit.
double rapportALaLimite(const Couverture& c)
{
    const double limite = quantile(c.limites, 0.5);
    if (!std::isfinite(limite) || limite <= 0) {
        return std::nan("");
    }
    return c.arrets.empty() ? sansLimite : quantile(c.arrets, 0.5) / limite;
}

// The ratio as the tables show it: a rule that never stopped waited more
// than the whole run.
std::string texteRapport(const Couverture& c)
{
    const double rapport = rapportALaLimite(c);
    char texte[32] = "-";
    if (std::isinf(rapport)) {
        std::snprintf(texte, sizeof texte, ">%.2f", c.duree / quantile(c.limites, 0.5));
    } else if (!std::isnan(rapport)) {
        std::snprintf(texte, sizeof texte, "%.2f", rapport);
    }
    return texte;
}

// One of the cells where the rule's stop is set against the limit.
struct CaseIdeale {
    std::string nom;
    double limite;
    double arretP50;
    double arretP95;
    double rapport;
    std::string texte;  // the ratio as shown
};

struct ResumeIntervalle {
    double couvertureMin = 100.0;    // %, over every cell and model with results
    double arretP50 = std::nan("");  // s, 15 W, 8 s updates, 300 s at most
    std::vector<CaseIdeale> casIdeaux;
};

// The worst of the ideal cells' ratios: infinite when the rule stops in one
// of them no more, NaN when one has no limit, so that neither is passed over.
double pireRapport(const ResumeIntervalle& resume)
{
    double pire = resume.casIdeaux.empty() ? std::nan("") : 0.0;
    for (const CaseIdeale& cas : resume.casIdeaux) {
        if (std::isnan(cas.rapport)) {
            return cas.rapport;
        }
        pire = std::max(pire, cas.rapport);
    }
    return pire;
}

std::string enSecondes(double valeur, const char* format)
{
    if (!std::isfinite(valeur)) {
        return "-";
    }
    char texte[32];
    std::snprintf(texte, sizeof texte, format, valeur);
    return texte;
}

void afficherCouverture(const char* nom, const Couverture& c, int tirages, ResumeIntervalle& resume)
{
    const double couverture = pourcent(c.couverts, c.resultats);
    if (c.resultats > 0) {
        resume.couvertureMin = std::min(resume.couvertureMin, couverture);
    }
    // Runs that stop once sure enough are as honest, or the figure says not.
    if (c.arretes >= 20) {
        resume.couvertureMin = std::min(resume.couvertureMin, pourcent(c.arretesCouverts, c.arretes));
    }
    std::printf("%-26s %8.1f %7.1f %6d   %7.0f %7.0f %6d/%-4d %8.1f %7s %6s\n", nom, couverture,
                quantile(c.demiLargeurs, 0.5), c.refus, quantile(c.arrets, 0.5), quantile(c.arrets, 0.95), c.arretes,
                std::min(tirages, tiragesDArret), pourcent(c.arretesCouverts, c.arretes),
                enSecondes(quantile(c.limites, 0.5), "%.0f").c_str(), texteRapport(c).c_str());
}

void retenirCaseIdeale(const char* nom, const Couverture& c, ResumeIntervalle& resume)
{
    resume.casIdeaux.push_back({nom, quantile(c.limites, 0.5), quantile(c.arrets, 0.5), quantile(c.arrets, 0.95),
                                rapportALaLimite(c), texteRapport(c)});
}

// Every model of a real gauge's fault, as the interval's and the
// comparison's tables run them.
constexpr std::pair<Defaut, const char*> modelesDeJauge[] = {
    {Defaut::aucun, "ideal steps"},
    {Defaut::pourcentage, "percent in disguise"},
    {Defaut::tensionBruitee, "charge x noisy voltage"},
    {Defaut::recalibrage, "recalibrated up once"},
    {Defaut::irreguliere, "updates 3 to 25 s apart"},
    {Defaut::lectureRatee, "a read fails now and then"},
    {Defaut::tensionQuiBaisse, "charge, voltage sags"},
    {Defaut::deuxBatteries, "second battery empty"},
    {Defaut::recalibrageBas, "recalibrated down once"},
    {Defaut::changeDeRegime, "15 W then 8 W halfway"},
    {Defaut::rafale, "turbo, then throttled"},
    {Defaut::controleur, "polled by a controller"},
};

// The model at watts, 10 mWh steps every 8 s; a drain that changes does so
// halfway through a test of duree seconds.
JaugeSimulee jaugeDuModele(Defaut defaut, double watts, int duree)
{
    JaugeSimulee jauge;
    jauge.defaut = defaut;
    jauge.pleine = pleineSimulee;
    jauge.parSeconde = watts * 1e6 / 3600.0;
    jauge.pas = pasJauge;
    jauge.periode = 8.0;
    jauge.tension = tensionSimulee;
    jauge.bascule = duree / 2.0;
    if (defaut == Defaut::controleur) {
        // A gauge updating every 1.02 s behind a controller that polls it
        // every second: the changes fall on the controller's clock, each up
        // to one of the gauge's updates old, the age sliding as the clocks do.
        jauge.periode = 1.02;
    }
    if (defaut == Defaut::tensionQuiBaisse) {
        // Charge counters: the same battery in µAh.
        jauge.unite = Unite::charge;
        jauge.pleine = pleineSimulee / tensionSimulee * 1e6;
        jauge.parSeconde = jauge.parSeconde / tensionSimulee * 1e6;
        jauge.pas = 1e3;
    }
    return jauge;
}

// One simulated run of duree seconds, read each second a little late.
std::vector<Releve> releverSimulation(JaugeSimulee& jauge, int duree, std::mt19937_64& generateur)
{
    std::uniform_real_distribution<double> unite(0.0, 1.0);
    jauge.depart = jauge.pleine * (0.60 + 0.01 * unite(generateur));
    jauge.phase = jauge.periode * unite(generateur);
    jauge.graine = generateur();
    std::vector<Releve> releves;
    for (int k = 0; k <= duree; ++k) {
        releves.push_back(releveA(jauge, k == 0 || k == duree ? k : k + gigueSimulee * unite(generateur)));
    }
    return releves;
}

constexpr int tiragesDeComparaison = 300;

// --comparer on pairs of simulated runs of one model, A at 15 W and B at
// 13.5 W: how often the difference's 95 % interval holds the true difference
// of the two mean drains. Returns the worst coverage, in %.
double mesurerComparaison()
{
    std::printf(
        "\n--comparer in simulation: A at 15 W, B at 13.5 W, each model on both sides, %d pairs;\n"
        "coverage of the difference's interval, median half-width, share found significant\n",
        tiragesDeComparaison);
    std::printf("%-26s %8s %8s %8s %8s\n", "case", "cover%", "half W", "signif%", "refus");
    double pire = 100.0;
    std::mt19937_64 generateur(20261213);
    char nom[64];
    for (const auto& [defaut, libelle] : modelesDeJauge) {
        for (const int duree : {120, 300}) {
            int couverts = 0;
            int significatives = 0;
            int resultats = 0;
            int refus = 0;
            std::vector<double> demiLargeurs;
            for (int tirage = 0; tirage < tiragesDeComparaison; ++tirage) {
                JaugeSimulee a = jaugeDuModele(defaut, 15.0, duree);
                JaugeSimulee b = jaugeDuModele(defaut, 13.5, duree);
                AnalyseJournal analyseA;
                AnalyseJournal analyseB;
                analyseA.mesure = evaluerMesure(releverSimulation(a, duree, generateur));
                analyseB.mesure = evaluerMesure(releverSimulation(b, duree, generateur));
                if (peutComparer(analyseA, analyseB) != RefusComparaison::aucun) {
                    ++refus;
                    continue;
                }
                const Comparaison c = comparer(analyseA, "a", analyseB, "b");
                // The truth in the result's unit: charge turns into energy at the voltage it used.
                const auto vraie = [](const JaugeSimulee& jauge, const ResultatPrecis& r) {
                    return parSecondeVraie(jauge, r.droite.debut, r.droite.fin) * 3600.0 / 1e6 *
                           (r.tension ? *r.tension / 1e6 : 1.0);
                };
                const double difference = vraie(b, c.b.mesure) - vraie(a, c.a.mesure);
                ++resultats;
                couverts += c.differenceMin <= difference && difference <= c.differenceMax ? 1 : 0;
                significatives += c.significative ? 1 : 0;
                demiLargeurs.push_back(c.demiLargeur);
            }
            std::snprintf(nom, sizeof nom, "%.18s %4d s", libelle, duree);
            const double couverture = pourcent(couverts, resultats);
            if (resultats > 0) {
                pire = std::min(pire, couverture);
            }
            std::printf("%-26s %8.1f %8.2f %8.1f %8d\n", nom, couverture, quantile(demiLargeurs, 0.5),
                        pourcent(significatives, resultats), refus);
        }
    }
    std::printf("couverture_difference_min_pct %.1f\n", pire);
    return pire;
}

// A gauge of ideal steps at watts, updated every miseAJour seconds.
JaugeSimulee jaugeIdeale(double watts, double miseAJour, double pas)
{
    JaugeSimulee jauge;
    jauge.pleine = pleineSimulee;
    jauge.parSeconde = watts * 1e6 / 3600.0;
    jauge.pas = pas;
    jauge.periode = miseAJour;
    jauge.tension = tensionSimulee;
    return jauge;
}

// The cells where the rule's stop is set against the information limit.
struct CelluleIdeale {
    const char* nom;
    JaugeSimulee jauge;
};

std::vector<CelluleIdeale> cellulesIdeales()
{
    // Counters that step by a whole percent of full, updated every second,
    // at a power that crosses a step every 40 s.
    JaugeSimulee pourcent = jaugeDuModele(Defaut::pourcentage, 45.0, 300);
    pourcent.periode = 1.0;
    return {{" 15 W   1 s  300 s", jaugeIdeale(15.0, 1.0, pasJauge)},
            {" 15 W   8 s  300 s", jaugeIdeale(15.0, 8.0, pasJauge)},
            {" 40 W   8 s  300 s", jaugeIdeale(40.0, 8.0, pasJauge)},
            {" 45 W   1 s  300 s, 1 %", pourcent}};
}

// Every gauge model, and gauges whose clock beats against the sampler's.
void simulerLesModeles(std::uint64_t& graine, ResumeIntervalle& resume)
{
    char nom[64];
    std::printf("gauge models, 15 W, updates every 8 s:\n");
    for (const auto& [defaut, libelle] : modelesDeJauge) {
        for (const int duree : {120, 300}) {
            const JaugeSimulee jauge = jaugeDuModele(defaut, 15.0, duree);
            const Couverture c = simulerIntervalle(jauge, duree, graine++, tiragesParCase);
            std::snprintf(nom, sizeof nom, "%.18s %4d s", libelle, duree);
            afficherCouverture(nom, c, tiragesParCase, resume);
        }
    }
    // A firmware's clock is never the sampler's: updates that beat against
    // the readings, with fine steps and with 10 mWh ones.
    std::printf("gauges off the sampler's second, 15 W:\n");
    for (const double miseAJour : {1.02, 2.03, 8.1}) {
        for (const double pas : {100.0, pasJauge}) {
            for (const int duree : {120, 300}) {
                const Couverture c =
                    simulerIntervalle(jaugeIdeale(15.0, miseAJour, pas), duree, graine++, tiragesParCase);
                std::snprintf(nom, sizeof nom, "%4.2f s, %4.1f mWh %4d s", miseAJour, pas / 1000, duree);
                afficherCouverture(nom, c, tiragesParCase, resume);
            }
        }
    }
}

ResumeIntervalle mesurerIntervalle()
{
    std::printf(
        "\nthe stated 95 %% interval in simulation: coverage (share of results whose interval holds the true\n"
        "life), median half-width, refusals over %d runs; with --precision %.0f and the program's own\n"
        "stopping rule (over %d runs): median and p95 time to stop, runs stopped, coverage among them;\n"
        "limit: the median time (over %d runs) at which the gauge's updates, their instants known, bound\n"
        "the drain within %.0f %% for certain (-: never within the run, or no steady drain fits what the\n"
        "gauge showed); ratio: stop50 / limit, >x when no run stopped (x: the run's length / limit)\n",
        tiragesParCase, precisionDArret, tiragesDArret, tiragesLimite, precisionDArret);
    std::printf("%-26s %8s %7s %6s   %7s %7s %11s %8s %7s %6s\n", "case", "cover%", "half%", "refus", "stop50",
                "stop95", "stopped", "cover%", "limit", "ratio");
    ResumeIntervalle resume;
    std::uint64_t graine = 20261212;
    char nom[64];
    for (const double watts : {5.0, 15.0, 40.0}) {
        for (const double miseAJour : {1.0, 8.0, 15.0, 30.0}) {
            for (const int duree : {60, 120, 300}) {
                const Couverture c =
                    simulerIntervalle(jaugeIdeale(watts, miseAJour, pasJauge), duree, graine++, tiragesParCase);
                std::snprintf(nom, sizeof nom, "%3.0f W %3.0f s %4d s", watts, miseAJour, duree);
                afficherCouverture(nom, c, tiragesParCase, resume);
                if (watts == 15.0 && miseAJour == 8.0 && duree == 300) {
                    resume.arretP50 = quantile(c.arrets, 0.5);
                }
            }
        }
    }
    // Their own seeds, so that the cells after them draw what they always drew.
    std::uint64_t graineIdeale = 20261215;
    for (const CelluleIdeale& cellule : cellulesIdeales()) {
        const Couverture c = simulerIntervalle(cellule.jauge, 300, graineIdeale++, tiragesParCase);
        afficherCouverture(cellule.nom, c, tiragesParCase, resume);
        retenirCaseIdeale(cellule.nom, c, resume);
    }
    simulerLesModeles(graine, resume);
    std::printf("through the ACPI driver's cache of 1 s, 15 W:\n");
    for (const double miseAJour : {1.0, 8.0}) {
        for (const int duree : {120, 300}) {
            const Couverture c = simulerIntervalle(jaugeIdeale(15.0, miseAJour, pasJauge), duree, graine++,
                                                   tiragesParCase, Lecture::cacheAcpi);
            std::snprintf(nom, sizeof nom, "%3.0f s, 10 mWh %4d s", miseAJour, duree);
            afficherCouverture(nom, c, tiragesParCase, resume);
        }
    }

    std::printf("\ninformation limit, --precision %.0f (median s): cell, limit, ours p50, ours p95, ratio\n",
                precisionDArret);
    std::printf("  %-26s %7s %7s %7s %6s\n", "cell", "limit", "p50", "p95", "ratio");
    for (const CaseIdeale& cas : resume.casIdeaux) {
        std::printf("  %-26s %7s %7s %7s %6s\n", cas.nom.c_str(), enSecondes(cas.limite, "%.0f").c_str(),
                    enSecondes(cas.arretP50, "%.0f").c_str(), enSecondes(cas.arretP95, "%.0f").c_str(),
                    cas.texte.c_str());
    }
    std::printf("  worst ratio %.2f\n", pireRapport(resume));
    return resume;
}

// ------------------------------------------------------------ the program

struct Processus {
    pid_t pid = -1;
    int entree = -1;
    int sortie = -1;
};

// Starts the program on a pipe for input and one for output; returns the
// moment just before exec.
std::optional<Horloge::time_point> demarrer(const char* programme, Processus& p)
{
    int versEnfant[2];
    int depuisEnfant[2];
    int synchro[2];
    if (pipe(versEnfant) != 0 || pipe(depuisEnfant) != 0 || pipe2(synchro, O_CLOEXEC) != 0) {
        return std::nullopt;
    }
    p.pid = fork();
    if (p.pid == 0) {
        dup2(versEnfant[0], STDIN_FILENO);
        dup2(depuisEnfant[1], STDOUT_FILENO);
        const int nul = open("/dev/null", O_WRONLY);
        dup2(nul, STDERR_FILENO);
        close(versEnfant[1]);
        close(depuisEnfant[0]);
        const auto instant = Horloge::now();
        if (write(synchro[1], &instant, sizeof instant) != sizeof instant) {
            _exit(126);
        }
        execl(programme, programme, static_cast<char*>(nullptr));
        _exit(127);
    }
    close(versEnfant[0]);
    close(depuisEnfant[1]);
    close(synchro[1]);
    p.entree = versEnfant[1];
    p.sortie = depuisEnfant[0];
    Horloge::time_point instant;
    const bool lu = read(synchro[0], &instant, sizeof instant) == sizeof instant;
    close(synchro[0]);
    return lu ? std::optional(instant) : std::nullopt;
}

bool lireJusqua(int fd, const char* texte)
{
    std::string lu;
    char tampon[4096];
    while (lu.find(texte) == std::string::npos) {
        const ssize_t n = read(fd, tampon, sizeof tampon);
        if (n <= 0) {
            return false;
        }
        lu.append(tampon, static_cast<std::size_t>(n));
    }
    return true;
}

void terminer(Processus& p)
{
    close(p.entree);
    close(p.sortie);
    if (p.pid > 0) {
        waitpid(p.pid, nullptr, 0);
    }
}

long picMemoireKib(pid_t pid)
{
    std::ifstream etat("/proc/" + std::to_string(pid) + "/status");
    std::string ligne;
    while (std::getline(etat, ligne)) {
        if (ligne.rfind("VmHWM:", 0) == 0) {
            return std::strtol(ligne.c_str() + 6, nullptr, 10);
        }
    }
    return -1;
}

struct Programme {
    double demarrageMs;  // median, from exec to the first prompt
    long rssKib;         // peak resident memory over a 1-second test
};

std::optional<Programme> mesurerDemarrage(const char* programme)
{
    std::vector<double> demarrages;
    for (int i = 0; i < 21; ++i) {
        Processus p;
        const auto debut = demarrer(programme, p);
        if (!debut || !lireJusqua(p.sortie, "celle-ci.\n")) {
            terminer(p);
            return std::nullopt;
        }
        demarrages.push_back(std::chrono::duration<double, std::milli>(Horloge::now() - *debut).count());
        terminer(p);  // the end of input: the program stops at once
    }
    Processus p;
    std::optional<Programme> resultat;
    if (demarrer(programme, p) && write(p.entree, "1\n", 2) == 2 && lireJusqua(p.sortie, "continuer...")) {
        resultat = Programme{quantile(demarrages, 0.5), picMemoireKib(p.pid)};
    }
    terminer(p);
    return resultat;
}

constexpr int dureeProgramme = 10;  // s, each timed run of the program

// One run of the program without a prompt or a wait; prints why when it
// did not run to its end.
std::optional<Execution> executerProgramme(const char* programme, const std::vector<std::string>& options)
{
    std::vector<std::string> argv{programme, "--duree", std::to_string(dureeProgramme), "--sans-attente"};
    argv.insert(argv.end(), options.begin(), options.end());
    auto execution = executer(argv);
    if (!execution || execution->statut != 0) {
        std::string ligne;
        for (const auto& argument : argv) {
            ligne += " " + argument;
        }
        std::printf("  not measured:%s %s%s\n", ligne.c_str(), execution ? "exited with status " : "could not be run",
                    execution ? std::to_string(execution->statut).c_str() : "");
        return std::nullopt;
    }
    return execution;
}

// The line of the program's output that starts with debut, without its line
// feed; empty when there is none.
std::string ligneQuiCommence(const std::string& sortie, const char* debut)
{
    const auto position = sortie.find(debut);
    if (position == std::string::npos) {
        return {};
    }
    return sortie.substr(position, sortie.find('\n', position) - position);
}

// --precis against the draining battery: the load with its sampler must
// keep a core as busy as the bare loop does.
std::optional<double> mesurerPrecis(const char* programme, double autonomieVraie)
{
    std::printf("\nprogram with --precis, %d s against the simulated battery draining (true life %.0f min)\n",
                dureeProgramme, autonomieVraie);
    const auto execution = executerProgramme(programme, {"--precis"});
    if (!execution) {
        return std::nullopt;
    }
    const double cpuSurMur = execution->cpu / execution->mur;
    std::printf("  cpu/wall %.4f (the whole process, start-up included; at least 0.995 wanted)\n", cpuSurMur);
    for (const char* debut : {"AUTONOMIE MESUREE", "Mesure precise"}) {
        const auto ligne = ligneQuiCommence(execution->sortie, debut);
        if (!ligne.empty()) {
            std::printf("  its report: %s\n", ligne.c_str());
        }
    }
    return cpuSurMur;
}

void mesurerCoeurs(const char* programme)
{
    const int processeurs = processeursEnLigne();
    std::printf("\nprogram with --coeurs, %d s, whole process cpu/wall beside stress-ng --cpu N --cpu-method float\n",
                dureeProgramme);
    std::printf("%-8s %4s %10s %12s %9s\n", "--coeurs", "N", "cpu/wall", "stress-ng", "ours/ref");
    for (const auto& [option, coeurs] : std::array<std::pair<const char*, int>, 2>{{{"1", 1}, {"tous", processeurs}}}) {
        const auto nous = executerProgramme(programme, {"--coeurs", option});
        if (!nous) {
            continue;
        }
        const auto reference = mesurerStressNg(dureeProgramme, coeurs);
        const double cpuSurMur = nous->cpu / nous->mur;
        if (reference) {
            std::printf("%-8s %4d %10.4f %12.4f %9.4f\n", option, coeurs, cpuSurMur, reference->cpuSurMur,
                        cpuSurMur / reference->cpuSurMur);
        } else {
            std::printf("%-8s %4d %10.4f %12s %9s\n", option, coeurs, cpuSurMur, "-", "-");
        }
        std::fflush(stdout);
    }
}

// ---------------------------------------------------------------- a day's log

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

double millisecondesDepuis(Horloge::time_point debut)
{
    return secondesDepuis(debut) * 1000.0;
}

// The median over a few runs of reading, parsing and analysing the log (what
// --analyser does before it prints), and of drawing its chart; then of the
// program itself, the whole process, in processor time (which a busy
// machine does not stretch) and wall time. Returns the program's processor
// time, or the in-process wall time without a program.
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

// ------------------------------------------------------ the cost of a read

constexpr int lecturesChronometrees = 200;

// The sampler's own read of the batteries, back to back: what each second's
// reading costs. Returns its median, in µs.
double mesurerLecture()
{
    std::vector<double> durees;
    int avecCompteurs = 0;
    for (int i = 0; i < lecturesChronometrees; ++i) {
        const auto debut = Horloge::now();
        const Releve releve = lireReleve();
        durees.push_back(secondesDepuis(debut) * 1e6);
        avecCompteurs += releve.energie || releve.charge ? 1 : 0;
    }
    std::printf("\nthe program's read of the batteries (lireReleve, as the sampler calls it), %d in a row\n",
                lecturesChronometrees);
    std::printf("  p50 %.1f us, p95 %.1f us, max %.1f us (%d of them with counters)\n", quantile(durees, 0.5),
                quantile(durees, 0.95), *std::max_element(durees.begin(), durees.end()), avecCompteurs);
    std::ifstream cache("/sys/module/battery/parameters/cache_time");
    long millisecondes = 0;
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

}  // namespace

int main(int argc, char** argv)
{
    horlogeReelle = reinterpret_cast<FonctionHorloge>(dlsym(RTLD_NEXT, "clock_gettime"));
    // The simulations alone: what tuning the estimator needs, in a minute.
    if (argc == 2 && std::strcmp(argv[1], "--simulation-seule") == 0) {
        std::setvbuf(stdout, nullptr, _IOLBF, 0);
        mesurerPrecision();
        const ResumeIntervalle intervalle = mesurerIntervalle();
        std::printf("couverture_min_pct %.1f arret_p50_s %.0f ratio_limite_p50 %.2f\n", intervalle.couvertureMin,
                    intervalle.arretP50, pireRapport(intervalle));
        mesurerComparaison();
        return 0;
    }
    const auto arguments = lireArguments(argc, argv);
    if (!arguments || horlogeReelle == nullptr) {
        std::fprintf(stderr,
                     "usage: bench_charge [--programme PATH/autonomie --autonomie-vraie MIN] [--sans-programme "
                     "RAISON]\n");
        return 2;
    }
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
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

    std::printf("\nsampler: lateness of its calls after each whole second, on the real load, 10 s each\n");
    const int processeurs = processeursEnLigne();
    afficherRetards("1 core busy", mesurerRetards(10, 1));
    afficherRetards("all " + std::to_string(processeurs) + " cores busy", mesurerRetards(10, processeurs));
    const double synchronisationP95 = mesurerJournalSynchronise(processeurs);
    const double lectureP50 = mesurerLecture();

    const Precision precision = mesurerPrecision();
    const ResumeIntervalle intervalle = mesurerIntervalle();
    const double couvertureDifference = mesurerComparaison();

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

    const double analyseMs =
        mesurerAnalyse(arguments->programme != nullptr && programme ? arguments->programme : nullptr);

    char demarrage[32] = "nan";
    char memoire[32] = "nan";
    if (programme) {
        std::snprintf(demarrage, sizeof demarrage, "%.2f", programme->demarrageMs);
        std::snprintf(memoire, sizeof memoire, "%ld", programme->rssKib);
    }
    std::printf(
        "cpu/wall %.3f overshoot_ms %.3f passes_per_s %.0f startup_ms %s rss_kib %s precis_p95_pct %.1f "
        "seed_p95_pct %.1f sync_p95_ms %.2f analyse_ms %.1f couverture_min_pct %.1f arret_p50_s %.0f "
        "couverture_difference_min_pct %.1f ratio_limite_p50 %.2f lecture_us_p50 %.0f\n",
        pire.cpuSurMur, pire.depassementMs, passes, demarrage, memoire, precision.precisP95, precision.originalP95,
        synchronisationP95, analyseMs, intervalle.couvertureMin, intervalle.arretP50, couvertureDifference,
        pireRapport(intervalle), lectureP50);
    return 0;
}
