/*
 * Builds at compile time the fixed list that ties each host command template to its output
 * variables, record size and entry function. Entry makes a row from a record type, a body and a
 * document access, and so instantiates the OperationRunner that casts the host's void* to that
 * record and runs the body under that access. StartModule registers the rows in order through
 * OperationTable, and a static_assert stops the build when a row is out of step with
 * kOperationNames.
 */
#include "entry/operation_table.h"

#include <cstddef>
#include <string_view>

#include "entry/operation_runner.h"
#include "operations/bodies.h"

namespace zep {
namespace {

// Reading operations share the lock of the document they find with other readers; changing
// ones, and those that make or release documents, hold it alone.
constexpr DocumentAccess kReads = DocumentAccess::kShared;
// Nothing here ties the choice to what a body does: one that changes its document but is listed
// with kReads would run beside readers.
constexpr DocumentAccess kChanges = DocumentAccess::kAlone;

template <typename Record, void (*Body)(DocumentStore&, Record&), DocumentAccess Access>
constexpr OperationEntry Entry(const char* templ, const char* numericVars, const char* stringVars) {
  // The size comes from the same type the runner casts to, so those two cannot drift apart. The
  // template text is not compared with the record's fields, so change both together.
  return {templ, numericVars, stringVars, static_cast<int32_t>(sizeof(Record)),
          &OperationRunner<Record, Body, Access>};
}

// A row too many does not compile. A row too few leaves a null commandTemplate at the end, which
// the order check below cannot evaluate as a constant, so the build fails too.
constexpr std::array<OperationEntry, kOperationNames.size()> kTable{{
    Entry<AddValueRecord, BodyAddValue, kChanges>(
        "JSONZEP_AddValue /Z[=number:ZIn] /Q[=number:QIn] /O /JOIN=number:childID "
        "/OBJ[=number:objIn] /WAVE=wave:waveIn /L=wave:waveInI64 /B=number:boolIn "
        "/I=number:intIn /N /S=number:sigIn /T=string:stringIn /V=number:numIn number:jsonID, "
        "string:jsonPath",
        "V_flag;", ""),
    Entry<GetValueRecord, BodyGetValue, kReads>(
        "JSONZEP_GetValue /Z[=number:ZIn] /Q[=number:QIn] /FREE /V /T "
        "/TWAV=DataFolderAndName:{destText, text} /WAVE=DataFolderAndName:{dest, real} "
        "/L=DataFolderAndName:{destI64, real} number:jsonID, string:jsonPath",
        "V_flag;V_Value;", "S_Value;"),
    Entry<GetKeysRecord, BodyGetKeys, kReads>(
        "JSONZEP_GetKeys /ESC=[number:escape] /Z[=number:ZIn] /Q[=number:QIn] /FREE "
        "number:jsonID, string:jsonPath, DataFolderAndName:{dest, text}",
        "V_flag;", ""),
    Entry<NewRecord, BodyNew, kChanges>("JSONZEP_New /Z[=number:ZIn] /Q[=number:QIn]",
                                        "V_flag;V_Value;", ""),
    Entry<ReleaseRecord, BodyRelease, kChanges>(
        "JSONZEP_Release /Z[=number:ZIn] /Q[=number:QIn] /A [number:jsonID]", "V_flag;", ""),
    Entry<PathRecord, BodyRemove, kChanges>(
        "JSONZEP_Remove /Z[=number:ZIn] /Q[=number:QIn] number:jsonID, string:jsonPath", "V_flag;",
        ""),
    Entry<PathRecord, BodyGetType, kReads>(
        "JSONZEP_GetType /Z[=number:ZIn] /Q[=number:QIn] number:jsonID, string:jsonPath",
        "V_flag;V_Value;", ""),
    Entry<PathRecord, BodyGetArraySize, kReads>(
        "JSONZEP_GetArraySize /Z[=number:ZIn] /Q[=number:QIn] number:jsonID, string:jsonPath",
        "V_flag;V_Value;", ""),
    Entry<GetMaxArraySizeRecord, BodyGetMaxArraySize, kReads>(
        "JSONZEP_GetMaxArraySize /Z[=number:ZIn] /Q[=number:QIn] /FREE number:jsonID, "
        "string:jsonPath, DataFolderAndName:{dest, real}",
        "V_flag;", ""),
    Entry<DumpRecord, BodyDump, kReads>(
        "JSONZEP_Dump /Z[=number:ZIn] /Q[=number:QIn] /IND=number:indent number:jsonID", "V_flag;",
        "S_Value;"),
    Entry<ParseRecord, BodyParse, kChanges>(
        "JSONZEP_Parse /Z[=number:ZIn] /Q[=number:QIn] string:jsonStr", "V_flag;V_Value;", ""),
    Entry<AddTreeRecord, BodyAddTree, kChanges>(
        "JSONZEP_AddTree /Z[=number:ZIn] /Q[=number:QIn] /T=number:type number:jsonID, "
        "string:jsonPath",
        "V_flag;", ""),
    Entry<VersionRecord, BodyVersion, kReads>("JSONZEP_Version /Z[=number:ZIn]", "V_flag;",
                                              "S_Value;"),
}};

// Each template names its operation first; the host registers the names in the order of the
// operation-name resource, so the table must follow it entry by entry.
constexpr bool FollowsTheResourceOrder() {
  for (std::size_t i = 0; i < kTable.size(); ++i) {
    const std::string_view templ = kTable[i].commandTemplate;
    const std::string_view name = kOperationNames[i];
    if (templ.substr(0, name.size()) != name) return false;
    // A matching prefix is not enough: the name JSONZEP_Get would also fit JSONZEP_GetValue, where
    // the next character is V and not a space. The size test comes first to keep the index in
    // range for a template that is only a name.
    if (templ.size() > name.size() && templ[name.size()] != ' ') return false;
  }
  return true;
}
static_assert(FollowsTheResourceOrder(),
              "the operation table and module_resources.cmake list the operations differently");

}  // namespace

// The table is a compile-time constant with static storage, so the reference and its string
// pointers hold as long as the module is loaded.
const std::array<OperationEntry, kOperationNames.size()>& OperationTable() { return kTable; }

}  // namespace zep
