// Decoding speed of client frames: a mix of the requests a client sends most, in the server's own
// encoding (a one-entry map from the variant name to the array of its fields), and the raw reader
// over the same bytes.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "client_message_decoder.hpp"
#include "msgpack_reader.hpp"
#include "msgpack_writer.hpp"

namespace {

using namespace ormela;

// Each benchmark runs this many times; the median run is the figure to read.
constexpr int kRepetitions = 5;

// Copies by iterator pair, so zero bytes inside a frame are kept and the string outlives the
// writer.
std::string bytes_of(const MsgpackWriter& w) { return std::string(w.bytes().begin(), w.bytes().end()); }

// Writes only the headers of a frame: Move with 4 fields starts 0x81, 0xa4, the four letters,
// 0x94. The caller must then write exactly `fields` values, because MessagePack has no end mark
// and a wrong count makes the reader run past the frame or stop short of its end.
void begin(MsgpackWriter& w, const char* name, std::size_t fields) {
  w.write_map_header(1);
  w.write_str(name);
  w.write_array_header(fields);
}

// Builds ten frames, one for each request kind. Fields carry no names on the wire, so the order of
// the writes in each block has to be the order the decoder reads them in. Every block has its own
// writer, so that no frame holds the bytes of the one before.
std::vector<std::string> typical_frames() {
  const std::string entity = "0f8fad5b-d9cb-469f-a165-70867728950e";
  std::vector<std::string> frames;
  {
    MsgpackWriter w;
    begin(w, "Move", 4);
    w.write_str(entity);
    w.write_int(41);
    w.write_int(17);
    w.write_str("map_player_one");
    frames.push_back(bytes_of(w));
  }
  {
    MsgpackWriter w;
    // A request without fields is the bare name, with no map or array around it.
    w.write_str("Ping");
    frames.push_back(bytes_of(w));
  }
  {
    MsgpackWriter w;
    begin(w, "CreateZone", 7);
    w.write_str("");
    w.write_int(12);
    w.write_int(30);
    w.write_uint(6);
    w.write_uint(4);
    w.write_str("Stockpile");
    w.write_bool(false);
    frames.push_back(bytes_of(w));
  }
  {
    MsgpackWriter w;
    begin(w, "CreateDesignation", 2);
    w.write_str(entity);
    w.write_str("Chop");
    frames.push_back(bytes_of(w));
  }
  {
    MsgpackWriter w;
    begin(w, "CreateConstruction", 5);
    w.write_str("");
    w.write_str("wooden_hut");
    w.write_int(20);
    w.write_int(22);
    // The fifth field is itself an array of three values: the grid and two numbers. The inner
    // values do not count towards the 5 given to begin().
    w.write_array_header(3);
    w.write_array_header(10);
    for (int y = 0; y < 10; ++y) {
      w.write_array_header(8);
      // Ten rows of eight flags at one byte each make this grid the bulk of the frame; only x 1 to
      // 3 of row 5 are true.
      for (int x = 0; x < 8; ++x) w.write_bool(y == 5 && x > 0 && x < 4);
    }
    w.write_uint(4);
    w.write_uint(9);
    frames.push_back(bytes_of(w));
  }
  {
    MsgpackWriter w;
    begin(w, "SetWorkPreferences", 2);
    w.write_str(entity);
    const char* kinds[] = {"Harvest", "Chop", "Mine", "Haul", "Construction", "Growing", "Craft",
                           "Attack", "Flee"};
    // Must equal the number of kinds listed above, as the loop writes one pair for each. The whole
    // map is the second of the two fields.
    w.write_map_header(9);
    for (const char* kind : kinds) {
      w.write_str(kind);
      w.write_uint(3);
    }
    frames.push_back(bytes_of(w));
  }
  {
    MsgpackWriter w;
    begin(w, "InitializeNewPlayer", 2);
    w.write_str("Evening Harbour");
    w.write_array_header(3);
    // The accented letters take two bytes each in UTF-8, and MessagePack counts the length of a
    // string in bytes, so these names also cover text whose length differs from its number of
    // letters.
    const char* names[][2] = {{"Amélie", "Laurent"}, {"Bjørn", "Haug"}, {"Chiara", "Rossi"}};
    for (const auto& name : names) {
      w.write_array_header(4);
      w.write_str(name[0]);
      w.write_str(name[1]);
      w.write_uint(11);
      w.write_uint(3);
    }
    frames.push_back(bytes_of(w));
  }
  {
    MsgpackWriter w;
    begin(w, "QueueRecipe", 2);
    w.write_str(entity);
    w.write_str("plank_from_log");
    frames.push_back(bytes_of(w));
  }
  {
    MsgpackWriter w;
    begin(w, "SubscribeToArea", 1);
    w.write_str("map_player_one");
    frames.push_back(bytes_of(w));
  }
  {
    MsgpackWriter w;
    begin(w, "TagLeisure", 2);
    w.write_str(entity);
    // The one floating-point value in the mix: a marker and eight bytes, whatever the number.
    w.write_f64(1.5);
    frames.push_back(bytes_of(w));
  }
  return frames;
}

void BM_DecodeTypicalFrames(benchmark::State& state) {
  const std::vector<std::string> frames = typical_frames();
  std::size_t total_bytes = 0;
  for (const auto& f : frames) total_bytes += f.size();
  for (auto _ : state) {
    for (const auto& frame : frames) {
      // The result is not examined, so a frame that no longer matches the decoder would be timed
      // as a refusal without notice. The std::get in BM_DecodeAndDebugText is what would show it.
      DecodeResult result = decode_client_message(frame);
      benchmark::DoNotOptimize(result);
    }
  }
  // An item is one frame, so a pass over the mix counts as ten.
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * frames.size()));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * total_bytes));
}
BENCHMARK(BM_DecodeTypicalFrames)->Repetitions(kRepetitions)->ReportAggregatesOnly(true);

// The same frames only read and skipped by the raw MessagePack reader, with no typed message built:
// what the typed decoding costs on top of reading.
void BM_ReadTypicalFramesRaw(benchmark::State& state) {
  const std::vector<std::string> frames = typical_frames();
  std::size_t total_bytes = 0;
  for (const auto& f : frames) total_bytes += f.size();
  for (auto _ : state) {
    for (const auto& frame : frames) {
      MsgpackReader reader(frame);
      // One call covers the frame, since a frame is a single outer value with everything else
      // nested in it.
      reader.skip_value();
      benchmark::DoNotOptimize(reader);
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * frames.size()));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * total_bytes));
}
BENCHMARK(BM_ReadTypicalFramesRaw)->Repetitions(kRepetitions)->ReportAggregatesOnly(true);

// Decoding with the debug text that the connection reader logs for every message.
void BM_DecodeAndDebugText(benchmark::State& state) {
  const std::vector<std::string> frames = typical_frames();
  std::size_t total_bytes = 0;
  for (const auto& f : frames) total_bytes += f.size();
  for (auto _ : state) {
    for (const auto& frame : frames) {
      // Decoding is timed along with the text, so the cost of the text alone is the difference
      // from BM_DecodeTypicalFrames. std::get throws if a frame was refused, which ends the run.
      std::string text = debug_text(std::get<ClientMessage>(decode_client_message(frame)));
      benchmark::DoNotOptimize(text);
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * frames.size()));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * total_bytes));
}
BENCHMARK(BM_DecodeAndDebugText)->Repetitions(kRepetitions)->ReportAggregatesOnly(true);

// Refused frames cost an error text each: an unknown variant name, a wrong marker, a truncation.
void BM_DecodeRefusedFrames(benchmark::State& state) {
  // The first name is in lower case, the second frame has a string marker (0xa1) where Move holds
  // an integer, and the third announces a string of 0x20 = 32 bytes with only two behind it.
  // Lengths are passed explicitly, and some literals are split because a hex escape swallows every
  // hex digit after it: 0xa1 followed by "e" would otherwise be read as one number.
  const std::vector<std::string> frames = {
      std::string("\xa4ping", 5),
      std::string("\x81\xa4Move\x94\xa1" "e\xa1x", 10),
      std::string("\x81\xa7" "Connect\x91\xd9\x20" "abc", 14),
  };
  std::size_t total_bytes = 0;
  for (const auto& f : frames) total_bytes += f.size();
  for (auto _ : state) {
    for (const auto& frame : frames) {
      DecodeResult result = decode_client_message(frame);
      benchmark::DoNotOptimize(result);
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * frames.size()));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * total_bytes));
}
BENCHMARK(BM_DecodeRefusedFrames)->Repetitions(kRepetitions)->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
