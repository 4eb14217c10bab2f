// The program itself, run whole: its start-up, its memory, and how busy it
// keeps the processors with --precis and --coeurs, beside stress-ng.
#include "programme.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "boucle.h"
#include "commun.h"
#include "plateforme/processeurs.h"

namespace {

// The child's pid and the parent's ends of its input and output pipes. A value of -1 means not
// opened, and terminer waits only when pid is above 0.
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
    // The synchro pipe is close-on-exec. If exec succeeds, the child's copy of the write end
    // closes, and if the child dies first, its exit closes it. Either way the parent's read ends
    // instead of blocking.
    if (pipe(versEnfant) != 0 || pipe(depuisEnfant) != 0 || pipe2(synchro, O_CLOEXEC) != 0) {
        return std::nullopt;
    }
    p.pid = fork();
    if (p.pid == 0) {
        // The child's input and output go through the pipes and its standard error goes to
        // /dev/null, so only standard output reaches lireJusqua.
        dup2(versEnfant[0], STDIN_FILENO);
        dup2(depuisEnfant[1], STDOUT_FILENO);
        const int nul = open("/dev/null", O_WRONLY);
        dup2(nul, STDERR_FILENO);
        close(versEnfant[1]);
        close(depuisEnfant[0]);
        // The instant is taken in the child just before exec, so the start-up measured includes
        // exec itself. A failed write exits with 126 and makes demarrer return none.
        const auto instant = Horloge::now();
        if (write(synchro[1], &instant, sizeof instant) != sizeof instant) {
            _exit(126);
        }
        // The program runs with no arguments beyond its own name. If exec fails, status 127
        // follows, and lireJusqua then sees end of file and returns false.
        execl(programme, programme, static_cast<char*>(nullptr));
        _exit(127);
    }
    // The parent must drop the child's ends. Otherwise reads on sortie and synchro would never see
    // end of file, and lireJusqua would block when the child exits early.
    close(versEnfant[0]);
    close(depuisEnfant[1]);
    close(synchro[1]);
    p.entree = versEnfant[1];
    p.sortie = depuisEnfant[0];
    Horloge::time_point instant;
    // Only a read of the full time_point counts. A short read or end of file gives none.
    const bool lu = read(synchro[0], &instant, sizeof instant) == sizeof instant;
    close(synchro[0]);
    return lu ? std::optional(instant) : std::nullopt;
}

// Searches everything read so far, so a marker split across two reads is still found. Returns
// false on end of file or a read error. Bytes after the marker are dropped.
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

// Closing the input is what ends the program, and waitpid reaps it so that runs never overlap.
void terminer(Processus& p)
{
    close(p.entree);
    close(p.sortie);
    if (p.pid > 0) {
        waitpid(p.pid, nullptr, 0);
    }
}

// VmHWM is the peak resident set in kB. strtol skips the spaces after the tag. The result is -1
// when the file cannot be read or has no such line, for example after the process has been reaped.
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

constexpr int dureeProgramme = 10;  // s, each timed run of the program

// One run of the program without a prompt or a wait; prints why when it
// did not run to its end.
std::optional<Execution> executerProgramme(const char* programme, const std::vector<std::string>& options)
{
    std::vector<std::string> argv{programme, "--duree", std::to_string(dureeProgramme), "--sans-attente"};
    argv.insert(argv.end(), options.begin(), options.end());
    auto execution = executer(argv);
    // A run that could not start or exited non-zero prints its whole command line and the reason,
    // then gives none.
    if (!execution || execution->statut != 0) {
        std::string ligne;
        for (const auto& argument : argv) {
            ligne += " " + argument;
        }
        // The temporary from to_string lives until the end of the full expression, so its c_str
        // stays valid throughout printf.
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
    // Matches debut anywhere, not only at a line start. With no line feed after it, npos −
    // position is huge and substr stops at the end of the output.
    return sortie.substr(position, sortie.find('\n', position) - position);
}

}  // namespace

std::optional<Programme> mesurerDemarrage(const char* programme)
{
    std::vector<double> demarrages;
    // Each of the 21 runs stops at the first prompt. Any failure ends the whole measurement with
    // none, after the child has been reaped.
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
    // A second run answers the prompt with 1 and waits for its next text.
    if (demarrer(programme, p) && write(p.entree, "1\n", 2) == 2 && lireJusqua(p.sortie, "continuer...")) {
        // Memory is read before terminer, because /proc/<pid> disappears once waitpid reaps the
        // process.
        resultat = Programme{quantile(demarrages, 0.5), picMemoireKib(p.pid)};
    }
    terminer(p);
    return resultat;
}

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
    // Two rows: the option 1 beside stress-ng on one processor, and tous beside stress-ng on every
    // online processor.
    for (const auto& [option, coeurs] : std::array<std::pair<const char*, int>, 2>{{{"1", 1}, {"tous", processeurs}}}) {
        const auto nous = executerProgramme(programme, {"--coeurs", option});
        // When our run fails, its row is skipped and stress-ng is not run for it.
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
        // Each row takes at least dureeProgramme seconds, so flushing shows it as soon as it is
        // measured.
        std::fflush(stdout);
    }
}
