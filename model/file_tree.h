// The folders and files a feature installs: a tree of FolderNode and
// FileNode objects below the content package's "Folders" root.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "core/object_base.h"
#include "os/cstring.h"

namespace zet::model {

class FileNode;
class FolderNode;

// Walks the tree; a visitor decides itself whether to descend into a
// folder's children.
class FileSystemVisitor {
 public:
  virtual ~FileSystemVisitor() = default;
  virtual void visitFile(FileNode&) {}
  virtual void visitFolder(FolderNode&) {}
};

// Base of both node kinds. The child operations are declared here so that
// any node can be asked for its children; a file throws std::exception.
class FileSystemNode : public core::ObjectBase {
 public:
  explicit FileSystemNode(CString name) : name_(std::move(name)) {}

  virtual bool isFile() const = 0;
  virtual void accept(FileSystemVisitor& visitor) = 0;
  virtual std::shared_ptr<FileSystemNode> clone() const = 0;
  // Index of the first child with exactly this name (case-sensitive), or -1.
  virtual int findChild(const CString& name) const;
  // False (nothing added) for a null node or a name that could leave the
  // folder (isSafeFileName); else appends it and becomes its parent.
  virtual bool addChild(const std::shared_ptr<FileSystemNode>& node);
  // Removes that very node; nothing when it is not a child. A removed node
  // no longer points at this folder.
  virtual void removeChild(const FileSystemNode* node);
  virtual void clear();
  virtual int childCount() const { return 0; }
  virtual std::shared_ptr<FileSystemNode> childAt(int index) const;
  // Folders before files, each kind by name ignoring case; the whole subtree.
  virtual void sortChildren() {}

  FolderNode* parent() const { return parent_; }
  const CString& name() const { return name_; }
  // The whole word is what the documents' "Flags" attributes carry.
  uint32_t flags() const { return extras_ ? extras_->flags : 0; }
  void setFlags(uint32_t flags);
  void setFlagBit0(bool on);
  // Opaque stamp carried from the package stream's file record.
  uint64_t timestamp() const { return extras_ ? extras_->timestamp : 0; }
  void setTimestamp(uint64_t value);

  // The names from below the tree's root down to this node, joined by "/";
  // a node without parent gives its own name.
  CString getPath() const;

 protected:
  // What only some nodes have, kept outside the node: a feature may hold a
  // million files, most of them with none of it. The source path and the
  // second stamp are a file's.
  struct Extras {
    uint32_t flags = 0;
    uint64_t timestamp = 0;
    uint64_t timestamp2 = 0;
    CString sourcePath;
  };
  const Extras* extras() const { return extras_.get(); }
  // Changes the extras through `change`; they are made when missing and
  // freed once all of them are as a new node has them.
  void changeExtras(const std::function<void(Extras&)>& change);
  // Flags, stamps and source path.
  void copyNodeFieldsTo(FileSystemNode& copy) const;

 private:
  friend class FolderNode;
  FolderNode* parent_ = nullptr;
  CString name_;
  std::unique_ptr<Extras> extras_;  // null while none is set
};

// A folder's "DynFileLk" data: files gathered from a source folder when the
// installer is built.
struct DynamicFileLink {
  CString sourceFolder;
  bool includeSubFolders = true;
  bool selfRegister = false;
  bool includeAllFiles = true;
  CString includeFilter;
  CString excludeFilter;

  void assign(const DynamicFileLink& other) { *this = other; }
};

class FolderNode : public FileSystemNode {
 public:
  using FileSystemNode::FileSystemNode;
  ~FolderNode() override;

  bool isFile() const override { return false; }
  void accept(FileSystemVisitor& visitor) override { visitor.visitFolder(*this); }
  // A deep copy whose nodes point at their new parents.
  std::shared_ptr<FileSystemNode> clone() const override;
  int findChild(const CString& name) const override;
  bool addChild(const std::shared_ptr<FileSystemNode>& node) override;
  void removeChild(const FileSystemNode* node) override;
  void clear() override;
  int childCount() const override { return static_cast<int>(children_.size()); }
  std::shared_ptr<FileSystemNode> childAt(int index) const override;
  void sortChildren() override;
  // Gives back the room kept for more children, once the folder is filled.
  void fitChildren() { children_.shrink_to_fit(); }

  // For the root: "<TARGETDIR>" and nothing; for a top folder: its name and
  // nothing; deeper: the top folder's name and the names below it joined by "/".
  void getInstallPath(CString& top, CString& relative) const;

  // With create, the folder's link block (made with its defaults when it
  // has none); without, the block is deleted and null is returned.
  DynamicFileLink* dynamicFileLink(bool create);
  bool hasDynamicFileLink() const { return link_ != nullptr; }
  const DynamicFileLink* link() const { return link_.get(); }

 private:
  std::vector<std::shared_ptr<FileSystemNode>> children_;
  std::unique_ptr<DynamicFileLink> link_;
};

class FileNode : public FileSystemNode {
 public:
  explicit FileNode(CString name, CString sourcePath = CString()) : FileSystemNode(std::move(name)) {
    setSourcePath(sourcePath);
  }

  bool isFile() const override { return true; }
  void accept(FileSystemVisitor& visitor) override { visitor.visitFile(*this); }
  std::shared_ptr<FileSystemNode> clone() const override;

  // Where the file comes from ("OrigPath").
  const CString& sourcePath() const;
  void setSourcePath(const CString& path);
  uint64_t timestamp2() const { return extras() ? extras()->timestamp2 : 0; }
  void setTimestamp2(uint64_t value);
};

}  // namespace zet::model
