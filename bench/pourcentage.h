#pragma once

// The interval of a drain told by the percent alone (batteries without
// counters), over every gauge model made percent-only, at several drains and
// lengths: the lowest coverage of the true drain, in %.
double mesurerPourcentageSeul();
