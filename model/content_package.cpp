/*
 * Keeps a package's folders as a tree below one root node and answers questions about them by
 * walking it. Clearing and assignFrom replace the root's children and not the root, so a pointer
 * taken from content() sees the new tree.
 */
#include "model/content_package.h"

#include <algorithm>

#include "core/format_text.h"

namespace zet::model {
namespace {

// Names that stand for the installation folder itself.
constexpr const char16_t* kInstallFolderNames[] = {u"TARGETDIR", u"INSTALLDIR", u"<TARGETDIR>", u"<INSTALLDIR>"};

bool isInstallFolderName(const CString& name) {
  return std::any_of(std::begin(kInstallFolderNames), std::end(kInstallFolderNames),
                     [&](const char16_t* word) { return core::compareNoCase(name, word) == 0; });
}

int countFilesBelow(const FileSystemNode& folder) {
  int count = 0;
  for (int i = 0; i < folder.childCount(); ++i) {
    const auto child = folder.childAt(i);
    count += child->isFile() ? 1 : countFilesBelow(*child);
  }
  return count;
}

// A folder has content when it holds anything; a file always is content.
class ContentFinder : public FileSystemVisitor {
 public:
  void visitFile(FileNode&) override { found = true; }
  void visitFolder(FolderNode& folder) override { found = found || folder.childCount() > 0; }
  bool found = false;
};

}  // namespace

ContentPackage::ContentPackage() : root_(std::make_shared<FolderNode>(u"Folders")) {
  root_->addChild(std::make_shared<FolderNode>(u"<TARGETDIR>"));
}

int ContentPackage::countFiles() const { return countFilesBelow(*root_); }

// A top folder of any other name counts as content even when it is empty; only installation
// folders are looked into. One that holds just an empty subfolder has content too.
bool ContentPackage::hasFolderContent() const {
  ContentFinder finder;
  for (int i = 0; i < root_->childCount(); ++i) {
    const auto folder = root_->childAt(i);
    if (!isInstallFolderName(folder->name())) return true;
    folder->accept(finder);
  }
  return finder.found;
}

bool ContentPackage::addRequiredRedist(const CString& name) {
  if (name.IsEmpty()) return false;
  if (std::find(requiredRedists_.begin(), requiredRedists_.end(), name) == requiredRedists_.end()) {
    requiredRedists_.push_back(name);
  }
  return true;
}

void ContentPackage::assignFrom(const ContentPackage& other, bool withFolders) {
  // Without this check clearFolders would empty the source before its folders are cloned.
  if (&other == this) return;
  assign(other);
  // Drops the constructor's "<TARGETDIR>" too, so without withFolders no top folder is left.
  clearFolders();
  for (int i = 0; withFolders && i < other.rootFolderCount(); ++i) root_->addChild(other.rootFolderAt(i)->clone());
  requiredRedists_.clear();
  for (const CString& name : other.requiredRedists_) addRequiredRedist(name);
}

}  // namespace zet::model
