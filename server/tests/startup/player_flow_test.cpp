// A new player's whole first visit against the real server with the game's own content: connect,
// ask whether the player is new, found an island with named colonists, and look at it; and a
// second client that sees nothing of the first one's rooms.

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "../../../shared/tests/client_message_encoding.hpp"
#include "../support/client_frames.hpp"
#include "../support/scratch_dir.hpp"
#include "../support/stderr_capture.hpp"
#include "../support/running_server.hpp"
#include "../support/ws_client.hpp"
#include "msgpack_reader.hpp"
#include "startup/server_app.hpp"
#include "colony/island_gen.hpp"

namespace ormela::server {
namespace player_flow_test {

using testing_support::client_frame;
using testing_support::server_bytes;
using testing_support::unit_frame;
using testing_support::WsClient;
using Bytes = std::vector<std::uint8_t>;

// A decoded MessagePack value, enough to walk a server message by position.
struct Value {
  MsgpackHead::Type type = MsgpackHead::Type::Nil;
  bool boolean = false;
  std::int64_t integer = 0;  // UInt and SInt alike
  std::string text;          // Str and Bin
  std::vector<Value> items;  // Array elements; Map entries as key, value, key, value...

  bool is_nil() const { return type == MsgpackHead::Type::Nil; }
  const Value& operator[](std::size_t i) const { return items.at(i); }
};

Value read_value(MsgpackReader& reader) {
  const MsgpackHead head = reader.read_head();
  Value value;
  value.type = head.type;
  switch (head.type) {
    case MsgpackHead::Type::Bool:
      value.boolean = head.boolean;
      break;
    case MsgpackHead::Type::UInt:
      value.integer = static_cast<std::int64_t>(head.uint);
      break;
    case MsgpackHead::Type::SInt:
      value.integer = head.sint;
      break;
    case MsgpackHead::Type::Str:
    case MsgpackHead::Type::Bin:
    case MsgpackHead::Type::Ext:
      value.text = std::string(reader.take(head.length));
      break;
    case MsgpackHead::Type::Array:
      for (std::uint32_t i = 0; i < head.length; ++i) value.items.push_back(read_value(reader));
      break;
    case MsgpackHead::Type::Map:
      for (std::uint32_t i = 0; i < 2 * head.length; ++i) value.items.push_back(read_value(reader));
      break;
    default:
      break;
  }
  return value;
}

// A server message: its variant name and, for a variant with fields, the array of its fields.
struct Message {
  std::string name;
  Value fields;
};

std::optional<Message> decode(const Bytes& bytes) {
  try {
    MsgpackReader reader(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    Value root = read_value(reader);
    if (reader.remaining() != 0) return std::nullopt;
    if (root.type == MsgpackHead::Type::Str) return Message{root.text, {}};
    if (root.type == MsgpackHead::Type::Map && root.items.size() == 2) return Message{root[0].text, root[1]};
  } catch (const DecodeFailure&) {
  }
  return std::nullopt;
}

// Field positions in the client view of an entity.
constexpr std::size_t kIdField = 0;
constexpr std::size_t kPositionField = 1;
constexpr std::size_t kNameField = 3;
constexpr std::size_t kPawnField = 5;
constexpr std::size_t kOwnerField = 7;
constexpr std::size_t kEntityTypeField = 20;
constexpr std::size_t kChoppableField = 22;
constexpr std::size_t kMineableField = 23;
constexpr std::size_t kEntityFieldCount = 46;

// Field positions in AreaState.
enum AreaStateField : std::size_t { kAreaId, kEntities, kGrid, kWidth, kHeight, kDisplayName, kOwner, kWorldTick };

class PlayerFlow : public ::testing::Test {
 protected:
  void SetUp() override { start(std::nullopt); }
  void TearDown() override { stop(); }

  // A server with the game's content, loading the save file when one is named; saves go to a
  // folder of the test's own.
  void start(std::optional<std::string> load_path) {
    StartupFlags flags;
    flags.data_dir = std::string(ORMELA_SOURCE_DIR) + "/data";
    flags.load_path = std::move(load_path);
    server_ = std::make_unique<testing_support::RunningServer>(
        flags, [this](ServerOptions& options) { options.saves.directory = saves_.path(); });
  }
  void stop() { server_.reset(); }

  // Sends a request and returns the first message named `name` that follows, passing over the
  // broadcasts that may come first (the world clock, updates of joined areas). Nothing when none
  // comes in time.
  static std::optional<Message> ask(WsClient& client, const Bytes& request, std::string_view name,
                                    Bytes* raw = nullptr, std::vector<std::string>* passed_over = nullptr) {
    client.send_binary(request);
    return next(client, name, raw, passed_over);
  }
  static std::optional<Message> next(WsClient& client, std::string_view name, Bytes* raw = nullptr,
                                     std::vector<std::string>* passed_over = nullptr) {
    constexpr int kMaxPassedOver = 50;
    for (int i = 0; i < kMaxPassedOver; ++i) {
      std::optional<Bytes> bytes = client.read();
      if (!bytes) return std::nullopt;
      std::optional<Message> message = decode(*bytes);
      if (!message) {
        ADD_FAILURE() << "undecodable message of " << bytes->size() << " bytes";
        return std::nullopt;
      }
      if (message->name == name) {
        if (raw != nullptr) *raw = std::move(*bytes);
        return message;
      }
      if (passed_over != nullptr) passed_over->push_back(message->name);
    }
    return std::nullopt;
  }
  static Bytes frame(const ClientMessage& message) {
    const std::string bytes = test::encode_message(message);
    return Bytes(bytes.begin(), bytes.end());
  }

  testing_support::ScratchDir saves_{"player-flow-saves"};
  std::unique_ptr<testing_support::RunningServer> server_;
};

TEST_F(PlayerFlow, NewPlayerFoundsAnIslandAndSeesItWhole) {
  testing_support::StderrCapture log;
  WsClient ann(server_->port());
  Bytes raw;

  ASSERT_TRUE(ask(ann, client_frame("Connect", {"ann"}), "Welcome", &raw));
  EXPECT_EQ(raw, server_bytes(server_msg::Welcome{"ann"}));
  ASSERT_TRUE(ask(ann, unit_frame("Ping"), "Pong", &raw));
  EXPECT_EQ(raw, server_bytes(server_msg::Pong{}));

  ASSERT_TRUE(ask(ann, unit_frame("CheckPlayer"), "PlayerStatus", &raw));
  EXPECT_EQ(raw, server_bytes(server_msg::PlayerStatus{true, std::nullopt}));

  const std::vector<ColonistSetup> crew = {{"Ada", "Quill", 0, 0}, {"Bram", "", 1, 0}};
  ASSERT_TRUE(ask(ann, frame(client::InitializeNewPlayer{"Gull Rock", crew}), "PlayerInitialized", &raw));
  EXPECT_EQ(raw, server_bytes(server_msg::PlayerInitialized{"map_ann"}));

  ASSERT_TRUE(ask(ann, unit_frame("CheckPlayer"), "PlayerStatus", &raw));
  EXPECT_EQ(raw, server_bytes(server_msg::PlayerStatus{false, "map_ann"}));

  // A second founding is refused and leaves the first island as it was.
  const std::optional<Message> again = ask(ann, frame(client::InitializeNewPlayer{"Other", {}}), "Error");
  ASSERT_TRUE(again);
  EXPECT_EQ(again->fields[0].text, "Player already initialized");

  const std::optional<Message> state = ask(ann, client_frame("GoToArea", {"map_ann"}), "AreaState");
  ASSERT_TRUE(state);
  const Value& fields = state->fields;
  ASSERT_EQ(fields.items.size(), 8u);
  EXPECT_EQ(fields[kAreaId].text, "map_ann");
  EXPECT_EQ(fields[kWidth].integer, colony::kIslandWidth);
  EXPECT_EQ(fields[kHeight].integer, colony::kIslandHeight);
  EXPECT_EQ(fields[kDisplayName].text, "Gull Rock");
  EXPECT_EQ(fields[kOwner].text, "ann");

  // The grid: one row per y, one tile per x, land surrounded by water.
  const Value& grid = fields[kGrid];
  ASSERT_EQ(grid.items.size(), static_cast<std::size_t>(colony::kIslandHeight));
  std::size_t land = 0;
  for (const Value& row : grid.items) {
    ASSERT_EQ(row.items.size(), static_cast<std::size_t>(colony::kIslandWidth));
    for (const Value& tile : row.items) land += tile.text != "Water" ? 1 : 0;
  }
  EXPECT_GE(land, colony::kIslandMinLandCells);
  EXPECT_EQ(grid[0][0].text, "Water");
  EXPECT_EQ(grid[colony::kIslandHeight - 1][colony::kIslandWidth - 1].text, "Water");

  // The entities: trees, the island's resources and the two named colonists, all on the island
  // and all on land.
  std::set<std::string> allowed(std::begin(colony::kTreeDefs), std::end(colony::kTreeDefs));
  for (const colony::ResourceRow& row : colony::kIslandResources) allowed.insert(std::string(row.def));
  allowed.insert(std::string(colony::kColonistDef));
  std::map<std::string, int> kinds;
  std::set<std::string> ids;
  std::vector<const Value*> colonists;
  for (const Value& entity : fields[kEntities].items) {
    ASSERT_EQ(entity.items.size(), kEntityFieldCount);
    const std::string kind = entity[kEntityTypeField].text;
    EXPECT_TRUE(allowed.count(kind)) << kind;
    ++kinds[kind];
    EXPECT_TRUE(ids.insert(entity[kIdField].text).second) << "twice: " << entity[kIdField].text;
    const Value& position = entity[kPositionField];
    ASSERT_EQ(position.items.size(), 3u) << kind;
    EXPECT_EQ(position[2].text, "map_ann");
    const std::int64_t x = position[0].integer;
    const std::int64_t y = position[1].integer;
    ASSERT_TRUE(x >= 0 && x < colony::kIslandWidth && y >= 0 && y < colony::kIslandHeight) << kind;
    EXPECT_NE(grid[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)].text, "Water") << kind;
    if (kind == "Tree" || kind == "TreeAlt2") {
      EXPECT_FALSE(entity[kChoppableField].is_nil());
    }
    if (kind == "Rocks") {
      EXPECT_FALSE(entity[kMineableField].is_nil());
    }
    if (kind == colony::kColonistDef) colonists.push_back(&entity);
  }
  EXPECT_GT(kinds["Tree"] + kinds["TreeAlt2"], 0);
  EXPECT_GT(kinds["Rocks"], 0);
  ASSERT_EQ(colonists.size(), crew.size());
  std::set<std::string> names;
  for (const Value* colonist : colonists) {
    const Value& name = (*colonist)[kNameField];
    ASSERT_EQ(name.items.size(), 3u);
    names.insert(name[0].text + "|" + name[1].text + "|" + name[2].text);
    EXPECT_FALSE((*colonist)[kPawnField].is_nil());
    EXPECT_EQ((*colonist)[kOwnerField].text, "ann");
  }
  EXPECT_EQ(names, (std::set<std::string>{"Ada Quill|Ada|Quill", "Bram|Bram|"}));

  EXPECT_TRUE(log.contains("[game] CheckPlayer 'ann': is_new=true\n"));
  EXPECT_TRUE(log.contains("[game] CheckPlayer 'ann': is_new=false\n"));
  EXPECT_TRUE(log.contains("[game] GoToArea 'map_ann': " + std::to_string(fields[kEntities].items.size()) +
                           " entities (conn 0)\n"));
}

TEST_F(PlayerFlow, ASecondClientSeesNothingOfTheFirstOnesRooms) {
  WsClient ann(server_->port());
  WsClient bob(server_->port());
  ASSERT_TRUE(ask(ann, client_frame("Connect", {"ann"}), "Welcome"));
  ASSERT_TRUE(ask(bob, client_frame("Connect", {"bob"}), "Welcome"));
  ASSERT_TRUE(ask(ann, frame(client::InitializeNewPlayer{"", {{"Ada", "Quill", 0, 0}}}), "PlayerInitialized"));
  ASSERT_TRUE(ask(ann, client_frame("GoToArea", {"map_ann"}), "AreaState"));

  // A change on Ann's island reaches her with the island's next update...
  ann.send_binary(frame(client::CreateZone{"", 2, 3, 4, 5, ZoneType::Stockpile, false}));
  std::optional<Message> update = next(ann, "StateUpdate");
  ASSERT_TRUE(update);

  // ...and nothing of her island reaches Bob: before his answers come only broadcasts to everyone.
  std::vector<std::string> passed_over;
  Bytes raw;
  ASSERT_TRUE(ask(bob, unit_frame("Ping"), "Pong", &raw, &passed_over));
  EXPECT_EQ(raw, server_bytes(server_msg::Pong{}));
  ASSERT_TRUE(ask(bob, unit_frame("CheckPlayer"), "PlayerStatus", &raw, &passed_over));
  EXPECT_EQ(raw, server_bytes(server_msg::PlayerStatus{true, std::nullopt}));
  for (const std::string& name : passed_over) EXPECT_EQ(name, "WorldClock");

  // Bob may still look at the island without joining it: his view names its owner.
  const std::optional<Message> view = ask(bob, client_frame("FetchAreaState", {"map_ann"}), "AreaState");
  ASSERT_TRUE(view);
  EXPECT_EQ(view->fields[kOwner].text, "ann");
  EXPECT_EQ(view->fields[kDisplayName].text, "ann's Island");
}

// The colonists of an AreaState: id to "full|first|last" name.
std::map<std::string, std::string> colonists_of(const Value& area_state) {
  std::map<std::string, std::string> out;
  for (const Value& entity : area_state[kEntities].items) {
    if (entity[kEntityTypeField].text != colony::kColonistDef) continue;
    const Value& name = entity[kNameField];
    out[entity[kIdField].text] = name[0].text + "|" + name[1].text + "|" + name[2].text;
  }
  return out;
}

// A world saved over the connection comes back when a new server starts with `--load` on the
// file: the player is known, and the island is there again with its colonists.
TEST_F(PlayerFlow, ASavedWorldComesBackAfterARestartWithLoad) {
  testing_support::StderrCapture log;
  std::optional<Message> before;
  {
    WsClient ann(server_->port());
    ASSERT_TRUE(ask(ann, client_frame("Connect", {"ann"}), "Welcome"));
    const std::vector<ColonistSetup> crew = {{"Ada", "Quill", 0, 0}, {"Bram", "", 1, 0}};
    ASSERT_TRUE(ask(ann, frame(client::InitializeNewPlayer{"Gull Rock", crew}), "PlayerInitialized"));
    before = ask(ann, client_frame("GoToArea", {"map_ann"}), "AreaState");
    ASSERT_TRUE(before);
    Bytes raw;
    ASSERT_TRUE(ask(ann, unit_frame("SaveGame"), "SaveComplete", &raw));
    EXPECT_EQ(raw, server_bytes(server_msg::SaveComplete{}));
  }
  stop();
  const std::vector<std::string> files = saves_.names();
  ASSERT_EQ(files.size(), 1u);
  const std::string path = (saves_.path() / files[0]).string();
  EXPECT_TRUE(log.contains("[save] World saved to " + path + " ("));

  start(path);
  EXPECT_TRUE(log.contains("Loaded save file: " + path + "\n"));
  WsClient ann(server_->port());
  Bytes raw;
  ASSERT_TRUE(ask(ann, client_frame("Connect", {"ann"}), "Welcome"));
  ASSERT_TRUE(ask(ann, unit_frame("CheckPlayer"), "PlayerStatus", &raw));
  EXPECT_EQ(raw, server_bytes(server_msg::PlayerStatus{false, "map_ann"}));
  const std::optional<Message> after = ask(ann, client_frame("GoToArea", {"map_ann"}), "AreaState");
  ASSERT_TRUE(after);
  EXPECT_EQ(after->fields[kDisplayName].text, "Gull Rock");
  EXPECT_EQ(after->fields[kOwner].text, "ann");
  EXPECT_EQ(after->fields[kGrid].items.size(), before->fields[kGrid].items.size());
  EXPECT_EQ(after->fields[kEntities].items.size(), before->fields[kEntities].items.size());
  const std::map<std::string, std::string> colonists = colonists_of(after->fields);
  EXPECT_EQ(colonists, colonists_of(before->fields));
  EXPECT_EQ(colonists.size(), 2u);
  // The clock counts on from the saved tick.
  EXPECT_GE(after->fields[kWorldTick].integer, before->fields[kWorldTick].integer);
}

}  // namespace player_flow_test
}  // namespace ormela::server
