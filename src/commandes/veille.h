#pragma once

#include "commandes/options.h"
#include "rapport/sortie.h"
#include "rapport/statuts.h"

// --veille: the battery read once a second without load until a key, the
// duration or a request to end; each sleep said as the machine resumes,
// and their total at the end.
Statut mesurerVeilles(const Options& options, Sortie& sortie);
