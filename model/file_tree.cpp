/*
 * Implements a tree of folders and files in which a folder shares ownership of its children and
 * each child points back with a raw parent pointer. FolderNode keeps both directions in step:
 * adding sets the parent, while removal, clearing and destruction reset it. The topmost folder has
 * no parent, and its name is left out of the paths of the nodes below it. Flags, timestamps and
 * the source path live in an Extras block that exists only while one of them is set, so their
 * setters go through changeExtras.
 */
#include "model/file_tree.h"

#include <algorithm>

#include "core/format_text.h"
#include "core/log.h"
#include "model/safe_file_name.h"
#include "model/unsupported.h"

namespace zet::model {
namespace {

constexpr char16_t kTargetDirMacro[] = u"<TARGETDIR>";

bool childOrderLess(const std::shared_ptr<FileSystemNode>& first, const std::shared_ptr<FileSystemNode>& second) {
  // Folders come before files whatever their names: folder "zeta" precedes file "alpha". Names are
  // compared only within one kind.
  if (first->isFile() != second->isFile()) return !first->isFile();
  return core::compareNoCase(first->name(), second->name()) < 0;
}

CString joinPath(const CString& first, const CString& second) {
  CString joined;
  core::formatText2(joined, u"{1}/{2}", first, second);
  return joined;
}

}  // namespace

// Base: a file has no children --------------------------------------------

int FileSystemNode::findChild(const CString&) const { throwUnsupported("a file has no children"); }
bool FileSystemNode::addChild(const std::shared_ptr<FileSystemNode>&) { throwUnsupported("a file has no children"); }
void FileSystemNode::removeChild(const FileSystemNode*) { throwUnsupported("a file has no children"); }
void FileSystemNode::clear() { throwUnsupported("a file has no children"); }
std::shared_ptr<FileSystemNode> FileSystemNode::childAt(int) const { throwUnsupported("a file has no children"); }

void FileSystemNode::setFlags(uint32_t flags) {
  changeExtras([flags](Extras& extras) { extras.flags = flags; });
}

void FileSystemNode::setFlagBit0(bool on) {
  changeExtras([on](Extras& extras) { extras.flags = on ? (extras.flags | 1u) : (extras.flags & ~1u); });
}

void FileSystemNode::setTimestamp(uint64_t value) {
  changeExtras([value](Extras& extras) { extras.timestamp = value; });
}

void FileSystemNode::changeExtras(const std::function<void(Extras&)>& change) {
  // A field added to Extras has to be tested here too, or its value would be lost whenever the
  // other fields are zero or empty.
  auto unset = [](const Extras& extras) {
    return extras.flags == 0 && extras.timestamp == 0 && extras.timestamp2 == 0 && extras.sourcePath.IsEmpty();
  };
  if (extras_) {
    change(*extras_);
    if (unset(*extras_)) extras_.reset();
    return;
  }
  // Tried on a local block first, so setting a default value on a node without extras allocates
  // nothing.
  Extras made;
  change(made);
  if (!unset(made)) extras_ = std::make_unique<Extras>(std::move(made));
}

CString FileSystemNode::getPath() const {
  CString path = name_;
  if (parent_ == nullptr) return path;
  // Builds the path from the leaf upwards and stops before the topmost folder: "app.exe" in "bin"
  // below the root gives "bin/app.exe".
  for (const FolderNode* folder = parent_; folder->parent_ != nullptr; folder = folder->parent_) {
    path = joinPath(folder->name_, path);
  }
  return path;
}

void FileSystemNode::copyNodeFieldsTo(FileSystemNode& copy) const {
  // The copy gets its own block. The name and the parent aren't handled here: clone passes the
  // name to the constructor, and addChild sets the parent.
  copy.extras_ = extras_ ? std::make_unique<Extras>(*extras_) : nullptr;
}

// Folders --------------------------------------------------------------------

FolderNode::~FolderNode() {
  // Children still held elsewhere must not point at a folder that is gone.
  for (const auto& child : children_) child->parent_ = nullptr;
}

std::shared_ptr<FileSystemNode> FolderNode::clone() const {
  auto copy = std::make_shared<FolderNode>(name());
  copyNodeFieldsTo(*copy);
  if (link_) copy->dynamicFileLink(true)->assign(*link_);
  copy->children_.reserve(children_.size());
  for (const auto& child : children_) copy->addChild(child->clone());
  return copy;
}

int FolderNode::findChild(const CString& name) const {
  for (std::size_t i = 0; i < children_.size(); ++i) {
    if (children_[i]->name() == name) return static_cast<int>(i);
  }
  return -1;
}

bool FolderNode::addChild(const std::shared_ptr<FileSystemNode>& node) {
  if (!node) return false;
  // Checked before anything changes, so a refused node keeps its parent and the list stays as it
  // was.
  if (!isSafeFileName(node->name())) {
    core::logWide(u"Refused the name \"%s\" in folder \"%s\"", node->name(), getPath());
    return false;
  }
  children_.push_back(node);
  node->parent_ = this;
  return true;
}

void FolderNode::removeChild(const FileSystemNode* node) {
  // Matched by address, so a sibling with the same name stays. The parent is reset before the
  // erase, which may release the last reference to the node.
  const auto found =
      std::find_if(children_.begin(), children_.end(), [node](const auto& child) { return child.get() == node; });
  if (found == children_.end()) return;
  (*found)->parent_ = nullptr;
  children_.erase(found);
}

void FolderNode::clear() {
  for (const auto& child : children_) child->parent_ = nullptr;
  children_.clear();
}

std::shared_ptr<FileSystemNode> FolderNode::childAt(int index) const {
  if (index < 0 || index >= childCount()) throwUnsupported("folder child index out of range");
  return children_[static_cast<std::size_t>(index)];
}

void FolderNode::sortChildren() {
  std::sort(children_.begin(), children_.end(), childOrderLess);
  for (const auto& child : children_) child->sortChildren();
}

void FolderNode::getInstallPath(CString& top, CString& relative) const {
  relative.Empty();
  if (parent() == nullptr) {
    top = kTargetDirMacro;
    return;
  }
  const FileSystemNode* node = this;
  // Stops at the folder directly below the root, which becomes top. For root/A/data/img, top is
  // "A" and relative "data/img"; for A itself relative stays empty. The root returned above, so
  // node->parent() is never null here.
  for (; node->parent()->parent() != nullptr; node = node->parent()) {
    relative = relative.IsEmpty() ? node->name() : node->name() + u'/' + relative;
  }
  top = node->name();
}

DynamicFileLink* FolderNode::dynamicFileLink(bool create) {
  // Passing false isn't a plain lookup: it deletes the link.
  if (!create) {
    link_.reset();
    return nullptr;
  }
  if (!link_) link_ = std::make_unique<DynamicFileLink>();
  return link_.get();
}

// Files ----------------------------------------------------------------------

const CString& FileNode::sourcePath() const {
  // Lets the method return a reference even when the node has no Extras block.
  static const CString kNone;
  return extras() ? extras()->sourcePath : kNone;
}

void FileNode::setSourcePath(const CString& path) {
  changeExtras([&path](Extras& extras) { extras.sourcePath = path; });
}

void FileNode::setTimestamp2(uint64_t value) {
  changeExtras([value](Extras& extras) { extras.timestamp2 = value; });
}

std::shared_ptr<FileSystemNode> FileNode::clone() const {
  auto copy = std::make_shared<FileNode>(name());
  copyNodeFieldsTo(*copy);
  return copy;
}

}  // namespace zet::model
