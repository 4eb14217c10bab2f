#include "simulation.h"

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
    if (defaut == Defaut::publicationTardive) {
        // A gauge of fine steps updating every second, shown by a thread
        // that sleeps a second after each publication on a busy machine.
        jauge.periode = 1.0;
        jauge.pas = 100.0;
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
