// The host derives each operation's record layout from the template the module registered;
// it must agree, group by group, with the record types the module's runners read.
#include <gtest/gtest.h>

#include <cstddef>
#include <map>
#include <regex>
#include <string>

#include "abi/host_abi.h"
#include "abi/records.h"
#include "entry/module_constants.h"
#include "zephost.h"

namespace {

// One line per group, as the host's layout text writes it: "/Z 0 / 4 / 12" for a flag with a
// value or a main parameter (given word, value, word after the value), "/O 32" for a flag
// alone. The offsets come from the record types the runners read.
std::string GroupLine(const char* name, size_t given) {
  return std::string(name) + " " + std::to_string(given) + "\n";
}
std::string GroupLine(const char* name, size_t given, size_t value, size_t word) {
  return std::string(name) + " " + std::to_string(given) + " / " + std::to_string(value) + " / " +
         std::to_string(word) + "\n";
}

// The member arguments name fields, so they cannot be parenthesised.
// NOLINTBEGIN(bugprone-macro-parentheses)
#define FLAG(member, name) GroupLine(name, offsetof(R, member))
#define GROUP(member, name) \
  GroupLine(name, offsetof(R, member.given), offsetof(R, member.value), offsetof(R, member.word))
// NOLINTEND(bugprone-macro-parentheses)

struct ModuleLayout {
  std::string text;  // the groups, then "trailer N"
  size_t size;       // of the record type
};

template <typename R>
ModuleLayout LayoutOf(const std::string& groups) {
  return {groups + "trailer " + std::to_string(offsetof(R, trailer)) + "\n", sizeof(R)};
}

ModuleLayout PathLayout() {
  using R = zep::PathRecord;
  return LayoutOf<R>(GROUP(z, "/Z") + GROUP(q, "/Q") + GROUP(jsonId, "jsonID") +
                     GROUP(jsonPath, "jsonPath"));
}

std::map<std::string, ModuleLayout> ModuleLayouts() {
  std::map<std::string, ModuleLayout> layouts;
  {
    using R = zep::AddValueRecord;
    layouts["JSONZEP_AddValue"] = LayoutOf<R>(
        GROUP(z, "/Z") + GROUP(q, "/Q") + FLAG(o, "/O") + GROUP(join, "/JOIN") +
        GROUP(obj, "/OBJ") + GROUP(wave, "/WAVE") + GROUP(waveI64, "/L") + GROUP(boolIn, "/B") +
        GROUP(intIn, "/I") + FLAG(n, "/N") + GROUP(sig, "/S") + GROUP(text, "/T") +
        GROUP(num, "/V") + GROUP(jsonId, "jsonID") + GROUP(jsonPath, "jsonPath"));
  }
  {
    using R = zep::GetValueRecord;
    layouts["JSONZEP_GetValue"] =
        LayoutOf<R>(GROUP(z, "/Z") + GROUP(q, "/Q") + FLAG(free, "/FREE") + FLAG(v, "/V") +
                    FLAG(t, "/T") + GROUP(twav, "/TWAV") + GROUP(wave, "/WAVE") + GROUP(l, "/L") +
                    GROUP(jsonId, "jsonID") + GROUP(jsonPath, "jsonPath"));
  }
  {
    using R = zep::GetKeysRecord;
    layouts["JSONZEP_GetKeys"] =
        LayoutOf<R>(GROUP(esc, "/ESC") + GROUP(z, "/Z") + GROUP(q, "/Q") + FLAG(free, "/FREE") +
                    GROUP(jsonId, "jsonID") + GROUP(jsonPath, "jsonPath") + GROUP(dest, "dest"));
  }
  {
    using R = zep::NewRecord;
    layouts["JSONZEP_New"] = LayoutOf<R>(GROUP(z, "/Z") + GROUP(q, "/Q"));
  }
  {
    using R = zep::ReleaseRecord;
    layouts["JSONZEP_Release"] =
        LayoutOf<R>(GROUP(z, "/Z") + GROUP(q, "/Q") + FLAG(all, "/A") + GROUP(jsonId, "jsonID"));
  }
  layouts["JSONZEP_Remove"] = PathLayout();
  layouts["JSONZEP_GetType"] = PathLayout();
  layouts["JSONZEP_GetArraySize"] = PathLayout();
  {
    using R = zep::GetMaxArraySizeRecord;
    layouts["JSONZEP_GetMaxArraySize"] =
        LayoutOf<R>(GROUP(z, "/Z") + GROUP(q, "/Q") + FLAG(free, "/FREE") +
                    GROUP(jsonId, "jsonID") + GROUP(jsonPath, "jsonPath") + GROUP(dest, "dest"));
  }
  {
    using R = zep::DumpRecord;
    layouts["JSONZEP_Dump"] =
        LayoutOf<R>(GROUP(z, "/Z") + GROUP(q, "/Q") + GROUP(ind, "/IND") + GROUP(jsonId, "jsonID"));
  }
  {
    using R = zep::ParseRecord;
    layouts["JSONZEP_Parse"] =
        LayoutOf<R>(GROUP(z, "/Z") + GROUP(q, "/Q") + GROUP(jsonStr, "jsonStr"));
  }
  {
    using R = zep::AddTreeRecord;
    layouts["JSONZEP_AddTree"] = LayoutOf<R>(GROUP(z, "/Z") + GROUP(q, "/Q") + GROUP(type, "/T") +
                                             GROUP(jsonId, "jsonID") + GROUP(jsonPath, "jsonPath"));
  }
  {
    using R = zep::VersionRecord;
    layouts["JSONZEP_Version"] = LayoutOf<R>(GROUP(z, "/Z"));
  }
  return layouts;
}

#undef FLAG
#undef GROUP

TEST(RecordLayout, HostDerivedLayoutsMatchTheRecordsTheModuleReads) {
  zephost::Host host;
  host.AttachModule(&ZEPMain);
  ASSERT_EQ(host.ZepMainResultWord(), 0);
  const auto& ops = host.Operations();
  const auto layouts = ModuleLayouts();
  // The host must see the operations in the order the operation-name resource lists them.
  ASSERT_EQ(ops.size(), zep::kOperationNames.size());
  EXPECT_EQ(layouts.size(), ops.size()) << "a record type for every operation, no more";
  for (size_t i = 0; i < ops.size(); ++i) {
    const auto& op = ops[i];
    SCOPED_TRACE(op.parsed.name);
    EXPECT_EQ(op.parsed.name, zep::kOperationNames[i]);
    EXPECT_EQ(op.options, 2);
    EXPECT_EQ(op.recordSize, op.parsed.RecordSize()) << "registered size";
    ASSERT_EQ(layouts.count(op.parsed.name), 1u);
    const ModuleLayout& module = layouts.at(op.parsed.name);
    EXPECT_EQ(static_cast<size_t>(op.recordSize), module.size) << "size of the record type";
    // The host names each value's type ("/JOIN 36 / 40 number / 48"); the record types give
    // offsets only.
    std::string layout =
        std::regex_replace(op.parsed.LayoutText(), std::regex(" [A-Za-z]+ /"), " /");
    if (!layout.empty() && layout.back() != '\n') layout += '\n';
    EXPECT_EQ(layout, module.text);
  }
}

}  // namespace
