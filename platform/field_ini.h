// The field application's settings file, an INI text in the layout folder,
// reached by numeric setting ids that map to a section and a key. The
// installer's shared user-interface code reads the keyboard settings through
// it, and the language keys live here too. The file is always written as
// UTF-8, whatever it was read as.
#pragma once

#include <cstdint>
#include <memory>
#include <set>

#include "core/ini_file.h"
#include "os/cstring.h"

namespace zet::platform {

// Setting ids with a meaning to the installer.
constexpr int32_t kSettingLanguage = 2054;               // "lng"
constexpr int32_t kSettingLanguageFromInstaller = 2055;  // "lng_from_installer"
constexpr int32_t kSettingLanguageZipSize = 2056;        // "lng_zip_size"

// What the IfSet getters take for "not set".
constexpr int32_t kNotSetInt = -1111111111;
constexpr int64_t kNotSetInt64 = -1111111111;
constexpr double kNotSetDouble = -1111111111.0;
constexpr char16_t kNotSetText[] = u"EE78D560-E437-40f6-8C65-C3BA446527F7";

// The section and key of a setting id; false for an id without a key.
bool fieldSettingKey(int32_t id, CString& section, CString& key);

// Told after a setting was written, with the value cut to 32 bits (texts as 0).
class SettingsListener {
 public:
  virtual ~SettingsListener() = default;
  virtual void onSettingChanged(int32_t id, uint32_t value, bool saved) = 0;
};

// Typed access by setting id. Every operation is false for an id without a
// key and then leaves the file alone. Getters give the default when the
// key is missing or unparsable; the IfSet getters are true only for a value
// that is present and not the "not set" mark. Setters write into the model,
// and save at once with the save flag.
class SettingsInterface {
 public:
  virtual ~SettingsInterface() = default;
  virtual bool setUnsigned(int32_t id, uint32_t value, bool save) = 0;
  virtual bool getUnsigned(int32_t id, uint32_t& value, uint32_t defaultValue) = 0;
  // A stored 0 reads as not set.
  virtual bool getUnsignedIfSet(int32_t id, uint32_t& value) = 0;
  virtual bool setInt(int32_t id, int32_t value, bool save) = 0;
  virtual bool getInt(int32_t id, int32_t& value, int32_t defaultValue) = 0;
  virtual bool getIntIfSet(int32_t id, int32_t& value) = 0;
  virtual bool setInt64(int32_t id, int64_t value, bool save) = 0;
  virtual bool getInt64(int32_t id, int64_t& value, int64_t defaultValue) = 0;
  virtual bool getInt64IfSet(int32_t id, int64_t& value) = 0;
  virtual bool setDouble(int32_t id, double value, bool save) = 0;
  virtual bool getDouble(int32_t id, double& value, double defaultValue) = 0;
  virtual bool getDoubleIfSet(int32_t id, double& value) = 0;
  virtual bool setString(int32_t id, const CString& value, bool save) = 0;
  virtual bool getString(int32_t id, CString& value, const CString& defaultValue) = 0;
  virtual bool getStringIfSet(int32_t id, CString& value) = 0;
  // A section left without keys goes too.
  virtual bool removeValue(int32_t id, bool save) = 0;
  // A non-empty path replaces the stored one; loads the stored path.
  virtual bool reload(const CString& path) = 0;
  virtual bool save() = 0;
};

class SettingsListenerRegistry {
 public:
  virtual ~SettingsListenerRegistry() = default;
  // Kept by a weak reference: a listener that goes is simply not told.
  virtual void addListener(const std::shared_ptr<SettingsListener>& listener) = 0;
  virtual void removeListener(const std::shared_ptr<SettingsListener>& listener) = 0;
};

class FieldIni : public SettingsInterface, public SettingsListenerRegistry {
 public:
  // The process-wide object over the layout folder's "TARVEN_Field.ini",
  // loaded on first use and saved when the process ends.
  static FieldIni& instance();

  // Loads the file; a missing file gives an empty model.
  explicit FieldIni(const CString& path);
  // Saves the model.
  ~FieldIni() override;
  FieldIni(const FieldIni&) = delete;
  FieldIni& operator=(const FieldIni&) = delete;

  bool setUnsigned(int32_t id, uint32_t value, bool save) override;
  bool getUnsigned(int32_t id, uint32_t& value, uint32_t defaultValue) override;
  bool getUnsignedIfSet(int32_t id, uint32_t& value) override;
  bool setInt(int32_t id, int32_t value, bool save) override;
  bool getInt(int32_t id, int32_t& value, int32_t defaultValue) override;
  bool getIntIfSet(int32_t id, int32_t& value) override;
  bool setInt64(int32_t id, int64_t value, bool save) override;
  bool getInt64(int32_t id, int64_t& value, int64_t defaultValue) override;
  bool getInt64IfSet(int32_t id, int64_t& value) override;
  bool setDouble(int32_t id, double value, bool save) override;
  bool getDouble(int32_t id, double& value, double defaultValue) override;
  bool getDoubleIfSet(int32_t id, double& value) override;
  bool setString(int32_t id, const CString& value, bool save) override;
  bool getString(int32_t id, CString& value, const CString& defaultValue) override;
  bool getStringIfSet(int32_t id, CString& value) override;
  bool removeValue(int32_t id, bool save) override;
  bool reload(const CString& path) override;
  // False, writing nothing, while the file on disk is one that could not be
  // read: saving the model over it would lose the user's settings.
  bool save() override;

  void addListener(const std::shared_ptr<SettingsListener>& listener) override;
  void removeListener(const std::shared_ptr<SettingsListener>& listener) override;

  const CString& path() const { return path_; }
  // The encoding the last load found (UTF-8 before the first).
  uint32_t encoding() const { return encoding_; }

 private:
  bool load();
  // Writes the text into the model, saves with the flag and tells the listeners.
  bool store(int32_t id, const CString& text, uint32_t notified, bool save);

  CString path_;
  core::IniFile model_;
  uint32_t encoding_;
  bool unreadable_ = false;  // the file is there but could not be read
  std::set<std::weak_ptr<SettingsListener>, std::owner_less<std::weak_ptr<SettingsListener>>> listeners_;
};

}  // namespace zet::platform
