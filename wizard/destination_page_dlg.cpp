/*
 * Shows the storages in a list, makes the selected one the destination and displays its folder, a
 * note and the space it offers. A change of selection runs through onLocationChanged, which
 * selects the storage in the page's handler and starts the space computation there. The result
 * comes back on the worker's thread through spaceUpdate, which stores the figure and posts a
 * message; onSpaceMessage then writes it on the window's own thread. The dialog registers itself
 * as listener when built and must detach before the handler or itself goes.
 */
#include "wizard/destination_page_dlg.h"

#include "core/format_text.h"
#include "core/path_text.h"
#include "core/translation_table.h"
#include "os/ui/core/message_queue.h"
#include "platform/file_operations.h"
#include "platform/storages.h"
#include "tfUiUtils/drawing.h"

namespace zet::wizard {

// The space message is the dialog's own, posted from the worker; the other entries are
// notifications of the template's controls.
BEGIN_MESSAGE_MAP(DestinationPageDlg, CWizardPageDlg)
  ON_MESSAGE(kMsgDestinationSpace, onSpaceMessage)
  ON_CBN_SELCHANGE(kDestinationListId, onLocationChanged)
  ON_BN_CLICKED(kDestinationRefreshId, onRefresh)
  ON_BN_CLICKED(kDestinationWipeId, onWipeClicked)
END_MESSAGE_MAP()

DestinationPageDlg::DestinationPageDlg(engine::Installer& installer, engine::WizardPage* page, os::CWnd* wizard)
    : CWizardPageDlg(ui::makeDialogIdRecord(kDestinationTemplates[0], kDestinationTemplates[1], kDestinationTemplates[2],
                                            kDestinationTemplates[3]),
                     installer, page, wizard) {
  if (DestinationPage* destination = destinationPage()) destination->setSpaceListener(this);
}

// Detaching here ends the worker while spaceUpdate can still be called on a whole object. If the
// dialog has already let go, page_ is null and nothing happens.
DestinationPageDlg::~DestinationPageDlg() { detach(); }

// The wizard deletes the page's handler when it moves on, before it
// destroys this dialog: the dialog lets go of it while both exist.
void DestinationPageDlg::detach() {
  // The handler is fetched before page_ is cleared, since the cast starts from page_.
  DestinationPage* destination = destinationPage();
  page_ = nullptr;
  if (!destination) return;
  // The order matters: the worker calls a copied listener pointer outside the handler's lock, so
  // removing the listener first could still leave a call on its way to this dialog. After the join
  // none can come.
  destination->stopSpaceComputation();
  destination->setSpaceListener(nullptr);
}

// Null both after detaching and for a handler of another class, which is why the callers test the
// result.
DestinationPage* DestinationPageDlg::destinationPage() const { return dynamic_cast<DestinationPage*>(page_); }

CString DestinationPageDlg::title() { return core::translate("Destination selection"); }

// The check box is the page's own object, taken before the dialog base
// gives the template's other controls the toolkit's classes.
bool DestinationPageDlg::OnInitDialog() {
  const bool result = CWizardPageDlg::OnInitDialog();
  wipe_.SubclassDlgItem(kDestinationWipeId, this);
  return result;
}

// The steps build on each other: mayChoose_ decides which entry fillList selects, and
// onLocationChanged needs that selection to set the destination, the note and the space.
void DestinationPageDlg::initPage() {
  list_.SubclassDlgItem(kDestinationListId, this);
  CString heading;
  core::formatText(heading, core::translate("Select folder where {1} will install files.").c_str(), 1,
                   installer_.getProgramName().c_str());
  setItemText(kDestinationHeadingId, heading);
  setItemText(kDestinationLocationLabelId, core::translate("Location:"));
  setItemText(kDestinationSpaceLabelId, core::translate("Space available:"));
  setItemText(kDestinationRefreshId, core::translate("Refresh"));
  setItemText(kDestinationWipeId, core::translate("Delete existing user settings"));
  const bool wipeAllowed = installer_.projectSettings().isWipeAllowed();
  showItem(kDestinationWipeId, wipeAllowed);
  // Where the project forbids a wipe the hidden box stays unchecked, whatever the installer's
  // setting says.
  wipe_.SetCheck(wipeAllowed && installer_.getWipeOldInstallation() ? 1 : 0);
  showNote(CString());

  DestinationPage* destination = destinationPage();
  // Without a handler the list and the refresh button are disabled as well.
  mayChoose_ = destination && destination->mayChooseLocation();
  enableItem(kDestinationListId, mayChoose_);
  enableItem(kDestinationRefreshId, mayChoose_);
  showItem(kDestinationRefreshId, mayChoose_);
  fillList();
  CWizardPageDlg::initPage();
  // Selecting an entry from code sends no CBN_SELCHANGE, as in Win32, so the first selection is
  // acted on by hand.
  onLocationChanged();
  if (mayChoose_) focusItem(kDestinationListId);
}

bool DestinationPageDlg::onNext() {
  // Too little space keeps the user on the page before the handler is asked; the handler then
  // reads the storages again and sets the target folder anew.
  if (!checkDestinationSpace(installer_)) return false;
  return !page_ || page_->onNext();
}

// A storage listed as a lone separator is the device's root: it shows by
// the root's name, which a person can read.
void DestinationPageDlg::fillList() {
  // The list is emptied first, as a refresh would otherwise add the storages a second time.
  list_.SendMessage(os::CB_RESETCONTENT);
  DestinationPage* destination = destinationPage();
  if (!destination) return;
  auto services = installer_.getPlatformServices();
  // Each storage adds one entry, in the order loaded, because onLocationChanged uses the list's
  // index as the storage's index. Skipping or sorting entries here would install to another
  // storage than the one shown; only the text may differ.
  for (const CString& storage : destination->loadStorages()) {
    CString shown = storage;
    if (storage == u"\\" || storage == u"/") {
      shown = platform::storageRootOfPath(*services, storage, true);
      // Without a named main storage the root is the internal one.
      if (shown.IsEmpty() || shown == u"\\" || shown == u"/") shown = core::translate("Internal Storage");
    }
    list_.AddString(shown);
  }
  // Where no choice is allowed the first entry is selected, the same storage the handler's onNext
  // takes.
  list_.SetCurSel(mayChoose_ ? int(destination->chosenIndex()) : 0);
}

void DestinationPageDlg::onLocationChanged() {
  DestinationPage* destination = destinationPage();
  if (!destination) return;
  const int index = list_.GetCurSel();
  // With nothing selected the index is negative and the former destination stays. Selecting comes
  // before the two steps below: the folder line shows the target it sets, and the computation
  // copies the location it sets.
  if (index >= 0) destination->selectStorage(std::size_t(index));
  showFolder();
  setItemText(kDestinationSpaceId, core::translate("Computing..."));
  destination->startSpaceComputation();
  // One note at most is shown, in this order: a fixed storage, then a location without free bytes,
  // then the reminder about the Power button.
  if (!mayChoose_) {
    showNote(core::translate("On this device you can install the program only on the internal storage location."));
  } else if (destination->chosenStorageFree() == 0) {
    showNote(core::translate("The location you have selected seems to be read-only or write protected."));
  } else if (destination->isExtendedStorageOnType8()) {
    showNote(core::translate("Remember to exit the application before suspending the device with Power button"));
  } else {
    showNote(CString());
  }
}

// The storage's name alone does not say where the files go: the folder
// under it does, shortened to the line.
void DestinationPageDlg::showFolder() {
  const os::HWND label = os::getDlgItem(m_hWnd, kDestinationFolderId);
  // The path is shortened to fit this label, so without it there is nothing to measure against.
  if (!label) return;
  setItemText(kDestinationFolderId,
              ui::compactPathForLabel(label, core::toBackslashes(installer_.getTargetFolder())));
}

void DestinationPageDlg::OnScreenChanged() {
  CWizardPageDlg::OnScreenChanged();
  // The label's width may have changed with the screen, so the path is shortened again from the
  // full target folder, not from the text shown.
  showFolder();
}

void DestinationPageDlg::onRefresh() {
  // Loads the storages again. If the chosen one has gone, the first becomes selected, and the call
  // below makes it the destination and counts its space.
  fillList();
  onLocationChanged();
}

void DestinationPageDlg::onWipeClicked() {
  if (!installer_.projectSettings().isWipeAllowed()) return;
  // Set before the computation starts, which reads the setting to decide whether the old
  // installation's size counts as space gained.
  installer_.setWipeOldInstallation(isItemChecked(kDestinationWipeId));
  setItemText(kDestinationSpaceId, core::translate("Computing..."));
  if (DestinationPage* destination = destinationPage()) destination->startSpaceComputation();
}

// Called on the worker's thread, so it touches no control. Posting does not wait for the window's
// thread, which may itself be waiting in stopSpaceComputation for this worker; a sent message
// would leave both waiting for each other.
void DestinationPageDlg::spaceUpdate(bool done, uint64_t bytes) {
  {
    std::lock_guard<std::mutex> lock(spaceLock_);
    // The figure travels in a member, as a message parameter can be narrower than 64 bits; the
    // message says only whether the count is done.
    spaceBytes_ = bytes;
  }
  if (m_hWnd) os::postMessage(m_hWnd, kMsgDestinationSpace, done ? 1 : 0, 0);
}

// Takes the figure as it stands when the message is handled, which may be newer than the one that
// was posted. When done is 0 the figure is not shown.
os::LRESULT DestinationPageDlg::onSpaceMessage(os::WPARAM done, os::LPARAM) {
  uint64_t bytes = 0;
  {
    std::lock_guard<std::mutex> lock(spaceLock_);
    bytes = spaceBytes_;
  }
  setItemText(kDestinationSpaceId, done ? platform::formatSize(bytes, 2, false) : core::translate("Computing..."));
  return 0;
}

// An empty note clears and hides both the text and its mark, so nothing of an earlier note
// remains.
void DestinationPageDlg::showNote(const CString& note) {
  setItemText(kDestinationNoteId, note);
  setItemText(kDestinationNoteIconId, note.IsEmpty() ? CString() : CString(u"!"));
  showItem(kDestinationNoteId, !note.IsEmpty());
  showItem(kDestinationNoteIconId, !note.IsEmpty());
}

}  // namespace zet::wizard
