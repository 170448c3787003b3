// Parses a generated "data.xml" of 5,000 features and 100,000 files (with
// shortcuts and registry entries) into an InstallDataDocument, beside
// `xmllint --noout` on the same file. Each run is a process of its own
// (this program started again with "parse"), so that its peak resident
// memory can be read; the best time of three rounds is printed with the
// ratio to xmllint. A second document holds one feature with a 200 MB
// description: its peak is printed against the document's size (the
// description is kept in UTF-8, about its size in the document, which is
// given back as it is read, so about 1 is the floor).
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "model/install_data.h"

extern char** environ;

namespace {

using namespace zet;

// The counts multiply out as 50 * (1 + 99) = 5,000 features, and 5,000 * 20 = 100,000 files, since
// a group carries files of its own too.
constexpr int kGroups = 50;
constexpr int kFeaturesPerGroup = 99;  // with the groups: 5,000 features
constexpr int kFilesPerFeature = 20;
constexpr int kRounds = 3;
// 209,715,200 bytes. It must stay a multiple of the 1 MiB piece in writeLongDescription, because
// parseFile compares the parsed length for equality.
constexpr std::size_t kLongDescription = std::size_t{200} << 20;

// The defaults are the neutral start for keepBest: any real time is below 1e9, any peak is above
// 0, and ok stays true until a round fails.
struct Measure {
  double seconds = 1e9;
  long peakKilobytes = 0;
  bool ok = true;
};

// Builds one feature with its files, a shortcut and a registry key. It relies on a new feature
// already having a root folder at index 0 that is a FolderNode, as the cast is not checked.
// Sub-features are left to the caller.
std::shared_ptr<model::FeatureNode> makeFeature(const CString& name, int files) {
  auto feature = std::make_shared<model::FeatureNode>();
  feature->setName(name);
  feature->setDigest(u"3f786850e387550fdab836ed7e6dc881de23001b");
  feature->setVersion(u"2.1.0");
  // For 20 files this is 81,920, at 4096 for each file.
  feature->setRequiredSpace(files * 4096);
  auto target = std::static_pointer_cast<model::FolderNode>(feature->rootFolderAt(0));
  auto bin = std::make_shared<model::FolderNode>(u"bin");
  auto data = std::make_shared<model::FolderNode>(u"data");
  target->addChild(bin);
  target->addChild(data);
  // Even indexes go to bin and odd ones to data, so 20 files make 10 in each folder.
  for (int i = 0; i < files; ++i) {
    const CString fileName = CString::Formatted(u"file_%d.dat", i);
    auto file = std::make_shared<model::FileNode>(fileName, u"C:\\build\\" + name + u"\\" + fileName);
    (i % 2 == 0 ? bin : data)->addChild(file);
  }
  auto shortcut = std::make_shared<model::Shortcut>();
  shortcut->setName(name);
  // Index 0 is even, so file_0.dat does lie in bin; changing the split above would leave this
  // target pointing at nothing.
  shortcut->setTarget(u"<TARGETDIR>\\bin\\file_0.dat");
  feature->addShortcut(shortcut);
  auto key = std::make_shared<model::RegistryKey>(u"Software\\Survey\\" + name, model::kKeyPersistent);
  key->addChild(std::make_shared<model::RegistryValue>(u"Installed", model::kValueString, u"Yes"));
  feature->registry()->root(model::kRootLocalMachine)->addChild(key);
  return feature;
}

// Builds the model in memory, serialises it into a byte vector and then writes that to disk. This
// runs in the parent before any round starts, so none of it enters the measured times.
bool writeDefinition(const std::string& path) {
  model::InstallDataDocument definition;
  definition.projectSettings().set(model::kSettingProgramName, u"Field Survey");
  definition.getOrCreatePlatform(model::kPlatformWm6);
  int features = 0;
  for (int g = 0; g < kGroups; ++g) {
    auto group = makeFeature(CString::Formatted(u"Group%d", g), kFilesPerFeature);
    definition.getFeaturesNode()->addChild(group);
    ++features;
    // Feature names start again at Feature0 in each group, so a feature is told apart only by its
    // path, such as Group0/Feature0.
    for (int f = 0; f < kFeaturesPerGroup; ++f) {
      group->addChild(makeFeature(CString::Formatted(u"Feature%d", f), kFilesPerFeature));
      ++features;
    }
  }
  std::vector<uint8_t> bytes;
  model::MemoryStream stream(bytes);
  if (!definition.writeXml(stream, false)) return false;
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  std::printf("%d features, %d files, %.1f MB of XML\n", features, features * kFilesPerFeature,
              bytes.size() / 1048576.0);
  return static_cast<bool>(out);
}

// One feature whose "Desc" is a long run of one letter.
bool writeLongDescription(const std::string& path) {
  // The XML is written as text rather than through the model, so that the description goes out
  // piece by piece and is never held whole in memory. "Described" sits in the SubFeatures of
  // "Feature", which gives the path that parseFile looks up.
  std::ofstream out(path, std::ios::binary);
  const char* attributes = "Prompt=\"\" FullInst=\"Yes\" ReqSpace=\"0\" Digest=\"\" Timestamp=\"0\" Version=\"\" "
                           "Presel=\"Required\" Mode=\"Expanded\" LocaleId=\"0\"";
  out << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<data>\n <Version>3</Version>\n <Features>\n"
         "  <Feature Name=\"Feature\" " << attributes << " Desc=\"\">\n   <SubFeatures>\n"
         "    <Feature Name=\"Described\" " << attributes << " Desc=\"";
  const std::string piece(1 << 20, 'x');
  // 200 passes of 1 MiB each. The Desc attribute is still open here; the quote that starts the
  // next output closes it.
  for (std::size_t written = 0; written < kLongDescription; written += piece.size()) out << piece;
  out << "\">\n     <SubFeatures/>\n    </Feature>\n   </SubFeatures>\n  </Feature>\n </Features>\n</data>\n";
  return static_cast<bool>(out);
}

// The child's work: read the file and parse it as the installer does.
int parseFile(const char* path) {
  // Reading the file is part of the child's time and peak memory. The buffer is moved into
  // parseXml, so this function keeps no second copy of the document.
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  model::InstallDataDocument definition;
  if (!definition.parseXml(std::move(bytes))) return 1;
  // The two documents are told apart by their content: only the generated one has Group0. Feature0
  // has no sub-features, so it must count exactly its own 20 files.
  const auto main = definition.findNodeByPath(u"Feature/Group0/Feature0");
  if (main) return main->countFiles() == kFilesPerFeature ? 0 : 1;
  // Reached for the long document. The size is taken in UTF-8 bytes, and the text is one ASCII
  // letter repeated, so bytes and letters agree. The result becomes the exit code that run()
  // checks.
  const auto described = definition.findNodeByPath(u"Feature/Described");
  return described && static_cast<std::size_t>(described->descriptionUtf8().size()) == kLongDescription ? 0 : 1;
}

// Starts a program, waits for it and gives its time and peak memory. The argv pointers refer to
// the caller's strings, which must live until the spawn returns; the list has to end with a null
// pointer.
Measure run(const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  Measure measure;
  const auto start = std::chrono::steady_clock::now();
  pid_t child = -1;
  // The name is looked up in PATH, which is how xmllint is found. If the spawn fails, the time
  // stays at 1e9, so it cannot pass for a fast round.
  if (posix_spawnp(&child, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
    measure.ok = false;
    return measure;
  }
  int status = 0;
  rusage usage{};
  // The order matters: status holds a meaningful value only once wait4 has returned this child. A
  // child ended by a signal counts as failed too.
  measure.ok = wait4(child, &status, 0, &usage) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  measure.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // Linux gives this in kilobytes, hence the division by 1024 wherever megabytes are printed.
  measure.peakKilobytes = usage.ru_maxrss;
  return measure;
}

// Keeps the shortest time but the highest peak, and one failed round marks the whole series as
// failed. Rounds of 0.9, 0.8 and 1.0 s with peaks of 50,000, 52,000 and 51,000 KB give 0.8 s and
// 52,000 KB.
void keepBest(Measure& best, const Measure& round) {
  best.ok = best.ok && round.ok;
  best.seconds = std::min(best.seconds, round.seconds);
  best.peakKilobytes = std::max(best.peakKilobytes, round.peakKilobytes);
}

void print(const char* name, const Measure& best) {
  std::printf("%-26s %8.3f s   peak memory %7.1f MB%s\n", name, best.seconds, best.peakKilobytes / 1024.0,
              best.ok ? "" : "   (FAILED)");
}

}  // namespace

int main(int argc, char** argv) {
  // The child's entry. It must come before the setup below, or each measured process would
  // generate documents and start children of its own.
  if (argc == 3 && std::string(argv[1]) == "parse") return parseFile(argv[2]);

  const char* base = std::getenv("TMPDIR");
  // An empty TMPDIR counts as unset. mkdtemp replaces the X's within the string itself, so paths
  // are built from it only afterwards.
  std::string folder = std::string(base && *base ? base : "/tmp") + "/zet-definition-bench-XXXXXX";
  if (!mkdtemp(&folder[0])) return 1;
  const std::string path = folder + "/data.xml";
  if (!writeDefinition(path)) return 1;

  char self[4096];
  // readlink does not end its result with a zero. One byte is held back for it, and it is put in
  // below.
  const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  if (length <= 0) return 1;
  self[length] = 0;

  Measure ours;
  Measure xmllint;
  // The two programs take turns, so a slow spell of the machine is less likely to fall on one of
  // them alone.
  for (int round = 0; round < kRounds; ++round) {
    keepBest(ours, run({self, "parse", path}));
    keepBest(xmllint, run({"xmllint", "--noout", path}));
  }
  print("InstallData::parseXml", ours);
  print("xmllint --noout", xmllint);
  std::printf("time ratio to xmllint: %.2f, memory ratio: %.2f\n", ours.seconds / xmllint.seconds,
              static_cast<double>(ours.peakKilobytes) / static_cast<double>(xmllint.peakKilobytes));

  // The file size is brought to kilobytes to match the unit of the peak; a peak of 60,000 KB for a
  // document of 40,000 KB prints 1.50.
  const double documentKilobytes = static_cast<double>(std::filesystem::file_size(path)) / 1024.0;
  std::printf("peak to document: %.2f\n", static_cast<double>(ours.peakKilobytes) / documentKilobytes);

  const std::string longPath = folder + "/long.xml";
  if (!writeLongDescription(longPath)) return 1;
  Measure described;
  for (int round = 0; round < kRounds; ++round) keepBest(described, run({self, "parse", longPath}));
  print("200 MB description", described);
  std::printf("peak to document: %.2f\n", static_cast<double>(described.peakKilobytes) /
                                               (static_cast<double>(std::filesystem::file_size(longPath)) / 1024.0));

  // rmdir removes only an empty folder, so both documents go first.
  std::remove(path.c_str());
  std::remove(longPath.c_str());
  rmdir(folder.c_str());
  return ours.ok && xmllint.ok && described.ok ? 0 : 1;
}
