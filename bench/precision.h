#pragma once

struct Precision {
    double precisP95;  // evaluerMesure, 15 W, 8 s updates, 120 s
    double originalP95;
};

// The error of each estimator against the true battery life, over simulated
// runs at 5 to 40 W, gauges updating every 1 to 30 s, tests of 1 to 5 minutes.
Precision mesurerPrecision();
