// An author's slips with the package tool, as its real binary meets them:
// each is refused (exit 1) or warned about (exit 0) in one line that names
// the file and the reason. A refused run writes nothing, leaves no
// temporary file and every input as it was; a warned one adds its output.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace zet::packages {
namespace {

namespace fs = std::filesystem;
using test::readHostFile;
using test::runCommand;
using test::shellQuote;
using test::TempDir;
using test::writeHostFile;

// Every entry below the folder: a file's bytes, or what kind of entry it is.
std::map<std::string, std::string> snapshot(const std::string& root) {
  std::map<std::string, std::string> entries;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    // Lexically: a link in a loop has no canonical path.
    const std::string name = it->path().lexically_relative(root).string();
    if (it->is_symlink()) {
      entries[name] = "link to " + fs::read_symlink(it->path()).string();
      it.disable_recursion_pending();
    } else if (it->is_regular_file()) {
      entries[name] = readHostFile(it->path());
    } else {
      entries[name] = it->is_directory() ? "folder" : "other";
    }
  }
  return entries;
}

// Names the device would not take as they are: the name, as the tool
// shows it, and why.
struct BadName {
  const char* name;
  const char* shown;
  const char* fault;
};
const BadName kBadNames[] = {
    {"a:b", "a:b", "holds ':'"},          {"a*b", "a*b", "holds '*'"},
    {"a?b", "a?b", "holds '?'"},          {"a\"b", "a\"b", "holds '\"'"},
    {"a<b", "a<b", "holds '<'"},          {"a>b", "a>b", "holds '>'"},
    {"a|b", "a|b", "holds '|'"},          {"a\\b", "a\\b", "holds '\\'"},
    {"a\tb", "a\\tb", "holds a tab"},     {"a\nb", "a\\nb", "holds a line break"},
    {"a.", "a.", "ends in a dot"},        {"a ", "a ", "ends in a space"},
};

class Workshop {
 public:
  Workshop() {
    const std::string definition = readHostFile(test::testDataPath("definition/full.xml"));
    put("data.xml", definition);
    std::string duplicate = definition;
    const std::size_t tools = duplicate.find("Name=\"Tools\"");
    duplicate.replace(tools, 12, "Name=\"main\"");
    put("dup.xml", duplicate);
    put("Main/survey.exe", "MZ survey");
    put("Main/survey.ini", "[survey]\n");
    put("NoExe/survey.ini", "[survey]\n");
    // A whole package's pieces: a definition of one feature, "Feature/Main",
    // and the installer information.
    const std::string small = readHostFile(test::testDataPath("definition/minimal.xml"));
    put("small.xml", small);
    std::string noName = small;
    noName.replace(noName.find("Name=\"Main\""), 11, "Name=\"\"");
    put("noname.xml", noName);
    put("info.xml",
        "<InstallerConfiguration InstallerType=\"Full\" InstallerPlat=\"Controller\" TargetPlatMask=\"Wm6\"/>");
    put("empty", "");
    fs::create_directories(file("outdir"));
    mkfifo(file("pipe").c_str(), 0644);
    link(file("data.xml").c_str(), file("alias.xml").c_str());

    // Trees the device could not install as they are.
    for (std::size_t i = 0; i < std::size(kBadNames); ++i) {
      put(("bad" + std::to_string(i) + "/ok.txt"), "ok");
      put(("bad" + std::to_string(i) + "/sub/" + kBadNames[i].name), "x");
    }
    fs::create_directories(file("fifotree"));
    mkfifo(file("fifotree/pipe").c_str(), 0644);
    std::string level(60, 'd');
    const std::string deepRelative = level + "/" + level + "/" + level + "/" + level + "/" + level;
    put("longtree/" + deepRelative + "/f.txt", "x");
    put("deep/" + deepRelative + "/product/f.txt", "x");
    deep_ = "deep/" + deepRelative + "/product";
    put("linkout/a.txt", "a");
    symlink(file("data.xml").c_str(), file("linkout/secret").c_str());
    put("linkfolder/sub/a.txt", "a");
    symlink("..", file("linkfolder/sub/up").c_str());
    put("linkin/x.txt", "x");
    symlink("x.txt", file("linkin/y.txt").c_str());
    put("linkloop/a.txt", "a");
    symlink("self", file("linkloop/self").c_str());
    put("rawname/\xff.txt", "x");

    // Streams and a package for the slips of `create` and `extract`.
    EXPECT_EQ(0, respack("stream main.stream Main --feature Main --sections data.xml", nullptr));
    EXPECT_EQ(0, respack("stream bare.stream Main", nullptr));
    EXPECT_EQ(0, respack("stream noexe.stream NoExe --feature Main --sections data.xml", nullptr));
    EXPECT_EQ(0, respack("stream small.stream Main --feature Main --sections small.xml", nullptr));
    EXPECT_EQ(0, respack("create inst.exe --partial --lzma Data=data.xml", nullptr));
  }

  std::string file(const std::string& name) const { return dir_.file(name); }
  // Writes a file of the workshop, with the folders it lies in.
  void put(const std::string& name, const std::string& bytes) const {
    fs::create_directories(fs::path(file(name)).parent_path());
    writeHostFile(file(name), bytes);
  }
  const std::string& deepFolder() const { return deep_; }

  // Runs the tool in the folder; its exit status, and its messages in `said`.
  int respack(const std::string& arguments, std::string* said) const {
    int status = -1;
    const std::string output = runCommand(
        "cd " + shellQuote(dir_.path()) + " && " + test::toolPath("respack") + " " + arguments + " 2>&1", &status);
    if (said) *said = output;
    return status;
  }
  std::map<std::string, std::string> contents() const { return snapshot(dir_.path()); }

 private:
  TempDir dir_;
  std::string deep_;
};

TEST(RespackSlips, EachIsRefusedOrWarnedAboutInOneLine) {
  Workshop shop;
  struct Slip {
    std::string arguments;
    std::string output;  // what a run that succeeds adds
    int status;
    std::string message;
  };
  std::vector<Slip> slips = {
      // Inputs that are not files.
      {"create y.pkg --lzma Data=outdir", "", 1, "cannot read outdir: it is a folder"},
      {"create y.pkg --stored Data=outdir", "", 1, "cannot read outdir: it is a folder"},
      {"create y.pkg --zlib Data=pipe", "", 1, "cannot read pipe: it is a FIFO"},
      {"stream s.stream Main --sections outdir", "", 1, "cannot read outdir: it is a folder"},
      {"list outdir", "", 1, "cannot open outdir: it is a folder"},
      // Outputs that are inputs, by any name.
      {"create data.xml --lzma Data=data.xml", "", 1, "the output data.xml is the input data.xml"},
      {"create alias.xml --lzma Data=data.xml", "", 1, "the output alias.xml is the input data.xml"},
      {"stream Main/a.txt Main", "", 1, "the output Main/a.txt lies in the folder Main"},
      {"stream data.xml Main --feature Main --sections data.xml", "", 1, "is the sections file data.xml"},
      {"extract inst.exe Data inst.exe", "", 1, "the output inst.exe is the package inst.exe"},
      {"extract inst.exe Data outdir", "", 1, "cannot write outdir: it is a folder"},
      // Definitions.
      {"stream s.stream Main --sections data.xml", "", 1,
       "data.xml is an installer definition with the items of Feature/Main"},
      {"stream s.stream Main --feature Main --sections dup.xml", "", 1, "dup.xml: two features named \"Feature/main\""},
      // Trees the device could not install as they are.
      {"stream s.stream fifotree", "", 1, "fifotree/pipe: it is a FIFO"},
      {"stream s.stream longtree", "", 1, "its path in the package has 304 characters"},
      {"stream s.stream linkout", "", 1, "linkout/secret: a symbolic link to " + shop.file("data.xml") + ", outside"},
      {"stream s.stream linkfolder", "", 1, "linkfolder/sub/up: a symbolic link to the folder"},
      {"stream s.stream linkin", "s.stream", 0, "warning: linkin/y.txt: a symbolic link, packed as a copy of"},
      // A product deep in the host's folders is no slip.
      {"stream s.stream " + shop.deepFolder(), "s.stream", 0, ""},
      // Packages the installer reads, but not as meant.
      {"create y.pkg --partial --lzma Data=data.xml --stored Data=alias.xml", "y.pkg", 0,
       "warning: two entries named \"Data\": the installer reads only the first, the one from alias.xml never"},
      {"create y.pkg --partial --lzma =data.xml", "y.pkg", 0, "warning: the entry from data.xml has no name"},
      {"create y.pkg --partial --lzma Data=data.xml --lzma Feature/Main=bare.stream", "y.pkg", 0,
       "warning: Feature/Main (bare.stream): the definition gives the feature registry keys, environment variables, "
       "file associations, feature scripts, shortcuts, web server settings, firewall rules, the stream holds none of "
       "them (write it with --sections)"},
      {"create y.pkg --partial --lzma Feature/Main=noexe.stream", "y.pkg", 0,
       "warning: Feature/Main (noexe.stream): the shortcuts \"Field Survey\", \"Survey\" lead to "
       "<TARGETDIR>\\survey.exe, which no stream of the package holds"},
      {"create y.pkg --partial --lzma Feature/Raw=data.xml", "y.pkg", 0,
       "warning: Feature/Raw (data.xml): not a package stream the installer can unpack"},
      // Packages the installer refuses, unless packed as a piece of one.
      {"create y.pkg --lzma Data=small.xml --lzma Feature/Main=small.stream --lzma =small.xml", "", 1,
       "no entry \"InstallerInfo\" for y.pkg: the installer refuses a package without one"},
      {"create y.pkg --stored InstallerInfo=info.xml --lzma Feature/Main=small.stream", "", 1,
       "no entry \"Data\" for y.pkg"},
      {"create y.pkg --lzma Data=small.xml --stored InstallerInfo=empty --lzma Feature/Main=small.stream", "", 1,
       "the entry \"InstallerInfo\" from empty is empty: the installer refuses the package"},
      {"create y.pkg --lzma Data=noname.xml --stored InstallerInfo=info.xml", "", 1,
       "noname.xml: not an installer definition (a feature without a name, below \"Feature\")"},
      {"create y.pkg --lzma Data=small.xml --stored InstallerInfo=info.xml", "", 1,
       "the definition's feature \"Feature/Main\" has no stream: no entry \"Feature/Main\""},
      {"create y.pkg --lzma Data=small.xml --stored InstallerInfo=info.xml --lzma Feature/main=small.stream", "", 1,
       "the definition's feature \"Feature/Main\" has no stream: the entry \"Feature/main\" (small.stream) is not "
       "spelt as its name, which the installer looks up exactly"},
      {"create y.pkg --lzma Data=small.xml --stored InstallerInfo=info.xml --lzma 'Feature\\Main=small.stream'", "",
       1, "the entry \"Feature\\Main\" (small.stream) is not spelt as its name"},
      {"create y.pkg --lzma Data=small.xml --stored InstallerInfo=info.xml --lzma Feature/Main=small.stream", "y.pkg",
       0, ""},
      {"create y.pkg --lzma Data=small.xml --stored InstallerInfo=info.xml --lzma Feature/Main=small.stream "
       "--stored feature=info.xml",
       "y.pkg", 0,
       "warning: feature (info.xml): the definition's feature is \"Feature\", which the installer looks up exactly: "
       "it never reads this entry"},
      {"create y.pkg --partial --lzma Data=small.xml --lzma Feature/main=small.stream", "y.pkg", 0,
       "warning: Feature/main (small.stream): the definition's feature is \"Feature/Main\""},
      {"create y.pkg --partial --stored InstallerInfo=empty", "y.pkg", 0, ""},
      {"stream s.stream Main --feature Main --sections noname.xml", "", 1,
       "noname.xml: not an installer definition (a feature without a name, below \"Feature\")"},
      // Outputs of the longest name a folder takes, links in a loop, names that are not UTF-8.
      {"create " + std::string(255, 'n') + " --partial --lzma Data=data.xml", std::string(255, 'n'), 0, ""},
      {"stream s.stream linkloop", "", 1, "linkloop/self: a symbolic link in a loop of links"},
      {"create y.pkg --lzma Data=\xff.xml", "", 1, "cannot read \\xff.xml: no such file or directory"},
      {"stream s.stream rawname", "", 1, "rawname/\\xff.txt: the name is not UTF-8 text"},
  };
  for (std::size_t i = 0; i < std::size(kBadNames); ++i) {
    const std::string folder = "bad" + std::to_string(i);
    slips.push_back({"stream s.stream " + folder, "", 1,
                     folder + "/sub/" + kBadNames[i].shown + ": the name " + kBadNames[i].fault});
  }

  for (const Slip& slip : slips) {
    const auto before = shop.contents();
    std::string said;
    EXPECT_EQ(slip.status, shop.respack(slip.arguments, &said)) << slip.arguments;
    EXPECT_NE(std::string::npos, said.find(slip.message)) << slip.arguments << ": " << said;
    const auto lines = std::count(said.begin(), said.end(), '\n');
    EXPECT_EQ(slip.message.empty() ? 0 : 1, lines) << slip.arguments << ": " << said;
    auto after = shop.contents();
    if (!slip.output.empty()) {
      EXPECT_EQ(1u, after.erase(slip.output)) << slip.arguments;
      fs::remove(shop.file(slip.output));
    }
    EXPECT_EQ(before, after) << slip.arguments;
  }
}

}  // namespace
}  // namespace zet::packages
