#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "commandes/options.h"
#include "mesure/journal.h"
#include "plateforme/fichier.h"
#include "rapport/textes.h"

namespace {

// A directory of the test's own, removed at the end.
struct Dossier {
    std::string chemin;
    Dossier()
    {
        std::string modele = (std::filesystem::temp_directory_path() / "fichier-XXXXXX").string();
        chemin = ::mkdtemp(modele.data()) != nullptr ? modele : std::string();
    }
    ~Dossier() { std::filesystem::remove_all(chemin); }
    Dossier(const Dossier&) = delete;
    Dossier& operator=(const Dossier&) = delete;
    std::string operator/(const std::string& nom) const { return chemin + "/" + nom; }
};

std::string contenu(const std::string& chemin)
{
    std::ifstream fichier(chemin);
    std::ostringstream texte;
    texte << fichier.rdbuf();
    return texte.str();
}

TEST(Fichier, memeFichierSousDesNomsDifferents)
{
    const Dossier d;
    std::ofstream(d / "journal.csv") << "t_s\n";
    std::ofstream(d / "autre.csv") << "t_s\n";
    std::filesystem::create_directory(d / "sous");
    std::filesystem::create_symlink(d / "journal.csv", d / "lien");
    std::filesystem::create_hard_link(d / "journal.csv", d / "dur");
    std::filesystem::create_symlink(d / "pas-encore.csv", d / "lienVersRien");
    const struct {
        std::string premier, second;
        bool meme;
    } cas[] = {
        // Files there: their identity.
        {d / "journal.csv", d / "journal.csv", true},
        {d / "journal.csv", d / "./journal.csv", true},
        {d / "journal.csv", d / "sous/../journal.csv", true},
        {d / "journal.csv", d / "lien", true},
        {d / "journal.csv", d / "dur", true},
        {d / "journal.csv", d / "autre.csv", false},
        {d / "journal.csv", d / "absent.csv", false},
        // Not there yet (a log a run will create): one entry of one directory.
        {d / "run.csv", d / "sous/../run.csv", true},
        {d / "run.csv", d / "./run.csv", true},
        {d / "pas-encore.csv", d / "lienVersRien", true},
        {d / "run.csv", d / "sous/run.csv", false},
        {d / "run.csv", d / "run.svg", false},
        {d / "absent/run.csv", d / "absent/../absent/run.csv", false},  // nothing can be created there
        {d / "absent/run.csv", d / "absent/run.csv", true},             // yet the same name is the same file
    };
    for (const auto& c : cas) {
        EXPECT_EQ(memeFichier(c.premier, c.second), c.meme) << c.premier << " " << c.second;
        EXPECT_EQ(memeFichier(c.second, c.premier), c.meme) << c.second << " " << c.premier;
    }
}

TEST(Fichier, leGraphiqueNeRemplaceJamaisSonJournal)
{
    // However the log is named: refused before anything runs.
    const Dossier d;
    std::ofstream(d / "log.csv") << "t_s\n";
    std::filesystem::create_directory(d / "D");
    const std::string refus = "L'option --graphique remplacerait le journal : choisissez un autre fichier.\n";
    const std::vector<std::vector<std::string>> cas = {
        {"--analyser", d / "log.csv", "--graphique", d / "./log.csv"},
        {"--analyser", d / "log.csv", "--graphique", d / "D/../log.csv"},
        {"-j", d / "D/run.csv", "--graphique", d / "D/../D/run.csv", "-d", "5"},
    };
    for (auto arguments : cas) {
        arguments.insert(arguments.begin(), "autonomie");
        std::vector<char*> argv;
        for (auto& argument : arguments) {
            argv.push_back(argument.data());
        }
        argv.push_back(nullptr);
        const LigneDeCommande ligne = analyserLigneDeCommande(static_cast<int>(arguments.size()), argv.data(), {4, 4});
        ASSERT_TRUE(ligne.statut) << arguments[2] << " " << arguments[4];
        EXPECT_EQ(enEntier(*ligne.statut), 64);
        EXPECT_TRUE(ligne.erreur.starts_with(refus)) << ligne.erreur;
    }
}

TEST(Fichier, remplacerPasserParLesLiensSansLesRemplacer)
{
    const Dossier d;
    std::ofstream(d / "vrai.svg") << "ancien";
    ASSERT_EQ(::chmod((d / "vrai.svg").c_str(), 0600), 0);
    std::filesystem::create_symlink(d / "vrai.svg", d / "lien.svg");
    std::filesystem::create_symlink("/dev/null", d / "versPeripherique");
    std::filesystem::create_symlink(d / "rien", d / "versRien");
    // Through a link to a plain file: that file is replaced, keeping its mode, and the link stays.
    ASSERT_EQ(remplacerFichier(d / "lien.svg", "nouveau"), 0);
    EXPECT_TRUE(std::filesystem::is_symlink(d / "lien.svg"));
    EXPECT_EQ(contenu(d / "vrai.svg"), "nouveau");
    struct stat etat {};
    ASSERT_EQ(::stat((d / "vrai.svg").c_str(), &etat), 0);
    EXPECT_EQ(etat.st_mode & 07777, 0600U);
    // Through a link to a device: refused, the link left as it was.
    EXPECT_EQ(remplacerFichier(d / "versPeripherique", "x"), EEXIST);
    EXPECT_TRUE(std::filesystem::is_symlink(d / "versPeripherique"));
    EXPECT_EQ(remplacerFichier("/dev/null", "x"), EEXIST);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(d.chemin), std::filesystem::directory_iterator()), 4);
}

TEST(Fichier, remplacerParUnLienVersRienCreeSonFichier)
{
    // A link whose file is not there yet is written through, as one to a
    // file: the file is made where it points (relative to the link's
    // directory, through a chain of links), the link stays.
    const Dossier d;
    std::filesystem::create_directory(d / "sous");
    std::filesystem::create_symlink("sous/rien.svg", d / "versRien");
    std::filesystem::create_symlink(d / "versRien", d / "versLeLien");
    std::filesystem::create_symlink("absent/x.svg", d / "versDossierAbsent");
    const struct {
        std::string lien;
        std::string contenu;
    } cas[] = {{"versRien", "premier"}, {"versRien", "second"}, {"versLeLien", "troisieme"}};
    for (const auto& c : cas) {
        ASSERT_EQ(remplacerFichier(d / c.lien, c.contenu), 0) << c.lien;
        EXPECT_TRUE(std::filesystem::is_symlink(d / c.lien)) << c.lien;
        EXPECT_EQ(contenu(d / "sous/rien.svg"), c.contenu) << c.lien;
    }
    EXPECT_EQ(remplacerFichier(d / "versDossierAbsent", "x"), ENOENT);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(d / "sous"), std::filesystem::directory_iterator()), 1);
    if (::geteuid() != 0) {
        return;  // links owned by someone else take root to make
    }
    // In a directory anyone may write to, another user's link to nothing is
    // not followed: it would have the program make a file of their choosing.
    std::filesystem::create_directory(d / "partage");
    ASSERT_EQ(::chmod((d / "partage").c_str(), 01777), 0);
    ASSERT_EQ(::chown((d / "partage").c_str(), 4242, 4242), 0);
    for (const uid_t proprietaire : {uid_t{4343}, uid_t{4242}, uid_t{0}}) {
        const std::string lien = d / "partage/lien.svg";
        std::filesystem::remove(lien);
        std::filesystem::remove(d / "cible.svg");
        std::filesystem::create_symlink(d / "cible.svg", lien);
        ASSERT_EQ(::lchown(lien.c_str(), proprietaire, proprietaire), 0);
        const bool suivi = proprietaire != 4343;  // ours or the directory owner's
        EXPECT_EQ(remplacerFichier(lien, "x"), suivi ? 0 : EACCES) << proprietaire;
        EXPECT_EQ(std::filesystem::exists(d / "cible.svg"), suivi) << proprietaire;
    }
}

TEST(Fichier, remplacerUnDescripteurEcritSurLeFlux)
{
    // /dev/fd/N names the stream itself: a file opened to append keeps what
    // it held and gets the text at its end, the same file (never a new one
    // renamed over it); a pipe gets the text.
    const Dossier d;
    for (const std::string repertoire : {"/dev/fd/", "/proc/self/fd/"}) {
        std::ofstream(d / "historique.txt") << "avant\n";
        struct stat avant {};
        ASSERT_EQ(::stat((d / "historique.txt").c_str(), &avant), 0);
        const int fd = ::open((d / "historique.txt").c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(remplacerFichier(repertoire + std::to_string(fd), "nouveau\n"), 0) << repertoire;
        ::close(fd);
        struct stat apres {};
        ASSERT_EQ(::stat((d / "historique.txt").c_str(), &apres), 0);
        EXPECT_EQ(apres.st_ino, avant.st_ino) << repertoire;
        EXPECT_EQ(contenu(d / "historique.txt"), "avant\nnouveau\n") << repertoire;
    }
    std::array<int, 2> tube{};
    ASSERT_EQ(::pipe(tube.data()), 0);
    EXPECT_EQ(remplacerFichier("/dev/fd/" + std::to_string(tube[1]), "svg"), 0);
    ::close(tube[1]);
    std::array<char, 8> lu{};
    EXPECT_EQ(::read(tube[0], lu.data(), lu.size()), 3);
    EXPECT_EQ(std::string(lu.data(), 3), "svg");
    ::close(tube[0]);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(d.chemin), std::filesystem::directory_iterator()), 1);
}

TEST(Fichier, messagesDUnFichierRemplaceImpossible)
{
    // What stands at the path is said in words, not as the errno's "File exists".
    const struct {
        std::string message;
        std::string attendu;
    } cas[] = {
        {messageGraphiqueImpossible("/dev/null", EEXIST),
         "Impossible d'ecrire le graphique /dev/null : ce n'est pas un fichier ordinaire."},
        {messageMetriquesImpossible("/dev/null", EEXIST),
         "Impossible d'ecrire les metriques /dev/null : ce n'est pas un fichier ordinaire."},
        {messageGraphiqueImpossible("d", EISDIR),
         "Impossible d'ecrire le graphique d : c'est un dossier, pas un fichier."},
        {messageMetriquesImpossible("d", EISDIR),
         "Impossible d'ecrire les metriques d : c'est un dossier, pas un fichier."},
        {messageMetriquesImpossible("m.prom", ENOSPC),
         "Impossible d'ecrire les metriques m.prom : No space left on device"},
    };
    for (const auto& c : cas) {
        EXPECT_EQ(c.message, c.attendu);
    }
}

TEST(Fichier, lireSansAttendreUnEcrivain)
{
    const Dossier d;
    ASSERT_EQ(::mkfifo((d / "tube").c_str(), 0600), 0);
    std::ofstream(d / "texte") << "abc";
    const struct {
        std::string chemin;
        int erreur;
        std::string lu;
    } cas[] = {
        {d / "tube", 0, ""},  // no writer: empty at once, not a wait
        {d / "texte", 0, "abc"},
        {d.chemin, EISDIR, ""},
        {d / "absent", ENOENT, ""},
    };
    for (const auto& c : cas) {
        Fichier fichier;
        ASSERT_EQ(ouvrirEnLecture(fichier, c.chemin), c.erreur) << c.chemin;
        if (c.erreur != 0) {
            continue;
        }
        char octets[16];
        std::size_t lus = 0;
        EXPECT_EQ(lireOctets(fichier, octets, sizeof octets, lus), 0);
        EXPECT_EQ(std::string(octets, lus), c.lu) << c.chemin;
        EXPECT_EQ(fermerFichier(fichier), 0);
    }
}

TEST(Fichier, unJournalSansEnteteNeLaisseRien)
{
    // The header over the file size limit, as on a full disk: the file this
    // run created is removed; one that was there is left.
    const Dossier d;
    std::ofstream(d / "ancien.csv") << "";
    rlimit avant{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &avant), 0);
    rlimit petite = avant;
    petite.rlim_cur = 16;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &petite), 0);
    Journal nouveau;
    Journal ancien;
    const int erreurNouveau = ouvrirJournal(nouveau, d / "nouveau.csv");
    const int erreurAncien = ouvrirJournal(ancien, d / "ancien.csv");
    ::setrlimit(RLIMIT_FSIZE, &avant);
    EXPECT_EQ(erreurNouveau, EFBIG);
    EXPECT_EQ(erreurAncien, EFBIG);
    EXPECT_FALSE(std::filesystem::exists(d / "nouveau.csv"));
    EXPECT_TRUE(std::filesystem::exists(d / "ancien.csv"));
}

}  // namespace
