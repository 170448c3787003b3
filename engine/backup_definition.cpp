/*
 * Reads a backup definition from XML that may be written by hand, and decides which file names its
 * filters take. parseBackupDefinition sends the bytes through normalizeMarkup, and the handler
 * then builds options and rules in document order. The filter half works on its own: splitFilter
 * turns a filter text into patterns, matchesPattern tests one of them against a name, and
 * passesFilters weighs the best matching include against the best matching exclude.
 */
#include "engine/backup_definition.h"

#include <algorithm>

#include "core/log.h"
#include "model/xml_reader.h"

namespace zet::engine {
namespace {

// Any value other than "Yes", an empty one included, counts as no; letter case does not matter.
bool isYes(const CString& value) { return value.CompareNoCase(u"Yes") == 0; }

class DefinitionHandler : public model::XmlHandler {
 public:
  explicit DefinitionHandler(BackupDefinition& definition) : definition_(definition) {}

  // Set by elements of any name, so that parseBackupDefinition can refuse a document without a
  // single element.
  bool sawElement = false;

  bool startElement(const model::XmlNameRange& name, const model::XmlAttributes& attributes,
                    const CString&) override {
    sawElement = true;
    if (model::nameEquals(name, "Option")) return startOption(attributes);
    // Nesting is not tracked: a rule goes to the option started last, wherever its element stands.
    if (model::nameEquals(name, "ItemDesc")) return addRule(attributes);
    // Other elements are accepted and ignored, which lets a root element enclose the options.
    return true;
  }
  bool endElement(const model::XmlNameRange&) override { return true; }

 private:
  bool startOption(const model::XmlAttributes& attributes) {
    BackupOption option;
    for (const model::XmlAttribute& attribute : attributes) {
      if (model::nameEquals(attribute.name, "name")) option.name = attribute.value;
    }
    if (option.name.IsEmpty()) {
      core::logNarrow("Backup definition: an Option has no name");
      return false;
    }
    definition_.push_back(std::move(option));
    return true;
  }

  bool addRule(const model::XmlAttributes& attributes) {
    // back() below needs at least one option; on an empty vector it is undefined.
    if (definition_.empty()) {
      core::logNarrow("Backup definition: an ItemDesc comes before any Option");
      return false;
    }
    // An absent attribute leaves the default of BackupRule standing: subfolders are included
    // unless "include-subfolders" is given with something other than "Yes".
    BackupRule rule;
    for (const model::XmlAttribute& attribute : attributes) {
      const model::XmlNameRange& key = attribute.name;
      const CString& value = attribute.value;
      if (model::nameEquals(key, "origin")) rule.origin = value;
      else if (model::nameEquals(key, "folder-mobile")) rule.mobileFolder = value;
      else if (model::nameEquals(key, "folder-windows")) rule.desktopFolder = value;
      else if (model::nameEquals(key, "include-subfolders")) rule.includeSubfolders = isYes(value);
      else if (model::nameEquals(key, "include-filter")) rule.includeFilter = value;
      else if (model::nameEquals(key, "exclude-filter")) rule.excludeFilter = value;
      else if (model::nameEquals(key, "include-folder-same-name")) rule.includeFolderOfSameName = isYes(value);
      else if (model::nameEquals(key, "action-if-present")) rule.actionIfPresent = value;
    }
    definition_.back().rules.push_back(std::move(rule));
    return true;
  }

  BackupDefinition& definition_;
};

bool startsWithExactly(const CString& name, const CString& prefix) { return name.Left(prefix.GetLength()) == prefix; }

// The position of `run` in the name at or after `from`, ignoring case; -1 when absent.
int findNoCase(const CString& name, const CString& run, int from) {
  CString lowerName = name;
  CString lowerRun = run;
  lowerName.MakeLower();
  lowerRun.MakeLower();
  return lowerName.Find(lowerRun.c_str(), from);
}

// Counts the characters that are not '*', as a measure of how specific a pattern is: "data*.db"
// scores 7, "*.db" 3 and "*" 0.
int scoreOf(const CString& pattern) {
  return pattern.GetLength() - static_cast<int>(std::count(pattern.str().begin(), pattern.str().end(), u'*'));
}

// The score of the best matching pattern; -1 when none matches.
int bestScore(const std::vector<CString>& patterns, const CString& name) {
  // Starts below zero because a matching "*" scores 0 and must still differ from no match.
  int best = -1;
  for (const CString& pattern : patterns) {
    if (matchesPattern(pattern, name)) best = std::max(best, scoreOf(pattern));
  }
  return best;
}

}  // namespace

// Copies the bytes while rewriting the inside of tags: <Option  name = 'My "A"' > becomes <Option
// name="My &quot;A&quot;">. Text between tags is copied unchanged.
std::vector<uint8_t> normalizeMarkup(const std::vector<uint8_t>& bytes) {
  std::vector<uint8_t> out;
  out.reserve(bytes.size());
  const std::size_t size = bytes.size();
  auto startsAt = [&](std::size_t at, const char* text) {
    const std::size_t length = std::char_traits<char>::length(text);
    return at + length <= size && std::equal(text, text + length, bytes.begin() + static_cast<std::ptrdiff_t>(at));
  };
  auto skipPast = [&](std::size_t at, const char* end) {
    while (at < size && !startsAt(at, end)) ++at;
    // When the end mark is missing, the scan stops at the end of the input and the rest is
    // dropped.
    return std::min(size, at + std::char_traits<char>::length(end));
  };
  auto isSpace = [](uint8_t byte) { return byte == ' ' || byte == '\t' || byte == '\r' || byte == '\n'; };
  std::size_t i = 0;
  while (i < size) {
    // Tested before the plain "<!", since a comment may contain '>' and would otherwise end too
    // early.
    if (startsAt(i, "<!--")) {
      i = skipPast(i + 4, "-->");
      continue;
    }
    if (startsAt(i, "<!")) {
      i = skipPast(i + 2, ">");
      continue;
    }
    // A "<?" declaration is copied byte by byte like text, so its quotes and spaces stay as they
    // are.
    if (bytes[i] != '<' || startsAt(i, "<?")) {
      out.push_back(bytes[i++]);
      continue;
    }
    // A tag: single spaces between its parts, none around '=', values in double quotes.
    out.push_back(bytes[i++]);
    while (i < size && bytes[i] != '>') {
      const uint8_t byte = bytes[i];
      if (byte == '"' || byte == '\'') {
        std::size_t end = i + 1;
        while (end < size && bytes[end] != byte) ++end;
        out.push_back('"');
        for (std::size_t k = i + 1; k < end; ++k) {
          // A value in single quotes may hold bare double quotes, which would end the rewritten
          // value early.
          if (bytes[k] == '"') {
            for (const char* quote = "&quot;"; *quote; ++quote) out.push_back(static_cast<uint8_t>(*quote));
          } else {
            out.push_back(bytes[k]);
          }
        }
        out.push_back('"');
        i = std::min(size, end + 1);
        continue;
      }
      if (isSpace(byte)) {
        std::size_t next = i;
        while (next < size && isSpace(bytes[next])) ++next;
        // out already holds the '<' of this tag, so back() has an element to read.
        const bool atEdge = next >= size || bytes[next] == '=' || bytes[next] == '>' || bytes[next] == '/' ||
                            out.back() == '=';
        if (!atEdge) out.push_back(' ');
        i = next;
        continue;
      }
      out.push_back(byte);
      ++i;
    }
  }
  // Our reader wants something after the last tag, as our writer leaves.
  out.push_back('\n');
  return out;
}

// The normalized bytes live only until this call returns, so a handler must not keep pointers into
// them.
bool parseMarkup(const std::vector<uint8_t>& bytes, model::XmlHandler& handler) {
  const std::vector<uint8_t> normalized = normalizeMarkup(bytes);
  return model::parseXmlBuffer(normalized.data(), normalized.size(), handler);
}

bool parseBackupDefinition(const std::vector<uint8_t>& bytes, BackupDefinition& definition) {
  definition.clear();
  DefinitionHandler handler(definition);
  if (parseMarkup(bytes, handler) && handler.sawElement) return true;
  // The handler adds options as it reads, so a failure halfway would otherwise leave the first
  // ones behind.
  definition.clear();
  return false;
}

// The name depends on the position of the rule: for "Photos", index 2 gives "Photos-2". Reordering
// the rules therefore changes their folders.
CString archiveFolderName(const BackupOption& option, std::size_t ruleIndex) {
  if (ruleIndex == 0) return option.name;
  return CString::Formatted(u"%s-%d", option.name, static_cast<int>(ruleIndex));
}

std::vector<CString> splitFilter(const CString& filter) {
  std::vector<CString> patterns;
  int start = 0;
  // Runs one step past the last character, so that the end of the text closes the last item as a
  // separator would.
  for (int i = 0; i <= filter.GetLength(); ++i) {
    if (i < filter.GetLength() && filter[i] != u',' && filter[i] != u';') continue;
    CString item = filter.Mid(start, i - start);
    start = i + 1;
    item.Trim();
    if (item.IsEmpty()) continue;
    // Taken literally, "*.*" would demand a dot and miss a name such as "README".
    patterns.push_back(item == u"*.*" ? CString(u"*") : item);
  }
  return patterns;
}

bool matchesPattern(const CString& pattern, const CString& name) {
  int star = pattern.Find(u'*');
  // Without a '*' the whole name must be equal, letter case included: "log.txt" does not match
  // "Log.txt", while "*.TXT" does.
  if (star < 0) return name == pattern;
  if (!startsWithExactly(name, pattern.Left(star))) return false;
  int position = star;
  for (;;) {
    const int next = pattern.Find(u'*', star + 1);
    const CString run = pattern.Mid(star + 1, (next < 0 ? pattern.GetLength() : next) - star - 1);
    if (next < 0) {
      // The last run closes the name.
      if (run.IsEmpty()) return true;
      const int at = name.GetLength() - run.GetLength();
      // The last run may not overlap what is already matched: for "ab*ba" and "aba", at is 1 but
      // position is 2, so the match fails. The same test refuses a negative at when the name is
      // shorter than the run.
      return at >= position && name.Mid(at).CompareNoCase(run) == 0;
    }
    // Two stars in a row give an empty run, which asks for nothing.
    if (!run.IsEmpty()) {
      const int found = findNoCase(name, run, position);
      if (found < 0) return false;
      // Taking the leftmost occurrence leaves the most room for the runs that follow.
      position = found + run.GetLength();
    }
    star = next;
  }
}

// A tie goes to the include. With include "*" (0) and exclude "*.tmp" (4), "a.tmp" is refused,
// while "a.txt" passes with 0 against -1. An empty include list takes nothing.
bool passesFilters(const std::vector<CString>& includes, const std::vector<CString>& excludes, const CString& name) {
  const int include = bestScore(includes, name);
  return include >= 0 && include >= bestScore(excludes, name);
}

}  // namespace zet::engine
