/*
 * Raises std::logic_error carrying the given text, which what() returns.
 */
#include "model/unsupported.h"

#include <stdexcept>

namespace zet::model {

void throwUnsupported(const char* what) { throw std::logic_error(what); }

}  // namespace zet::model
