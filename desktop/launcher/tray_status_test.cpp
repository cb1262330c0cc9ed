// The tray icon's tooltip: the library, a chain's state, its mining speed, and names too long for
// the system's limit.
#include "launcher/tray_status.h"

#include <gtest/gtest.h>

#include "support/temporary_directory.h"
#include "util/text.h"

namespace lanvex {
namespace {

Snapshot chain(std::string name, std::string state, bool mining = false, double hashRate = 0) {
  Snapshot snapshot;
  snapshot.chainName = std::move(name);
  snapshot.state = std::move(state);
  snapshot.mining = mining;
  snapshot.hashRate = hashRate;
  return snapshot;
}

TEST(TrayTooltip, NamesTheLibraryOrTheChainWithItsStateAndMiningSpeed) {
  struct Case {
    std::optional<Snapshot> chain;
    std::string tooltip;
    bool mining;
  };
  const Case cases[] = {
      {std::nullopt, "Lanvex · library", false},
      {chain("Chain X", "Starting local node"), "Lanvex · Chain X · Starting local node", false},
      {chain("Chain X", "Node ready"), "Lanvex · Chain X · Node ready", false},
      {chain("Chain X", "Needs attention"), "Lanvex · Chain X · Needs attention", false},
      // Mining asked for, before a poll has read the speed.
      {chain("Chain X", "Node ready", true, 0), "Lanvex · Chain X · Node ready · mining", true},
      {chain("Chain X", "Node ready", true, 240), "Lanvex · Chain X · Node ready · mining 240 H/s", true},
      {chain("Chain X", "Node ready", true, 999.6), "Lanvex · Chain X · Node ready · mining 1000 H/s", true},
      {chain("Chain X", "Node ready", true, 12345), "Lanvex · Chain X · Node ready · mining 12.35 kH/s", true},
      {chain("Chain X", "Node ready", true, 3.5e6), "Lanvex · Chain X · Node ready · mining 3.50 MH/s", true},
      // A speed left from a miner that stopped is not shown.
      {chain("Chain X", "Node ready", false, 240), "Lanvex · Chain X · Node ready", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tooltip);
    EXPECT_EQ(trayTooltip(c.chain), c.tooltip);
    const TrayIconState state = trayIconState(c.chain);
    EXPECT_EQ(state.tooltip, c.tooltip);
    EXPECT_EQ(state.mining, c.mining);
  }
}

TEST(TrayTooltip, ALongNameIsCutBetweenCharactersAndTheStateStays) {
  const std::string tail = " · Node ready · mining 240 H/s";
  struct Case {
    const char* what;
    std::string name;
  };
  const Case cases[] = {
      {"letters", std::string(200, 'a')},
      {"two-byte characters", [] { std::string s; for (int i = 0; i < 150; ++i) s += "é"; return s; }()},
      // Characters outside the basic plane are a surrogate pair each: never cut in half.
      {"surrogate pairs", [] { std::string s; for (int i = 0; i < 100; ++i) s += "𝔸"; return s; }()},
      {"pairs after an odd start", [] { std::string s = "a"; for (int i = 0; i < 100; ++i) s += "𝔸"; return s; }()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string tooltip = trayTooltip(chain(c.name, "Node ready", true, 240));
    EXPECT_LE(utf16Length(tooltip), trayTooltipLimit);
    EXPECT_GE(utf16Length(tooltip), trayTooltipLimit - 1);  // one short only where a pair did not fit
    ASSERT_TRUE(tooltip.starts_with("Lanvex · ")) << tooltip;
    ASSERT_TRUE(tooltip.ends_with("…" + tail)) << tooltip;
    const std::string kept = tooltip.substr(std::string("Lanvex · ").size(),
                                            tooltip.size() - std::string("Lanvex · ").size() - tail.size() - std::string("…").size());
    EXPECT_TRUE(c.name.starts_with(kept)) << kept;
    // Whole characters only: what is kept ends where one of the name's characters ends.
    EXPECT_TRUE(kept.size() == c.name.size() || (static_cast<unsigned char>(c.name[kept.size()]) & 0xC0) != 0x80) << kept;
  }
  // A name that just fits is kept whole.
  const std::string fits(trayTooltipLimit - utf16Length("Lanvex · " + tail), 'b');
  EXPECT_EQ(trayTooltip(chain(fits, "Node ready", true, 240)), "Lanvex · " + fits + tail);
}

TEST(TrayBalloon, TitleAndTextAreCutToTheSystemsRoomBetweenCharacters) {
  std::string reason;
  for (int i = 0; i < 200; ++i) reason += "𝔸";
  const TrayBalloon balloon =
      trayBalloon({7, NoticeKind::attention, std::string(70, 't'), "Chain X: " + reason});
  EXPECT_EQ(utf16Length(balloon.title), trayBalloonTitleLimit);
  EXPECT_TRUE(balloon.title.ends_with("…"));
  EXPECT_LE(utf16Length(balloon.text), trayBalloonTextLimit);
  EXPECT_GE(utf16Length(balloon.text), trayBalloonTextLimit - 1);
  EXPECT_TRUE(balloon.text.starts_with("Chain X: 𝔸"));
  EXPECT_TRUE(balloon.text.ends_with("𝔸…"));
  const TrayBalloon fits = trayBalloon({8, NoticeKind::block, "Block found", "Chain X: your miner found a block."});
  EXPECT_EQ(fits, (TrayBalloon{"Block found", "Chain X: your miner found a block."}));
}

TEST(TrayNoticeFeed, HandsEachNoticeOnceAndAChainOpenedAnewFromItsFirst) {
  const testing::TemporaryDirectory first;
  const testing::TemporaryDirectory second;
  const NoticeChain chain{"Chain X", "CHX", 12};
  TrayNoticeFeed feed;
  EXPECT_TRUE(feed.take(std::shared_ptr<const ChainNotices>()).empty());

  auto open = std::make_shared<ChainNotices>(first.path(), chain, nullptr);
  open->needsAttention("one");
  open->needsAttention("two");
  const auto handed = feed.take(open);
  ASSERT_EQ(handed.size(), 2u);
  EXPECT_EQ(handed[1].text, "Chain X: two");
  EXPECT_TRUE(feed.take(open).empty());
  open->needsAttention("three");
  ASSERT_EQ(feed.take(open).size(), 1u);

  // The same chain opened again: its numbers go on, and what it makes from now on is handed.
  auto reopened = std::make_shared<ChainNotices>(first.path(), chain, nullptr);
  EXPECT_TRUE(feed.take(reopened).empty());
  reopened->needsAttention("four");
  const auto after = feed.take(reopened);
  ASSERT_EQ(after.size(), 1u);
  EXPECT_EQ(after[0].text, "Chain X: four");

  // Another chain, whose numbers start lower, is followed from its first notice.
  auto other = std::make_shared<ChainNotices>(second.path(), chain, nullptr);
  other->needsAttention("elsewhere");
  EXPECT_EQ(feed.take(other).size(), 1u);
}

}  // namespace
}  // namespace lanvex
