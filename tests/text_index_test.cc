#include "text_index.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <unordered_map>
#include <utility>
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
    EXPECT_EQ(index.Text(static_cast<uint32_t>(i)), keys[i]);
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

// Against a std::unordered_map, on random keys: ids past 16 bits, and so
// many keys that the few bits of hash in a slot match for keys that differ;
// keys of every length, many alike in their first 20 bytes, looked up in
// batches as the tally does (a candidate first, a full lookup when it does
// not hold the key) and one at a time.
TEST(TextIndexTest, AgreesWithAnUnorderedMapOnRandomKeys) {
  std::mt19937 rng(2026);
  const std::string shared = "ENSMUSG00000064370.1x";  // past the 20 bytes of a head
  std::vector<std::string> keys;
  for (int i = 0; i < 150000; ++i) {
    std::string key = rng() % 4 == 0 ? shared.substr(0, rng() % (shared.size() + 1)) : "";
    for (size_t n = rng() % 12; n > 0; --n) key += static_cast<char>("GENE\0\xFF\t12"[rng() % 9]);
    keys.push_back(key + std::to_string(rng() % 100000));
  }
  TextIndex batched, single;
  std::unordered_map<std::string, std::pair<uint32_t, uint64_t>> want;  // id, count
  constexpr size_t kBatch = 300;
  std::vector<uint64_t> hashes(kBatch);
  std::vector<uint32_t> candidates(kBatch);
  size_t collisions = 0;
  for (int round = 0; round < 3; ++round) {
    for (size_t from = 0; from < keys.size(); from += kBatch) {
      const size_t n = std::min(kBatch, keys.size() - from);
      const TextIndex::Finder finder = batched.Candidates();
      for (size_t i = 0; i < n; ++i) {
        hashes[i] = batched.Hash(HeadOf(keys[from + i]), keys[from + i]);
        candidates[i] = finder.Candidate(hashes[i]);
      }
      for (size_t i = 0; i < n; ++i) {
        const std::string& key = keys[from + i];
        const TextHead head = HeadOf(key);
        uint32_t id = candidates[i];
        if (!batched.CountIfHolds(id, head, key)) {
          collisions += id != TextIndex::kNoId;  // a slot's tag matched another key
          id = batched.Intern(key, head, hashes[i]);
        }
        auto [it, added] = want.try_emplace(key, static_cast<uint32_t>(want.size()), 0);
        ++it->second.second;
        ASSERT_EQ(id, it->second.first) << key;
        ASSERT_EQ(single.Intern(key), it->second.first) << key;
      }
    }
  }
  ASSERT_GT(want.size(), size_t{1} << 16);
  EXPECT_GT(collisions, 0u);
  // The texts and counts outlast the lookups, and the room made for more.
  batched.EndLookups();
  ASSERT_EQ(batched.size(), want.size());
  for (const auto& [key, idCount] : want) {
    ASSERT_EQ(batched.Text(idCount.first), key);
    ASSERT_EQ(batched.Count(idCount.first), idCount.second) << key;
    ASSERT_EQ(single.Count(idCount.first), idCount.second) << key;
  }
}

// Names crafted to share one group of slots under one key, as a flood of
// lines could be if the hash were the same on every run, spread out under
// the run's own key. Counted as the names that the first group of their
// hash finds (a Finder's one probe), not as time: names that share a chain
// are found only by walking it. Short names are hashed by their heads, and
// long ones alike in their first 20 bytes by what follows.
TEST(TextIndexTest, NamesCraftedForOneKeySpreadOutUnderTheRunsKey) {
  constexpr size_t kNames = 1000;
  const uint64_t kGroupBits = TextIndex::GroupsFor(kNames) - 1;
  const HashKey crafted;
  for (const std::string prefix : {"G", "ENSMUSG00000064370.1-"}) {
    std::vector<std::string> names;
    char hex[16];
    for (unsigned i = 0; names.size() < kNames; ++i) {
      std::snprintf(hex, sizeof hex, "%08x", i);
      std::string name = prefix + hex;
      if ((KeyHash(name, crafted) & kGroupBits) == 0) names.push_back(std::move(name));
    }
    const auto foundAtFirstProbe = [&](const HashKey& key) {
      TextIndex index(TextIndex::kMaxTexts, 32, key);
      for (const std::string& name : names) index.Intern(name);
      const TextIndex::Finder finder = index.Candidates();
      size_t found = 0;
      for (const std::string& name : names) {
        const TextHead head = HeadOf(name);
        found += index.CountIfHolds(finder.Candidate(index.Hash(head, name)), head, name);
      }
      return found;
    };
    // Under the key they were crafted for, one group holds four of them and
    // the rest wait in a chain behind it.
    EXPECT_LE(foundAtFirstProbe(crafted), 4u) << prefix;
    EXPECT_GE(foundAtFirstProbe(HashKey::ForRun()), kNames * 8 / 10) << prefix;
  }
}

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
  // so that the sanitizers see any read past the arena); zeros after the
  // last. The same once the room for texts that did not come is given back.
  for (const bool settled : {false, true}) {
    if (settled) list.Settle();
    for (uint32_t id = 0; id < list.size(); ++id) {
      const std::string_view text = list.Text(id);
      const std::string slack(text.data() + text.size(), kSlack);
      if (id + 1 == list.size()) {
        EXPECT_EQ(slack, std::string(kSlack, '\0')) << settled;
      }
    }
    EXPECT_EQ(list.Text(static_cast<uint32_t>(keys.size())), ":");
    EXPECT_EQ(list.Text(0), keys[0] + ":" + keys[0]);
  }
}

// The probe ends only because the index grows before it is half full. Slots
// that a broken growth rule left full end in an internal failure, not in a
// loop without end.
TEST(TextIndexTest, AProbeOfFullSlotsIsAnInternalFailure) {
  constexpr uint64_t kGroups = 8;
  std::vector<uint32_t> slots(kGroups * TextIndex::kGroup, 0x80000001u);
  const auto empty = [](uint32_t* group) {
    uint32_t* const found = std::find(group, group + TextIndex::kGroup, 0u);
    return found != group + TextIndex::kGroup ? found : nullptr;
  };
  EXPECT_THROW(TextIndex::Probe(slots.data(), kGroups - 1, 5, empty), InternalFailure);
  slots[2 * TextIndex::kGroup + 3] = 0;
  EXPECT_EQ(TextIndex::Probe(slots.data(), kGroups - 1, 5, empty),
            &slots[2 * TextIndex::kGroup + 3]);
}

}  // namespace
}  // namespace segmerge
