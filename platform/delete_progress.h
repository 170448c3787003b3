// The progress of a tree deletion, as the caller (the engine) shows it.
#pragma once

#include <cstdint>

namespace zet::platform {

class DeleteProgress {
 public:
  virtual ~DeleteProgress() = default;
  // The number of files the deletion will visit.
  virtual void begin(uint64_t totalFiles) = 0;
  // One file visited (whether or not it could be deleted).
  virtual void step() = 0;
  virtual void finish() = 0;
};

}  // namespace zet::platform
