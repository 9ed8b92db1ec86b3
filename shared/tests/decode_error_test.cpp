/*
 * Pins the wording of MessagePack decoding failures: first the name given to a marker byte, then
 * the full text of each kind of DecodeError built here. The two meet in the wrong-marker error,
 * whose text embeds the marker's name.
 */
#include "decode_error.hpp"

#include <gtest/gtest.h>

namespace ormela {
namespace decode_error_test {

TEST(DecodeError, MarkerNames) {
  // Five ranges carry a value inside the marker, so both ends of each are listed: 0x8f is 0x80
  // plus 15, hence FixMap(15), and 0xff read as a signed byte is -1, hence FixNeg(-1). Between
  // them, 0xc0 to 0xdf has a row for every byte.
  const std::pair<int, const char*> cases[] = {
      {0x00, "FixPos(0)"},    {0x7f, "FixPos(127)"},  {0x80, "FixMap(0)"},    {0x8f, "FixMap(15)"},
      {0x90, "FixArray(0)"},  {0x9f, "FixArray(15)"}, {0xa0, "FixStr(0)"},    {0xbf, "FixStr(31)"},
      {0xc0, "Null"},         {0xc1, "Reserved"},     {0xc2, "False"},        {0xc3, "True"},
      {0xc4, "Bin8"},         {0xc5, "Bin16"},        {0xc6, "Bin32"},        {0xc7, "Ext8"},
      {0xc8, "Ext16"},        {0xc9, "Ext32"},        {0xca, "F32"},          {0xcb, "F64"},
      {0xcc, "U8"},           {0xcd, "U16"},          {0xce, "U32"},          {0xcf, "U64"},
      {0xd0, "I8"},           {0xd1, "I16"},          {0xd2, "I32"},          {0xd3, "I64"},
      {0xd4, "FixExt1"},      {0xd5, "FixExt2"},      {0xd6, "FixExt4"},      {0xd7, "FixExt8"},
      {0xd8, "FixExt16"},     {0xd9, "Str8"},         {0xda, "Str16"},        {0xdb, "Str32"},
      {0xdc, "Array16"},      {0xdd, "Array32"},      {0xde, "Map16"},        {0xdf, "Map32"},
      {0xe0, "FixNeg(-32)"},  {0xff, "FixNeg(-1)"},
  };
  for (const auto& [marker, name] : cases) {
    // Narrowed only for the call: streaming the int prints a number on failure, where a
    // std::uint8_t would print as a character.
    EXPECT_EQ(msgpack_marker_name(static_cast<std::uint8_t>(marker)), name) << marker;
  }
}

TEST(DecodeError, Texts) {
  // 0xa3 is 0xa0 plus 3, so its name is FixStr(3). The flag of data_read changes only the ending
  // after the colon.
  const std::pair<DecodeError, const char*> cases[] = {
      {DecodeError::marker_read(), "IO error while reading marker: failed to fill whole buffer"},
      {DecodeError::data_read(false), "IO error while reading data: failed to fill whole buffer"},
      {DecodeError::data_read(true), "IO error while reading data: unexpected end of file"},
      {DecodeError::wrong_marker(0xa3), "wrong msgpack marker FixStr(3)"},
      {DecodeError::length_mismatch(7), "array had incorrect length, expected 7"},
      {DecodeError::message("missing field `x`"), "missing field `x`"},
      {DecodeError::invalid_utf8("incomplete utf-8 byte sequence from index 0"),
       "string found to be invalid utf8: incomplete utf-8 byte sequence from index 0"},
      {DecodeError::depth_limit(), "depth limit exceeded"},
  };
  for (const auto& [error, text] : cases) EXPECT_EQ(error.text(), text);
}

}  // namespace decode_error_test
}  // namespace ormela
