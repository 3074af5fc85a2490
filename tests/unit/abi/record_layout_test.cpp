// The host derives each operation's record layout from the template the module registered;
// it must agree, group by group, with the layouts the module's runners read.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <string>

#include "abi/host_abi.h"
#include "entry/module_constants.h"
#include "zephost.h"

namespace {

// Group offsets (given / value / word after the value, or the flag word alone) and the
// trailer, in record order.
const std::map<std::string, std::string>& Layouts() {
  static const std::map<std::string, std::string> layouts = {
      {"JSONZEP_AddValue",
       "/Z 0 / 4 / 12\n/Q 16 / 20 / 28\n/O 32\n/JOIN 36 / 40 / 48\n/OBJ 52 / 56 / 64\n"
       "/WAVE 68 / 72 / 80\n/L 84 / 88 / 96\n/B 100 / 104 / 112\n/I 116 / 120 / 128\n/N 132\n"
       "/S 136 / 140 / 148\n/T 152 / 156 / 164\n/V 168 / 172 / 180\njsonID 184 / 188 / 196\n"
       "jsonPath 200 / 204 / 212\ntrailer 216\n"},
      {"JSONZEP_GetValue",
       "/Z 0 / 4 / 12\n/Q 16 / 20 / 28\n/FREE 32\n/V 36\n/T 40\n/TWAV 44 / 48 / 312\n"
       "/WAVE 316 / 320 / 584\n/L 588 / 592 / 856\njsonID 860 / 864 / 872\n"
       "jsonPath 876 / 880 / 888\ntrailer 892\n"},
      {"JSONZEP_GetKeys",
       "/ESC 0 / 4 / 12\n/Z 16 / 20 / 28\n/Q 32 / 36 / 44\n/FREE 48\njsonID 52 / 56 / 64\n"
       "jsonPath 68 / 72 / 80\ndest 84 / 88 / 352\ntrailer 356\n"},
      {"JSONZEP_New", "/Z 0 / 4 / 12\n/Q 16 / 20 / 28\ntrailer 32\n"},
      {"JSONZEP_Release",
       "/Z 0 / 4 / 12\n/Q 16 / 20 / 28\n/A 32\njsonID 36 / 40 / 48\ntrailer 52\n"},
      {"JSONZEP_Remove",
       "/Z 0 / 4 / 12\n/Q 16 / 20 / 28\njsonID 32 / 36 / 44\njsonPath 48 / 52 / 60\ntrailer 64\n"},
      {"JSONZEP_GetType",
       "/Z 0 / 4 / 12\n/Q 16 / 20 / 28\njsonID 32 / 36 / 44\njsonPath 48 / 52 / 60\ntrailer 64\n"},
      {"JSONZEP_GetArraySize",
       "/Z 0 / 4 / 12\n/Q 16 / 20 / 28\njsonID 32 / 36 / 44\njsonPath 48 / 52 / 60\ntrailer 64\n"},
      {"JSONZEP_GetMaxArraySize",
       "/Z 0 / 4 / 12\n/Q 16 / 20 / 28\n/FREE 32\njsonID 36 / 40 / 48\njsonPath 52 / 56 / 64\n"
       "dest 68 / 72 / 336\ntrailer 340\n"},
      {"JSONZEP_Dump",
       "/Z 0 / 4 / 12\n/Q 16 / 20 / 28\n/IND 32 / 36 / 44\njsonID 48 / 52 / 60\ntrailer 64\n"},
      {"JSONZEP_Parse", "/Z 0 / 4 / 12\n/Q 16 / 20 / 28\njsonStr 32 / 36 / 44\ntrailer 48\n"},
      {"JSONZEP_AddTree",
       "/Z 0 / 4 / 12\n/Q 16 / 20 / 28\n/T 32 / 36 / 44\njsonID 48 / 52 / 60\n"
       "jsonPath 64 / 68 / 76\ntrailer 80\n"},
      {"JSONZEP_Version", "/Z 0 / 4 / 12\ntrailer 16\n"},
  };
  return layouts;
}

TEST(RecordLayout, HostDerivedLayoutsMatchTheRecordsTheModuleReads) {
  zephost::Host host;
  host.AttachModule(&ZEPMain);
  ASSERT_EQ(host.ZepMainResultWord(), 0);
  const auto& ops = host.Operations();
  // The host must see the operations in the order the operation-name resource lists them.
  ASSERT_EQ(ops.size(), zep::kOperationNames.size());
  for (size_t i = 0; i < ops.size(); ++i) {
    const auto& op = ops[i];
    SCOPED_TRACE(op.parsed.name);
    EXPECT_EQ(op.parsed.name, zep::kOperationNames[i]);
    EXPECT_EQ(op.options, 2);
    EXPECT_EQ(op.recordSize, op.parsed.RecordSize()) << "registered size";
    // The host names each value's type ("/JOIN 36 / 40 number / 48"); the table gives
    // offsets only.
    std::string layout =
        std::regex_replace(op.parsed.LayoutText(), std::regex(" [A-Za-z]+ /"), " /");
    if (!layout.empty() && layout.back() != '\n') layout += '\n';
    EXPECT_EQ(layout, Layouts().at(op.parsed.name));
  }
}

}  // namespace
