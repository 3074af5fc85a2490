#include "operations/add_value_compound.h"

#include <new>
#include <stdexcept>
#include <utility>

#include "abi/orvan_exception.h"
#include "common/number_conversions.h"
#include "convert/wave_to_json.h"
#include "json/deep_walk.h"
#include "json/lifetime/copy_value.h"
#include "json/lifetime/take_apart.h"
#include "json/nesting_depth.h"
#include "waves/element_types.h"
#include "waves/numeric_wave_view.h"
#include "waves/wave_queries.h"
#include "waves/wave_types.h"

namespace zep {
namespace {

// Each empty object is an element of the array plus its map, a block of the document's arena,
// which takes its memory from the heap in chunks; 16 bytes to spare for the arena's rounding.
constexpr uint64_t kBytesPerEmptyObject = sizeof(Json) + sizeof(Json::object_t) + 16;
// No count is tried whose objects would need more than this: the allocator is never asked
// for a block no machine could give, whatever the count.
constexpr uint64_t kMaxEmptyObjectBytes = uint64_t{1} << 40;

[[noreturn]] void RefuseObjectCount(uint64_t count) {
  Raise(host_error::kNoMemory, "/OBJ=x object count {} can not be met: not enough memory.", count);
}

// Makes room for `count` more elements and finds out whether the memory for the objects'
// nodes can be had, before anything is appended: a count that cannot be met must not end
// half done or take the host down on the way.
void ReserveForEmptyObjects(Json::array_t& elements, uint64_t count) {
  if (count > kMaxEmptyObjectBytes / kBytesPerEmptyObject) RefuseObjectCount(count);
  const auto more = static_cast<std::size_t>(count);
  if (more > elements.max_size() - elements.size()) RefuseObjectCount(count);
  try {
    // Asked for at once and given back at once, before the array grows: a count refused
    // here leaves even the array's capacity as it was. Volatile, so the pair is not dropped.
    const std::size_t bytes = more * kBytesPerEmptyObject;
    void* volatile probe = ::operator new(bytes);
    ::operator delete(probe);
    elements.reserve(elements.size() + more);
  } catch (const std::bad_alloc&) {
    RefuseObjectCount(count);
  } catch (const std::length_error&) {
    RefuseObjectCount(count);
  }
}

void AppendEmptyObjects(Json& array, uint64_t count) {
  auto& elements = array.get_ref<Json::array_t&>();
  ReserveForEmptyObjects(elements, count);
  const std::size_t before = elements.size();
  try {
    for (uint64_t i = 0; i < count; ++i) elements.emplace_back(Json::value_t::object);
  } catch (const std::bad_alloc&) {
    elements.erase(elements.begin() + static_cast<std::ptrdiff_t>(before), elements.end());
    RefuseObjectCount(count);
  }
}

uint64_t ObjectCountOf(const NumberParam& count) {
  if (!count.ValueGiven()) return 1;
  const uint64_t n = NumberToUInt64(count.value, "Invalid object count value.");
  if (n == 0) Raise(host_error::kOutOfRange, "/OBJ=x object count must be at least 1.");
  return n;
}

}  // namespace

void AddWave(AddTarget& target, WaveHandle wave, int32_t significance) {
  if (wave == nullptr) Raise(host_error::kNullWaveParameter, "/WAVE parameter is null");
  // The wave's shape and type, asked once: the checks and the conversion see the same
  // answers.
  const NumericWaveView view(wave);
  if (view.DimensionCount() == 0) {
    Raise(ERR_CONVERSION, "Input wave for /WAVE has zero dimensions");
  }
  if ((view.Type() & wave_type::kComplex) != 0) {
    Raise(ERR_INVALID_TYPE, "Complex type for input wave not supported.");
  }
  // A wave whose elements have no JSON form (wave references, data folder references, codes
  // the module does not know) would arrive as empty arrays, its data silently dropped.
  if (view.Type() != wave_type::kText && !IsRealNumericType(view.Type())) {
    Raise(ERR_INVALID_TYPE, "Wave type {} for input wave not supported.", view.Type());
  }
  // Every dimension is one level of nesting, whatever the element type.
  CheckPlacement(target, static_cast<std::size_t>(view.DimensionCount()));
  // Built aside: a read that fails half way leaves no partial arrays in the document, and
  // they are taken apart, not left to the library's destructor, which would allocate.
  Json arrays(Json::value_t::array);
  const TakenApartOnExit dropped(arrays);
  FillArrayFromWave(arrays, view, significance);
  CommitValue(target, std::move(arrays));
}

void AddJoinedDocument(DocumentStore& store, std::size_t slot, AddTarget& target, double childId) {
  const std::size_t source = store.FindDocument(childId);
  if (target.overwrite && source == slot) {
    Raise(ERR_MEMBER_EXISTS,
          "The source and target json object is identical. This is not supported.");
  }
  // Copied before anything changes, so a document joined into itself contributes its
  // content from before the join.
  // A deep copy recurses once per level; deep sources are copied on a stack of their own. A
  // copy that runs out of memory part way leaves nothing behind (json/lifetime/copy_value.h).
  const std::size_t depthBound = store.DepthBound(source);
  Json copy = WalkDocument(
      depthBound, [&] { return CopyValue(std::as_const(store).DocumentAt(source), depthBound); });
  PlaceValue(target, std::move(copy), depthBound,
             "Can not join into target JSON topmost entity as it is not null or an array and "
             "/O was not specified.");
}

void AddEmptyObjects(AddTarget& target, const NumberParam& count) {
  const uint64_t n = ObjectCountOf(count);
  Json& container = *target.container;

  if (target.path.empty()) {
    if (RootActsAsNull(target)) {
      if (n != 1) {
        Raise(ERR_INVALID_TYPE,
              "Topmost json entity is \"null\". Only a single object can be added but "
              "multiple were specified.");
      }
      CheckPlacement(target, 1);
      CommitValue(target, Json::object());
    } else if (container.is_array()) {
      CheckPlacement(target, 1);
      AppendEmptyObjects(container, n);
    } else {
      Raise(ERR_MEMBER_EXISTS,
            "JSON topmost entity is not null or array and /O was not specified.");
    }
    return;
  }

  if (target.index) {
    if (n != 1) {
      Raise(ERR_INVALID_TYPE,
            "Only a single object can replace an array element but multiple objects were "
            "specified.");
    }
  } else if (container.is_object()) {
    if (n != 1) Raise(ERR_INVALID_TYPE, "Into a target object only a single object can be added.");
  } else if (container.is_null()) {
    // Unlike the other value flags, /OBJ does not turn a null parent into an object.
    Raise(ERR_INVALID_TYPE, "Anonymous objects can only be added to arrays.");
  }
  CheckPlacement(target, 1);
  if (!target.index && container.is_array()) {
    AppendEmptyObjects(container, n);
  } else {
    CommitValue(target, Json::object());
  }
}

}  // namespace zep
