// Named mutexes and events meet across the processes of one device root.
#include "os/device/named_objects.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "os/device/handle.h"
#include "os/last_error.h"
#include "tests/support/temp_device.h"

namespace zet::os {
namespace {

TEST(NamedObjects, ExistWhileAHandleIsOpen) {
  test::TempDevice device;
  UniqueHandle first(createMutex(false, u"\\setup.exe"));
  ASSERT_TRUE(first.valid());
  EXPECT_EQ(ERROR_SUCCESS, getLastError());
  UniqueHandle second(createMutex(false, u"\\setup.exe"));
  ASSERT_TRUE(second.valid());
  EXPECT_EQ(ERROR_ALREADY_EXISTS, getLastError());
  // Names are exact: another case is another object.
  UniqueHandle other(createMutex(false, u"\\SETUP.EXE"));
  EXPECT_EQ(ERROR_SUCCESS, getLastError());

  EXPECT_FALSE(UniqueHandle(openEvent(EVENT_ALL_ACCESS, false, u"AppRunning")).valid());
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, getLastError());
  UniqueHandle event(createEvent(true, false, u"AppRunning"));
  ASSERT_TRUE(event.valid());
  EXPECT_TRUE(UniqueHandle(openEvent(EVENT_ALL_ACCESS, false, u"AppRunning")).valid());
  event.reset();
  EXPECT_FALSE(UniqueHandle(openEvent(EVENT_ALL_ACCESS, false, u"AppRunning")).valid());

  EXPECT_FALSE(UniqueHandle(createMutex(false, u"")).valid());
}

TEST(NamedObjects, AnEventOfAnotherProcessEndsWithIt) {
  test::TempDevice device;
  int ready[2];
  int release[2];
  ASSERT_EQ(0, pipe(ready));
  ASSERT_EQ(0, pipe(release));
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    Handle event = createEvent(true, false, u"FieldAppRunning");
    char byte = event == INVALID_HANDLE_VALUE ? 'n' : 'y';
    if (write(ready[1], &byte, 1) != 1 || read(release[0], &byte, 1) != 1) _exit(2);
    _exit(0);
  }
  char byte = 0;
  ASSERT_EQ(1, read(ready[0], &byte, 1));
  EXPECT_EQ('y', byte);
  EXPECT_TRUE(UniqueHandle(openEvent(EVENT_ALL_ACCESS, false, u"FieldAppRunning")).valid());
  UniqueHandle mutex(createMutex(false, u"FieldAppRunning"));
  EXPECT_EQ(ERROR_ALREADY_EXISTS, getLastError());
  mutex.reset();
  ASSERT_EQ(1, write(release[1], "x", 1));
  int status = 0;
  ASSERT_EQ(child, waitpid(child, &status, 0));
  EXPECT_EQ(0, WEXITSTATUS(status));
  EXPECT_FALSE(UniqueHandle(openEvent(EVENT_ALL_ACCESS, false, u"FieldAppRunning")).valid());
  for (int fd : {ready[0], ready[1], release[0], release[1]}) close(fd);
}

}  // namespace
}  // namespace zet::os
