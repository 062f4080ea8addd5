// Reads a hosted panel's file, plain or compressed, into tables from which the panel copies what
// it needs. One object serves every panel of a link, one load at a time.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "base/fixed_vector.h"
#include "syscon/config/button_type.h"
#include "syscon/config/name_keys.h"
#include "zeld/comp_buf.h"
#include "zeld/file_buf.h"
#include "zeld/semantics.h"

namespace zor {

inline constexpr int kPanelKeys = 80;
inline constexpr int kPanelMenus = 50;
inline constexpr int kSubpanels = 8;
inline constexpr int kPanelDisplays = 10;
inline constexpr int kJoystickInputs = 8;

// A name or legend, padded with zeros, and not terminated when it is full: read it with
// BoundedText.
using TPanelText = std::array<char, kMaxNameLength>;

// What a button does, and to what.
struct TButtonFunction {
  uint16_t value;  // A source, destination, menu, level ...: the type says which.
  EButtonType type;
  int8_t subpanel;  // Negative when the file names one that does not exist.
  char add_character;
};

// Which menu a key follows; the buttonProperty of its button in the first menu.
enum class EMenuArea : uint8_t { kFixed = 0, kPrimary = 1, kSecondary = 2 };

struct TButtonConfig : TButtonFunction {
  TPanelText string_argument;
  TPanelText legend;
};

template <typename Button>
struct TMenuOf {
  TPanelText name;
  TPanelText secondary_name;
  std::array<Button, kPanelKeys> buttons;
};
using TMenuConfig = TMenuOf<TButtonConfig>;

// In these two, and in scroll lists, numbers stand as the file wrote them.
struct TSubpanelConfig {
  int32_t dest;
  int32_t levels;
};

struct TDisplayConfig {
  int32_t dest;
  int32_t level;
  int32_t type;
};

enum class EJoystickMode : uint16_t { kNone = 0, kMomentary = 1, kDirect = 2 };

struct TJoystickConfig {
  TSrcDest dest;
  TSrcDest source;
  EJoystickMode mode;
  int32_t level;
};

using TScrollList = std::array<uint16_t, 8>;  // 0 ends a list.
using TScrollLists = std::array<TScrollList, 10>;

class CPanelConfig final : public Semantics {
 public:
  static constexpr size_t kMaxBuddies = 9;

  CPanelConfig();

  // False when the file is missing, is no panel file, or cannot be read or decompressed to its
  // end. A syntax error keeps what was read before it, and counts as success. The file's names go
  // into `table`, unless that is null.
  bool LoadPanelConfig(const char* directory, const char* file_name, CNameTable* table,
                       CNameTableManager* names);

  // Each reaches as far as the object of its kind that the file opened last, not the highest.
  // Beyond it they give null, or colour code 0.
  const TMenuConfig* GetMenu(int n) const;
  const TSubpanelConfig* GetSubpanel(int n) const;
  const TDisplayConfig* GetDisplay(int n) const;
  const TJoystickConfig* GetJoystick(int n) const;
  uint8_t GetColourSetting(int n) const;

  const std::array<EMenuArea, kPanelKeys>& areas() const { return areas_; }
  const TScrollLists& dest_scroll_lists() const { return dest_scroll_lists_; }
  const TScrollLists& source_scroll_lists() const { return source_scroll_lists_; }
  // The addresses of the panels that share this one's selection.
  std::span<const uint16_t> buddies() const { return buddies_; }
  // Whether the file wrote into the name table.
  bool names_changed() const { return names_changed_; }
  // Whether it has number maps, and was given no table to hold them.
  bool map_ignored() const { return name_keys_.map_ignored(); }
  bool from_plandesk() const { return from_plandesk_; }
  bool show_breakaway() const { return show_breakaway_; }

  // kNone for any other text.
  static EButtonType ButtonTypeFromName(const char* name);

  void Reset() override;

 private:
  enum class Object : uint8_t;
  enum class Key : uint8_t;

  // 0-based, and possibly out of range.
  struct Indices {
    int menu;
    int button;
    int subpanel;
    int colour;
    int display;
    int joystick;
  };

  static constexpr size_t kColourSettings = 51;
  static constexpr size_t kHuffmanBufferSize = 10;
  static constexpr size_t kLzBufferSize = 1024;

  static Object FindObjectKeyword(const char* name);
  static Key FindKeyword(const char* name);

  void Trace(const char* text, const char* file_name) const;
  void OpenFile(std::string_view path);
  bool ParseCompressed();
  void FixMenuNames();
  TPanelText LegendOfFirst(EButtonType type, int menu) const;

  void ObjectBegin() override;
  void DataItem(const char* key, const char* op, const char* value) override;
  void StorePanelKey(Key key, int32_t number);
  void StoreMenuKey(TMenuConfig& menu, Key key, const char* value);
  void StoreButtonValue(TButtonConfig& button, const char* value) const;
  void StoreScrollEntry(TScrollLists& lists, int list, ENameKind kind, const char* value);

  std::array<TMenuConfig, kPanelMenus> menus_;
  std::array<EMenuArea, kPanelKeys> areas_;
  std::array<TSubpanelConfig, kSubpanels> subpanels_;
  std::array<TDisplayConfig, kPanelDisplays> displays_;
  std::array<TJoystickConfig, kJoystickInputs> joysticks_;
  std::array<uint8_t, kColourSettings> colours_;
  TScrollLists dest_scroll_lists_;
  TScrollLists source_scroll_lists_;
  FixedVector<uint16_t, kMaxBuddies> buddies_;
  Indices current_{};
  bool from_plandesk_ = false;
  bool show_breakaway_ = false;

  CNameTable* table_ = nullptr;
  CNameTableManager* names_ = nullptr;
  CNameKeys name_keys_;
  bool names_changed_ = false;

  EFileBuf file_;
  std::array<uint8_t, kHuffmanBufferSize> huffman_in_;
  std::array<uint8_t, kHuffmanBufferSize> huffman_out_;
  std::array<uint8_t, LzDictionary::kMaxSize> lz_dictionary_;
  std::array<uint8_t, kLzBufferSize> lz_in_;
  std::array<uint8_t, kLzBufferSize> lz_out_;
  AHuffCompBuf huffman_;
  LzCompBuf lz_;
};

}  // namespace zor
