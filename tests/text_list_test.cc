#include "text_list.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace segmerge {
namespace {

TEST(TextListTest, TextsComeBackByIdInAppendOrderUntilFull) {
  // Texts of every length around a head and a slack, and a long one.
  std::vector<std::string> keys;
  for (int i = 0; i < 300; ++i)
    keys.push_back(std::string(static_cast<size_t>(i % 80), 'k') + std::to_string(i));
  keys.push_back(std::string(10000, 'x'));
  TextList list(static_cast<uint32_t>(keys.size() + 1));
  for (size_t i = 0; i < keys.size(); ++i) {
    ASSERT_EQ(list.Append({keys[i], ":", keys[i]}), i);
  }
  // The same text twice is two texts: nothing is looked up.
  EXPECT_EQ(list.Append({"", ":", ""}), keys.size());
  EXPECT_EQ(list.Append({"x"}), TextList::kNoId);
  EXPECT_EQ(list.size(), keys.size() + 1);
  for (size_t i = 0; i < keys.size(); ++i) {
    const std::string_view text = list.Text(static_cast<uint32_t>(i));
    EXPECT_EQ(text, keys[i] + ":" + keys[i]);
  }
  // Readable slack after every text, for copies of a fixed size (read here,
  // so that the sanitizers see any read past the arena); zeros after the last.
  for (uint32_t id = 0; id < list.size(); ++id) {
    const std::string_view text = list.Text(id);
    const std::string slack(text.data() + text.size(), kSlack);
    if (id + 1 == list.size()) {
      EXPECT_EQ(slack, std::string(kSlack, '\0'));
    }
  }
  EXPECT_EQ(list.Text(static_cast<uint32_t>(keys.size())), ":");
}

}  // namespace
}  // namespace segmerge
