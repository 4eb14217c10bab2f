#pragma once

#include <string>
#include <string_view>

// Files written whole: each platform implements this once, in src/plateforme/.

// Puts contenu in the file chemin whole, or leaves chemin as it was: the
// text goes to a new file beside it, is synced to the disk, then renamed
// over it, so that a failure or a power cut leaves no half file. 0, or the
// errno of what failed: EISDIR for a directory, EEXIST for anything else
// there that is not a plain file (a device must not be replaced).
int remplacerFichier(const std::string& chemin, std::string_view contenu);
