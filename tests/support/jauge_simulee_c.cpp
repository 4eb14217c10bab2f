// The gauge model in C, for the simulated battery of the black-box tests
// (Python, through ctypes): the same model as the unit tests' and the
// benchmark's, not a copy of it.
#include "jauge_simulee.h"

extern "C" {

struct ModeleJaugeC {
    double pleine;
    double depart;
    double parSeconde;
    double pas;
    double periode;
    double phase;
    double tension;
    int enCharge;  // 0: energy, µWh; 1: charge, µAh
    int defaut;    // the Defaut, in the order of its declaration
    unsigned long long graine;
};

struct AffichageC {
    int lisible;
    double compteur;
    double pleine;
    double tension;
    double secondePleine;
};

// What the gauge shows t seconds after the drain began.
__attribute__((visibility("default"))) void jauge_simulee_afficher(const ModeleJaugeC* modele, double t,
                                                                   AffichageC* affichage)
{
    JaugeSimulee jauge;
    jauge.pleine = modele->pleine;
    jauge.depart = modele->depart;
    jauge.parSeconde = modele->parSeconde;
    jauge.pas = modele->pas;
    jauge.periode = modele->periode;
    jauge.phase = modele->phase;
    jauge.tension = modele->tension;
    jauge.unite = modele->enCharge != 0 ? Unite::charge : Unite::energie;
    jauge.defaut = static_cast<Defaut>(modele->defaut);
    jauge.graine = modele->graine;
    const Affichage a = afficherA(jauge, t);
    *affichage = AffichageC{a.lisible ? 1 : 0, a.compteur, a.pleine, a.tension, a.secondePleine};
}
}
