/*
 * Gathers the measuring tools that every part of the benchmark shares: processor time from an
 * rusage, elapsed time on the steady clock, a nearest-rank quantile, a percentage, and a command
 * run to its end. executer forks and points the child's standard output into a pipe. The parent
 * reads that pipe until every write end is closed, then reaps the child with wait4, so the
 * processor time and peak memory are the kernel's account of that child and of the children it
 * waited for.
 */
#include "commun.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>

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

double millisecondesDepuis(Horloge::time_point debut)
{
    return secondesDepuis(debut) * 1000.0;
}

double quantile(std::vector<double> valeurs, double q)
{
    if (valeurs.empty()) {
        return std::nan("");
    }
    // Nearest rank: with 3 values and q 0.5, ceil(1.5) is 2, so index 1, the middle one; with 4
    // values it is also index 1, the lower middle. The max with 1 keeps a rank of 0 from a tiny q
    // off index -1.
    const auto rang = static_cast<std::size_t>(std::ceil(q * static_cast<double>(valeurs.size())));
    const auto position = valeurs.begin() + static_cast<std::ptrdiff_t>(std::max<std::size_t>(rang, 1) - 1);
    // nth_element reorders the vector, which is why valeurs is taken by value.
    std::nth_element(valeurs.begin(), position, valeurs.end());
    return *position;
}

double pourcent(int part, int tout)
{
    return tout > 0 ? 100.0 * part / tout : std::nan("");
}

std::optional<Execution> executer(const std::vector<std::string>& argv)
{
    int tube[2];
    // Close-on-exec drops the pipe's own ends in the child at exec; only the dup2'd standard
    // output stays open, so the read loop ends when the command exits.
    if (pipe2(tube, O_CLOEXEC) != 0) {
        return std::nullopt;
    }
    std::vector<char*> arguments;
    arguments.reserve(argv.size() + 1);
    for (const auto& argument : argv) {
        arguments.push_back(const_cast<char*>(argument.c_str()));
    }
    arguments.push_back(nullptr);
    // The clock starts before fork, so mur includes the fork and the exec.
    const auto debut = Horloge::now();
    const pid_t pid = fork();
    if (pid == 0) {
        const int nul = open("/dev/null", O_RDWR);
        dup2(nul, STDIN_FILENO);
        dup2(tube[1], STDOUT_FILENO);
        dup2(nul, STDERR_FILENO);
        execvp(arguments[0], arguments.data());
        // An exec that fails exits with 127, and executer reports that as statut 127, not as
        // nullopt.
        _exit(127);
    }
    close(tube[1]);
    Execution execution;
    char tampon[4096];
    // When fork failed, pid is negative, so nothing is read and the check below returns nullopt.
    for (ssize_t n = 0; pid > 0 && (n = read(tube[0], tampon, sizeof tampon)) > 0;) {
        execution.sortie.append(tampon, static_cast<std::size_t>(n));
    }
    close(tube[0]);
    int statut = 0;
    rusage usage{};
    // ru_maxrss is in KiB on Linux, which is why it goes straight into rssKib.
    if (pid < 0 || wait4(pid, &statut, 0, &usage) != pid) {
        return std::nullopt;
    }
    execution.mur = secondesDepuis(debut);
    execution.cpu = secondesProcesseur(usage);
    execution.rssKib = usage.ru_maxrss;
    // A child killed by a signal gets -1, so callers that test statut != 0 treat it as a failure.
    execution.statut = WIFEXITED(statut) ? WEXITSTATUS(statut) : -1;
    return execution;
}
