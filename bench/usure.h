#pragma once

// The wear trend's interval over simulated histories: how often it holds
// the true wear, per model of a history, and the worst of them as the key
// couverture_usure_min_pct.
void mesurerUsure();
