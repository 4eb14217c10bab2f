#pragma once

// The wear trend's interval over simulated histories: how often it holds
// the true wear, per model of a history; the worst of them, in %.
double mesurerUsure();
