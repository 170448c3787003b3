// Unattended installations (`setup silent_mode`) of the sample product whose
// definition is large, each run's peak memory printed against the size of
// its definition: a feature with a 200 MB description, its definition
// packed with LZMA and stored as it is; a feature of 1,000,000 files; and a
// 100 MB program name that also names the installation folder, which the
// installer refuses at its start; and a 100 MB persistent installer
// variable, where the run after the installation is measured, its peak
// printed against the largest document it reads (the definition or the
// installed record, which both carry the variable).
//
//   large_definition_bench
//
// The setup and respack executables are taken from this program's folder.

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "bench/bench_process.h"

namespace {

namespace fs = std::filesystem;
using zet::bench::quote;
using zet::bench::Run;
using zet::bench::runShell;

struct Case {
  const char* label;
  // Writes the definition to the path, from the sample's.
  std::function<bool(const std::string& sample, std::ofstream& out)> write;
  bool storedDefinition = false;
  bool refused = false;  // the run is to end with an error
  bool runAfter = false;  // the installer's second run is measured
};

// The sample's definition with `from` replaced once by what `write` gives.
bool replaceIn(const std::string& sample, const std::string& from, std::ofstream& out,
               const std::function<void(std::ofstream&)>& write) {
  const std::size_t at = sample.find(from);
  if (at == std::string::npos) return false;
  out << sample.substr(0, at);
  write(out);
  out << sample.substr(at + from.size());
  return static_cast<bool>(out);
}

void repeat(std::ofstream& out, char c, std::size_t megabytes) {
  const std::string piece(1 << 20, c);
  for (std::size_t i = 0; i < megabytes; ++i) out << piece;
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

int main(int, char** argv) {
  const std::string binFolder = fs::canonical(fs::path("/proc/self/exe")).parent_path().string();
  const std::string setup = binFolder + "/setup";
  const std::string respack = binFolder + "/respack";
  const std::string sampleFolder = std::string(ZET_SOURCE_DIR) + "/samples/fieldapp";
  if (!fs::exists(setup) || !fs::exists(respack)) {
    std::fprintf(stderr, "%s: setup and respack must be built beside this program\n", argv[0]);
    return 1;
  }
  const char* base = std::getenv("TMPDIR");
  std::string folder = std::string(base && *base ? base : "/tmp") + "/zet-large-definition-bench-XXXXXX";
  if (!mkdtemp(&folder[0])) return 1;
  const fs::path work(folder);
  const std::string sample = readFile(sampleFolder + "/data.xml");

  // The feature packages, once: their sections come from the sample's own
  // definition, which every case keeps apart from its large part.
  std::string entries;
  for (const auto& feature : fs::directory_iterator(sampleFolder + "/features")) {
    const std::string name = feature.path().filename().string();
    const std::string stream = (work / (name + ".stream")).string();
    if (!runShell(quote(respack) + " stream " + quote(stream) + " " + quote(feature.path().string()) +
                  " --feature Feature/" + name + " --sections " + quote(sampleFolder + "/data.xml") + " > /dev/null")) {
      return 1;
    }
    entries += " --lzma " + quote("Feature/" + name + "=" + stream);
  }

  const std::string description = "Desc=\"The field notebook\"";
  auto longDescription = [&](const std::string& text, std::ofstream& out) {
    return replaceIn(text, description, out, [](std::ofstream& o) {
      o << "Desc=\"";
      repeat(o, 'd', 200);
      o << "\"";
    });
  };
  const std::vector<Case> cases = {
      {"200 MB description, LZMA", longDescription},
      {"200 MB description, stored", longDescription, true},
      {"1,000,000 files",
       [&](const std::string& text, std::ofstream& out) {
         return replaceIn(text, "<SubFeatures/>\n     <Shortcuts>", out, [](std::ofstream& o) {
           o << "<SubFeatures/>\n     <Content>\n      <Folder Name=\"&lt;TARGETDIR&gt;\" Flags=\"0\">\n";
           for (int i = 0; i < 1000000; ++i) o << "<File Name=\"file" << i << ".dat\" Flags=\"0\"/>\n";
           o << "      </Folder>\n     </Content>\n     <Shortcuts>";
         });
       }},
      {"100 MB program name",
       [&](const std::string& text, std::ofstream& out) {
         const std::string named = "<Variable Type=\"InstallFolderMobile\" Value=\"&lt;PROGRAMNAME&gt;\"/>";
         std::string edited = text;
         const std::size_t folderAt = edited.find("<Variable Type=\"InstallFolderMobile\"");
         if (folderAt == std::string::npos) return false;
         edited.replace(folderAt, edited.find("/>", folderAt) + 2 - folderAt, named);
         return replaceIn(edited, "<Variable Type=\"ProgramName\" Value=\"Field Notes\"/>", out, [](std::ofstream& o) {
           o << "<Variable Type=\"ProgramName\" Value=\"";
           repeat(o, 'n', 100);
           o << "\"/>";
         });
       },
       false, true},
      {"100 MB persistent variable, the run after",
       [&](const std::string& text, std::ofstream& out) {
         return replaceIn(text, "</data>", out, [](std::ofstream& o) {
           o << "<InstallerVariables><InstallerVariable name=\"NOTES\" persistent=\"yes\">"
                "<Definition platform=\"All\">";
           repeat(o, 'v', 100);
           o << "</Definition></InstallerVariable></InstallerVariables>\n</data>";
         });
       },
       false, false, true},
  };

  bool ok = true;
  std::printf("%-42s %9s %9s %9s %7s\n", "definition", "size MB", "time s", "peak MB", "ratio");
  for (const Case& c : cases) {
    const std::string data = (work / "data.xml").string();
    std::ofstream out(data, std::ios::binary);
    const bool written = c.write(sample, out);
    out.close();
    const fs::path root = work / "device";
    fs::remove_all(root);
    fs::create_directories(root / "Windows" / "Start Menu" / "Programs");
    const std::string installer = (root / "fieldnotes.exe").string();
    const std::string package = (work / "package").string();
    if (!written ||
        !runShell(quote(respack) + " create " + quote(package) + (c.storedDefinition ? " --stored " : " --lzma ") +
                  quote("Data=" + data) + " --stored " + quote("InstallerInfo=" + sampleFolder + "/installer_info.xml") +
                  entries + " > /dev/null && cat " + quote(setup) + " " + quote(package) + " > " + quote(installer) +
                  " && chmod +x " + quote(installer))) {
      ok = false;
      continue;
    }
    double megabytes = static_cast<double>(fs::file_size(data)) / 1048576.0;
    fs::remove(package);
    Run run = zet::bench::measure({installer, "silent_mode"}, root.string());
    std::string note;
    if (c.runAfter && run.status == 0) {
      note = "   (the installation itself: " + std::to_string(run.peakKilobytes / 1024) + " MB)";
      run = zet::bench::measure({installer, "silent_mode"}, root.string());
      for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (entry.path().filename() == "InstalledLog.xml") {
          megabytes = std::max(megabytes, static_cast<double>(entry.file_size()) / 1048576.0);
        }
      }
    }
    const bool expected = c.refused ? run.status == 1 : run.status == 0;
    ok = ok && expected;
    std::printf("%-42s %9.1f %9.2f %9.1f %7.2f%s\n", c.label, megabytes, run.seconds, run.peakKilobytes / 1024.0,
                run.peakKilobytes / 1024.0 / megabytes,
                expected ? (c.refused ? "   (refused, as it should be)" : note.c_str()) : "   FAILED");
  }
  fs::remove_all(work);
  return ok ? 0 : 1;
}
