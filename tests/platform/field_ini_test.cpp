// The field application's settings file on a fresh device: typed reads,
// writes and removals by setting id, listeners, encodings, and a file that
// could not be read.
#include "platform/field_ini.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/text_traits.h"
#include "os/device/files.h"
#include "platform/ini_values.h"
#include "tests/platform/platform_test_support.h"
#include "tests/support/temp_device.h"

namespace zet::platform {
namespace {

using test::readHostFile;
using test::runCommand;
using test::shellQuote;
using test::TempDevice;

constexpr char16_t kPath[] = u"/Layout/TARVEN_Field.ini";
// The same file as kPath, relative to the device root for reading it on the host. Both must be
// changed together.
constexpr char kHostPath[] = "Layout/TARVEN_Field.ini";

// FieldIni finds section and key from the id alone. The numbers must match its table, and the file
// texts expected below depend on the names noted beside them.
constexpr int32_t kMainWindow1 = 2032;    // "Windows" "MainWindow_1"
constexpr int32_t kMenuType = 2;          // "Settings" "MenuType"
constexpr int32_t kBtPortGps = 2005;      // "Comm" "BtPortGps"
constexpr int32_t kFirmwareCheck = 2045;  // "Settings" "LastFirmwareCheck2"
constexpr int32_t kDistanceError = 2017;  // "Settings" "DistanceError"
constexpr int32_t kReportTitle = 2084;    // "Settings" "StakeReportTitle"

// The read functions work on an IniFile in memory, so no device is needed. Each takes a default
// that it returns when the key is missing or its text does not fit the type.
TEST(IniValues, TypedReadsAndTheirDefaults) {
  core::IniFile ini;
  struct {
    const char16_t* text;
    bool value;
  } truths[] = {{u" \tYES \t", true}, {u"no", false}, {u"fALSe", false}, {u"True", true},
                {u"1", true},        {u"0", false},  {u"2", true},      {u"", true}};
  // Blanks and tabs around the word are ignored, and so is its case. "2" and the empty text are
  // neither true nor false; they come out as true only because the default passed here is true.
  for (const auto& row : truths) {
    ini.setValue(u"S", u"b", row.text);
    EXPECT_EQ(row.value, readIniBool(ini, u"S", u"b", true)) << CString(row.text).str().size();
  }
  // The same "2" with a default of false gives false, which proves that the default and not the
  // text decided above.
  ini.setValue(u"S", u"b", u"2");
  EXPECT_FALSE(readIniBool(ini, u"S", u"b", false));
  EXPECT_TRUE(readIniBool(ini, u"S", u"missing", true));

  ini.setValue(u"S", u"n", u"12abc");
  ini.setValue(u"S", u"neg", u"-1");
  ini.setValue(u"S", u"word", u"abc");
  ini.setValue(u"S", u"big", u"-9000000000");
  ini.setValue(u"S", u"real", u" 3,25 ");
  ini.setValue(u"S", u"half", u"7x");
  // Whole numbers are read up to the first character that does not belong to them, so "12abc" is
  // 12. Without a leading digit, as in "abc", the default is used.
  EXPECT_EQ(12u, readIniUnsigned(ini, u"S", u"n", 9));
  // A negative text is accepted and wraps around: -1 becomes 4294967295.
  EXPECT_EQ(0xFFFFFFFFu, readIniUnsigned(ini, u"S", u"neg", 9));
  EXPECT_EQ(9u, readIniUnsigned(ini, u"S", u"word", 9));
  EXPECT_EQ(std::optional<int32_t>(-1), readIniOptionalInt(ini, u"S", u"neg"));
  // The optional readers return nothing both for a missing key and for text that is no number, so
  // a caller cannot tell the two apart.
  EXPECT_EQ(std::nullopt, readIniOptionalInt(ini, u"S", u"word"));
  EXPECT_EQ(std::nullopt, readIniOptionalInt(ini, u"S", u"missing"));
  // The value lies far below the 32-bit minimum of -2147483648, so reading it through a narrower
  // type would change it.
  EXPECT_EQ(-9000000000LL, readIniInt64(ini, u"S", u"big", 1));
  EXPECT_EQ(1, readIniInt64(ini, u"S", u"word", 1));
  // Surrounding blanks are dropped and a comma serves as the decimal point.
  EXPECT_DOUBLE_EQ(3.25, readIniDouble(ini, u"S", u"real", 1.5));
  // Unlike whole numbers, a real number must fill the text: "7x" is refused entirely and not read
  // as 7.
  EXPECT_DOUBLE_EQ(1.5, readIniDouble(ini, u"S", u"half", 1.5));
  EXPECT_EQ(std::nullopt, readIniOptionalDouble(ini, u"S", u"half"));
  EXPECT_EQ(CString(u"abc"), readIniString(ini, u"S", u"word", u"d"));
  EXPECT_EQ(CString(u"d"), readIniString(ini, u"S", u"missing", u"d"));
}

// Keeps each notification in the order it arrived, so that a test can check the values as well as
// how often and in what order they were sent.
class RecordingListener : public SettingsListener {
 public:
  void onSettingChanged(int32_t id, uint32_t value, bool saved) override { calls.push_back({id, value, saved}); }
  struct Call {
    int32_t id;
    uint32_t value;
    // Whether the setter was asked to save, as its last argument says.
    bool saved;
  };
  std::vector<Call> calls;
};

// The first FieldIni writes one value of each kind and goes away at the end of the block. The
// second one therefore has to take its values from the file.
TEST(FieldIni, EachKindWrittenReadBackAndRemoved) {
  TempDevice device;
  {
    FieldIni settings(kPath);
    EXPECT_TRUE(settings.setUnsigned(kBtPortGps, 7, false));
    EXPECT_TRUE(settings.setInt(kMenuType, -3, false));
    EXPECT_TRUE(settings.setInt64(kFirmwareCheck, 5000000000LL, false));
    EXPECT_TRUE(settings.setDouble(kDistanceError, 0.125, false));
    EXPECT_TRUE(settings.setString(kReportTitle, u"Stake report \u00e9", false));
    EXPECT_TRUE(settings.setString(kSettingLanguage, u"de", false));
    // Only this call asks for saving, and it writes the whole file. The six values set before it
    // with false are saved along with it.
    EXPECT_TRUE(settings.setUnsigned(kMainWindow1, 1, true));
  }
  // Keys are written in sorted order, not in the order they were set: MenuType was set before
  // DistanceError but follows it. Capitals sort before small letters, which puts lng last. The
  // file starts with the UTF-8 mark, and each section ends with an empty line.
  EXPECT_EQ(
      "\xEF\xBB\xBF[Comm]\r\nBtPortGps=7\r\n\r\n"
      "[Settings]\r\nDistanceError=0.125\r\nLastFirmwareCheck2=5000000000\r\nMenuType=-3\r\n"
      "StakeReportTitle=Stake report \xC3\xA9\r\nlng=de\r\n\r\n"
      "[Windows]\r\nMainWindow_1=1\r\n\r\n",
      readHostFile(device.host(kHostPath)));

  FieldIni settings(kPath);
  uint32_t unsignedValue = 0;
  int32_t intValue = 0;
  int64_t int64Value = 0;
  double doubleValue = 0;
  CString text;
  EXPECT_TRUE(settings.getUnsigned(kBtPortGps, unsignedValue, 0));
  EXPECT_EQ(7u, unsignedValue);
  EXPECT_TRUE(settings.getInt(kMenuType, intValue, 0));
  EXPECT_EQ(-3, intValue);
  EXPECT_TRUE(settings.getInt64(kFirmwareCheck, int64Value, 0));
  EXPECT_EQ(5000000000LL, int64Value);
  EXPECT_TRUE(settings.getDouble(kDistanceError, doubleValue, 0));
  EXPECT_DOUBLE_EQ(0.125, doubleValue);
  EXPECT_TRUE(settings.getString(kReportTitle, text, u""));
  EXPECT_EQ(CString(u"Stake report \u00e9"), text);
  // Ids 12 and 13 share one key.
  EXPECT_TRUE(settings.setInt(12, 150, false));
  // Written through 12 and read through 13, so a change to one id is a change to the other.
  EXPECT_TRUE(settings.getInt(13, intValue, 0));
  EXPECT_EQ(150, intValue);

  // Missing keys give the default; the last key of "Windows" takes its section along.
  EXPECT_TRUE(settings.removeValue(kMainWindow1, false));
  EXPECT_TRUE(settings.removeValue(kBtPortGps, true));
  // A missing key still counts as success, with the default of 44 stored. False is kept for ids
  // that have no key at all.
  EXPECT_TRUE(settings.getUnsigned(kBtPortGps, unsignedValue, 44));
  EXPECT_EQ(44u, unsignedValue);
  std::string saved = readHostFile(device.host(kHostPath));
  EXPECT_EQ(std::string::npos, saved.find("[Windows]"));
  EXPECT_EQ(std::string::npos, saved.find("[Comm]"));
  // The scale was set with false as well and reached the file through the same save as the
  // removals.
  EXPECT_NE(std::string::npos, saved.find("UserInterfaceScale=150"));
}

// An id without a key makes each call return false. The output is not even set to the default, so
// a caller that ignores the result goes on with its old value.
TEST(FieldIni, IdsWithoutAKeyTouchNothing) {
  TempDevice device;
  FieldIni settings(kPath);
  for (int32_t id : {0, 7, 2009, 2010, 2042, 2087, -1}) {
    uint32_t value = 5;
    CString text(u"kept");
    EXPECT_FALSE(settings.setUnsigned(id, 1, true)) << id;
    EXPECT_FALSE(settings.getUnsigned(id, value, 9)) << id;
    EXPECT_EQ(5u, value);
    EXPECT_FALSE(settings.getString(id, text, u"x")) << id;
    EXPECT_EQ(CString(u"kept"), text);
    EXPECT_FALSE(settings.removeValue(id, true)) << id;
  }
  // The setters and removals were asked to save, yet no file may appear.
  EXPECT_EQ(os::INVALID_FILE_ATTRIBUTES, os::getFileAttributes(kPath));
}

// These getters take no default. They return false and leave the output alone when the key is
// missing or holds the mark that stands for "not set" in its type.
TEST(FieldIni, IfSetGettersSkipTheNotSetMarks) {
  TempDevice device;
  FieldIni settings(kPath);
  uint32_t unsignedValue = 5;
  int32_t intValue = 5;
  int64_t int64Value = 5;
  double doubleValue = 5;
  CString text(u"kept");
  // Missing keys.
  EXPECT_FALSE(settings.getUnsignedIfSet(kBtPortGps, unsignedValue));
  EXPECT_FALSE(settings.getStringIfSet(kReportTitle, text));
  // The marks themselves.
  settings.setUnsigned(kBtPortGps, 0, false);
  settings.setInt(kMenuType, kNotSetInt, false);
  settings.setInt64(kFirmwareCheck, kNotSetInt64, false);
  settings.setDouble(kDistanceError, kNotSetDouble, false);
  settings.setString(kReportTitle, kNotSetText, false);
  EXPECT_FALSE(settings.getUnsignedIfSet(kBtPortGps, unsignedValue));
  EXPECT_FALSE(settings.getIntIfSet(kMenuType, intValue));
  EXPECT_FALSE(settings.getInt64IfSet(kFirmwareCheck, int64Value));
  EXPECT_FALSE(settings.getDoubleIfSet(kDistanceError, doubleValue));
  EXPECT_FALSE(settings.getStringIfSet(kReportTitle, text));
  EXPECT_EQ(5u, unsignedValue);
  EXPECT_EQ(CString(u"kept"), text);
  // Real values.
  settings.setUnsigned(kBtPortGps, 3, false);
  // Small negative numbers are ordinary values and must not be taken for a mark.
  settings.setInt(kMenuType, -1, false);
  settings.setInt64(kFirmwareCheck, -2, false);
  settings.setDouble(kDistanceError, -0.5, false);
  // An empty text is a value too and differs from kNotSetText, so the getter returns true and
  // clears the output.
  settings.setString(kReportTitle, u"", false);
  EXPECT_TRUE(settings.getUnsignedIfSet(kBtPortGps, unsignedValue));
  EXPECT_TRUE(settings.getIntIfSet(kMenuType, intValue));
  EXPECT_TRUE(settings.getInt64IfSet(kFirmwareCheck, int64Value));
  EXPECT_TRUE(settings.getDoubleIfSet(kDistanceError, doubleValue));
  EXPECT_TRUE(settings.getStringIfSet(kReportTitle, text));
  EXPECT_EQ(3u, unsignedValue);
  EXPECT_EQ(-1, intValue);
  EXPECT_EQ(-2, int64Value);
  EXPECT_DOUBLE_EQ(-0.5, doubleValue);
  EXPECT_TRUE(text.IsEmpty());
}

// A listener gets the id, the value squeezed into 32 bits and the save flag. Text and large or
// fractional numbers do not survive this, so a listener that needs the exact value has to read it
// from the settings.
TEST(FieldIni, ListenersHearTheValueCutTo32Bits) {
  TempDevice device;
  FieldIni settings(kPath);
  auto listener = std::make_shared<RecordingListener>();
  auto gone = std::make_shared<RecordingListener>();
  settings.addListener(listener);
  // Adding the same listener twice must not double its calls: five successful sets below give five
  // calls, not ten.
  settings.addListener(listener);
  settings.addListener(gone);
  settings.removeListener(gone);
  {
    // The test's only pointer to this listener ends with the block. The sets below must still work
    // with a listener that nobody here holds any more.
    auto expired = std::make_shared<RecordingListener>();
    settings.addListener(expired);
  }
  // Only the low 32 bits are passed on: 4294967296 + 5 arrives as 5.
  settings.setInt64(kFirmwareCheck, (int64_t{1} << 32) + 5, true);
  // The fraction is cut off, not rounded, so 7.9 arrives as 7.
  settings.setDouble(kDistanceError, 7.9, false);
  // A negative real number has no unsigned counterpart and arrives as 0, while the whole number -1
  // below keeps its bits and arrives as 0xFFFFFFFF.
  settings.setDouble(kDistanceError, -2.5, false);
  settings.setInt(kMenuType, -1, false);
  settings.setString(kReportTitle, u"x", false);
  // An id without a key changes nothing, so nobody is told and the count stays at five.
  EXPECT_FALSE(settings.setInt(7, 1, false));
  // The loop below indexes five calls, so a shorter list has to end the test here.
  ASSERT_EQ(5u, listener->calls.size());
  const RecordingListener::Call expected[] = {{kFirmwareCheck, 5, true},
                                              {kDistanceError, 7, false},
                                              {kDistanceError, 0, false},
                                              {kMenuType, 0xFFFFFFFF, false},
                                              {kReportTitle, 0, false}};
  for (std::size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(expected[i].id, listener->calls[i].id) << i;
    EXPECT_EQ(expected[i].value, listener->calls[i].value) << i;
    EXPECT_EQ(expected[i].saved, listener->calls[i].saved) << i;
  }
  EXPECT_TRUE(gone->calls.empty());
}

// UTF-16 of either byte order, as iconv writes it, is read; the next save
// writes UTF-8 that iconv reads back to the same text.
TEST(FieldIni, Utf16FileIsReadAndSavedAsUtf8) {
  const std::string text = "[Settings]\r\nlng=fr\r\nStakeReportTitle=Relev\xC3\xA9\r\n";
  for (const char* encoding : {"UTF-16", "UTF-16LE"}) {
    TempDevice device;
    ASSERT_TRUE(makeFolders(u"/Layout"));
    // iconv puts a byte order mark in front for "UTF-16" but not for "UTF-16LE". For the latter
    // printf writes the two bytes first, FF FE in octal.
    std::string bom = std::string(encoding) == "UTF-16LE" ? "printf '\\377\\376'; " : "";
    int status = -1;
    runCommand("(" + bom + "printf '%s' " + shellQuote(text) + " | iconv -f UTF-8 -t " + encoding + ") > " +
                   shellQuote(device.host(kHostPath)),
               &status);
    ASSERT_EQ(0, status);

    FieldIni settings(kPath);
    EXPECT_NE(core::kTextUtf8, settings.encoding()) << encoding;
    CString value;
    EXPECT_TRUE(settings.getString(kReportTitle, value, u""));
    EXPECT_EQ(CString(u"Relev\u00e9"), value) << encoding;
    EXPECT_TRUE(settings.setString(kSettingLanguage, u"it", true));

    // Converting UTF-8 to UTF-8 changes nothing in valid text but fails on a broken sequence, so
    // the status doubles as a check of the saved bytes.
    std::string converted = runCommand("iconv -f UTF-8 -t UTF-8 " + shellQuote(device.host(kHostPath)), &status);
    EXPECT_EQ(0, status) << encoding;
    EXPECT_EQ("\xEF\xBB\xBF[Settings]\r\nStakeReportTitle=Relev\xC3\xA9\r\nlng=it\r\n\r\n", converted);
  }
}

// A settings file that is there but cannot be read is never saved over.
TEST(FieldIni, UnreadableFileIsNeverOverwritten) {
  TempDevice device;
  // The section header "[Comm" is never closed, which makes the whole file count as unreadable
  // although its first lines are in order.
  const std::string broken = "[Settings]\r\nlng=de\r\n[Comm\r\nBtTs=1\r\n";
  ASSERT_TRUE(writeDeviceFile(kPath, broken));
  {
    FieldIni settings(kPath);
    // The result tells only that the value was taken over in memory. The save requested with it
    // does not happen, as the untouched file shows; an explicit save reports this with false.
    EXPECT_TRUE(settings.setString(kSettingLanguage, u"fr", true));
    EXPECT_FALSE(settings.save());
    EXPECT_EQ(broken, readHostFile(device.host(kHostPath)));

    // Another readable file lifts the guard.
    ASSERT_TRUE(writeDeviceFile(u"/Other/settings.ini", "[Settings]\r\nlng=en\r\n"));
    // Reloading replaces the values in memory as well as the path. The language is now "en" from
    // the new file and not the "fr" set before, and later saves go to the new file.
    EXPECT_TRUE(settings.reload(u"/Other/settings.ini"));
    CString language;
    settings.getString(kSettingLanguage, language, u"");
    EXPECT_EQ(CString(u"en"), language);
    EXPECT_TRUE(settings.setString(kSettingLanguage, u"es", true));
    EXPECT_EQ("\xEF\xBB\xBF[Settings]\r\nlng=es\r\n\r\n", readHostFile(device.host("Other/settings.ini")));
  }
  // Checked once more after the settings object is gone, so nothing written at its end can slip
  // through.
  EXPECT_EQ(broken, readHostFile(device.host(kHostPath)));

  // An empty file holds nothing to lose.
  ASSERT_TRUE(writeDeviceFile(u"/Empty/settings.ini", ""));
  // No text at all is different from text that cannot be read, so saving over an empty file is
  // allowed.
  FieldIni empty(u"/Empty/settings.ini");
  EXPECT_TRUE(empty.setString(kSettingLanguage, u"pl", false));
  EXPECT_TRUE(empty.save());
  // Without a path there is nothing to load from or save to, and both calls answer false.
  FieldIni none(CString{});
  EXPECT_FALSE(none.reload(CString()));
  EXPECT_FALSE(none.save());
}

}  // namespace
}  // namespace zet::platform
