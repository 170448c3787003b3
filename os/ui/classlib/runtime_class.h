// Runtime class checks of the class library: each class that declares
// itself dynamic names its base, so `IsKindOf` walks the chain without RTTI
// tables of our own making and the name survives in logs.
#pragma once

#include <cstring>

namespace zet::os {

struct CRuntimeClass {
  const char* m_lpszClassName;
  const CRuntimeClass* m_pBaseClass;

  bool IsDerivedFrom(const CRuntimeClass* base) const {
    for (const CRuntimeClass* c = this; c; c = c->m_pBaseClass) {
      if (c == base) return true;
    }
    return false;
  }
};

#define RUNTIME_CLASS(name) (&name::class##name)

#define DECLARE_DYNAMIC(name)                              \
 public:                                                   \
  static const ::zet::os::CRuntimeClass class##name;       \
  const ::zet::os::CRuntimeClass* GetRuntimeClass() const override;

#define IMPLEMENT_DYNAMIC(name, base)                                            \
  const ::zet::os::CRuntimeClass name::class##name{#name, RUNTIME_CLASS(base)}; \
  const ::zet::os::CRuntimeClass* name::GetRuntimeClass() const { return RUNTIME_CLASS(name); }

class CObject {
 public:
  static const CRuntimeClass classCObject;
  virtual ~CObject() = default;
  virtual const CRuntimeClass* GetRuntimeClass() const { return &classCObject; }
  bool IsKindOf(const CRuntimeClass* cls) const { return GetRuntimeClass()->IsDerivedFrom(cls); }
};

inline const CRuntimeClass CObject::classCObject{"CObject", nullptr};

}  // namespace zet::os
