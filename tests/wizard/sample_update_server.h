// An update of the installed sample served over HTTP on 127.0.0.1: a
// bulletin of version 2.0.0 whose Program feature is a new package
// (fieldnotes.exe reads "version 2"), whose Help stays at 1.2.0, and which
// no longer has Jobs. The server may fail the new package.
#pragma once

#include <string>

#include "tests/support/http_test_server.h"
#include "tests/support/test_support.h"

namespace zet::test {

class SampleUpdateServer {
 public:
  enum class Fault {
    kNone,
    // The bulletin gives the package another digest.
    kWrongDigest,
    // Half the package, then nothing for half a minute.
    kStalledBody,
    // Bytes of the bulletin's size and digest that are no package at all.
    kUndecodable,
    // Bytes of the bulletin's size and digest that are no package, as the
    // package of Help, which the installer does not hold.
    kUndecodableHelp,
    // A package whose program file takes 2 MiB, far more than the bulletin says.
    kUnderstatedSize,
    // The package one byte a second.
    kTrickledBody,
    // The bulletin one byte a second.
    kTrickledBulletin,
    // A bulletin that never ends, sent as fast as it goes.
    kEndlessBulletin,
    // A package of 300 KB that does not compress (its program file random bytes).
    kLargePackage,
  };
  explicit SampleUpdateServer(Fault fault = Fault::kNone);
  // The address to give "override_live_update_url".
  std::string bulletinUrl() const {
    if (fault_ == Fault::kTrickledBulletin) return server_.url("/trickle/bulletin.xml/1000");
    if (fault_ == Fault::kEndlessBulletin) return server_.url("/endless");
    return server_.url("/files/bulletin.xml");
  }

 private:
  static std::string serve(const TempDir& work, const TempDir& served, Fault fault);
  const Fault fault_;
  TempDir work_;
  TempDir served_;
  std::string prepared_;
  HttpTestServer server_;
};

}  // namespace zet::test
