// The Windows file port: which names Windows takes for one file, and a
// chart that never replaces a device.
#include <gtest/gtest.h>
#include <windows.h>

#include <cerrno>
#include <string>

#include "plateforme/fichier.h"

namespace {

// A directory of the test's own under the temporary directory, removed at the end.
struct Dossier {
    std::string chemin;
    Dossier()
    {
        char temporaire[MAX_PATH];
        GetTempPathA(sizeof temporaire, temporaire);
        chemin = std::string(temporaire) + "fichier-" + std::to_string(GetCurrentProcessId());
        CreateDirectoryA(chemin.c_str(), nullptr);
        CreateDirectoryA((chemin + "\\D").c_str(), nullptr);
    }
    ~Dossier()
    {
        for (const char* nom : {"\\log.csv", "\\autre.csv"}) {
            DeleteFileA((chemin + nom).c_str());
        }
        RemoveDirectoryA((chemin + "\\D").c_str());
        RemoveDirectoryA(chemin.c_str());
    }
    Dossier(const Dossier&) = delete;
    Dossier& operator=(const Dossier&) = delete;
};

void creer(const std::string& chemin)
{
    const HANDLE h = CreateFileA(chemin.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE) << chemin;
    CloseHandle(h);
}

TEST(FichierWindows, memeFichierSousDesNomsDifferents)
{
    const Dossier d;
    creer(d.chemin + "\\log.csv");
    creer(d.chemin + "\\autre.csv");
    ASSERT_TRUE(SetCurrentDirectoryA(d.chemin.c_str()));
    const std::string log = d.chemin + "\\log.csv";
    const struct {
        std::string premier, second;
        bool meme;
    } cas[] = {
        // There: the volume and the file index.
        {"log.csv", "LOG.CSV", true},
        {"log.csv", ".\\log.csv", true},
        {"log.csv", log, true},
        {"log.csv", "log.csv.", true},
        {"log.csv", "D\\..\\log.csv", true},
        {"log.csv", "D/../log.csv", true},
        {"log.csv", "autre.csv", false},
        {"log.csv", "absent.csv", false},
        // Not there yet: one name of one directory, as Windows compares names.
        {"D\\run.csv", "D\\..\\D\\RUN.csv", true},
        {"D\\run.csv", "D\\run.csv. ", true},
        {"D\\run.csv", d.chemin + "\\D\\run.csv", true},
        {"D\\run.csv", "run.csv", false},
        {"D\\run.csv", "D\\run.svg", false},
    };
    for (const auto& c : cas) {
        EXPECT_EQ(memeFichier(c.premier, c.second), c.meme) << c.premier << " " << c.second;
        EXPECT_EQ(memeFichier(c.second, c.premier), c.meme) << c.second << " " << c.premier;
    }
}

TEST(FichierWindows, lireUnDossierEstRefuse)
{
    const Dossier d;
    Fichier fichier;
    EXPECT_EQ(ouvrirEnLecture(fichier, d.chemin), EISDIR);
    EXPECT_EQ(remplacerFichier(d.chemin, "x"), EISDIR);
}

}  // namespace
