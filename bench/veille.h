#pragma once

// How often a hole's stated interval holds the true drain asleep, over
// simulated hour-long logs of every gauge model with a sleep in them.
// Returns the lowest coverage, in %.
double mesurerVeilles();
