#include "jauge_simulee.h"

#include <cmath>

double compteurA(const JaugeSimulee& jauge, double t)
{
    const double miseAJour = jauge.phase + jauge.periode * std::floor((t - jauge.phase) / jauge.periode);
    return std::floor((jauge.depart - jauge.parSeconde * miseAJour) / jauge.pas) * jauge.pas;
}

Releve releveA(const JaugeSimulee& jauge, double t)
{
    Releve releve;
    releve.instant = t;
    releve.unite = jauge.unite;
    releve.maintenant = compteurA(jauge, t);
    releve.pleine = jauge.pleine;
    releve.pourcentage = static_cast<int>(std::floor(100.0 * releve.maintenant / jauge.pleine));
    releve.tension = jauge.tension;
    return releve;
}
