#include "os/ui/gdi/drawing_library.h"

#include <cstdio>
#include <cstdlib>

#include "os/host_library.h"

namespace zet::os {

namespace {

DrawingLibrary load() {
  // Pango's cairo binding needs all the others: looking up names in it
  // finds theirs too.
  static HostLibrary library({"libpangocairo-1.0.so.0"});
  DrawingLibrary functions;
  bool bound = true;
#define ZET_DRAWING_BIND(name) bound = library.bind(functions.name, #name) && bound;
  ZET_DRAWING_FUNCTIONS(ZET_DRAWING_BIND)
#undef ZET_DRAWING_BIND
  if (!bound) {
    std::fprintf(stderr, "The screen cannot be drawn: %s\n", library.error().c_str());
    std::abort();
  }
  return functions;
}

}  // namespace

const DrawingLibrary& drawing() {
  static const DrawingLibrary functions = load();
  return functions;
}

}  // namespace zet::os
