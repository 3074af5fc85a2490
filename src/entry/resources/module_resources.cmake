# The module's resources, defined once. The build makes from this table the resource script
# of the Windows DLL and, in the native build, a read-only section ".zep_rsrc" of the module
# file holding the same error-text bytes, so that a host shows the same texts on both
# platforms. Texts are plain ASCII without quotes or backslashes.

# Every resource is in the US English language block and, unless noted, has the number 1100.
set(ZEP_RESOURCE_LANGUAGE 1033)
set(ZEP_RESOURCE_ID 1100)

# The lowest host version (times 100) that ZEPMain accepts. The module-information resource,
# the text of ERR_OLD_HOST and the module's own check (through the header the build makes
# from this table) all take it from here.
set(ZEP_LOWEST_HOST_VERSION 800)
math(EXPR zep_lowest_major "${ZEP_LOWEST_HOST_VERSION} / 100")
math(EXPR zep_lowest_minor "${ZEP_LOWEST_HOST_VERSION} % 100")
string(LENGTH "${zep_lowest_minor}" zep_minor_digits)
if(zep_minor_digits EQUAL 1)
  set(zep_lowest_minor "0${zep_lowest_minor}")
endif()

# "STR#": the host shows, for an own result code c, text number c - 10000 of this list.
set(ZEP_ERROR_TEXTS
  "Json ZEP requires Orvan ${zep_lowest_major}.${zep_lowest_minor} or later."  # 10001 ERR_OLD_HOST
  "An unhandled C++ exception occurred."                         # 10002 ERR_UNHANDLED_EXCEPTION
  "A C++ exception occurred."                                    # 10003 ERR_INTERNAL_EXCEPTION
  "ASSERTion encountered."                                       # 10004 ERR_ASSERTION
  "Invalid JSON id."                                             # 10005 ERR_INVALID_JSON_ID
  "Could not create object in path."                             # 10006 ERR_CANNOT_CREATE_IN_PATH
  "Exactly one input value of either type /A /B /I /N /T or /V must be specified."  # 10007
  "JSON member object already exists"                            # 10008 ERR_MEMBER_EXISTS
  "Error when parsing string to JSON"                            # 10009 ERR_PARSE_FAILED
  "Dumping JSON to string failed (This may happen if a string in a json value is not UTF8 encoded)"  # 10010
  "Invalid type specified."                                      # 10011 ERR_INVALID_TYPE
  "Can not convert value to requested type."                     # 10012 ERR_CONVERSION
)

# "ZEPC": the operations in the order ZEPMain registers them, each name followed by this word.
# The module's operation table is checked against this list when it is compiled.
set(ZEP_OPERATION_NAMES
  JSONZEP_AddValue JSONZEP_GetValue JSONZEP_GetKeys JSONZEP_New JSONZEP_Release
  JSONZEP_Remove JSONZEP_GetType JSONZEP_GetArraySize JSONZEP_GetMaxArraySize JSONZEP_Dump
  JSONZEP_Parse JSONZEP_AddTree JSONZEP_Version)
set(ZEP_OPERATION_WORD 0x8070)

# "ZEPF" is empty (no functions for the host's language). "ZEPI": five 16-bit words; the
# last is the lowest host version that ZEPMain accepts.
set(ZEP_INFO_WORDS 4 0 2 0 ${ZEP_LOWEST_HOST_VERSION})

# The version block (type 16, number 1).
set(ZEP_FILE_VERSION 1 0 0 1)
set(ZEP_PRODUCT_VERSION 6 0 0 1)
set(ZEP_VERSION_BLOCK "040904b0")
set(ZEP_VERSION_TRANSLATION 0x0409 0x04b0)
set(ZEP_VERSION_KEYS
  Comments CompanyName FileDescription FileVersion InternalName LegalCopyright
  OriginalFilename ProductName ProductVersion)
set(ZEP_VERSION_Comments "Json ZEP is an Orvan Pro extension.")
set(ZEP_VERSION_CompanyName "JSON ZEP project")
set(ZEP_VERSION_FileDescription "Json ZEP is an Orvan Pro extension.")
set(ZEP_VERSION_FileVersion "1, 0, 0, 1")
set(ZEP_VERSION_InternalName "Json ZEP")
set(ZEP_VERSION_LegalCopyright "Copyright (C) the JSON ZEP project contributors")
set(ZEP_VERSION_OriginalFilename "Json.zep")
set(ZEP_VERSION_ProductName "Orvan Pro Json ZEP")
set(ZEP_VERSION_ProductVersion "6, 0, 0, 1")

# The manifest (type 24, number 2): the module asks for no elevation.
set(ZEP_MANIFEST_FILE ${CMAKE_CURRENT_LIST_DIR}/json_zep.manifest)
