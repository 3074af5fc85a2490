// Record layouts that zephost derives from command templates.
#include <gtest/gtest.h>

#include "template.h"

namespace {

// One command template with the record size and, where given, the layout text expected from
// parsing it.
struct LayoutCase {
  const char* text;
  // Bytes of the whole record, with the 16 bytes of the trailer counted in.
  int64_t size;
  // One line for each flag or parameter in template order: its name, the offset of the word saying
  // it was given, the offset and type of its value, the offset of the word for a written value. A
  // flag that takes no value has just the first offset.
  const char* layout;  // empty: size only
};

// The fields are packed without padding, so 8-byte values start at offsets such as 4 or 20. A bare
// flag takes 4 bytes, a number, string or wave group 4 + 8 + 4 = 16, a DataFolderAndName group 4 +
// 264 + 4 = 272. For JSONZEP_Release, /Z and /Q end at 32, /A at 36, jsonID at 52, and the trailer
// brings the size to 68.
const LayoutCase kCases[] = {
    {"JSONZEP_AddValue /Z[=number:ZIn] /Q[=number:QIn] /O /JOIN=number:childID /OBJ[=number:objIn] "
     "/WAVE=wave:waveIn /L=wave:waveInI64 /B=number:boolIn /I=number:intIn /N /S=number:sigIn "
     "/T=string:stringIn /V=number:numIn number:jsonID, string:jsonPath",
     232,
     "/Z 0 / 4 number / 12\n/Q 16 / 20 number / 28\n/O 32\n/JOIN 36 / 40 number / 48\n"
     "/OBJ 52 / 56 number / 64\n/WAVE 68 / 72 wave / 80\n/L 84 / 88 wave / 96\n"
     "/B 100 / 104 number / 112\n/I 116 / 120 number / 128\n/N 132\n/S 136 / 140 number / 148\n"
     "/T 152 / 156 string / 164\n/V 168 / 172 number / 180\njsonID 184 / 188 number / 196\n"
     "jsonPath 200 / 204 string / 212\ntrailer 216\n"},
    {"JSONZEP_GetValue /Z[=number:ZIn] /Q[=number:QIn] /FREE /V /T "
     "/TWAV=DataFolderAndName:{destText, "
     "text} /WAVE=DataFolderAndName:{dest, real} /L=DataFolderAndName:{destI64, real} "
     "number:jsonID, "
     "string:jsonPath",
     908,
     "/Z 0 / 4 number / 12\n/Q 16 / 20 number / 28\n/FREE 32\n/V 36\n/T 40\n"
     "/TWAV 44 / 48 DataFolderAndName / 312\n/WAVE 316 / 320 DataFolderAndName / 584\n"
     "/L 588 / 592 DataFolderAndName / 856\njsonID 860 / 864 number / 872\n"
     "jsonPath 876 / 880 string / 888\ntrailer 892\n"},
    {"JSONZEP_GetKeys /ESC=[number:escape] /Z[=number:ZIn] /Q[=number:QIn] /FREE number:jsonID, "
     "string:jsonPath, DataFolderAndName:{dest, text}",
     372,
     "/ESC 0 / 4 number / 12\n/Z 16 / 20 number / 28\n/Q 32 / 36 number / 44\n/FREE 48\n"
     "jsonID 52 / 56 number / 64\njsonPath 68 / 72 string / 80\n"
     "dest 84 / 88 DataFolderAndName / 352\ntrailer 356\n"},
    {"JSONZEP_New /Z[=number:ZIn] /Q[=number:QIn]", 48, ""},
    {"JSONZEP_Release /Z[=number:ZIn] /Q[=number:QIn] /A [number:jsonID]", 68,
     "/Z 0 / 4 number / 12\n/Q 16 / 20 number / 28\n/A 32\njsonID 36 / 40 number / 48\ntrailer "
     "52\n"},
    {"JSONZEP_Remove /Z[=number:ZIn] /Q[=number:QIn] number:jsonID, string:jsonPath", 80, ""},
    {"JSONZEP_GetType /Z[=number:ZIn] /Q[=number:QIn] number:jsonID, string:jsonPath", 80, ""},
    {"JSONZEP_GetArraySize /Z[=number:ZIn] /Q[=number:QIn] number:jsonID, string:jsonPath", 80, ""},
    {"JSONZEP_GetMaxArraySize /Z[=number:ZIn] /Q[=number:QIn] /FREE number:jsonID, "
     "string:jsonPath, "
     "DataFolderAndName:{dest, real}",
     356, ""},
    {"JSONZEP_Dump /Z[=number:ZIn] /Q[=number:QIn] /IND=number:indent number:jsonID", 80, ""},
    {"JSONZEP_Parse /Z[=number:ZIn] /Q[=number:QIn] string:jsonStr", 64,
     "/Z 0 / 4 number / 12\n/Q 16 / 20 number / 28\njsonStr 32 / 36 string / 44\ntrailer 48\n"},
    {"JSONZEP_AddTree /Z[=number:ZIn] /Q[=number:QIn] /T=number:type number:jsonID, "
     "string:jsonPath",
     96, ""},
    {"JSONZEP_Version /Z[=number:ZIn]", 32, "/Z 0 / 4 number / 12\ntrailer 16\n"},
};

TEST(TemplateLayout, MatchesTheRecordsOfEveryOperation) {
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    zephost::Template t = zephost::ParseTemplate(c.text);
    EXPECT_EQ(t.RecordSize(), c.size);
    // The test reads the first character, so a case without a layout needs "" and not a null
    // pointer.
    if (*c.layout) {
      EXPECT_EQ(t.LayoutText(), c.layout);
    }
  }
}

TEST(TemplateLayout, FlagForms) {
  zephost::Template t = zephost::ParseTemplate(
      "JSONZEP_GetKeys /ESC=[number:escape] /Z[=number:ZIn] /FREE /JOIN=number:childID [string:s]");
  // Fatal on a mismatch, because the lines below index the groups up to 4.
  ASSERT_EQ(t.groups.size(), 5u);
  // The place of the bracket decides the form: after the equals sign here, around it for /Z in the
  // next check.
  EXPECT_EQ(t.groups[0].form, zephost::FlagForm::kOptionalParam);
  EXPECT_EQ(t.groups[1].form, zephost::FlagForm::kOptionalValue);
  EXPECT_EQ(t.groups[2].form, zephost::FlagForm::kAlone);
  EXPECT_EQ(t.groups[3].form, zephost::FlagForm::kRequiredValue);
  // Main parameters follow the flags in the same list; brackets around the whole parameter make it
  // optional.
  EXPECT_TRUE(t.groups[4].optional);
  EXPECT_EQ(t.groups[4].type, zephost::ParamType::kString);
  // The template spells it /FREE, so the lookup must ignore case.
  EXPECT_NE(t.FindFlag("free"), nullptr);
}

TEST(TemplateLayout, RefusesTextOutsideTheLanguage) {
  // In order: no text, an unclosed bracket, an unknown type, no comma between main parameters, a
  // destination kind other than real or text, a flag without a name.
  for (const char* bad : {"", "OP /Z[=number:ZIn", "OP /Z=float:x", "OP number:x string:y",
                          "OP DataFolderAndName:{dest, complex}", "OP /=number:x"}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(zephost::ParseTemplate(bad), zephost::TemplateError);
  }
}

}  // namespace
