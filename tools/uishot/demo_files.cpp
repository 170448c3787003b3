// The file dialog and the picture control: demo "filedialog" opens the file
// dialog in report view on a folder of documents, demo "filedialog-list" in
// list view, demo "picture" a page with a picture control, demo "waitcursor"
// that page with the busy indicator over it. Each makes its
// own device root in a temporary folder, with the files it shows.
#include <chrono>
#include <cstdio>
#include <thread>
#include <cstdlib>
#include <string>
#include <vector>

// clang-format off
#include <jpeglib.h>
// clang-format on

#include "os/device/clock.h"
#include "os/device/device_root.h"
#include "os/device/files.h"
#include "os/ui/controls/controls.h"
#include "os/ui/core/message_queue.h"
#include "os/ui/core/screen.h"
#include "os/ui/classlib/controls.h"
#include "os/ui/classlib/wnd.h"
#include "tfUiUtils/file_dialog.h"
#include "tfUiUtils/picture_control.h"
#include "tfUiUtils/wait_cursor.h"
#include "tools/uishot/demo_window.h"

namespace {

using namespace zet;
using namespace zet::os;

void useFreshDeviceRoot() {
  char pattern[] = "/tmp/uishot-files-XXXXXX";
  if (const char* made = mkdtemp(pattern)) setDeviceRoot(made);
}

// A file of `size` bytes last written `daysAgo` days before 2026-03-14 09:41 UTC.
void makeFile(const char16_t* path, uint32_t size, int daysAgo, int hour) {
  Handle file = createFile(path, GENERIC_WRITE, 0, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL);
  if (file == INVALID_HANDLE_VALUE) return;
  setFilePointer(file, static_cast<int32_t>(size), nullptr, FILE_BEGIN);
  setEndOfFile(file);
  SystemTime when;
  when.year = 2026;
  when.month = 3;
  when.day = 14;
  when.hour = static_cast<uint16_t>(hour);
  when.minute = 41;
  FileTime written;
  systemTimeToFileTime(&when, &written);
  written = FileTime::of(written.value() - uint64_t(daysAgo) * 24 * 3600 * 10000000ULL);
  setFileTime(file, nullptr, nullptr, &written);
  closeHandle(file);
}

void makeDocuments() {
  createDirectory(u"\\My Documents");
  createDirectory(u"\\My Documents\\Survey");
  for (const char16_t* folder : {u"Backups", u"Exports", u"Jobs"})
    createDirectory((std::u16string(u"\\My Documents\\Survey\\") + folder).c_str());
  makeFile(u"\\My Documents\\Survey\\Site plan.jpg", 48213, 3, 14);
  makeFile(u"\\My Documents\\Survey\\notes.txt", 1024, 1, 0);
  makeFile(u"\\My Documents\\Survey\\readme.txt", 1025, 12, 12);
  makeFile(u"\\My Documents\\Survey\\North road.tjf", 230410, 0, 9);
  makeFile(u"\\My Documents\\Survey\\setup.exe", 1843200, 30, 17);
}

ui::COpenFileDlg* openDialog() {
  useFreshDeviceRoot();
  makeDocuments();
  ui::COpenFileDlg::Options options;
  options.openFile = true;
  options.filter = u"All Files|*.*|Jobs (*.tjf)|";
  options.initialFolder = u"\\My Documents\\Survey";
  options.defaultFolder = u"\\My Documents";
  // Lives as long as the demo's window.
  auto* dialog = new ui::COpenFileDlg(options);
  if (!dialog->Create(ui::fileDialogTemplateId(), nullptr)) return nullptr;
  dialog->ShowWindow(SW_SHOW);
  setActiveWindow(dialog->m_hWnd);
  return dialog;
}

HWND makeReportView() {
  ui::COpenFileDlg* dialog = openDialog();
  if (!dialog) return 0;
  dialog->toggleViewMode();
  dialog->selectEntry(4);
  return dialog->m_hWnd;
}

HWND makeListView() {
  ui::COpenFileDlg* dialog = openDialog();
  return dialog ? dialog->m_hWnd : 0;
}

// A landscape photograph of sorts: sky, hills and a sun, written with libjpeg.
bool writeDemoJpeg(const std::string& hostPath, int width, int height) {
  FILE* out = std::fopen(hostPath.c_str(), "wb");
  if (!out) return false;
  jpeg_compress_struct info;
  jpeg_error_mgr errors;
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  jpeg_stdio_dest(&info, out);
  info.image_width = static_cast<JDIMENSION>(width);
  info.image_height = static_cast<JDIMENSION>(height);
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 90, TRUE);
  jpeg_start_compress(&info, TRUE);
  std::vector<JSAMPLE> row(size_t(width) * 3);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const int hill = height * 2 / 3 + static_cast<int>(12 * ((x * 7 % 97) / 97.0 - 0.5)) - (x * 20 / width);
      const int dx = x - width * 3 / 4, dy = y - height / 4;
      JSAMPLE* p = &row[size_t(x) * 3];
      if (dx * dx + dy * dy < (height / 10) * (height / 10)) {
        p[0] = 255, p[1] = 214, p[2] = 90;
      } else if (y < hill) {
        p[0] = JSAMPLE(90 + y * 80 / height), p[1] = JSAMPLE(150 + y * 60 / height), p[2] = 235;
      } else {
        p[0] = JSAMPLE(60 + (x + y) % 20), p[1] = JSAMPLE(140 - y * 40 / height), p[2] = 70;
      }
    }
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&info, rows, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  std::fclose(out);
  return true;
}

// A page of the dialog's colour behind the text and the picture.
class PicturePage : public CWnd {
 public:
  ui::CPictureCtrl picture;
  CStatic caption;

 protected:
  int OnEraseBkgnd(CDC* dc) {
    RECT client{};
    GetClientRect(&client);
    fillRect(dc->m_hDC, client, getSysColorBrush(COLOR_BTNFACE));
    return 1;
  }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(PicturePage, CWnd)
ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

HWND makePicturePage() {
  useFreshDeviceRoot();
  const SIZE screen = screenSize();
  writeDemoJpeg(deviceRootFolder() + "/site.jpg", screen.cx - 16, screen.cy / 2);
  auto* page = new PicturePage;
  if (!page->CreateEx(0, nullptr, u"Welcome", WS_POPUP | WS_VISIBLE, RECT{0, 0, screen.cx, screen.cy}, nullptr, 0))
    return 0;
  const int margin = 8;
  page->caption.Create(u"Welcome to the field software installer. The pictures show what the new version brings.",
                       WS_CHILD | WS_VISIBLE, RECT{margin, margin, screen.cx - margin, margin + screen.cy / 6}, page,
                       1013);
  page->picture.Create(u"", WS_CHILD | WS_VISIBLE,
                       RECT{margin, margin + screen.cy / 6 + 4, screen.cx - margin, screen.cy - margin}, page, 1011);
  page->picture.addImage(u"\\site.jpg", u"");
  page->picture.startSlideShow(800);
  return page->m_hWnd;
}

// The picture page with the busy indicator and its text over it. The
// indicator lives on its own thread: the demo lets the device clock pass
// its delay and gives that thread the real time to come up and paint.
HWND makeBusyPage() {
  HWND page = makePicturePage();
  // The page is painted before the indicator covers it.
  MSG msg;
  while (peekMessage(&msg, 0, 0, 0, PM_REMOVE)) dispatchMessage(&msg);
  ui::CWaitCursor* cursor = ui::CWaitCursor::instance();
  cursor->resumeThread();
  cursor->showWithText(u"Copying files...");
  os::sleep(ui::CWaitCursor::kTextDelayMs);
  for (int i = 0; i < 200 && !cursor->isIndicatorShown(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  return page;
}

DemoRegistrar reportDemo("filedialog", &makeReportView);
DemoRegistrar busyDemo("waitcursor", &makeBusyPage);
DemoRegistrar listDemo("filedialog-list", &makeListView);
DemoRegistrar pictureDemo("picture", &makePicturePage);

}  // namespace
