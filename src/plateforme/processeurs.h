#pragma once

// The processors the load may use: each platform implements this once, in
// src/plateforme/.

// Processors online, at least 1.
int processeursEnLigne();

// Processors this program may run on (its affinity, which taskset or a
// container may narrow), at least 1: what --coeurs tous loads.
int processeursPermis();
