/*
 * Calls writeCrashReport directly, without a fault, and checks what it leaves in the report
 * folders and in the log. The fixture gives a test its own device folder and a manual clock; a
 * test lays out index, job or dump files first and then writes the report. A report first stores
 * its number in dumps.ini and then fills the folder of that number, so the tests read the index to
 * learn which folder was used. This process has no log file of its own, so the copy of the log
 * fails in these reports.
 */
#include "core/crash_report.h"

#include <gtest/gtest.h>


#include <string>

#include "core/ini_file.h"
#include "os/device/clock.h"
#include "tests/core/runtime_test_support.h"

namespace {

using namespace zet::core;
using zet::test::LogLines;
using zet::test::readHostFile;
using zet::test::shellQuote;
using zet::test::hostExists;
using zet::test::TempDevice;
using zet::test::writeHostFile;

// Reports of a user whose data folder is "\Data"; the device's dump wait
// takes no real time.
class CrashReportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    zet::os::setDeviceClock(&clock_);
    makeFolder("Data");
  }
  void makeFolder(const std::string& relative) {
    // A failed ASSERT leaves only this helper; the test that called it goes on.
    ASSERT_EQ(system(("mkdir -p " + shellQuote(device_.host(relative))).c_str()), 0);
  }
  std::string dumps(const std::string& relative = "") const {
    return device_.host("Data/SupportInfo/Dumps" + (relative.empty() ? "" : "/" + relative));
  }
  int lastDumpIndex() const {
    IniFile index;
    uint32_t encoding = 0;
    EXPECT_TRUE(index.load(u"\\Data\\SupportInfo\\Dumps\\dumps.ini", encoding));
    // The default lies outside the values the tests expect, so a missing entry cannot pass for a
    // valid index.
    return index.getInt(u"Settings", u"LastDumpIndex", -100);
  }

  TempDevice device_;
  zet::os::ManualClock clock_;
};

TEST_F(CrashReportTest, ReportsRotateThroughTenFolders) {
  struct Case {
    const char* stored;  // null: no index file yet
    int next;
  };
  // The next folder is the stored number plus one as long as that lies in 0 to 9: 8 gives 9, while
  // 9 wraps to 0. Numbers out of range, text and a missing file start at 0 as well.
  const Case cases[] = {{nullptr, 0}, {"3", 4}, {"8", 9}, {"9", 0}, {"-5", 0}, {"42", 0}, {"junk", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored ? c.stored : "none");
    LogLines log;
    // The cases share one device, so the index the previous case left has to go first.
    std::remove(dumps("dumps.ini").c_str());
    if (c.stored) {
      makeFolder("Data/SupportInfo/Dumps");
      writeHostFile(dumps("dumps.ini"), std::string("[Settings]\r\nLastDumpIndex=") + c.stored + "\r\n");
    }
    writeCrashReport(u"\\Data");
    EXPECT_EQ(lastDumpIndex(), c.next);
    EXPECT_TRUE(hostExists(dumps(std::to_string(c.next))));
    EXPECT_TRUE(log.contains("APPCRASH: could not copy logfile")) << "this process has no log file";
  }
}

TEST_F(CrashReportTest, IndexFileKeepsItsEncodingAndANewOneIsUtf16) {
  writeCrashReport(u"\\Data");
  // FF FE is the byte order mark of little-endian UTF-16.
  EXPECT_EQ(readHostFile(dumps("dumps.ini")).substr(0, 2), "\xFF\xFE");
  // Replaces the index by a UTF-8 one; the next report has to count on from 1 and keep that
  // encoding.
  writeHostFile(dumps("dumps.ini"), "\xEF\xBB\xBF[Settings]\r\nLastDumpIndex=1\r\n");
  writeCrashReport(u"\\Data");
  std::string text = readHostFile(dumps("dumps.ini"));
  EXPECT_EQ(text.substr(0, 3), "\xEF\xBB\xBF");
  EXPECT_NE(text.find("LastDumpIndex=2\r\n"), std::string::npos) << text;
}

TEST_F(CrashReportTest, UnwritableIndexStopsTheReport) {
  LogLines log;
  // A folder of that name stands in the way of the file.
  makeFolder("Data/SupportInfo/Dumps/dumps.ini.tmp");  // the save's temporary file cannot be made
  EXPECT_FALSE(writeCrashReport(u"\\Data"));
  EXPECT_TRUE(log.contains("APPCRASH: could not write dumps.ini"));
  // The index is saved before the report's folder is made, so a failure there leaves no folder
  // behind.
  EXPECT_FALSE(hostExists(dumps("0")));
}

TEST_F(CrashReportTest, LastJobWithItsSideFilesAndDataFolders) {
  makeFolder("Data/tvf_field");
  // The key b comes before c, so the job of LastFileList is the one reported. Its name has a space
  // at both ends of the stem to show how such names are handled.
  writeHostFile(device_.host("Data/tvf_field/lastjobs.ini"),
                "[LastFileList]\r\nb=\\Jobs\\ Survey .job\r\n[FailedList]\r\nc=\\Jobs\\old.job\r\n");
  makeFolder("Jobs/ Survey /VectorBackgrounds/tiles");
  makeFolder("Jobs/ Survey /Notes");
  writeHostFile(device_.host("Jobs/ Survey .job"), "job");
  writeHostFile(device_.host("Jobs/ Survey .job.Locked"), "lock");
  writeHostFile(device_.host("Jobs/ Survey /VectorBackgrounds/tiles/a.png"), "png");
  // What an earlier report left in the folder goes.
  makeFolder("Data/SupportInfo/Dumps/0/old");

  LogLines log;
  writeCrashReport(u"\\Data");
  EXPECT_EQ(readHostFile(dumps("0/ Survey .job")), "job");
  EXPECT_EQ(readHostFile(dumps("0/ Survey .job.Locked")), "lock");
  // The copied data folder loses the outer spaces of its name, while the copied job file keeps
  // them.
  EXPECT_EQ(readHostFile(dumps("0/Survey/VectorBackgrounds/tiles/a.png")), "png");
  EXPECT_FALSE(hostExists(dumps("0/Survey/Notes"))) << "an empty folder is not copied";
  EXPECT_FALSE(hostExists(dumps("0/old")));
  // Two lines, for the missing -wal and -shm files; both are looked for beside the .Locked file,
  // not the job itself.
  EXPECT_EQ(log.countStartingWith("APPCRASH: job"), 2);
  EXPECT_TRUE(log.contains("APPCRASH: job-wal file not found: \\Jobs\\ Survey .job.Locked-wal"));
  EXPECT_TRUE(log.contains("APPCRASH: job-shm file not found: \\Jobs\\ Survey .job.Locked-shm"));
}

TEST_F(CrashReportTest, LastJobPathPrefersTheSmallerKey) {
  struct Case {
    const char* file;  // null: no file
    const char16_t* expected;
  };
  // The key decides, not the order in the file: k1 wins over a k2 written before it. Between the
  // sections, FailedList wins only with a strictly smaller key, so k1 beats k2 but k2 against k2
  // goes to LastFileList. An entry with an empty value does not count, even if its key is the
  // smallest.
  const Case cases[] = {
      {nullptr, u""},
      {"[LastFileList]\r\nk2=\\last.job\r\nk1=\\first.job\r\n", u"\\first.job"},
      {"[FailedList]\r\nk5=\\failed.job\r\n", u"\\failed.job"},
      {"[FailedList]\r\nk1=\\failed.job\r\n[LastFileList]\r\nk2=\\last.job\r\n", u"\\failed.job"},
      {"[FailedList]\r\nk3=\\failed.job\r\n[LastFileList]\r\nk2=\\last.job\r\n", u"\\last.job"},
      {"[FailedList]\r\nk2=\\failed.job\r\n[LastFileList]\r\nk2=\\last.job\r\n", u"\\last.job"},
      {"[FailedList]\r\nk1=\r\n[LastFileList]\r\nk2=\\last.job\r\n", u"\\last.job"},
      {"[Other]\r\nk1=\\x.job\r\n", u""},
  };
  makeFolder("Data/tvf_field");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file ? c.file : "no file");
    std::remove(device_.host("Data/tvf_field/lastjobs.ini").c_str());
    if (c.file) writeHostFile(device_.host("Data/tvf_field/lastjobs.ini"), c.file);
    EXPECT_EQ(getLastJobPath(u"\\Data"), c.expected);
  }
}

TEST_F(CrashReportTest, DeviceDumpIsMovedIntoTheReport) {
  zet::test::provideDeviceDumps(device_, u"\\Dumps");
  makeFolder("Dumps/sub");
  writeHostFile(device_.host("Dumps/sub/proc.kdmp"), "dump");
  LogLines log;
  writeCrashReport(u"\\Data");
  // The path below the dump folder is kept, so sub/proc.kdmp arrives as 0/sub/proc.kdmp.
  EXPECT_EQ(readHostFile(dumps("0/sub/proc.kdmp")), "dump");
  EXPECT_TRUE(hostExists(device_.host("Dumps")));
  EXPECT_FALSE(hostExists(device_.host("Dumps/sub"))) << "the dump folder is emptied";
  // Waiting moves the manual clock forward, so the length of the wait can be read from it.
  EXPECT_GE(clock_.tickCount(), 5000u) << "the device was given time to write its dump";
  EXPECT_EQ(log.countStartingWith("APPCRASH: "), 1) << "only the log copy failed";
}

TEST_F(CrashReportTest, DumpFailuresAreLogged) {
  struct Case {
    const char* name;
    const char16_t* dumpFolder;  // null: no dump settings
    bool exported;
    int captureResult;
    std::string line;
    // Whether the dump is still in its folder after the report.
    bool dumpKept;
  };
  // In "capture fails" the device's call returns 0, which is logged, yet the folder is emptied all
  // the same. With the refused folders nothing is moved, and the dump stays.
  const Case cases[] = {
      {"no export", u"\\Dumps", false, 1, "APPCRASH: CaptureDumpFileOnDevice not found", true},
      {"no settings", nullptr, true, 1, "APPCRASH: could not get DumpSettings", true},
      {"capture fails", u"\\Dumps", true, 0, "APPCRASH: CaptureDumpFileOnDevice failed: 0x0", false},
      {"missing folder", u"\\NoDumps", true, 1, "APPCRASH: could not copy crashdump", true},
      // Emptying a dump folder that holds the reports would lose them, and
      // one of the device's own folders what the device keeps there; the
      // device resolves "." and "..".
      {"folder holds the reports", u"\\data", true, 1, "APPCRASH: could not copy crashdump", true},
      {"the root", u"\\", true, 1, "APPCRASH: could not copy crashdump", true},
      {"the root spelt with ..", u"\\Dumps\\..", true, 1, "APPCRASH: could not copy crashdump", true},
      {"folder holds the reports, spelt with ..", u"\\Dumps\\..\\Data\\.", true, 1,
       "APPCRASH: could not copy crashdump", true},
      {"folder inside the reports", u"\\Data\\SupportInfo\\Dumps\\0", true, 1, "APPCRASH: could not copy crashdump",
       true},
      {"a special folder", u"\\Dumps\\..\\Windows", true, 1, "APPCRASH: could not copy crashdump", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A device for each case, so that neither a profile nor a report number carries over and the
    // report goes to folder 0.
    TempDevice device;
    zet::os::setDeviceClock(&clock_);
    ASSERT_EQ(system(("mkdir -p " + shellQuote(device.host("Dumps")) + " " + shellQuote(device.host("Data"))).c_str()),
              0);
    writeHostFile(device.host("Dumps/proc.kdmp"), "dump");
    if (c.dumpFolder) zet::test::provideDeviceDumps(device, c.dumpFolder, c.captureResult);
    if (!c.dumpFolder) device.writeProfile("[Library coredll.dll]\nCaptureDumpFileOnDevice=1\n");
    // Has to come after provideDeviceDumps, since the empty profile takes away the export set up
    // there.
    if (!c.exported) device.writeProfile("");
    LogLines log;
    EXPECT_FALSE(writeCrashReport(u"\\Data"));
    EXPECT_TRUE(log.contains(c.line));
    EXPECT_EQ(hostExists(device.host("Dumps/proc.kdmp")), c.dumpKept);
    // The index is written before the dump is dealt with, so a dump failure does not undo it.
    EXPECT_TRUE(hostExists(device.host("Data/SupportInfo/Dumps/dumps.ini")));
    // A dump folder that stays was not copied into the report either.
    if (c.dumpKept) {
      // The three places cover a dump folder copied by its contents and the root copied with the
      // folders in it.
      EXPECT_FALSE(hostExists(device.host("Data/SupportInfo/Dumps/0/proc.kdmp")));
      EXPECT_FALSE(hostExists(device.host("Data/SupportInfo/Dumps/0/Dumps")));
      EXPECT_FALSE(hostExists(device.host("Data/SupportInfo/Dumps/0/Data")));
    }
  }
}

}  // namespace
