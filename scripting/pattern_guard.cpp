#include "scripting/pattern_guard.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "scripting/lua_script_host.h"
#include "scripting/lua_values.h"

namespace zet::scripting {
namespace {

using Clock = std::chrono::steady_clock;

// The library's bounds: captures of one pattern, and the depth of its
// recursion, past which it reports "pattern too complex".
constexpr int kMaxCaptures = 32;
constexpr int kMaxDepth = 200;
constexpr ptrdiff_t kCaptureOpen = -1;
constexpr ptrdiff_t kCapturePosition = -2;
constexpr char kSpecials[] = "^$*+?.([%-";
// Steps between two looks at the clock and the run's cancel: a few
// hundred microseconds.
constexpr uint64_t kLookInterval = 1 << 16;
// A search that cannot take more steps than this runs in the library at once.
constexpr double kFreeSteps = 1 << 22;
// What the library takes for a byte of a replacement text, at the least.
constexpr double kReplacementByteNs = 0.5;

unsigned char byte(char c) { return static_cast<unsigned char>(c); }

// Why the meter ended before the search did: the script must stop, or the
// library reports an error here (a malformed pattern, too many captures,
// too deep a pattern), after as many steps as the meter took.
enum class Halt { kNone, kStop, kLibrary };

// The library's matcher, step for step, without its results.
class PatternMeter {
 public:
  PatternMeter(lua_State* state, const char* subject, std::size_t length, const char* pattern,
               std::size_t patternLength)
      : state_(state), subject_(subject), subjectEnd_(subject + length), patternEnd_(pattern + patternLength) {}

  // Where the pattern's match at `at` ends; null without one, and once the
  // meter halted.
  const char* matchAt(const char* at, const char* pattern) {
    level_ = 0;
    depth_ = kMaxDepth;
    return match(at, pattern);
  }
  Halt halt() const { return halt_; }

 private:
  const char* halt(Halt why) {
    halt_ = why;
    return nullptr;
  }

  bool tick(uint64_t steps) {
    steps_ += steps;
    if (steps_ < nextLook_) return true;
    nextLook_ = steps_ + kLookInterval;
    if (!LuaScriptHost::mustStop(state_)) return true;
    halt_ = Halt::kStop;
    return false;
  }

  const char* match(const char* s, const char* p) {
    if (halt_ != Halt::kNone || !tick(1)) return nullptr;
    if (depth_ == 0) return halt(Halt::kLibrary);
    --depth_;
    s = matchItems(s, p);
    ++depth_;
    return s;
  }

  const char* matchItems(const char* s, const char* p) {
    while (p != patternEnd_) {
      if (!tick(1)) return nullptr;
      switch (*p) {
        case '(':
          return p[1] == ')' ? startCapture(s, p + 2, kCapturePosition) : startCapture(s, p + 1, kCaptureOpen);
        case ')':
          return endCapture(s, p + 1);
        case '$':
          if (p + 1 == patternEnd_) return s == subjectEnd_ ? s : nullptr;
          break;  // an ordinary character
        case '%':
          if (p[1] == 'b') {
            s = matchBalance(s, p + 2);
            if (!s) return nullptr;
            p += 4;
            continue;
          }
          if (p[1] == 'f') {
            p += 2;
            if (*p != '[') return halt(Halt::kLibrary);
            const char* ep = classEnd(p);
            if (!ep) return nullptr;
            const int previous = s == subject_ ? 0 : byte(s[-1]);
            if (matchBracketClass(previous, p, ep - 1) || !matchBracketClass(byte(*s), p, ep - 1)) return nullptr;
            p = ep;
            continue;
          }
          if (p[1] >= '0' && p[1] <= '9') {
            s = matchCapture(s, byte(p[1]));
            if (!s) return nullptr;
            p += 2;
            continue;
          }
          break;  // a class such as %d
        default:
          break;
      }
      // One character of a class, with an optional suffix.
      const char* ep = classEnd(p);
      if (!ep) return nullptr;
      if (!singleMatch(s, p, ep)) {
        if (*ep != '*' && *ep != '?' && *ep != '-') return nullptr;
        p = ep + 1;
        continue;
      }
      switch (*ep) {
        case '?': {
          const char* end = match(s + 1, ep + 1);
          if (end || halt_ != Halt::kNone) return end;
          p = ep + 1;
          continue;
        }
        case '+':
          return maxExpand(s + 1, p, ep);
        case '*':
          return maxExpand(s, p, ep);
        case '-':
          return minExpand(s, p, ep);
        default:
          ++s;
          p = ep;
          continue;
      }
    }
    return s;
  }

  const char* classEnd(const char* p) {
    const char* start = p;
    switch (*p++) {
      case '%':
        if (p == patternEnd_) return halt(Halt::kLibrary);
        return p + 1;
      case '[':
        if (*p == '^') ++p;
        do {
          if (p == patternEnd_) return halt(Halt::kLibrary);
          if (*(p++) == '%' && p < patternEnd_) ++p;
        } while (*p != ']');
        return tick(static_cast<uint64_t>(p - start)) ? p + 1 : nullptr;
      default:
        return p;
    }
  }

  static bool matchClass(int c, int cl) {
    bool result = false;
    switch (std::tolower(cl)) {
      case 'a': result = std::isalpha(c); break;
      case 'c': result = std::iscntrl(c); break;
      case 'd': result = std::isdigit(c); break;
      case 'g': result = std::isgraph(c); break;
      case 'l': result = std::islower(c); break;
      case 'p': result = std::ispunct(c); break;
      case 's': result = std::isspace(c); break;
      case 'u': result = std::isupper(c); break;
      case 'w': result = std::isalnum(c); break;
      case 'x': result = std::isxdigit(c); break;
      case 'z': result = c == 0; break;
      default: return cl == c;
    }
    return std::isupper(cl) ? !result : result;
  }

  // `p` at the class's '[', `ec` at its ']'.
  static bool matchBracketClass(int c, const char* p, const char* ec) {
    bool in = true;
    if (p[1] == '^') {
      in = false;
      ++p;
    }
    while (++p < ec) {
      if (*p == '%') {
        ++p;
        if (matchClass(c, byte(*p))) return in;
      } else if (p[1] == '-' && p + 2 < ec) {
        p += 2;
        if (byte(p[-2]) <= c && c <= byte(*p)) return in;
      } else if (byte(*p) == c) {
        return in;
      }
    }
    return !in;
  }

  bool singleMatch(const char* s, const char* p, const char* ep) const {
    if (s >= subjectEnd_) return false;
    const int c = byte(*s);
    switch (*p) {
      case '.': return true;
      case '%': return matchClass(c, byte(p[1]));
      case '[': return matchBracketClass(c, p, ep - 1);
      default: return byte(*p) == c;
    }
  }

  const char* matchBalance(const char* s, const char* p) {
    if (p >= patternEnd_ - 1) return halt(Halt::kLibrary);
    if (*s != *p) return nullptr;
    const char* from = s;
    const char* end = nullptr;
    int open = 1;
    while (++s < subjectEnd_) {
      if (*s == p[1]) {
        if (--open == 0) {
          end = s + 1;
          break;
        }
      } else if (*s == p[0]) {
        ++open;
      }
    }
    return tick(static_cast<uint64_t>(s - from)) ? end : nullptr;
  }

  // The item's longest run first, then shorter ones.
  const char* maxExpand(const char* s, const char* p, const char* ep) {
    ptrdiff_t count = 0;
    while (singleMatch(s + count, p, ep)) ++count;
    if (!tick(static_cast<uint64_t>(count) * static_cast<uint64_t>(ep - p))) return nullptr;
    for (; count >= 0; --count) {
      const char* end = match(s + count, ep + 1);
      if (end || halt_ != Halt::kNone) return end;
    }
    return nullptr;
  }

  // The item's shortest run first, then longer ones.
  const char* minExpand(const char* s, const char* p, const char* ep) {
    for (;;) {
      const char* end = match(s, ep + 1);
      if (end || halt_ != Halt::kNone) return end;
      if (!singleMatch(s, p, ep)) return nullptr;
      ++s;
    }
  }

  const char* startCapture(const char* s, const char* p, ptrdiff_t what) {
    if (level_ >= kMaxCaptures) return halt(Halt::kLibrary);
    captures_[level_] = {s, what};
    ++level_;
    const char* end = match(s, p);
    if (!end) --level_;
    return end;
  }

  const char* endCapture(const char* s, const char* p) {
    int open = level_ - 1;
    while (open >= 0 && captures_[open].length != kCaptureOpen) --open;
    if (open < 0) return halt(Halt::kLibrary);
    captures_[open].length = s - captures_[open].start;
    const char* end = match(s, p);
    if (!end) captures_[open].length = kCaptureOpen;
    return end;
  }

  // %1 to %9 (and %0, which the library refuses).
  const char* matchCapture(const char* s, int digit) {
    const int index = digit - '1';
    if (index < 0 || index >= level_ || captures_[index].length == kCaptureOpen) return halt(Halt::kLibrary);
    // A position capture compares as a huge length, as in the library.
    const auto length = static_cast<std::size_t>(captures_[index].length);
    if (static_cast<std::size_t>(subjectEnd_ - s) < length || !tick(length)) return nullptr;
    return std::memcmp(captures_[index].start, s, length) == 0 ? s + length : nullptr;
  }

  struct Capture {
    const char* start;
    ptrdiff_t length;
  };

  lua_State* state_;
  const char* subject_;
  const char* subjectEnd_;
  const char* patternEnd_;
  int level_ = 0;
  int depth_ = kMaxDepth;
  Capture captures_[kMaxCaptures] = {};
  uint64_t steps_ = 0;
  uint64_t nextLook_ = kLookInterval;
  Halt halt_ = Halt::kNone;
};

// The library's reading of a position: negative counts from the end.
lua_Integer relativePosition(lua_Integer position, std::size_t length) {
  if (position >= 0) return position;
  if (0u - static_cast<std::size_t>(position) > length) return 0;
  return static_cast<lua_Integer>(length) + position + 1;
}

// A bound of the library's steps, far above what ordinary texts take: each
// quantifier, balance or back-reference may try every place of the
// subject, for every start, and each try may read the subject or the
// pattern through.
double worstCase(std::size_t length, const char* pattern, std::size_t patternLength) {
  const auto branching = std::count_if(pattern, pattern + patternLength, [](char c) {
    return c == '*' || c == '+' || c == '-' || c == '?' || c == '%';
  });
  return (patternLength + length + 2.0) * std::pow(length + 2.0, static_cast<double>(branching) + 1.0);
}

// After the meter: a stop goes to the script; otherwise the library is to
// take the steps the meter took again, which must fit in the script's time.
bool mayRunLibrary(lua_State* state, const PatternMeter& meter, Clock::time_point began) {
  return meter.halt() != Halt::kStop && LuaScriptHost::hasTimeLeft(state, Clock::now() - began);
}

// The library's plain search compares the pattern wherever its first byte
// occurs: the product of both lengths at worst. This one does the same,
// looking at the clock as it goes, and gives the library's results.
int plainFind(lua_State* state, const char* subject, std::size_t length, std::size_t start, const char* pattern,
              std::size_t patternLength) {
  const char* found = nullptr;
  if (patternLength == 0) {
    found = subject + start;
  } else if (patternLength <= length - start) {
    const char* from = subject + start;
    std::size_t places = length - start - (patternLength - 1);
    uint64_t steps = 0;
    while (places > 0) {
      const auto* hit = static_cast<const char*>(std::memchr(from, pattern[0], places));
      if (!hit) break;
      if (std::memcmp(hit + 1, pattern + 1, patternLength - 1) == 0) {
        found = hit;
        break;
      }
      steps += patternLength;
      if (steps >= kLookInterval) {
        steps = 0;
        if (LuaScriptHost::mustStop(state)) return LuaScriptHost::stopNow(state);
      }
      places -= static_cast<std::size_t>(hit + 1 - from);
      from = hit + 1;
    }
  }
  if (!found) {
    lua_pushnil(state);
    return 1;
  }
  lua_pushinteger(state, found - subject + 1);
  lua_pushinteger(state, static_cast<lua_Integer>(found - subject + patternLength));
  return 2;
}

// string.find and string.match: the arguments checked as the library
// checks them (so that its messages name this function), the search walked
// where it could take long, then the library's own function (upvalue 1).
int findOrMatch(lua_State* state, bool find) {
  std::size_t length = 0;
  std::size_t patternLength = 0;
  const char* subject = luaL_checklstring(state, 1, &length);
  const char* pattern = luaL_checklstring(state, 2, &patternLength);
  const lua_Integer init = relativePosition(luaL_optinteger(state, 3, 1), length);
  if (init > static_cast<lua_Integer>(length) + 1) return callWrapped(state);  // nothing to find
  const std::size_t start = init < 1 ? 0 : static_cast<std::size_t>(init - 1);
  const bool plain = find && (lua_toboolean(state, 4) ||
                              std::find_first_of(pattern, pattern + patternLength, kSpecials,
                                                 kSpecials + sizeof kSpecials - 1) == pattern + patternLength);
  if (plain) {
    if ((patternLength + 1.0) * (length - start + 1.0) <= kFreeSteps) return callWrapped(state);
    return plainFind(state, subject, length, start, pattern, patternLength);
  }
  if (worstCase(length - start, pattern, patternLength) > kFreeSteps) {
    const Clock::time_point began = Clock::now();
    const bool anchored = *pattern == '^';
    const char* items = pattern + (anchored ? 1 : 0);
    PatternMeter meter(state, subject, length, items, patternLength - (anchored ? 1 : 0));
    const char* at = subject + start;
    do {
      if (meter.matchAt(at, items) || meter.halt() != Halt::kNone) break;
    } while (at++ < subject + length && !anchored);
    if (!mayRunLibrary(state, meter, began)) return LuaScriptHost::stopNow(state);
  }
  return callWrapped(state);
}

int guardedFind(lua_State* state) { return findOrMatch(state, true); }
int guardedMatch(lua_State* state) { return findOrMatch(state, false); }

// The replacement function or table of string.gsub (upvalue 1) behind a
// function of ours, which tells an error raised in it (upvalue 2) from the
// library's own, and looks at the script's limits. A table is indexed
// with the first capture, as the library indexes it.
int replace(lua_State* state) {
  // Read now: while an error passes, the state's current call is the one
  // that raised it.
  bool* failed = static_cast<bool*>(lua_touserdata(state, lua_upvalueindex(2)));
  try {
    // The library calls it for every match, a function of its own too,
    // where the hook does not look.
    if (LuaScriptHost::mustStop(state)) LuaScriptHost::stopNow(state);
    if (lua_type(state, lua_upvalueindex(1)) == LUA_TTABLE) {
      lua_settop(state, 1);
      lua_gettable(state, lua_upvalueindex(1));
      return 1;
    }
    lua_pushvalue(state, lua_upvalueindex(1));
    lua_insert(state, 1);
    lua_call(state, lua_gettop(state) - 1, 1);
    return 1;
  } catch (...) {
    *failed = true;
    throw;
  }
}

// string.gsub: the library's loop over the subject, walked first.
int guardedGsub(lua_State* state) {
  std::size_t length = 0;
  std::size_t patternLength = 0;
  const char* subject = luaL_checklstring(state, 1, &length);
  const char* pattern = luaL_checklstring(state, 2, &patternLength);
  const int replacement = lua_type(state, 3);
  const lua_Integer most = luaL_optinteger(state, 4, static_cast<lua_Integer>(length) + 1);
  luaL_argcheck(state,
                replacement == LUA_TNUMBER || replacement == LUA_TSTRING || replacement == LUA_TFUNCTION ||
                    replacement == LUA_TTABLE,
                3, "string/function/table expected");
  bool replacementFailed = false;
  if (replacement == LUA_TFUNCTION || replacement == LUA_TTABLE) {
    lua_pushvalue(state, 3);
    lua_pushlightuserdata(state, &replacementFailed);
    lua_pushcclosure(state, replace, 2);
    lua_replace(state, 3);
  }
  // At most one match at each place of the subject, and one past its end.
  lua_Integer matches = std::max<lua_Integer>(0, std::min<lua_Integer>(most, static_cast<lua_Integer>(length) + 1));
  if (worstCase(length, pattern, patternLength) > kFreeSteps) {
    const Clock::time_point began = Clock::now();
    const bool anchored = *pattern == '^';
    const char* items = pattern + (anchored ? 1 : 0);
    PatternMeter meter(state, subject, length, items, patternLength - (anchored ? 1 : 0));
    const char* at = subject;
    const char* lastEnd = nullptr;
    lua_Integer count = 0;
    while (count < most) {
      const char* end = meter.matchAt(at, items);
      if (meter.halt() != Halt::kNone) break;
      if (end && end != lastEnd) {
        ++count;
        at = lastEnd = end;
      } else if (at < subject + length) {
        ++at;
      } else {
        break;
      }
      if (anchored) break;
    }
    if (!mayRunLibrary(state, meter, began)) return LuaScriptHost::stopNow(state);
    matches = count;
  }
  // The library reads a replacement text through for every match: a long
  // one over many matches (empty ones too) takes as long as the product.
  if (replacement == LUA_TSTRING || replacement == LUA_TNUMBER) {
    std::size_t replacementLength = 0;
    lua_tolstring(state, 3, &replacementLength);
    const double work = static_cast<double>(matches) * static_cast<double>(replacementLength);
    if (work > kFreeSteps &&
        !LuaScriptHost::hasTimeLeft(state, std::chrono::duration_cast<Clock::duration>(
                                               std::chrono::duration<double, std::nano>(work * kReplacementByteNs)))) {
      return LuaScriptHost::stopNow(state);
    }
  }
  return callWrapped(state, &replacementFailed);
}

// The iterator of a walked string.gmatch. Upvalues: the subject, the
// pattern, the pattern anchored, the library's string.match, where the next
// search starts and where the last match ended (-1 before the first). The
// library's match anchored where the meter found one gives its captures.
int nextMatch(lua_State* state) {
  std::size_t length = 0;
  std::size_t patternLength = 0;
  const char* subject = lua_tolstring(state, lua_upvalueindex(1), &length);
  const char* pattern = lua_tolstring(state, lua_upvalueindex(2), &patternLength);
  lua_Integer from = lua_tointeger(state, lua_upvalueindex(5));
  const lua_Integer lastEnd = lua_tointeger(state, lua_upvalueindex(6));
  const Clock::time_point began = Clock::now();
  PatternMeter meter(state, subject, length, pattern, patternLength);
  const char* end = nullptr;
  for (; from <= static_cast<lua_Integer>(length); ++from) {
    end = meter.matchAt(subject + from, pattern);
    if (meter.halt() != Halt::kNone || (end && end - subject != lastEnd)) break;
  }
  if (!mayRunLibrary(state, meter, began)) return LuaScriptHost::stopNow(state);
  if (from > static_cast<lua_Integer>(length)) {
    lua_pushinteger(state, from);
    lua_replace(state, lua_upvalueindex(5));
    return 0;
  }
  if (meter.halt() == Halt::kNone) {
    lua_pushinteger(state, end - subject);
    lua_pushvalue(state, -1);
    lua_replace(state, lua_upvalueindex(5));
    lua_replace(state, lua_upvalueindex(6));
  }
  // Where the meter halted for the library's error, the library reports it.
  lua_settop(state, 0);
  lua_pushvalue(state, lua_upvalueindex(4));
  lua_pushvalue(state, lua_upvalueindex(1));
  lua_pushvalue(state, lua_upvalueindex(3));
  lua_pushinteger(state, from + 1);
  callInPlace(state, 3);
  return lua_gettop(state);
}

// string.gmatch: the library's own iterator (upvalue 1) for searches that
// cannot take long, a walked one (with the library's string.match,
// upvalue 2) for the others.
int guardedGmatch(lua_State* state) {
  std::size_t length = 0;
  std::size_t patternLength = 0;
  luaL_checklstring(state, 1, &length);
  const char* pattern = luaL_checklstring(state, 2, &patternLength);
  lua_settop(state, 2);
  if (worstCase(length, pattern, patternLength) <= kFreeSteps) return callWrapped(state);
  lua_pushliteral(state, "^");
  lua_pushvalue(state, 2);
  lua_concat(state, 2);
  lua_pushvalue(state, lua_upvalueindex(2));
  lua_pushinteger(state, 0);
  lua_pushinteger(state, -1);
  lua_pushcclosure(state, nextMatch, 6);
  return 1;
}

}  // namespace

void guardPatternSearches(lua_State* state) {
  if (lua_getglobal(state, "string") == LUA_TTABLE) {
    // gmatch keeps the library's match, so it goes first.
    lua_getfield(state, -1, "gmatch");
    lua_getfield(state, -2, "match");
    lua_pushcclosure(state, guardedGmatch, 2);
    lua_setfield(state, -2, "gmatch");
    wrapField(state, "find", guardedFind);
    wrapField(state, "match", guardedMatch);
    wrapField(state, "gsub", guardedGsub);
  }
  lua_pop(state, 1);
}

}  // namespace zet::scripting
