/*
 * Makes the inputs and sinks that package tests work with: repeatable sample text, whole packages
 * assembled in memory, and trailers rewritten with a matching checksum. Content is encoded first,
 * then handed to the archive writer, which writes into a growing string. Failures while building
 * are reported as test expectations, so the caller still gets whatever bytes were written.
 */
#include "tests/packages/package_test_support.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>

#include "core/checksum.h"
#include "packages/entry_encoders.h"
#include "packages/package_archive_writer.h"

namespace zet::packages {

std::vector<uint8_t> bytesOf(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

std::string textOf(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

std::string sampleText(std::size_t size, unsigned seed) {
  static const char* const words[] = {"feature ", "package ", "device ", "install\n", "folder ", "file ", "0x1CA9 "};
  std::mt19937 generator(seed);
  std::string text;
  while (text.size() < size) {
    // The factor 7 is the number of words above and must change with the list.
    text += words[generator() % 7];
    // About one word in 16 is followed by an arbitrary byte, so the text may hold NULs and invalid
    // UTF-8.
    if (generator() % 16 == 0) text += static_cast<char>(generator());
  }
  text.resize(size);
  return text;
}

bool VectorOutputStream::write(uint32_t count, const void* data) {
  // Subtracting avoids an overflowing sum, but needs bytes to stay within limit.
  if (closed || count > limit - bytes.size()) return false;
  bytes.append(static_cast<const char*>(data), count);
  return true;
}

std::string encodedFor(PackageMethod method, const std::string& content) {
  std::vector<uint8_t> encoded;
  const auto* data = reinterpret_cast<const uint8_t*>(content.data());
  if (method == PackageMethod::Lzma) {
    EXPECT_TRUE(encodeLzma(data, content.size(), encoded));
  } else if (method == PackageMethod::Zlib) {
    EXPECT_TRUE(encodeZlib(data, content.size(), encoded));
  } else {
    return content;
  }
  return textOf(encoded);
}

std::string buildPackage(const std::vector<EntrySpec>& entries, const std::string& prefix) {
  auto output = std::make_shared<VectorOutputStream>();
  output->bytes = prefix;
  // The writer is told the prefix length because those bytes already stand in the output.
  PackageArchiveWriter writer(output, prefix.size());
  int error = -1;
  for (const auto& entry : entries) {
    std::vector<uint8_t> stored = bytesOf(encodedFor(entry.method, entry.content));
    MemoryInputStream source(stored);
    EXPECT_TRUE(writer.addEntry(entry.name, static_cast<uint32_t>(entry.method), source, entry.content.size(), error));
  }
  EXPECT_TRUE(writer.finish(error));
  EXPECT_EQ(kPackageOk, error);
  return output->bytes;
}

PackageTrailer trailerAtEnd(const std::string& package) {
  // The package must hold at least kTrailerSize bytes, or the pointer falls before its start.
  return parseTrailer(reinterpret_cast<const uint8_t*>(package.data() + package.size() - kTrailerSize));
}

void replaceTrailer(std::string& package, PackageTrailer trailer) {
  const std::size_t at = package.size() - kTrailerSize;
  const PackageTrailer old = trailerAtEnd(package);
  std::vector<uint8_t> bytes;
  appendTrailer(bytes, trailer);
  // The checksum covers the directory that really is there.
  core::Adler32 sum;
  // The directory is found through the old trailer's size, so a false directorySize in the new one
  // still gets a checksum over real bytes.
  core::adler32Update(sum, old.directorySize, package.data() + at - old.directorySize);
  core::adler32Update(sum, kTrailerChecksummedSize, bytes.data());
  trailer.checksum = core::adler32Final(sum);
  bytes.clear();
  appendTrailer(bytes, trailer);
  package.replace(at, kTrailerSize, textOf(bytes));
}

bool CountingSink::write(uint32_t count, const uint8_t*) {
  // A piece is refused whole: with refuseAfter 10 and 8 received, 3 bytes fail and the count stays
  // 8.
  if (count > refuseAfter - received) return false;
  received += count;
  return true;
}

std::string pipeThrough(const std::string& command, const std::string& input, int* status) {
  test::TempDir dir;
  test::writeHostFile(dir.file("in"), input);
  return test::runCommand(command + " < " + test::shellQuote(dir.file("in")), status);
}

bool PackageFixture::open(const std::string& bytes, int& error) {
  test::writeHostFile(device_.host("p.pkg"), bytes);
  return archive_.open(u"\\p.pkg", error);
}

}  // namespace zet::packages
