#pragma once

// --comparer on pairs of simulated runs of one model, A at 15 W and B at
// 13.5 W: how often the difference's 95 % interval holds the true difference
// of the two mean drains. Returns the worst coverage, in %.
double mesurerComparaison();
