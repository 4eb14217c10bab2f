#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <optional>
#include <thread>
#include <vector>

#include "batterie/batterie.h"
#include "charge/charge.h"
#include "plateforme/horloge.h"

namespace {

// A reading that tells only when it was taken: what the load's own tests look at.
Releve lireInstant(double ecoule, std::optional<double> veille)
{
    Releve releve;
    releve.instant = ecoule;
    releve.veille = veille;
    return releve;
}

TEST(Boucle, neTravaillePasSansDuree)
{
    for (const int delai : {0, -1, -2147483647 - 1}) {
        EXPECT_EQ(boucle(delai), delai);
    }
}

TEST(Boucle, dureAuMoinsLeDelai)
{
    const auto debut = std::chrono::steady_clock::now();
    EXPECT_EQ(boucle(1), 1);
    EXPECT_GE(std::chrono::steady_clock::now() - debut, std::chrono::seconds(1));
}

// Each timed load in a test of its own: CTest runs them side by side.

TEST(Charge, plusieursCoeurs)
{
    // The load's processor time is all its threads' together: the process's
    // own, whatever share of the machine it got. An observer that never says
    // stop lets the load run its whole duration.
    int appels = 0;
    double dernier = -1;
    const auto processus = [] {
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
               static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    };
    const double avant = processus();
    const BilanCharge bilan = executerCharge<Releve>(2, 2, {}, [&](double ecoule, const std::vector<Releve>& releves) {
        ++appels;
        dernier = ecoule;
        EXPECT_TRUE(releves.empty());
        return false;
    });
    EXPECT_NEAR(bilan.tempsProcesseur, processus() - avant, 0.05 + 0.05 * bilan.tempsProcesseur);
    EXPECT_LT(bilan.tempsProcesseur, 4.5);
    EXPECT_TRUE(bilan.releves.empty());
    EXPECT_GE(appels, 3);  // at 0, about each second, and as the load ends
    EXPECT_LE(appels, 5);
    EXPECT_GE(dernier, 2.0);
    EXPECT_FALSE(bilan.arreteTot);
    EXPECT_GE(bilan.duree, 2.0);
}

TEST(Charge, relevesVusUnAUn)
{
    // Each call sees the readings so far, one more each time.
    std::size_t vus = 0;
    const BilanCharge releves =
        executerCharge<Releve>(1, 1, lireInstant, [&vus](double, const std::vector<Releve>& lus) {
            EXPECT_EQ(lus.size(), vus + 1);
            vus = lus.size();
            return false;
        });
    EXPECT_EQ(vus, releves.releves.size());
    ASSERT_GE(releves.releves.size(), 2U);
    EXPECT_LT(releves.releves.front().instant, 0.5);
    EXPECT_GE(releves.releves.back().instant, 1.0);
}

TEST(Charge, unReleveParSeconde)
{
    // At each whole second before the duration's, then one as the load
    // ends: never a second reading as it ends. A reading at the duration's
    // whole second would race with the load's end, which comes late when
    // more loads than processors share them: a few runs show it.
    const int coeurs = 4 * static_cast<int>(std::max(1U, std::thread::hardware_concurrency()));
    for (int essai = 0; essai < 6; ++essai) {
        const BilanCharge bilan = executerCharge<Releve>(1, coeurs, lireInstant, {});
        ASSERT_EQ(bilan.releves.size(), 2U) << essai;
        EXPECT_LT(bilan.releves.front().instant, 0.5);
        EXPECT_GE(bilan.releves.back().instant, 1.0);
    }
}

TEST(Charge, relevesEspacesDUneSeconde)
{
    // Readings at 0, 1 and 2 s, then the last as the load ends: each well
    // after the one before.
    const BilanCharge bilan = executerCharge<Releve>(3, 1, lireInstant, {});
    ASSERT_EQ(bilan.releves.size(), 4U);
    for (std::size_t i = 1; i < bilan.releves.size(); ++i) {
        EXPECT_GT(bilan.releves[i].instant - bilan.releves[i - 1].instant, 0.5) << i;
    }
}

}  // namespace

namespace {

TEST(Charge, arreteeParLObservateur)
{
    // Asked for 30 s on two processors, stopped once a second has passed:
    // every load ends, and one last call still comes as they end.
    std::vector<double> appels;
    const BilanCharge bilan =
        executerCharge<Releve>(30, 2, lireInstant, [&appels](double ecoule, const std::vector<Releve>&) {
            appels.push_back(ecoule);
            return ecoule >= 1.0;
        });
    EXPECT_TRUE(bilan.arreteTot);
    EXPECT_GE(bilan.duree, 1.0);
    EXPECT_LT(bilan.duree, 10.0);
    EXPECT_LT(bilan.tempsProcesseur, 2 * 10.0);
    ASSERT_GE(appels.size(), 3U);
    EXPECT_EQ(bilan.releves.size(), appels.size());
}

}  // namespace

namespace {

TEST(Veille, deuxHorloges)
{
    // The sleep is what the clock that counts it gained over the one that
    // does not; read one after the other, they may differ by a hair either way.
    const struct {
        double avecVeille, sansVeille, veille;
    } cas[] = {{100.5, 100.0, 0.5}, {532.0, 100.0, 432.0}, {100.0, 100.000001, 0.0}, {0.0, 0.0, 0.0}};
    for (const auto& c : cas) {
        const TempsVeille temps = tempsVeille(c.avecVeille, c.sansVeille);
        EXPECT_DOUBLE_EQ(temps.ecoule, c.avecVeille);
        EXPECT_DOUBLE_EQ(temps.veille, c.veille) << c.avecVeille << " " << c.sansVeille;
    }
}

TEST(Veille, entreDeuxLectures)
{
    // Only a real sleep counts: the clocks' own jitter (Windows' tick) is none.
    const struct {
        double avant, apres;
        std::optional<double> veille;
    } cas[] = {{0.0, 0.0, std::nullopt}, {5.0, 5.016, std::nullopt}, {5.0, 5.0 - 0.016, std::nullopt},
               {0.0, 0.1, 0.1},          {3.0, 435.0, 432.0},        {10.0, 9.0, std::nullopt}};
    for (const auto& c : cas) {
        const std::optional<double> veille = veilleEntre({0.0, c.avant}, {1.0, c.apres});
        ASSERT_EQ(veille.has_value(), c.veille.has_value()) << c.avant << " " << c.apres;
        if (veille) {
            EXPECT_NEAR(*veille, *c.veille, 1e-9);
        }
    }
}

TEST(Veille, chargeQueLaMachineATraversee)
{
    // Asked for 30 s; the machine sleeps 60 s right after the first reading,
    // as a closed lid: the test has lasted its duration when it wakes, the
    // load ends, and the last reading tells the sleep. Loaded or not.
    for (const int coeurs : {0, 1}) {
        std::atomic<bool> endormie{false};
        constexpr double sommeil = 60.0;
        const LireHorloge horloge = [&endormie] {
            TempsVeille temps = lireHorloge();
            if (endormie) {
                temps.ecoule += sommeil;
                temps.veille += sommeil;
            }
            return temps;
        };
        const BilanCharge bilan = executerCharge<Releve>(
            30, coeurs, lireInstant,
            [&endormie](double, const std::vector<Releve>&) {
                endormie = true;
                return false;
            },
            horloge);
        ASSERT_EQ(bilan.releves.size(), 2U) << coeurs;
        EXPECT_FALSE(bilan.releves.front().veille);
        ASSERT_TRUE(bilan.releves.back().veille);
        EXPECT_NEAR(*bilan.releves.back().veille, sommeil, 0.01);
        EXPECT_GE(bilan.releves.back().instant, sommeil);
        EXPECT_GE(bilan.duree, sommeil);
        EXPECT_LT(bilan.duree, sommeil + 5.0);
        EXPECT_NEAR(bilan.veille, sommeil, 0.01);
        EXPECT_FALSE(bilan.arreteTot);
        EXPECT_LT(bilan.tempsProcesseur, 5.0);
    }
}

}  // namespace
