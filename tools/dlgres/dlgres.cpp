// dlgres MODULE OUT.cpp FILE...
// Compiles a resource module at build time: dialog templates (.dlg) and
// images (.png, named by their id, "13742.png", by a name,
// "IDB_ALPHAKEY.png", or by a family name and the id, "key_13742.png")
// become C++ records (os/ui/dialog/resource_module.h)
// that register the module at start-up. Errors name the file and line and
// fail the build.
//
// A .dlg file holds one dialog family; '#' starts a comment:
//   dialog 200                                  one id for every screen type
//   dialog ppc=13638 ppcwide=29004 qvga=13636 ic=13640   an id per type
//   caption "Text"
//   font 9 "Tahoma" [bold]
//   style WS_POPUP|WS_CAPTION|DS_MODALFRAME     names or numbers joined by '|'
//   exstyle WS_EX_CLIENTEDGE
//   size 137 183                                client size in dialog units
//   at 0 0                                      position in dialog units
//   control CLASS ID "TEXT" X Y W H [STYLE] [ex=EXSTYLE] [image=ID]
//       (WS_CHILD and WS_VISIBLE are added; "-WS_VISIBLE" removes a bit)
// then overrides for a screen type (ppc, qvga, ic, ppcwide), each applied
// to a copy of the base layout:
//   screen qvga
//   size 183 137 | caption ... | font ... | style ...
//   place ID X Y W H                            moves a control
//   omit ID                                     drops a control
//   control ...                                 adds a control
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Item {
  std::string className;
  std::u16string text;
  long id = 0;
  unsigned long style = 0;
  unsigned long exStyle = 0;
  long x = 0, y = 0, cx = 0, cy = 0;
  long image = 0;
};

struct Layout {
  std::u16string caption;
  unsigned long style = 0x80000000 | 0x00C00000 | 0x00080000 | 0x80 | 0x40;  // popup, caption, system menu, modal frame, font
  unsigned long exStyle = 0;
  long x = 0, y = 0, cx = 0, cy = 0;
  long pointSize = 9;
  long weight = 400;
  std::u16string face = u"Tahoma";
  std::vector<Item> items;
};

struct Family {
  std::map<int, long> ids;  // screen type (-1 any) -> id
  Layout base;
  std::map<int, Layout> screens;
};

const std::map<std::string, unsigned long>& styleNames() {
  static const std::map<std::string, unsigned long> names = {
      {"WS_POPUP", 0x80000000}, {"WS_CHILD", 0x40000000}, {"WS_VISIBLE", 0x10000000}, {"WS_DISABLED", 0x08000000},
      {"WS_CLIPSIBLINGS", 0x04000000}, {"WS_CLIPCHILDREN", 0x02000000}, {"WS_CAPTION", 0x00C00000},
      {"WS_BORDER", 0x00800000}, {"WS_DLGFRAME", 0x00400000}, {"WS_VSCROLL", 0x00200000},
      {"WS_HSCROLL", 0x00100000}, {"WS_SYSMENU", 0x00080000}, {"WS_GROUP", 0x00020000}, {"WS_TABSTOP", 0x00010000},
      {"DS_3DLOOK", 0x4}, {"DS_SETFONT", 0x40}, {"DS_MODALFRAME", 0x80}, {"DS_SETFOREGROUND", 0x200},
      {"DS_CONTROL", 0x400}, {"DS_CENTER", 0x800},
      {"WS_EX_DLGMODALFRAME", 0x1}, {"WS_EX_TOPMOST", 0x8}, {"WS_EX_TRANSPARENT", 0x20},
      {"WS_EX_WINDOWEDGE", 0x100}, {"WS_EX_CLIENTEDGE", 0x200}, {"WS_EX_CONTROLPARENT", 0x10000},
      {"WS_EX_STATICEDGE", 0x20000},
      {"SS_LEFT", 0x0}, {"SS_CENTER", 0x1}, {"SS_RIGHT", 0x2}, {"SS_ICON", 0x3}, {"SS_LEFTNOWORDWRAP", 0xC},
      {"SS_OWNERDRAW", 0xD}, {"SS_BITMAP", 0xE}, {"SS_NOPREFIX", 0x80}, {"SS_NOTIFY", 0x100},
      {"SS_CENTERIMAGE", 0x200}, {"SS_REALSIZEIMAGE", 0x800},
      {"BS_PUSHBUTTON", 0x0}, {"BS_DEFPUSHBUTTON", 0x1}, {"BS_CHECKBOX", 0x2}, {"BS_AUTOCHECKBOX", 0x3},
      {"BS_RADIOBUTTON", 0x4}, {"BS_3STATE", 0x5}, {"BS_AUTO3STATE", 0x6}, {"BS_GROUPBOX", 0x7},
      {"BS_AUTORADIOBUTTON", 0x9}, {"BS_OWNERDRAW", 0xB}, {"BS_LEFTTEXT", 0x20}, {"BS_LEFT", 0x100},
      {"BS_RIGHT", 0x200}, {"BS_CENTER", 0x300}, {"BS_TOP", 0x400}, {"BS_BOTTOM", 0x800}, {"BS_VCENTER", 0xC00},
      {"BS_MULTILINE", 0x2000}, {"BS_NOTIFY", 0x4000},
      {"ES_LEFT", 0x0}, {"ES_CENTER", 0x1}, {"ES_RIGHT", 0x2}, {"ES_MULTILINE", 0x4}, {"ES_UPPERCASE", 0x8},
      {"ES_LOWERCASE", 0x10}, {"ES_PASSWORD", 0x20}, {"ES_AUTOVSCROLL", 0x40}, {"ES_AUTOHSCROLL", 0x80},
      {"ES_NOHIDESEL", 0x100}, {"ES_READONLY", 0x800}, {"ES_WANTRETURN", 0x1000}, {"ES_NUMBER", 0x2000},
      {"CBS_SIMPLE", 0x1}, {"CBS_DROPDOWN", 0x2}, {"CBS_DROPDOWNLIST", 0x3}, {"CBS_OWNERDRAWFIXED", 0x10},
      {"CBS_OWNERDRAWVARIABLE", 0x20}, {"CBS_AUTOHSCROLL", 0x40}, {"CBS_SORT", 0x100}, {"CBS_HASSTRINGS", 0x200},
      {"CBS_NOINTEGRALHEIGHT", 0x400},
      {"LBS_NOTIFY", 0x1}, {"LBS_SORT", 0x2}, {"LBS_MULTIPLESEL", 0x8}, {"LBS_OWNERDRAWFIXED", 0x10},
      {"LBS_OWNERDRAWVARIABLE", 0x20}, {"LBS_HASSTRINGS", 0x40}, {"LBS_NOINTEGRALHEIGHT", 0x100},
      {"LBS_EXTENDEDSEL", 0x800}, {"LBS_NOSEL", 0x4000},
      {"LVS_ICON", 0x0}, {"LVS_REPORT", 0x1}, {"LVS_SMALLICON", 0x2}, {"LVS_LIST", 0x3}, {"LVS_SINGLESEL", 0x4},
      {"LVS_SHOWSELALWAYS", 0x8}, {"LVS_SORTASCENDING", 0x10}, {"LVS_SORTDESCENDING", 0x20},
      {"LVS_SHAREIMAGELISTS", 0x40}, {"LVS_NOLABELWRAP", 0x80}, {"LVS_AUTOARRANGE", 0x100},
      {"LVS_EDITLABELS", 0x200}, {"LVS_OWNERDATA", 0x1000}, {"LVS_NOSCROLL", 0x2000},
      {"LVS_NOCOLUMNHEADER", 0x4000}, {"LVS_NOSORTHEADER", 0x8000},
      {"TVS_HASBUTTONS", 0x1}, {"TVS_HASLINES", 0x2}, {"TVS_LINESATROOT", 0x4}, {"TVS_EDITLABELS", 0x8},
      {"TVS_DISABLEDRAGDROP", 0x10}, {"TVS_SHOWSELALWAYS", 0x20}, {"TVS_CHECKBOXES", 0x100},
      {"TVS_TRACKSELECT", 0x200}, {"TVS_SINGLEEXPAND", 0x400}, {"TVS_FULLROWSELECT", 0x1000},
      {"PBS_SMOOTH", 0x1}, {"PBS_VERTICAL", 0x4},
  };
  return names;
}

const std::map<std::string, int>& screenNames() {
  static const std::map<std::string, int> names = {{"ppc", 0}, {"qvga", 1}, {"ic", 2}, {"ppcwide", 3}};
  return names;
}

struct Failure {
  std::string message;
};

[[noreturn]] void fail(const std::string& message) { throw Failure{message}; }

// Splits a line into words; quoted words keep their blanks and escapes
// (\" \\ \n \t) and are marked by a leading '"'.
std::vector<std::string> splitWords(const std::string& line) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < line.size()) {
    if (line[i] == ' ' || line[i] == '\t' || line[i] == '\r') {
      ++i;
      continue;
    }
    if (line[i] == '#') break;
    if (line[i] == '"') {
      std::string word = "\"";
      for (++i;; ++i) {
        if (i >= line.size()) fail("unterminated text");
        if (line[i] == '"') break;
        if (line[i] == '\\') {
          if (++i >= line.size()) fail("unterminated text");
          const char c = line[i];
          word += c == 'n' ? '\n' : c == 't' ? '\t' : c;
          continue;
        }
        word += line[i];
      }
      ++i;
      words.push_back(word);
      continue;
    }
    const size_t end = line.find_first_of(" \t\r", i);
    words.push_back(line.substr(i, end == std::string::npos ? std::string::npos : end - i));
    i = end == std::string::npos ? line.size() : end;
  }
  return words;
}

std::u16string utf16(const std::string& utf8) {
  std::u16string out;
  for (size_t i = 0; i < utf8.size();) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    unsigned long cp = 0;
    int extra = 0;
    if (c < 0x80) {
      cp = c;
    } else if ((c & 0xE0) == 0xC0) {
      cp = c & 0x1F, extra = 1;
    } else if ((c & 0xF0) == 0xE0) {
      cp = c & 0x0F, extra = 2;
    } else if ((c & 0xF8) == 0xF0) {
      cp = c & 0x07, extra = 3;
    } else {
      fail("text is not UTF-8");
    }
    if (i + extra >= utf8.size() + (extra ? 0 : 1)) fail("text is not UTF-8");
    for (int k = 1; k <= extra; ++k) {
      const auto next = static_cast<unsigned char>(utf8[i + k]);
      if ((next & 0xC0) != 0x80) fail("text is not UTF-8");
      cp = (cp << 6) | (next & 0x3F);
    }
    i += 1 + extra;
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (cp >> 10));
      out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
      out += static_cast<char16_t>(cp);
    }
  }
  return out;
}

std::u16string textWord(const std::string& word) {
  if (word.empty() || word[0] != '"') fail("expected a quoted text, got " + word);
  return utf16(word.substr(1));
}

long number(const std::string& word) {
  if (word.empty() || word[0] == '"') fail("expected a number, got " + word);
  size_t used = 0;
  long value = 0;
  try {
    value = std::stol(word, &used, 0);
  } catch (...) {
    fail("expected a number, got " + word);
  }
  if (used != word.size()) fail("expected a number, got " + word);
  return value;
}

// Style bits: names or numbers joined by '|'; "-NAME" removes bits.
void applyStyle(const std::string& expr, unsigned long* style) {
  size_t start = 0;
  while (start <= expr.size()) {
    const size_t bar = expr.find('|', start);
    std::string part = expr.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
    const bool remove = !part.empty() && part[0] == '-';
    if (remove) part.erase(0, 1);
    unsigned long bits = 0;
    auto named = styleNames().find(part);
    if (named != styleNames().end()) {
      bits = named->second;
    } else if (!part.empty() && (part[0] >= '0' && part[0] <= '9')) {
      bits = static_cast<unsigned long>(number(part));
    } else {
      fail("unknown style " + part);
    }
    *style = remove ? (*style & ~bits) : (*style | bits);
    if (bar == std::string::npos) break;
    start = bar + 1;
  }
}

void need(const std::vector<std::string>& w, size_t least, size_t most) {
  if (w.size() < least || w.size() > most) fail("wrong number of words for " + w[0]);
}

Item parseControl(const std::vector<std::string>& w) {
  if (w.size() < 8) fail("control needs CLASS ID \"TEXT\" X Y W H");
  Item item;
  item.className = w[1];
  item.id = number(w[2]);
  item.text = textWord(w[3]);
  item.x = number(w[4]);
  item.y = number(w[5]);
  item.cx = number(w[6]);
  item.cy = number(w[7]);
  item.style = 0x40000000 | 0x10000000;
  for (size_t i = 8; i < w.size(); ++i) {
    if (w[i].rfind("ex=", 0) == 0) {
      applyStyle(w[i].substr(3), &item.exStyle);
    } else if (w[i].rfind("image=", 0) == 0) {
      item.image = number(w[i].substr(6));
    } else {
      applyStyle(w[i], &item.style);
    }
  }
  return item;
}

Item* findItem(Layout& layout, long id) {
  for (Item& item : layout.items) {
    if (item.id == id) return &item;
  }
  fail("no control " + std::to_string(id) + " to change");
}

void parseLayoutLine(const std::vector<std::string>& w, Layout& layout, bool inScreen) {
  const std::string& key = w[0];
  if (key == "caption") {
    need(w, 2, 2);
    layout.caption = textWord(w[1]);
  } else if (key == "font") {
    need(w, 3, 4);
    layout.pointSize = number(w[1]);
    layout.face = textWord(w[2]);
    layout.weight = w.size() == 4 && w[3] == "bold" ? 700 : 400;
    if (w.size() == 4 && w[3] != "bold") fail("unknown font option " + w[3]);
  } else if (key == "style") {
    need(w, 2, 2);
    layout.style = 0;
    applyStyle(w[1], &layout.style);
  } else if (key == "exstyle") {
    need(w, 2, 2);
    layout.exStyle = 0;
    applyStyle(w[1], &layout.exStyle);
  } else if (key == "size") {
    need(w, 3, 3);
    layout.cx = number(w[1]);
    layout.cy = number(w[2]);
  } else if (key == "at") {
    need(w, 3, 3);
    layout.x = number(w[1]);
    layout.y = number(w[2]);
  } else if (key == "control") {
    Item item = parseControl(w);
    for (const Item& other : layout.items) {
      if (other.id == item.id && item.id != -1) fail("control id " + std::to_string(item.id) + " used twice");
    }
    layout.items.push_back(item);
  } else if (key == "place" && inScreen) {
    need(w, 6, 6);
    Item* item = findItem(layout, number(w[1]));
    item->x = number(w[2]);
    item->y = number(w[3]);
    item->cx = number(w[4]);
    item->cy = number(w[5]);
  } else if (key == "omit" && inScreen) {
    need(w, 2, 2);
    findItem(layout, number(w[1]));
    const long id = number(w[1]);
    std::vector<Item> kept;
    for (const Item& item : layout.items) {
      if (item.id != id) kept.push_back(item);
    }
    layout.items = kept;
  } else {
    fail("unknown line: " + key);
  }
}

Family parseDialogFile(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw Failure{path + ": cannot read"};
  Family family;
  Layout* current = nullptr;
  bool inScreen = false;
  std::string line;
  int lineNo = 0;
  try {
    while (std::getline(in, line)) {
      ++lineNo;
      const std::vector<std::string> w = splitWords(line);
      if (w.empty()) continue;
      if (w[0] == "dialog") {
        if (current) fail("one dialog per file");
        if (w.size() < 2) fail("dialog needs an id");
        if (w.size() == 2 && w[1].find('=') == std::string::npos) {
          family.ids[-1] = number(w[1]);
        } else {
          for (size_t i = 1; i < w.size(); ++i) {
            const size_t eq = w[i].find('=');
            auto type = screenNames().find(w[i].substr(0, eq));
            if (eq == std::string::npos || type == screenNames().end()) fail("expected TYPE=ID, got " + w[i]);
            family.ids[type->second] = number(w[i].substr(eq + 1));
          }
        }
        current = &family.base;
        continue;
      }
      if (!current) fail("the file must start with a dialog line");
      if (w[0] == "screen") {
        need(w, 2, 2);
        auto type = screenNames().find(w[1]);
        if (type == screenNames().end()) fail("unknown screen type " + w[1]);
        if (family.screens.count(type->second)) fail("screen " + w[1] + " given twice");
        family.screens[type->second] = family.base;
        current = &family.screens[type->second];
        inScreen = true;
        continue;
      }
      parseLayoutLine(w, *current, inScreen);
    }
  } catch (const Failure& f) {
    throw Failure{path + ":" + std::to_string(lineNo) + ": " + f.message};
  }
  if (!current) throw Failure{path + ": no dialog"};
  if (family.base.cx <= 0 || family.base.cy <= 0) throw Failure{path + ": the dialog has no size"};
  for (const auto& entry : family.ids) {
    if (entry.first >= 0 && family.ids.count(-1)) throw Failure{path + ": mixed ids"};
  }
  return family;
}

std::string cText(const std::u16string& text) {
  std::string out = "u\"";
  char buffer[16];
  for (char16_t c : text) {
    if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\' && c != '?') {
      out += static_cast<char>(c);
    } else {
      std::snprintf(buffer, sizeof buffer, "\\x%04x\" u\"", static_cast<unsigned>(c));
      out += buffer;
    }
  }
  return out + "\"";
}

std::string stemOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  std::string name = path.substr(slash == std::string::npos ? 0 : slash + 1);
  return name.substr(0, name.find_last_of('.'));
}

bool allDigits(const std::string& s) { return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos; }

// The id an image file is known by: its stem, or the digits after the
// family name of "key_13742"; empty for an image known by name only.
std::string imageIdOf(const std::string& stem) {
  if (allDigits(stem)) return stem;
  const size_t underscore = stem.find_last_of('_');
  if (underscore == std::string::npos || underscore == 0) return std::string();
  const std::string digits = stem.substr(underscore + 1);
  return allDigits(digits) ? digits : std::string();
}

bool endsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

void writeLayout(std::ostream& out, const Layout& layout, long id, int type, size_t index,
                 std::vector<std::string>* records) {
  const std::string items = "items" + std::to_string(index);
  if (!layout.items.empty()) {
    out << "const DialogItemResource " << items << "[] = {\n";
    for (const Item& item : layout.items) {
      out << "    {" << cText(std::u16string(item.className.begin(), item.className.end())) << ", "
          << cText(item.text) << ", " << item.id << ", 0x" << std::hex << item.style << "u, 0x" << item.exStyle
          << std::dec << "u, " << item.x << ", " << item.y << ", " << item.cx << ", " << item.cy << ", "
          << item.image << "},\n";
    }
    out << "};\n";
  }
  std::ostringstream record;
  record << "    {" << id << ", " << type << ", " << cText(layout.caption) << ", 0x" << std::hex << layout.style
         << "u, 0x" << layout.exStyle << std::dec << "u, " << layout.x << ", " << layout.y << ", " << layout.cx
         << ", " << layout.cy << ", " << layout.pointSize << ", " << layout.weight << ", " << cText(layout.face)
         << ", " << (layout.items.empty() ? "nullptr" : items) << ", " << layout.items.size() << "},\n";
  records->push_back(record.str());
}

int generate(const std::string& module, const std::string& outPath, const std::vector<std::string>& inputs) {
  std::ostringstream out;
  out << "// Generated by dlgres from the resource files of module \"" << module << "\"; do not edit.\n"
      << "#include \"os/ui/dialog/resource_module.h\"\n\nnamespace zet::os {\nnamespace {\n\n";
  std::vector<std::string> dialogRecords;
  std::vector<std::string> imageRecords;
  std::map<long, std::string> seenIds;
  size_t index = 0;
  for (const std::string& path : inputs) {
    if (endsWith(path, ".dlg")) {
      const Family family = parseDialogFile(path);
      for (const auto& [type, id] : family.ids) {
        auto seen = seenIds.find(id);
        if (seen != seenIds.end()) throw Failure{path + ": dialog id " + std::to_string(id) + " also in " + seen->second};
        seenIds[id] = path;
      }
      if (family.ids.count(-1)) {
        const long id = family.ids.at(-1);
        writeLayout(out, family.base, id, -1, index++, &dialogRecords);
        for (const auto& [type, layout] : family.screens) writeLayout(out, layout, id, type, index++, &dialogRecords);
      } else {
        for (const auto& [type, id] : family.ids) {
          auto screen = family.screens.find(type);
          writeLayout(out, screen == family.screens.end() ? family.base : screen->second, id, type, index++,
                      &dialogRecords);
        }
      }
    } else if (endsWith(path, ".png")) {
      std::ifstream in(path, std::ios::binary);
      if (!in) throw Failure{path + ": cannot read"};
      const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      const std::string stem = stemOf(path);
      const std::string id = imageIdOf(stem);
      const std::string array = "png" + std::to_string(imageRecords.size());
      out << "const uint8_t " << array << "[] = {";
      for (size_t i = 0; i < bytes.size(); ++i) {
        out << (i % 24 == 0 ? "\n    " : "") << static_cast<unsigned>(static_cast<unsigned char>(bytes[i])) << ",";
      }
      out << "\n};\n";
      imageRecords.push_back("    {" + (id.empty() ? std::string("0") : id) + ", \"" + stem + "\", " + array +
                             ", sizeof " + array + "},\n");
    } else {
      throw Failure{path + ": neither a .dlg nor a .png file"};
    }
  }
  out << "const DialogResource dialogs[] = {\n";
  for (const std::string& r : dialogRecords) out << r;
  if (dialogRecords.empty()) out << "    {},\n";
  out << "};\nconst ImageResource images[] = {\n";
  for (const std::string& r : imageRecords) out << r;
  if (imageRecords.empty()) out << "    {},\n";
  out << "};\n\nconst ResourceModuleData module{\"" << module << "\", dialogs, " << dialogRecords.size()
      << ", images, " << imageRecords.size() << "};\n"
      << "const bool registered = registerResourceModule(&module);\n\n}  // namespace\n}  // namespace zet::os\n";
  std::ofstream file(outPath, std::ios::binary);
  file << out.str();
  if (!file.flush()) throw Failure{outPath + ": cannot write"};
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: dlgres MODULE OUT.cpp FILE...\n");
    return 2;
  }
  try {
    return generate(argv[1], argv[2], std::vector<std::string>(argv + 3, argv + argc));
  } catch (const Failure& f) {
    std::fprintf(stderr, "dlgres: %s\n", f.message.c_str());
    return 1;
  }
}
