// The sections of a feature's items in the XML documents: shortcuts,
// environment variables, file associations, feature scripts, web-server
// settings and firewall rules. The definition, the installed log and the
// sections of package streams all write and read them with these pieces.
// (The item records write and read their own attributes.)
#pragma once

#include <memory>

#include "model/feature_node.h"
#include "model/xml_reader.h"
#include "model/xml_writer.h"

namespace zet::model {

// Each writes its section with one element per item in list order, and
// nothing at all when the feature has no such item.
void writeShortcuts(XmlWriter& writer, const FeatureNode& feature);
void writeEnvironmentVars(XmlWriter& writer, const FeatureNode& feature);
void writeFileAssociations(XmlWriter& writer, const FeatureNode& feature);
void writeFeatureScripts(XmlWriter& writer, const FeatureNode& feature);
// "AppPools" and then "WebSites", each only when there are any.
void writeInternetInformationServices(XmlWriter& writer, const FeatureNode& feature);
void writeFirewallRules(XmlWriter& writer, const FeatureNode& feature);

// "Shortcut", "EnvironmentVar", "FeatureScript" and "FirewallRule".
bool isFeatureItemElement(const XmlNameRange& name);
// A new item of the element's kind read from the attributes and handed to
// the feature's add operation (which drops a shortcut or rule without a
// name). False when the item's reader refuses it or the name is no item's.
bool readFeatureItem(const XmlNameRange& name, const XmlAttributes& attributes, FeatureNode& feature);

// Builds file associations from "FileAssociation", "FileExtension" and
// "FileAction" elements: an association and an extension are pending
// between their start and end.
class FileAssociationReader {
 public:
  static bool isOwnElement(const XmlNameRange& name);

  // A second association or extension inside a pending one, an extension
  // outside an association and a verb outside an extension fail.
  bool startElement(const XmlNameRange& name, const XmlAttributes& attributes);
  // The end of an extension adds it to the pending association; the end of
  // the association adds that to the feature.
  bool endElement(const XmlNameRange& name, FeatureNode* feature);

 private:
  std::shared_ptr<FileAssociation> association_;
  std::shared_ptr<FileExtension> extension_;
};

// Reads "AppPool", "WebSite" and "Application" into a feature's web-server
// settings. The feature comes with every call, so that one section can
// hold several sites.
class IisSectionReader {
 public:
  static bool isOwnElement(const XmlNameRange& name);

  // A pool is added at once; a site stays open until its end, and
  // applications go into the open site. Without a feature, a site inside
  // an open site and an application outside one fail.
  bool startElement(const XmlNameRange& name, const XmlAttributes& attributes, FeatureNode* feature);
  bool endElement(const XmlNameRange& name, FeatureNode* feature);

 private:
  std::shared_ptr<WebSite> openSite_;
};

}  // namespace zet::model
