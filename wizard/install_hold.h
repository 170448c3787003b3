// A point where a scripted run stops the installation's worker: at its
// first copy report at or past a share of the run's total, the worker
// waits until the script lets it go. Meanwhile the page shows what it
// showed at that point, and keys pressed there (Escape to abort) land
// at a known place of the run, however fast the machine is.
//
// Only the headless script of the wizard arms it; without an armed point
// the reports pass straight through.
#pragma once

#include <cstdint>

namespace zet::wizard::install_hold {

// The next copy report at or past `percent` of the total holds the worker.
// May be called while the worker is held: the new point applies after the
// release, so that no report slips between the two.
void arm(int32_t percent);

// Lets a held worker go on; an armed point that was not reached stays.
void release();

// Clears everything and lets a held worker go (the script ended).
void reset();

// Whether the worker is held now.
bool holding();

// Whether a script step that waits for the hold must go on waiting: a
// point is armed, not reached yet, and the run has not ended since.
bool awaited();

// The worker's copy report, `done` and `total` in the same unit; holds
// the calling thread while the report reaches the armed point.
void atProgress(uint64_t done, uint64_t total);

// The installation's run has ended: nothing is awaited any more.
void runEnded();

// How many runs have ended since the last reset.
uint32_t endedRuns();

}  // namespace zet::wizard::install_hold
