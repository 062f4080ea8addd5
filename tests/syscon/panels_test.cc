// Panel files and panel objects, on a crosspoint state in mode "sc" and without a link.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "syscon/config/router_holder.h"
#include "syscon/core/device_manager.h"
#include "syscon/core/hash_table.h"
#include "syscon/core/protocol_manager.h"
#include "syscon/panels/display_update.h"
#include "syscon/panels/panel_pool.h"
#include "tests/support/kernel_rig.h"
#include "tests/support/panel_peer.h"
#include "tests/support/zeld_text.h"
#include "tests/syscon/test_protocol.h"

namespace zor::test {
namespace {

using enum EButtonType;
using std::to_string;
// Text of one button for a panel file, its key counted from 1. `more` takes further settings such
// as "bP = 1", or whole objects that follow the button, as the scroll list cases do.
constexpr auto B = [](int key, const char* type, const std::string& value = "0",
                      const std::string& more = "") { return PanelButton(key, type, value, more); };

// ---- The file ----

TEST(PanelConfig, ValuesDependOnTheTypeBeforeThem) {
  const auto config = MakeZeroed<CPanelConfig>();
  // A value is converted by the type known when it is read. Destination counts from 1 in the file,
  // so 5 is kept as 4, and 0 stays 0. "Next Destination" keeps 5 as it is, but only if bT comes
  // first: with bV first the value is already 4. Locks keeps 5 unless fromPlandesk = 0 comes
  // before it.
  const std::pair<std::string, int> cases[] = {
      {"bT = Destination bV = 5", 4},
      {"bT = Destination bV = 0", 0},
      {"bT = \"Next Destination\" bV = 5", 5},
      {"bV = 5 bT = \"Next Destination\"", 4},
      {"bT = Locks bV = 5", 5},
      {"fromPlandesk = 0 bT = Locks bV = 5", 4},
      {"bT = \"Add String\" bV = 5", 0},
  };
  for (const auto& [text, value] : cases) {
    // One config object takes every case in turn, so a value left from the case before would show
    // up here. Settings outside any object land in the first button of the first menu.
    ParseText(text, *config);
    EXPECT_EQ(config->GetMenu(0)->buttons[0].value, value) << text;
  }
}

TEST(PanelConfig, TablesReachToTheLastObjectAndKeepNothingOfTheFileBefore) {
  const auto config = MakeZeroed<CPanelConfig>();
  // The last object in the file sets the length of its table, not the highest index: Menu(2) after
  // Menu(3) leaves two menus. Settings after a closing brace still go to the object before it, so
  // Clr(2) is given 6, then 13, which is kept as 12, and the -1 changes nothing.
  ParseText(R"(object Menu(3) {} object Menu(2) { sPI = 3 bT = "Add String" bV = CAM }
               object Clr(2) { cV = 6 } cV = 13 cV = -1 object Display(1) { disDest = 7 }
               vordaAddress = 4)",
            *config);
  EXPECT_NE(config->GetMenu(1), nullptr);
  EXPECT_EQ(config->GetMenu(2), nullptr);
  EXPECT_EQ(config->GetColourSetting(1), 12);
  EXPECT_EQ(config->GetColourSetting(2), 0);

  // Indexes below, above and far beyond the tables, the last too large for 32 bits. The settings
  // that follow such an object must not fall back on the first entry or on the object before.
  for (const char* index : {"0", "-5", "81", "99999999999"}) {
    std::string text = "object Menu(2) {}";
    for (const char* object : {"Btn", "Subpanel", "Clr", "Display", "jsMapping", "DestScroll"}) {
      text += std::string(" object ") + object + "(" + index + ") {}";
    }
    ParseText(text + "bT = Take defDest = 9 cV = 1 disDest = 9 jsDest = 9 sDst = 9", *config);
    // In the file before, this button had the type "Add String", the text CAM and sPI = 3. Empty
    // fields show both that the old contents are gone and that "bT = Take" found no button to
    // write to.
    const TButtonConfig& button = config->GetMenu(1)->buttons[0];
    EXPECT_EQ(button.type, kNone);
    EXPECT_EQ(button.subpanel, 0);
    EXPECT_EQ(button.string_argument, TPanelText{});
    EXPECT_TRUE(config->buddies().empty());
    EXPECT_EQ(config->dest_scroll_lists(), TScrollLists{});
    EXPECT_EQ(config->GetColourSetting(51), 0);
    // The table may have no display at all now. If there is one, neither the old disDest = 7 nor
    // the new 9 may be in it.
    if (const TDisplayConfig* display = config->GetDisplay(0)) {
      EXPECT_EQ(display->dest, 0);
    }
  }
}

TEST(HashTable, ALaterEntryHidesAnEarlierOne) {
  const auto table = MakeZeroed<CHashTable>();
  const std::vector<uint8_t> key = {192, 168, 1, 10};
  // The sum so far is multiplied by 16 before the next byte is added: 192 * 4096 + 168 * 256 + 1 *
  // 16 + 10 = 829466.
  EXPECT_EQ(CHashTable::Hash(key), 829466U);
  // The table hands back the very entries it was given, so they have to outlive their stay in it.
  THashEntry first, second;
  // A key of five bytes is refused, while the same key may go in twice.
  EXPECT_FALSE(table->Insert(std::vector<uint8_t>(5), &first));
  EXPECT_TRUE(table->Insert(key, &first) && table->Insert(key, &second));
  EXPECT_EQ(table->Find(ByteSpan(key).first(3)), nullptr);
  // Newest first: Remove takes out `second` alone, and the same key then finds `first` again.
  for (const THashEntry* entry : {&second, &first}) {
    EXPECT_EQ(table->Find(key), entry);
    EXPECT_EQ(table->GetFirst(), entry);
    EXPECT_TRUE(table->Remove(key));
  }
  EXPECT_FALSE(table->Remove(key));
  EXPECT_EQ(table->GetFirst(), nullptr);
}

// ---- The panels ----

// Sources "CAM1" to "CAM20" and destinations "MON1" to "MON20" on levels V and A. Numbers count
// from 1 here, as in the files.
class Panels : public testing::Test {
 protected:
  static constexpr int kCount = 20;

  // Builds the controller on the rig's kernel thread and runs `body` there once the manager has
  // started. The protocol is put in the pool before AllocateProtocol asks for one of its type. It
  // is bound without a port, so nothing leaves the process.
  void Run(const std::function<void()>& body) {
    rig.Run([&] {
      system->Reset();
      devices->Init();
      tables->Init();
      names.Init();
      for (const auto& [kind, stem] :
           {std::pair(ENameKind::kSource, "CAM"), {ENameKind::kDest, "MON"}}) {
        names.SetCount(kind, kCount);
        for (int n = 0; n < kCount; ++n)
          tables->AssignName(names, kind, n, stem + to_string(n + 1));
      }
      names.SetCount(ENameKind::kLevel, 2);
      names.WriteName(ENameKind::kLevel, 1, "Audio");
      manager->AddToPool(&protocol);
      manager->InitResources(system.get(), devices.get(), tables.get());
      protocol.Bind(nullptr, manager.get());
      manager->AddProtocol(manager->AllocateProtocol(protocol.type()), nullptr);
      manager->Start();
      body();
    });
  }

  // `unnamed` gives keys the types that no file can.
  void Load(int type, const std::string& file, const std::map<int, EButtonType>& unnamed = {}) {
    // defLvl = 3 selects V and A, which is why most takes end in "/3". The empty Clr(19) stretches
    // the colour table to 19 entries. `file` comes last and can override both, as "defDest = 0"
    // does for the destination.
    ASSERT_EQ(ParseText("defLvl = 3 object Clr(19) {}" + file, *config), Parser::kOk);
    for (const auto& [key, button_type] : unnamed) {
      // Only the type is replaced; the value stays as the parser converted it for the type in the
      // file. This has to happen before Init hands the config to the panel.
      const_cast<TMenuConfig*>(config->GetMenu(0))->buttons[key - 1].type = button_type;
    }
    // Two objects serve all the panels of a test, one for each family, so Init and Reset have to
    // clear what the previous Load left.
    panel = legend.get();
    if (CHostedPanel::FamilyOfType(type) == EPanelFamily::kDisplay) panel = display.get();
    ASSERT_TRUE(panel->Init(1, type, &protocol, manager.get(), config.get(), &names));
    panel->Reset();
    panel->Refresh();
  }

  // These return what was taken or locked, as "dest<source/levels ", and "refused".
  std::string Tap(std::initializer_list<int> keys) {
    // Presses and releases one key after another and joins the outcomes, so a key without effect
    // adds nothing. A test that holds a key down or repeats it calls OnKey itself.
    std::string result;
    for (const int key : keys) {
      panel->OnKey(key, true, false);
      panel->OnKey(key, false, false);
      result += Outcome();
    }
    return result;
  }
  // One bit for each input: 1 is input 1, 2 is input 2, 4 is input 3, and 3 holds the first two
  // together.
  std::string Joystick(uint8_t word) {
    panel->joystick().OnChange(word);
    return Outcome();
  }
  std::string Outcome() {
    panel->Refresh();
    // The exchange empties the record, so an outcome covers only what happened since the one
    // before.
    return std::exchange(protocol.takes, "") + (panel->TakeRefusedFlag() ? "refused " : "");
  }

  // Goes to the manager directly, as if someone else had switched. It leaves nothing in `takes`,
  // so a later outcome shows the panel's own takes alone.
  void Route(int dest, int source, TLevel levels) {
    manager->RouteTake(dest - 1, source - 1, levels, nullptr);
    panel->Refresh();
  }
  // Cuts the padding at the end but keeps leading blanks, as in " MON1CAM8". For a text of blanks
  // only, the search gives npos, and npos + 1 is 0, so the result is empty.
  std::string Text(int key) {
    const std::string text = panel->GetKeyText(key - 1);
    return text.substr(0, text.find_last_not_of(' ') + 1);
  }
  int Colour(int key) { return panel->GetKeyColourIndex(key - 1); }

  // Writes down a take, counted from 1, before passing it on: source 2 to destination 0 on levels
  // 3 becomes "1<3/3 ".
  struct Host : TestProtocol {
    bool Take(TSrcDest source, TSrcDest dest, TLevel levels) override {
      takes += to_string(dest + 1) + "<" + to_string(source + 1) + "/" + to_string(levels) + " ";
      return TestProtocol::Take(source, dest, levels);
    }
    std::string takes;
  };

  std::shared_ptr<CScConfig> system = MakeZeroed<CScConfig>();
  std::shared_ptr<CDeviceManager> devices = MakeZeroed<CDeviceManager>();
  std::shared_ptr<CNameTableManager> tables = MakeZeroed<CNameTableManager>();
  std::shared_ptr<CProtocolManager> manager = MakeZeroed<CProtocolManager>();
  std::shared_ptr<CRouterConfig> router = MakeZeroed<CRouterConfig>();
  std::shared_ptr<CPanelConfig> config = MakeZeroed<CPanelConfig>();
  std::shared_ptr<CLegendKeyPanel> legend = MakeZeroed<CLegendKeyPanel>();
  std::shared_ptr<CDisplayPanel> display = MakeZeroed<CDisplayPanel>();
  // Refers into `tables`, which therefore has to be declared above it.
  CNameTable& names = *tables->GetSystemNameTable();
  // Null until the first Load, then whichever of the two objects above fits the type.
  CHostedPanel* panel = nullptr;
  Host protocol;
  // Declared last and so destroyed first, while the objects its threads may use still exist.
  KernelRig rig;
};

TEST_F(Panels, KeySequencesTakeWhatTheyShould) {
  const std::string source = B(1, "Source", "3");
  const std::string take = B(1, "Take");
  // The scroll and shift keys move the buttons that share their bP. Scrolling steps by the two
  // sources of this page: key 2 takes 4 after one scroll and 2 again after the next. "Src Shift"
  // without bP leaves key 1 on source 1, while the one with bP = 1 switches it to 11 and back.
  const std::string page = B(1, "Source", "1", "bP = 1") + B(2, "Source", "2", "bP = 1");
  // Strings build a name step by step: "CA" alone matches nothing and takes nothing. "CA" and
  // "M12" give CAM12, the delete key leaves CAM1, and source 1 is taken.
  const struct {
    std::string file;
    // Stepping wraps at both ends: "Previous Destination" goes from 1 to 20 and "Next Destination"
    // back to 1. Likewise the scroll list with sources 7 and 9 gives 7, 9 and 7 again.
    std::initializer_list<int> keys;
    // With "Locks" on key 2, {2, 1, 2, 1} gives "refused 1<3/3 ": the first press locks, the
    // second unlocks. With "Level" 33 and 1 on keys 3 and 2, the first changes nothing and the
    // second drops V, so the takes end in "/3" and then "/2".
    std::string outcome;
    int type = 24;
  } cases[] = {
      {source, {1, 2, 17}, "1<3/3 refused "},
      {B(1, "Source", "21") + B(2, "Source", "1", "sPI = 8"), {1, 2}, ""},
      {source + "defDest = 0" + B(2, "Locks", "1") + B(3, "Locks", "2"), {2, 3, 1}, ""},
      {source + B(2, "Level", "1") + B(3, "Level", "33"), {3, 1, 2, 1}, "1<3/3 1<3/2 "},
      {source + B(2, "Locks", "4"), {2, 1, 2, 1}, "refused 1<3/3 "},
      {source + B(2, "Locks", "0") + B(3, "Next Destination"),
       {2, 1, 3, 2, 1},
       "refused refused 1<3/3 "},
      {source + B(2, "Locks", "1") + B(3, "Destination", "2"), {2, 1, 3, 1}, "refused 2<3/3 "},
      {source + B(2, "Enable") + B(3, "System Salvo"), {2, 1, 3}, "refused refused "},
      {source + B(2, "Previous Destination") + B(3, "Next Destination"),
       {2, 1, 3, 1},
       "20<3/3 1<3/3 "},
      {source + B(2, "Next Destination", "2"), {2, 2, 1}, "2<3/3 "},
      {page + B(3, "Src Scroll Down", "4", "bP = 1") + B(4, "Src Scroll Up", "0", "bP = 1"),
       {3, 2, 3, 2, 3, 4, 1},
       "1<4/3 1<2/3 1<1/3 "},
      {page + B(3, "Src Shift", "11", "bP = 1") + B(4, "Src Shift", "11"),
       {4, 1, 3, 1, 3, 1},
       "1<1/3 1<11/3 1<1/3 "},
      {source + B(2, "Destination", "1", "bP = 2") + B(3, "Dst Shift", "6", "bP = 2") +
           B(4, "Dst Scroll Down", "0", "bP = 2"),
       {3, 4, 2, 1},
       "7<3/3 "},
      {B(1, "Source", "1", "bP = 2") + B(2, "Secondary Menu", "2") + B(3, "Menu", "2") +
           "object Menu(2) {" + B(1, "Source", "9") + "}",
       {3, 1, 2, 1},
       "1<1/3 1<9/3 "},
      {page + B(3, "Menu", "2") + B(4, "Last Menu"), {3, 1, 4, 1}, "refused 1<1/3 "},
      {B(9, "Source", "1") + B(12, "Source", "2"), {9, 12}, "refused 1<2/3 ", 35},
      {B(1, "Output Monitor 1", "4"), {1}, "refused "},
      {take + B(2, "Source Preset", "4") + B(3, "Take Clear"),
       {1, 2, 1, 3, 1, 2, 2, 1},
       "1<4/3 1<4/3 "},
      {take + B(2, "Prev Source Preset") + B(3, "Next Source Preset"),
       {2, 1, 3, 1},
       "1<20/3 1<1/3 "},
      {B(1, "Take Level Preset", "2") + B(2, "Next Source Preset"), {2, 1}, "1<1/2 "},
      {source + B(2, "Source Preset", "4") + B(3, "Dest Src Take Clr", "6"),
       {2, 3, 3, 1},
       "6<4/3 6<3/3 "},
      {take + B(2, "Next Source Preset") + B(3, "Preset Clear") + B(4, "Source Preset", "8"),
       {4, 3, 1, 2, 1},
       "1<9/3 ",
       29},
      {take +
           B(2, "Src Scroll Key", "1",
             "object SrcScroll(1) { sSrc = 7 } "
             "object SrcScroll(2) { sSrc = 9 }") +
           B(3, "Dest Scroll Key", "2", "object DestScroll(1) { sDst = 5 }"),
       {3, 2, 1, 2, 1, 2, 1},
       "5<7/3 5<9/3 5<7/3 ",
       30},
      {take + B(2, "Add String", "CA") + B(3, "Append String", "M12") +
           B(4, "Delete Last Character") + B(5, "Clear + Add Category String", "X"),
       {2, 1, 2, 3, 4, 5, 1},
       "1<1/3 ",
       31},
      // Position 2 is key 5. Key 9 has no display, and display 6 no destination.
      {"object Display(5) { disDest = 8 }" + B(5, "Take") + B(6, "Take") + B(9, "Take") +
           B(13, "Source Preset", "2"),
       {13, 2, 5, 3},
       "8<2/3 1<2/3 ",
       33},
  };
  Run([&] {
    for (const auto& [file, keys, outcome, type] : cases) {
      // Starts the panel afresh, while the manager and the routes made so far carry over from case
      // to case.
      Load(type, file);
      EXPECT_EQ(Tap(keys), outcome) << file;
    }
  });
}

TEST_F(Panels, TakesNeedEnableAndKeepToTheLevelsAndMapsOfTheNameTable) {
  Run([&] {
    // These calls count from 0, so this is source 3 of the file. It exists on V alone and is sent
    // out as number 100, hence "1<100/1" below.
    names.SetLevelMask(ENameKind::kSource, 2, kV);
    names.SetMap(ENameKind::kSource, 2, 99);
    router->Reset();
    // Monitor 1 hangs on output 18, destination 19 in the outcomes. Monitor 2 is left without an
    // output, so its key takes nothing and has no text.
    router->SetMonitorOutput(0, 18);
    manager->SetLocalRouter(router.get());
    Load(24, B(1, "Source", "3") + B(2, "Enable") + B(3, "Output Monitor 1", "4") +
                 B(4, "Output Monitor 2", "4"));
    // Pressed and not released: the takes below go through because "Enable" is held.
    panel->OnKey(2, true, false);
    EXPECT_EQ(Tap({1, 3, 4}), "1<100/1 19<4/3 ");
    EXPECT_EQ(Colour(1), 8);
    EXPECT_EQ(Colour(3), 5);
    EXPECT_EQ(Text(4), "");
    // A repeat of a held source key must not take again.
    panel->OnKey(1, true, /*repeat=*/true);
    EXPECT_EQ(Outcome(), "");
  });
}

TEST_F(Panels, LegendKeysShowTheirFunction) {
  const struct {
    std::string button;
    // Without the blanks at the end. A legend is cut to ten characters, and numbers past the
    // tables, such as source 21 or menu 51, give an empty key of colour 0.
    std::string text;
    int colour;
  } cases[] = {
      {B(1, "Source", "2"), "CAM2", 2},  // On V alone.
      {B(1, "Source", "9", "bL = \"A long legend\""), "A long leg", 4},
      {B(1, "Source", "21"), "", 0},
      {B(1, "Destination", "1"), "MAIN OUT 1", 5},
      {B(1, "Level", "2"), "Audio", 2},
      {B(1, "Level", "3"), "Level 3", 4},
      {B(1, "Locks", "2"), "LOCK REMT", 1},
      {B(1, "Menu", "1"), "Menu 1", 2},
      {B(1, "Secondary Menu", "7"), "Menu  7", 1},
      {B(1, "Menu", "51"), "", 0},
      {B(1, "Next Source Preset"), "NEXT PSRC", 1},
      {B(1, "Current Dst Src Display", "0", "bL = live"), " CAM2live", 4},
      {B(1, "Current Source Display", "2"), "", 0},
      {B(1, "Current Destination Display"), "MAIN OUT 1", 4},
      {B(1, "Take"), "TAKE CAM2", 1},
      {B(1, "Take", "0", "sPI = 1"), "TAKE", 1},
      {B(1, "Take Level Preset", "2"), "AudioCAM3", 1},
      {B(1, "Dest Src Take", "1"), "CAM2      MAIT1", 5},
      {B(1, "Dest Src Display", "21"), " SRC  ---  DST", 1},
      {B(1, "Add String", "0", "bL = spare"), "spare", 0},
  };
  Run([&] {
    tables->AssignName(names, ENameKind::kDest, 0, "MAIN OUT 1");
    // Destination 1 now has CAM2 on V and CAM3 on A. A key that looks at one level shows that
    // level's source, as in "AudioCAM3", and the key of CAM2 gets the colour of a source that is
    // on only some of the levels.
    manager->RouteTake(0, 1, kV, nullptr);
    manager->RouteTake(0, 2, kA, nullptr);
    for (const auto& [button, text, colour] : cases) {
      // Clr(17) would end the colour table at 17, so the empty Clr(19) has to follow it again.
      Load(24, "object Clr(17) { cV = 6 } object Clr(19) {}" + button);
      EXPECT_EQ(Text(1), text) << button;
      EXPECT_EQ(Colour(1), colour) << button;
    }
  });
}

TEST_F(Panels, TypesWithoutANameWorkToo) {
  Run([&] {
    // Keys 5, 7 and 8 get their values from the file. The map then replaces the types of 7 and 8
    // and adds the keys the file doesn't mention.
    Load(24, B(5, "Source Preset", "7") + B(7, "Level", "4") + B(8, "Level", "2"),
         {{1, kProgramMode},
          {2, kProgrammableSource},
          {3, kNextSource},
          {4, kPreviousSource},
          {6, kInputOutputMode},
          {7, kLevelMask},
          {8, kLevelStatus},
          {9, kDestinationStatus}});
    // With program mode on, key 2 learns the preset source 7 instead of taking it.
    EXPECT_EQ(Tap({3, 5, 1, 2}), "");
    EXPECT_EQ(Text(2), "CAM7");
    // Key 2 takes 7 and key 3 steps to 8 and 9. Key 7 then narrows the levels to V, so stepping
    // back puts 8 on V only and A stays on 9, as key 8 shows next.
    EXPECT_EQ(Tap({2, 3, 3, 7, 4}), "1<7/3 1<8/3 1<9/3 1<8/1 ");
    EXPECT_EQ(Text(8), "CAM9");
    EXPECT_EQ(Text(9), " MON1CAM8");
    Tap({6});
    EXPECT_EQ(Text(8), "INPUT 009");

    Load(36, B(16, "Add String", "x12") + B(17, "Take"), {{18, kInputOutputMode}});
    // In number mode the digits of "x12" count and the letter does not, so source 12 is taken.
    EXPECT_EQ(Tap({18, 16, 17}), "1<12/3 ");
    EXPECT_EQ(Text(1) + Text(3), "O/P 1I/P 12");
  });
}

TEST_F(Panels, DisplaysAndLampsFollowTypingAndBreakaways) {
  Run([&] {
    // The panel writes its destination here, so this has to live as long as the panel is used.
    TSharedSelection shared{};
    Load(34, B(10, "Source", "2") + B(13, "Add String/Character", "MON", "bL = 7") + B(14, "Take") +
                 B(15, "Destination Mode"));
    panel->ShareSelection(&shared);
    panel->Reset();
    // Key 13 adds "MON" when pressed once, and its label "7" when pressed again. "MON" is no
    // source, so the take fails and the display says so.
    Tap({13, 14});
    EXPECT_EQ(Text(8), "Srce???");
    Tap({15, 14});
    EXPECT_EQ(Text(8), "Dest???");
    Tap({13, 13, 14});
    // Two sources on one destination: each level display shows its own, and the key of CAM2 gets a
    // colour of its own until breakaways are no longer shown.
    Route(7, 2, kV);
    Route(7, 3, kA);
    EXPECT_EQ(shared.dest, 6);
    EXPECT_EQ(Text(1) + Text(2) + Text(3) + Text(4) + Text(9), "MON7CAM2CAM3----------");
    EXPECT_EQ(Colour(10), 2);
    panel->SetShowBreakaway(false);
    panel->Refresh();
    EXPECT_EQ(Colour(10), 1);
  });
}

TEST_F(Panels, APresetPanelDropsAPresetThatIsNotTaken) {
  Run([&] {
    Load(28, "object Display(1) { disType = 1 } object Display(2) { disType = 4 }" +
                 B(3, "Source Preset", "5") + B(4, "Take"));
    Route(1, 2, kV);
    Tap({3});
    // The preset lasts five seconds: it is still there after 4900 ms and gone after 5100, when the
    // display returns to the routed CAM2.
    kthread_sleep_ms(4900);
    panel->Refresh();
    EXPECT_EQ(Text(1) + Text(2), "MON1CAM5");
    kthread_sleep_ms(200);
    panel->Refresh();
    EXPECT_EQ(Text(2), "CAM2");
    EXPECT_EQ(Tap({4}), "");
    EXPECT_EQ(Text(2), "Srce???");
    // The second take finds no preset, since the first used it up.
    EXPECT_EQ(Tap({3, 4, 4}), "1<5/3 ");
  });
}

TEST_F(Panels, MomentaryInputsGiveTheDestinationBack) {
  // Input n switches source 10 + n to destination 1, so an outcome tells which input caused it.
  const auto mapping = [](int input, int mode, int levels) {
    return "object jsMapping(" + to_string(input) +
           ") { jsDest = 1 jsSrc = " + to_string(10 + input) + " jsMode = " + to_string(mode) +
           " jsLevel = " + to_string(levels) + " }";
  };
  Run([&] {
    Load(24, mapping(1, 1, 3) + mapping(2, 1, 3) + mapping(3, 2, 1) + mapping(4, 1, 255));
    Route(1, 2, kV);
    Route(1, 3, kA);
    // While input 1 is held, input 2 takes over, and letting go of 2 brings back 11. Letting go of
    // 1 while 2 is on changes nothing. Only at 0 do the sources from before return, one take for
    // each level because they differ. Input 4 names levels that don't exist and takes nothing.
    for (const auto& [word, outcome] : {std::pair(1, "1<11/3 "),
                                        {3, "1<12/3 "},
                                        {3, ""},
                                        {1, "1<11/3 "},
                                        {3, "1<12/3 "},
                                        {2, ""},
                                        {0, "1<2/1 1<3/2 "},
                                        {8, ""},
                                        {4, "1<13/1 "},
                                        {1, "1<11/3 "},
                                        {0, "1<2/1 1<3/2 "}}) {
      EXPECT_EQ(Joystick(static_cast<uint8_t>(word)), outcome) << word;
    }
    // After a pause and a new route, the source given back is the new one, in a single take as
    // both levels hold CAM4.
    kthread_sleep_ms(600);
    Route(1, 4, kV | kA);
    Joystick(1);
    EXPECT_EQ(Joystick(0), "1<4/3 ");
  });
}

TEST_F(Panels, UpdatesCarryChangesOnly) {
  using Kind = CDisplayUpdate::Kind;
  using namespace std::string_literals;
  Run([&] {
    CDisplayUpdate update;
    // Returns the first packet as a string, or an empty one if there is nothing to send.
    const auto packet = [&](Kind kind) {
      update.Build(*panel, kind);
      const ByteSpan bytes = update.HasPacket() ? update.NextPacket() : ByteSpan();
      return std::string(bytes.begin(), bytes.end());
    };
    // Puts a button on key 40 first; the full packet of the next panel must hold nothing of it.
    Load(26, B(40, "Source", "1"));
    Load(24, B(1, "Source", "2", "bL = \"\xc4x\"") + B(2, "Dest Src Take", "2") +
                 B(3, "Src Scroll Down"));
    // An entry is the key, the colour and ten characters, and a zero ends the packet. The label's
    // byte \xc4 goes out as "?". The literal is split before "5" because "\15" would be read as
    // one octal escape, and the s suffix keeps the final zero.
    EXPECT_EQ(packet(Kind::kFull),
              "\1\4?x        \2\1 SRC  --- \x42\1"
              "5    MON2 \3\1\x81\0"s);
    Route(1, 2, kV | kA);
    // Only the colour of key 1 changed, so \xff stands where its text would be.
    EXPECT_EQ(packet(Kind::kChanges), "\1\x08\xff\0"s);
    panel->Refresh();
    EXPECT_EQ(packet(Kind::kChanges), "");

    Load(33, "object Display(5) { disDest = 1 disLvl = 1 }");
    // Display 5 goes out under its position, 2.
    EXPECT_EQ(packet(Kind::kFull), "\2\0CAM2      \0"s);
    Load(33, "");  // Nothing stays of the object's last panel.
    EXPECT_EQ(packet(Kind::kFull), "");
  });
}

TEST_F(Panels, ThePoolGivesEachAddressOneObject) {
  const auto pool = MakeZeroed<CPanelPool>();
  rig.Run([&] {
    pool->Init(nullptr, nullptr);
    CHostedPanel* last = nullptr;
    // The assignment keeps the panel of address 15, which is freed below.
    for (int n = 0; n < 16; ++n) ASSERT_TRUE(last = pool->AllocPanel(n, EPanelFamily::kLegendKey));
    EXPECT_EQ(pool->AllocPanel(16, EPanelFamily::kLegendKey), nullptr);
    // Address 15 already has a legend key panel.
    EXPECT_EQ(pool->AllocPanel(15, EPanelFamily::kDisplay), nullptr);
    pool->FreePanel(15, last);
    EXPECT_EQ(pool->AllocPanel(16, EPanelFamily::kLegendKey), last);
    // A second Init gives all the objects back, so allocation works again without FreePanel.
    pool->Init(nullptr, nullptr);
    EXPECT_NE(pool->AllocPanel(16, EPanelFamily::kLegendKey), nullptr);
  });
}

}  // namespace
}  // namespace zor::test
