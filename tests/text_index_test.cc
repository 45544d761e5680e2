#include "text_index.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace segmerge {
namespace {

using namespace std::string_view_literals;

std::vector<std::string> Keys(int n) {
  std::vector<std::string> keys;
  for (int i = 0; i < n; ++i) keys.push_back(std::to_string(i * 7919).append("k"));
  // Keys of every length class, odd bytes, and ones that differ only late.
  for (std::string_view k :
       {""sv, "a"sv, "ab\0"sv, "abcd"sv, "abcdefg"sv, "abcdefgh"sv, "abcdefghijklmnop"sv,
        "abcdefghijklmnoq"sv, "abcdefghijklmnopq"sv, "abcdefghijklmnopr"sv, "\xFF\xFE"sv}) {
    keys.emplace_back(k);
  }
  keys.push_back(std::string(10000, 'x'));
  keys.push_back(std::string(9999, 'x') + "y");
  return keys;
}

TEST(TextIndexTest, IdsAreDenseInFirstSeenOrderAndKeysComeBack) {
  TextIndex index;
  const std::vector<std::string> keys = Keys(5000);
  for (size_t i = 0; i < keys.size(); ++i) ASSERT_EQ(index.Intern(keys[i]), i) << keys[i];
  for (size_t i = 0; i < keys.size(); ++i) {
    EXPECT_EQ(index.Intern(keys[i]), i);
    EXPECT_EQ(index.Key(static_cast<uint32_t>(i)), keys[i]);
  }
  EXPECT_EQ(index.size(), keys.size());
  // An empty key may come as a view with no data pointer at all.
  EXPECT_EQ(index.Intern(std::string_view{}), index.Intern(""));
}

TEST(TextIndexTest, CountsEveryInternOfAKey) {
  TextIndex index(3);
  const std::vector<std::string> keys = Keys(2000);
  TextIndex counted;
  for (int round = 1; round <= 3; ++round) {
    for (size_t i = 0; i < keys.size(); i += static_cast<size_t>(round)) counted.Intern(keys[i]);
  }
  for (size_t i = 0; i < keys.size(); ++i) {
    const uint64_t want = 1 + (i % 2 == 0) + (i % 3 == 0);
    ASSERT_EQ(counted.Count(static_cast<uint32_t>(i)), want) << keys[i];
  }
  // A key refused by a full index counts nothing.
  for (const char* k : {"a", "b", "c", "a", "d"}) index.Intern(k);
  EXPECT_EQ(index.Count(0), 2u);
  EXPECT_EQ(index.Count(2), 1u);
}

TEST(TextListTest, TextsComeBackByIdInAppendOrderUntilFull) {
  const std::vector<std::string> keys = Keys(300);
  TextList list(static_cast<uint32_t>(keys.size() + 1));
  for (size_t i = 0; i < keys.size(); ++i) {
    ASSERT_EQ(list.Append({keys[i], ":", keys[i]}), i);
  }
  // The same text twice is two texts: nothing is looked up.
  EXPECT_EQ(list.Append({"", ":", ""}), keys.size());
  EXPECT_EQ(list.Append({"x"}), TextIndex::kNoId);
  EXPECT_EQ(list.size(), keys.size() + 1);
  for (size_t i = 0; i < keys.size(); ++i) {
    const std::string_view text = list.Text(static_cast<uint32_t>(i));
    EXPECT_EQ(text, keys[i] + ":" + keys[i]);
  }
  // Readable slack after every text, for copies of a fixed size (read here,
  // so that the sanitizers see any read past the arena); zeros after the last.
  for (uint32_t id = 0; id < list.size(); ++id) {
    const std::string_view text = list.Text(id);
    const std::string slack(text.data() + text.size(), TextIndex::kKeySlack);
    if (id + 1 == list.size()) {
      EXPECT_EQ(slack, std::string(TextIndex::kKeySlack, '\0'));
    }
  }
  EXPECT_EQ(list.Text(static_cast<uint32_t>(keys.size())), ":");
}

}  // namespace
}  // namespace segmerge
