// The load's start where the C++ library has no futex to wait on: every
// thread sees it, run after run.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <thread>

#include "charge/charge.h"

namespace {

TEST(ChargeWindows, chaqueDepartEstVu)
{
    // A start missed leaves a thread waiting for ever and occuper with it:
    // a watchdog ends the test with a message when one call has not come
    // back within a minute, however slow the machine is over them all.
    std::mutex verrou;
    std::condition_variable signal;
    int faits = 0;
    bool fini = false;
    std::thread chien([&] {
        std::unique_lock attente(verrou);
        for (int vus = 0; !fini; vus = faits) {
            if (!signal.wait_for(attente, std::chrono::seconds(60), [&] { return fini || faits != vus; })) {
                std::fputs("occuper n'est pas revenu : un fil n'a pas vu le depart\n", stderr);
                std::_Exit(1);
            }
        }
    });
    constexpr int essais = 3000;
    int appels = 0;
    for (int essai = 0; essai < essais; ++essai) {
        // No load, the sampler alone: it waits for the start as the calling thread gives it.
        occuper(0, 0, [&](double, std::optional<double>) {
            ++appels;
            return false;
        });
        {
            const std::lock_guard garde(verrou);
            ++faits;
            fini = faits == essais;
        }
        signal.notify_one();
    }
    chien.join();
    EXPECT_EQ(appels, 2 * essais);  // the first reading and the last, each run
}

}  // namespace
