// The empty polymorphic base of the stream and model element classes, so
// that they can be held and destroyed through one pointer type.
#pragma once

namespace zet::core {

class ObjectBase {
 public:
  virtual ~ObjectBase() = default;
};

}  // namespace zet::core
