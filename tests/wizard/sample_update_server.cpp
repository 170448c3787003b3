/*
 * Builds an update in two temporary folders and serves one of them over HTTP. All of it happens
 * during construction: the package is made first, then measured and digested, and the bulletin
 * quotes those figures. Faults in the package or its address are worked in here, while a slow or
 * endless bulletin is only another address from bulletinUrl().
 */
#include "tests/wizard/sample_update_server.h"

#include <cstdio>
#include <filesystem>

#include "tests/engine/engine_harness.h"

namespace zet::test {

namespace fs = std::filesystem;

// Members are initialised in declaration order: work_ and served_ exist before serve() fills them,
// and prepared_ precedes server_ so that the files are written before the server is constructed.
SampleUpdateServer::SampleUpdateServer(Fault fault)
    : fault_(fault), prepared_(serve(work_, served_, fault)), server_(served_.path()) {}

// Writes the package and the bulletin below `served`.
std::string SampleUpdateServer::serve(const TempDir& work, const TempDir& served, Fault fault) {
  std::string program = "version 2";
  while (fault == Fault::kUnderstatedSize && program.size() < (std::size_t{2} << 20)) program += " version 2";
  // Appends the top byte of each 32-bit value until the program has 307200 bytes. The fixed seed
  // gives the same bytes every run: the first x is 1103527590, whose top byte is 65.
  for (uint32_t x = 1; fault == Fault::kLargePackage && program.size() < 300 * 1024;) {
    program += static_cast<char>((x = x * 1103515245 + 12345) >> 24);
  }
  engine::writeTree(work.file("program"), {{"fieldnotes.exe", program}, {"fieldnotes.ini", "[v]\n2\n"}});
  const std::string package = engine::downloadablePackage(work.file("program"));
  writeHostFile(served.file("program.lzma"),
                fault == Fault::kUndecodable ? std::string(package.size(), '\x5a') : package);
  const std::size_t size = static_cast<std::size_t>(fs::file_size(served.file("program.lzma")));
  // sha1sum prints 40 hex digits ahead of the file name. Digesting the served file keeps the
  // bulletin true even for the undecodable bytes.
  std::string programDigest = runCommand("sha1sum " + shellQuote(served.file("program.lzma"))).substr(0, 40);
  if (fault == Fault::kWrongDigest) programDigest = std::string(40, 'A');
  // The bulletin's addresses are relative to its own folder, "/files/".
  std::string programUrl = "program.lzma";
  // For a package of 1000 bytes this resolves to "/stall/program.lzma/500/30000"; size and digest
  // stay those of the whole package.
  if (fault == Fault::kStalledBody) programUrl = "../stall/program.lzma/" + std::to_string(size / 2) + "/30000";
  if (fault == Fault::kTrickledBody) programUrl = "../trickle/program.lzma/1000";
  const std::string feature =
      "  <Feature Name=\"%s\" Prompt=\"%s\" ReqSpace=\"4096\" compressed-size=\"%zu\" url=\"%s\""
      " Digest=\"%s\" Timestamp=\"100\" Version=\"%s\" Desc=\"\"/>\n";
  char programFeature[512];
  std::snprintf(programFeature, sizeof programFeature, feature.c_str(), "Program", "Field Notes", size,
                programUrl.c_str(), programDigest.c_str(), "2.0.0");
  char help[512];
  if (fault == Fault::kUndecodableHelp) {
    writeHostFile(served.file("help.lzma"), std::string(4096, '\x5a'));
    const std::string helpDigest = runCommand("sha1sum " + shellQuote(served.file("help.lzma"))).substr(0, 40);
    std::snprintf(help, sizeof help, feature.c_str(), "Help", "Help pages", std::size_t{4096}, "help.lzma",
                  helpDigest.c_str(), "1.2.0");
  } else {
    std::snprintf(help, sizeof help, feature.c_str(), "Help", "Help pages", std::size_t{0}, "", "", "1.2.0");
  }
  writeHostFile(served.file("bulletin.xml"), "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Bulletin>\n"
                                             " <Installer InstallerVersion=\"5.1\"/>\n"
                                             " <Version Ver=\"2.0.0\" RevNum=\"2.0.0\">\n" +
                                                 std::string(programFeature) + help + " </Version>\n</Bulletin>\n");
  return served.path();
}

}  // namespace zet::test
