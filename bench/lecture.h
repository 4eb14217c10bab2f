#pragma once

// The sampler's own read of the batteries, back to back: what each second's
// reading costs. Returns its median, in µs.
double mesurerLecture();
