// The exception of the model's trees: a child operation on a leaf (a file, a
// registry value) or an index out of range, both programming errors.
#pragma once

namespace zet::model {

[[noreturn]] void throwUnsupported(const char* what);

}  // namespace zet::model
