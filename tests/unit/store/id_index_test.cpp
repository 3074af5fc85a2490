// The store's index of ids against a plain model: every live entry found, the lowest slot
// answering for an id several slots hold, an entry its slot does not confirm never answering,
// and removals anywhere in a run of probes (the table's end wrapping to its start included)
// leaving every other entry reachable.
#include "store/id_index.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <vector>

namespace zep {
namespace {

// What the index must hold: each slot's entry, and for each id the slots that confirm it.
class Model {
 public:
  bool Empty() const { return live_.empty(); }
  std::size_t Size() const { return live_.size(); }
  std::size_t RandomSlot(std::mt19937_64& random) const { return live_[random() % live_.size()]; }
  uint64_t IdOf(std::size_t slot) const { return entries_[slot].id; }
  bool Holds(std::size_t slot, uint64_t id) const {
    return slot < entries_.size() && entries_[slot].live && entries_[slot].confirmed &&
           entries_[slot].id == id;
  }
  std::optional<std::size_t> LowestOf(uint64_t id) const {
    const auto found = confirmedSlotsOf_.find(id);
    if (found == confirmedSlotsOf_.end() || found->second.empty()) return std::nullopt;
    return *found->second.begin();
  }
  void Add(std::size_t slot, uint64_t id, bool confirmed) {
    if (entries_.size() <= slot) entries_.resize(slot + 1);
    entries_[slot] = {id, confirmed, true, live_.size()};
    live_.push_back(slot);
    if (confirmed) confirmedSlotsOf_[id].insert(slot);
  }
  void Remove(std::size_t slot) {
    Entry& entry = entries_[slot];
    confirmedSlotsOf_[entry.id].erase(slot);
    live_[entry.position] = live_.back();
    entries_[live_.back()].position = entry.position;
    live_.pop_back();
    entry.live = false;
  }

 private:
  struct Entry {
    uint64_t id = 0;
    bool confirmed = false;  // whether the slot's record says it holds the id
    bool live = false;
    std::size_t position = 0;  // in live_
  };
  std::vector<Entry> entries_;  // by slot
  std::vector<std::size_t> live_;
  std::map<uint64_t, std::set<std::size_t>> confirmedSlotsOf_;
};

struct Workload {
  const char* what;
  bool idsMayRepeat;
  // Draws the id of a new entry from the counter of issued ids and the ids held.
  uint64_t (*nextId)(std::mt19937_64& random, uint64_t& counter, const Model& model);
};

uint64_t InIssueOrder(std::mt19937_64& random, uint64_t& counter, const Model&) {
  // Now and then a jump of a multiple of 2^32: a document that outlived four thousand million
  // others shares the low half of its id with a new one.
  if (random() % 50 == 0) counter += (random() % 3 + 1) << 32;
  return ++counter;
}

uint64_t RepeatedAndAlike(std::mt19937_64& random, uint64_t& counter, const Model& model) {
  const uint64_t roll = random() % 4;
  // An id the counter issued again after it wrapped.
  if (roll == 0 && !model.Empty()) return model.IdOf(model.RandomSlot(random));
  if (roll == 1) return (random() % 4) + ((random() % 4) << 32);  // a few ids, alike below
  return ++counter;
}

TEST(IdIndex, AgreesWithAModelThroughGrowthAndRemovals) {
  for (const Workload& w :
       {Workload{"ids in issue order", false, &InIssueOrder},
        Workload{"ids repeated and alike in their low half", true, &RepeatedAndAlike}}) {
    SCOPED_TRACE(w.what);
    std::mt19937_64 random(7);
    IdIndex index;
    Model model;
    std::vector<std::size_t> freeSlots;
    std::size_t slotCount = 0;
    uint64_t counter = 0;
    const auto holds = [&model](uint64_t id) {
      return [&model, id](std::size_t slot) { return model.Holds(slot, id); };
    };
    for (int step = 0; step < 400000; ++step) {
      // The number of entries swells to several thousand and falls back, again and again.
      const bool growing = (step / 20000) % 2 == 0;
      const uint64_t roll = random() % 10;
      if (model.Empty() || roll < (growing ? 6u : 2u)) {
        std::size_t slot = slotCount;
        if (!freeSlots.empty() && random() % 2 == 0) {
          slot = freeSlots.back();
          freeSlots.pop_back();
        } else {
          ++slotCount;
        }
        const uint64_t id = w.nextId(random, counter, model);
        index.ReserveOneMore();
        index.Add(id, slot);
        // Now and then a slot that does not confirm its id, as a record not yet published.
        model.Add(slot, id, random() % 16 != 0);
      } else if (roll < 8) {
        const std::size_t victim = model.RandomSlot(random);
        index.Remove(model.IdOf(victim), victim);
        model.Remove(victim);
        freeSlots.push_back(victim);
      } else {
        const uint64_t id = random() % 8 == 0 ? counter + 1 : model.IdOf(model.RandomSlot(random));
        ASSERT_EQ(index.FindLowest(id, w.idsMayRepeat, holds(id)), model.LowestOf(id))
            << "id " << id << " at step " << step;
      }
      ASSERT_EQ(index.Size(), model.Size());
    }
    for (std::size_t k = 0; k < model.Size(); ++k) {
      const uint64_t id = model.IdOf(model.RandomSlot(random));
      ASSERT_EQ(index.FindLowest(id, w.idsMayRepeat, holds(id)), model.LowestOf(id));
    }
  }
}

TEST(IdIndex, RemovingWhatIsNotIndexedChangesNothing) {
  IdIndex index;
  const auto any = [](std::size_t) { return true; };
  EXPECT_EQ(index.FindLowest(1, false, any), std::nullopt) << "an empty index";
  index.Remove(1, 0);
  for (std::size_t slot = 0; slot < 40; ++slot) {
    index.ReserveOneMore();
    index.Add(slot + 1, slot);
  }
  index.Remove(1, 5);   // the id under another slot
  index.Remove(99, 0);  // an id never indexed
  EXPECT_EQ(index.Size(), 40u);
  for (std::size_t slot = 0; slot < 40; ++slot) {
    EXPECT_EQ(index.FindLowest(slot + 1, false, any), slot);
  }
}

}  // namespace
}  // namespace zep
