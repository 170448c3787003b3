// The installed-product list over a temporary device, and the feature-keyed
// record maps.
#include "model/installed_product_list.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "model/feature_record_map.h"
#include "model/prerequisite_records.h"
#include "platform/ce_platform_services.h"
#include "platform/file_operations.h"
#include "platform/program_data_path.h"
#include "tests/support/temp_device.h"

namespace zet::model {
namespace {

// Gives a test a device, the services and a list working on them. Members are built in the order
// written and destroyed in reverse, so the services must stay ahead of the list, whose initializer
// uses them.
class ListDevice {
 public:
  // Writes the product's "InstalledLog.xml" (raw bytes when given) below the folder's data path.
  void writeLog(const CString& folder, const std::string& raw = std::string()) {
    const CString path = platform::buildProgramDataPath(*services, false, folder);
    // A fatal assertion in a helper leaves only the helper; the calling test carries on.
    ASSERT_TRUE(platform::createFolderPath(*services, path));
    std::vector<uint8_t> bytes(raw.begin(), raw.end());
    if (raw.empty()) {
      // Without raw text the log is a minimal valid one, with the folder's name as the program
      // name. An empty string therefore cannot be used to write an empty log.
      InstalledProduct record;
      record.setProgramName(folder);
      record.writeXml(bytes);
    }
    ASSERT_TRUE(platform::writeBufferToFile(*services, bytes, platform::combinePath(path, u"InstalledLog.xml")));
  }

  test::TempDevice device;
  std::shared_ptr<platform::CePlatformServices> services = std::make_shared<platform::CePlatformServices>();
  InstalledProductList list{services};
};

TEST(InstalledProductList, LoadsEachFolderOnce) {
  ListDevice device;
  device.writeLog(u"Survey");
  const int handle = device.list.load(u"Survey");
  // Handles start at 1, which leaves 0 free to mean that a load failed.
  ASSERT_EQ(1, handle);
  const auto record = device.list.getProduct(handle);
  ASSERT_TRUE(record);
  EXPECT_EQ(CString(u"Survey"), record->getProgramName());
  // The second load reads nothing: a changed file makes no difference.
  device.writeLog(u"Survey", "<data>\n <Folder Name=\"x\"/>\n</data>\n");
  EXPECT_EQ(handle, device.list.load(u"Survey"));
  EXPECT_EQ(record, device.list.getProduct(handle));
  // Another letter case is another folder text: read again, here a log that does not parse.
  EXPECT_EQ(0, device.list.load(u"SURVEY"));
  // A folder without a log gets an entry without a record.
  EXPECT_EQ(2, device.list.load(u"Absent"));
  // The failed load of "SURVEY" used up no handle, so "Absent" got 2. A null record is thus normal
  // for a valid handle, and callers must check for it. Handles 0 and 3 are out of range and give
  // an empty folder or a null record.
  EXPECT_FALSE(device.list.getProduct(2));
  EXPECT_EQ(CString(u"Absent"), device.list.getFolder(2));
  EXPECT_EQ(CString(), device.list.getFolder(0));
  EXPECT_EQ(CString(), device.list.getFolder(3));
  EXPECT_FALSE(device.list.getProduct(3));
}

TEST(InstalledProductList, SimultaneousLoadsOfOneFolderShareAnEntry) {
  ListDevice device;
  device.writeLog(u"Survey");
  // The vector has its full size before the threads start and each thread writes only its own
  // element, so the results need no lock. They are read after the joins.
  std::vector<int> handles(8);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < handles.size(); ++i) {
    // The index is captured by value because the loop changes it while the threads run.
    threads.emplace_back([&device, &handles, i] { handles[i] = device.list.load(u"Survey"); });
  }
  for (auto& thread : threads) thread.join();
  for (const int handle : handles) EXPECT_EQ(1, handle);
  // The next new folder gets 2, which shows that the eight loads left no spare entries behind.
  EXPECT_EQ(2, device.list.load(u"Other"));
}

TEST(InstalledProductList, ActionsAndTheirCursor) {
  ListDevice device;
  // Neither folder has a log. Their entries hold no record but can still take actions.
  const int first = device.list.load(u"A");
  const int second = device.list.load(u"B");
  // The leftover 99 shows that the vector is emptied even when the answer is false.
  std::vector<int> handles = {99};
  EXPECT_FALSE(device.list.getHandlesWithActions(handles));
  EXPECT_TRUE(handles.empty());
  // Only 1 and 2 are valid here. Actions for other handles are dropped silently and do not create
  // an entry.
  device.list.addAction(0, 1, u"ignored");
  device.list.addAction(3, 1, u"ignored");
  EXPECT_FALSE(device.list.getHandlesWithActions(handles));

  device.list.addAction(second, 7, u"remove Tools");
  // The cursor keeps its place in the entry's actions. Running off the end is not final: once
  // another action is added, next goes on with it.
  InstalledProductList::ActionCursor cursor(device.list, second);
  int32_t code = 0;
  CString text;
  ASSERT_TRUE(cursor.next(code, text));
  EXPECT_EQ(7, code);
  EXPECT_EQ(CString(u"remove Tools"), text);
  EXPECT_FALSE(cursor.next(code, text));
  // Added after the cursor was made, and still seen.
  device.list.addAction(second, 8, u"remove Maps");
  ASSERT_TRUE(cursor.next(code, text));
  EXPECT_EQ(8, code);
  EXPECT_TRUE(device.list.getHandlesWithActions(handles));
  // The first entry has no actions and so is not listed.
  EXPECT_EQ(std::vector<int>({second}), handles);
  // A cursor on an invalid handle can be made and used; it acts like one on an entry without
  // actions.
  InstalledProductList::ActionCursor invalid(device.list, 0);
  EXPECT_FALSE(invalid.next(code, text));
  InstalledProductList::ActionCursor none(device.list, first);
  EXPECT_FALSE(none.next(code, text));
}

TEST(FeatureRecordMap, UniqueRecordsSortedByTheFirstNumber) {
  FeatureRecordMap map;
  FeatureNode feature;
  feature.setName(u"Main");
  feature.setVersion(u"2");
  Redistributable redist;
  redist.setName(u"Main");
  EXPECT_FALSE(multimapContains(map, feature));
  // The second call repeats all the values of the first and adds nothing. That leaves three
  // records for the feature.
  addUniqueRecord(map, feature, 1, u"a", 0, 0);
  addUniqueRecord(map, feature, 1, u"a", 0, 0);
  addUniqueRecord(map, feature, 5, u"b", 0, 0);
  addUniqueRecord(map, feature, 3, u"c", 1, 2);
  // A redistributable's key keeps its origin, so the same name is another key.
  addUniqueRecord(map, redist, 9, u"r", 0, 0);
  EXPECT_TRUE(multimapContains(map, feature));
  // The default record put in here must not survive, as the result replaces the vector's contents.
  std::vector<FeatureRecord> records = {FeatureRecord()};
  ASSERT_TRUE(collectSortedValuesForKey(map, feature, records));
  ASSERT_EQ(3u, records.size());
  // The order is descending by the first number: 5, 3, 1, although they were added as 1, 5, 3.
  EXPECT_EQ(5, records[0].first);
  EXPECT_EQ(3, records[1].first);
  EXPECT_EQ(CString(u"c"), records[1].text);
  EXPECT_EQ(1, records[2].first);
  FeatureNode other;
  other.setName(u"Other");
  // An unknown key gives false and also empties the vector, so no records of the previous key
  // remain in it.
  EXPECT_FALSE(collectSortedValuesForKey(map, other, records));
  EXPECT_TRUE(records.empty());
}

}  // namespace
}  // namespace zet::model
