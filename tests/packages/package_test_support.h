// Helpers of the resource package tests: packages built in memory with the
// real writer, opened from files of a temporary device, and the peers (xz,
// python3) run over byte strings.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "os/cstring.h"
#include "packages/extract_sink.h"
#include "packages/package_archive.h"
#include "packages/package_format.h"
#include "packages/package_streams.h"
#include "platform/ce_platform_services.h"
#include "tests/support/temp_device.h"

namespace zet::packages {

std::vector<uint8_t> bytesOf(const std::string& text);
std::string textOf(const std::vector<uint8_t>& bytes);
// Text-like bytes that compress, with a little noise.
std::string sampleText(std::size_t size, unsigned seed);

// Collects what is written; refuses writes once `limit` bytes were taken.
class VectorOutputStream : public OutputStream {
 public:
  bool write(uint32_t count, const void* bytes) override;
  bool close() override {
    closed = true;
    return true;
  }
  std::string bytes;
  std::size_t limit = SIZE_MAX;
  bool closed = false;
};

struct EntrySpec {
  CString name;
  PackageMethod method;
  std::string content;  // the decoded content; compressed here for its method
};

// The bytes of a package with these entries, written after `prefix`.
std::string buildPackage(const std::vector<EntrySpec>& entries, const std::string& prefix = std::string());
// A package entry's stored bytes for a raw (already encoded) content.
std::string encodedFor(PackageMethod method, const std::string& content);

// The trailer of a package that ends the bytes.
PackageTrailer trailerAtEnd(const std::string& package);
// Rewrites the trailer that ends the bytes, with a fresh checksum.
void replaceTrailer(std::string& package, PackageTrailer trailer);

// A sink that counts, and refuses from the piece that would pass `refuseAfter`.
class CountingSink : public ExtractSink {
 public:
  void begin(uint64_t size) override { announced = size; }
  bool write(uint32_t count, const uint8_t*) override;
  bool end() override {
    ended = true;
    return content;
  }
  uint64_t announced = 0;
  uint64_t received = 0;
  uint64_t refuseAfter = UINT64_MAX;
  bool content = true;
  bool ended = false;
};

// Runs a shell command with the bytes on its standard input; returns its
// standard output and stores its exit status.
std::string pipeThrough(const std::string& command, const std::string& input, int* status);

// A device with a package file "\p.pkg" and the device's services.
class PackageFixture {
 public:
  // Writes the bytes as the device file and opens a reader over it.
  bool open(const std::string& bytes, int& error);
  PackageArchive& archive() { return archive_; }
  platform::CePlatformServices& services() { return services_; }
  const test::TempDevice& device() const { return device_; }

 private:
  test::TempDevice device_;
  platform::CePlatformServices services_;
  PackageArchive archive_{services_};
};

}  // namespace zet::packages
