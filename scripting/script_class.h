// The binding of native objects to scripts, used once for each script class
// (`Hal`, `Ic`). A script object is a full userdata whose block is one
// pointer to a holder; the class's metatable (in the Lua registry under the
// class name) maps each property name to its number and each method name to
// kMethodBase + its number. `obj.name` reads a property or yields a method
// bound to the object, called with the dot: `HalOut.copyFile(a, b, false)`.
//
// Scripts must not be able to crash the program through this binding, even
// with the debug library: nothing a script can reach is trusted as a
// pointer. Holders are owned by the state's ScriptObjects and a block counts
// only when it names a live holder; constructors wrap only the native
// objects the host allowed; a finalised object is emptied and its methods
// do nothing; the metatable is hidden from getmetatable.
#pragma once

#include <cstddef>
#include <cstdint>
#include <tuple>
#include <map>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include <lua.hpp>

namespace zet::scripting {

constexpr lua_Integer kMethodBase = 256;

// The members of one script class, seen without their native type.
class ScriptClassBase {
 public:
  const char* name() const { return name_; }
  virtual std::size_t propertyCount() const = 0;
  virtual const char* propertyName(std::size_t index) const = 0;
  virtual bool hasSetter(std::size_t index) const = 0;
  // Getters, setters and methods return the number of values they pushed.
  virtual int getProperty(std::size_t index, void* target, lua_State* state) const = 0;
  virtual int setProperty(std::size_t index, void* target, lua_State* state) const = 0;
  virtual std::size_t methodCount() const = 0;
  virtual const char* methodName(std::size_t index) const = 0;
  virtual int callMethod(std::size_t index, void* target, lua_State* state) const = 0;

 protected:
  explicit ScriptClassBase(const char* name) : name_(name) {}
  ~ScriptClassBase() = default;

 private:
  const char* name_;
};

// What a script object's block points to: the class and the native object,
// which the holder does not own.
struct ScriptObject {
  const ScriptClassBase* scriptClass;
  void* target;
};

// The script objects of one Lua state: the registered classes, the native
// objects their constructors may wrap, and the live holders. The state's
// functions reach it through the state's extra space, out of the scripts'
// reach. It must outlive the state (close the state first).
class ScriptObjects {
 public:
  explicit ScriptObjects(lua_State* state);
  ScriptObjects(const ScriptObjects&) = delete;
  ScriptObjects& operator=(const ScriptObjects&) = delete;

  // Null for a state none is attached to.
  static ScriptObjects* of(lua_State* state);

  void addClass(const ScriptClassBase& scriptClass) { classes_.insert(&scriptClass); }
  bool hasClass(const void* scriptClass) const;
  // The constructor of the class may wrap this object.
  void allowTarget(const ScriptClassBase& scriptClass, void* target) { allowed_.emplace(&scriptClass, target); }
  bool isAllowed(const ScriptClassBase& scriptClass, void* target) const;

  // Handles (files, registry keys) that methods opened for the script, by
  // the native object that opened them: only these are accepted back, and
  // the host closes those the script left open.
  void addHandle(void* owner, int kind, uintptr_t value) { handles_.insert({owner, kind, value}); }
  bool hasHandle(void* owner, int kind, uintptr_t value) const { return handles_.count({owner, kind, value}) != 0; }
  void removeHandle(void* owner, int kind, uintptr_t value) { handles_.erase({owner, kind, value}); }
  struct OpenHandle {
    void* owner;
    int kind;
    uintptr_t value;
    bool operator<(const OpenHandle& other) const {
      return std::tie(owner, kind, value) < std::tie(other.owner, other.kind, other.value);
    }
  };
  std::set<OpenHandle> takeHandles() {
    std::set<OpenHandle> taken;
    taken.swap(handles_);
    return taken;
  }

  ScriptObject* create(const ScriptClassBase& scriptClass, void* target);
  // Null unless the pointer names a live holder; never dereferenced before.
  ScriptObject* find(const void* holder) const;
  void destroy(ScriptObject* holder) { live_.erase(holder); }

 private:
  std::set<const void*> classes_;
  std::set<std::pair<const ScriptClassBase*, void*>> allowed_;
  std::map<const void*, std::unique_ptr<ScriptObject>> live_;
  std::set<OpenHandle> handles_;
};

// Sets the class's constructor global (named after the class) and fills its
// metatable. The state must have its ScriptObjects.
void registerScriptClass(lua_State* state, const ScriptClassBase& scriptClass);
// Pushes a new object of the class over the target.
void pushScriptObject(lua_State* state, const ScriptClassBase& scriptClass, void* target);
// The live object at the index, or null (not a script object, or finalised).
ScriptObject* scriptObjectAt(lua_State* state, int index);
// The target of a live object of that class at the index, or null.
void* scriptTargetAt(lua_State* state, int index, const ScriptClassBase& scriptClass);

// A script class over native objects of type T.
template <class T>
class ScriptClass final : public ScriptClassBase {
 public:
  using Function = int (*)(T& object, lua_State* state);
  struct Property {
    const char* name;
    Function getter;
    Function setter;  // null: read-only
  };
  struct Method {
    const char* name;
    Function function;
  };

  ScriptClass(const char* name, std::vector<Property> properties, std::vector<Method> methods)
      : ScriptClassBase(name), properties_(std::move(properties)), methods_(std::move(methods)) {}

  std::size_t propertyCount() const override { return properties_.size(); }
  const char* propertyName(std::size_t index) const override { return properties_[index].name; }
  bool hasSetter(std::size_t index) const override { return properties_[index].setter != nullptr; }
  int getProperty(std::size_t index, void* target, lua_State* state) const override {
    return properties_[index].getter(*static_cast<T*>(target), state);
  }
  int setProperty(std::size_t index, void* target, lua_State* state) const override {
    return properties_[index].setter(*static_cast<T*>(target), state);
  }
  std::size_t methodCount() const override { return methods_.size(); }
  const char* methodName(std::size_t index) const override { return methods_[index].name; }
  int callMethod(std::size_t index, void* target, lua_State* state) const override {
    return methods_[index].function(*static_cast<T*>(target), state);
  }

  void push(lua_State* state, T& target) const { pushScriptObject(state, *this, &target); }
  T* targetAt(lua_State* state, int index) const { return static_cast<T*>(scriptTargetAt(state, index, *this)); }
  void allow(ScriptObjects& objects, T& target) const { objects.allowTarget(*this, &target); }

 private:
  std::vector<Property> properties_;
  std::vector<Method> methods_;
};

}  // namespace zet::scripting
