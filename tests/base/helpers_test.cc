/*
 * Checks the small helpers of the base library on plain values, without a simulated board. Most
 * cases sit at a limit: a full buffer, the last second of a year, a value outside its range, a
 * ring that wraps. Each test builds its own objects, so the order of the tests does not matter.
 */
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "base/byte_reader.h"
#include "base/byte_writer.h"
#include "base/calendar.h"
#include "base/crc16.h"
#include "base/linked_list.h"
#include "base/range.h"
#include "base/ring_buffer.h"

namespace zor {
namespace {

TEST(Bytes, ReaderAndWriterStopAtTheEndForGood) {
  std::array<uint8_t, 7> buffer{};
  ByteWriter writer(buffer);
  writer.Be16(0x0102);
  writer.Le32(0x06050403);
  // Six of the seven bytes are used, so two more do not fit. The failure is final: the single byte
  // after it would fit but is refused too, and the last place stays 0.
  writer.Be16(0xffff);
  writer.U8(0xff);
  EXPECT_FALSE(writer.ok());
  EXPECT_EQ(buffer, (std::array<uint8_t, 7>{1, 2, 3, 4, 5, 6, 0}));

  ByteReader reader(writer.written());
  EXPECT_EQ(reader.Be32(), 0x01020304U);
  // Two of the six bytes are left, too few for this read. It gives 0, and so does the next one,
  // although a single byte is still there.
  EXPECT_EQ(reader.Be32(), 0U);
  EXPECT_EQ(reader.U8(), 0);
  EXPECT_FALSE(reader.ok());
}

TEST(Crc16, IsTheShiftInForm) {
  // The message bits themselves are divided, with no zero bits appended: under polynomial 0x1021
  // the 0x61 of 'a' leaves 0x7c87, and that XOR 0x6263 is 0x1ee4.
  EXPECT_EQ(crc16_update(0, AsBytes("abc")), 0x1ee4);
  EXPECT_EQ(crc16_update(0xffff, AsBytes("abc")), 0xd278);
}

TEST(Calendar, KnowsLeapYearsAndDatesPast2038) {
  EXPECT_EQ(timegm({2024, 12, 31, 23, 59, 58}), 1735689598);
  EXPECT_EQ(gmtime_r(UINT32_MAX), (DateTime{2106, 2, 7, 6, 28, 15}));
  EXPECT_TRUE(IsValid({2000, 2, 29}));
  // 2100 is divisible by 100 but not by 400, so it has no 29 February, while 2000 has one.
  for (const DateTime& bad :
       {DateTime{2100, 2, 29}, {2024, 13, 1}, {2024, 0, 0}, {2024, 1, 1, 24}}) {
    EXPECT_FALSE(IsValid(bad));
  }
}

TEST(Range, WrapsClampsAndSnaps) {
  // The range holds ten values, so wrapping adds or takes away tens: -15 + 20 is 5, and 21 - 20 is
  // 1.
  for (const auto& [value, wrapped] : {std::pair{12, 2}, {0, 10}, {-5, 5}, {-15, 5}, {21, 1}}) {
    EXPECT_EQ(rangeCheck(range_t::kWrap, value, 1, 10), wrapped);
  }
  const std::array<Range, 3> list = {{{1, 4}, {10, 20}, {15, 30}}};
  // The third range begins at 15, inside 10 to 20, so the list ends after two.
  ASSERT_EQ(rangeListCount(list), 2U);
  const auto ranges = std::span(list).first(2);
  // 6 lies in the gap between 4 and 10, and the flag picks the direction: true goes up, false goes
  // down.
  EXPECT_EQ(rangeListSnap(6, true, range_t::kClamp, ranges), 10);
  EXPECT_EQ(rangeListSnap(6, false, range_t::kClamp, ranges), 4);
  EXPECT_EQ(rangeListSnap(25, false, range_t::kClamp, ranges), 20);
  EXPECT_EQ(rangeListSnap(0, true, range_t::kClamp, ranges), 1);
}

TEST(RingBuffer, KeepsOrderAcrossTheWrap) {
  RingBuffer<int, 3> ring;
  for (int i = 0; i < 10; i += 2) {
    ASSERT_TRUE(ring.Push(i) && ring.Push(i + 1));
    EXPECT_EQ(ring.Pop(), i);
    EXPECT_EQ(ring.Pop(), i + 1);
  }
  EXPECT_FALSE(ring.Pop());
  EXPECT_FALSE(ring.Push(1) && ring.Push(2) && ring.Push(3) && ring.Push(4));
}

TEST(LinkedList, LinksWrapsAndRefusesStrangers) {
  struct Item : ListNode<> {};
  std::array<Item, 4> items;
  CLinkedList<Item> list;
  CLinkedList<Item> other;
  EXPECT_EQ(list.GetNext(nullptr, true), nullptr);

  list.AddTail(&items[2]);
  list.AddHead(&items[0]);
  list.InsertBefore(&items[2], &items[1]);
  list.InsertAfter(&items[2], &items[3]);
  EXPECT_EQ(list.GetNext(&items[3]), nullptr);
  EXPECT_EQ(list.GetNext(&items[3], true), &items[0]);
  EXPECT_EQ(list.GetPrev(&items[0], true), &items[3]);
  // The item is linked into the first list. The refusal must leave it there, as the walk below
  // shows.
  EXPECT_FALSE(other.Remove(&items[1]));

  std::vector<ptrdiff_t> order;
  for (Item& item : list) {
    order.push_back(&item - items.data());
    // Removing the current item must not break the walk, so the iterator may not depend on the
    // links of an item that has left the list.
    list.Remove(&item);
  }
  EXPECT_EQ(order, (std::vector<ptrdiff_t>{0, 1, 2, 3}));
  EXPECT_FALSE(list.NotEmpty() || list.Contains(&items[1]));
}

}  // namespace
}  // namespace zor
