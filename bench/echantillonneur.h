#pragma once

// The sampler's lateness on the real load, 10 s each, with one core and
// with all processeurs busy: bare, with the counters read, and with each
// line of the log synced to the disk. Returns the p95 of a line's write
// and sync, in ms.
double mesurerEchantillonneur(int processeurs);
