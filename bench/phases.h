#pragma once

// How the phases of a drain that changed come out over simulated logs of an
// hour or more, read once a second: how many, and how often each phase's
// interval holds the true mean drain over its own span. Returns the lowest
// of those coverages, in %.
double mesurerPhases();
