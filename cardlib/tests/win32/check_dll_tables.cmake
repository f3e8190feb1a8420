# SPDX-License-Identifier: Apache-2.0
# objdump -p of DLL: a 32-bit DLL that exports exactly the five functions, undecorated, under
# their ordinals, and imports nothing but DLLs that come with Windows.
execute_process(COMMAND ${OBJDUMP} -p ${DLL} OUTPUT_VARIABLE dump RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${OBJDUMP} -p ${DLL} failed")
endif()

set(errors "")
if(NOT dump MATCHES "file format pei-i386")
    string(APPEND errors "not a 32-bit x86 DLL\n")
endif()

if(NOT dump MATCHES "Ordinal Base ([0-9]+)")
    message(FATAL_ERROR "no export table in ${DLL}")
endif()
set(base ${CMAKE_MATCH_1})

# Every entry of the address table, and every name with its ordinal (table index + base).
string(REGEX MATCHALL "\\+base\\[ *[0-9]+\\]" addresses "${dump}")
list(LENGTH addresses address_count)
string(REGEX MATCH "\\[Ordinal/Name Pointer\\] Table\n(([\t ]+\\[ *[0-9]+\\] [^\n]+\n)*)" names "${dump}")
string(REGEX MATCHALL "\\[ *[0-9]+\\] [^\n]+" name_entries "${CMAKE_MATCH_1}")
set(exports "")
foreach(entry IN LISTS name_entries)
    string(REGEX MATCH "\\[ *([0-9]+)\\] (.+)" _ "${entry}")
    math(EXPR ordinal "${CMAKE_MATCH_1} + ${base}")
    list(APPEND exports "${CMAKE_MATCH_2}@${ordinal}")
endforeach()
set(expected vbCardAdr@1 vbDMXStart@2 vbDMXStop@3 vbRByte@4 vbWByte@5)
if(NOT exports STREQUAL expected OR NOT address_count EQUAL 5)
    string(APPEND errors "exports are [${exports}] with ${address_count} addresses; expected [${expected}]\n")
endif()

string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${dump}")
foreach(import IN LISTS imports)
    string(REPLACE "DLL Name: " "" dll "${import}")
    string(TOLOWER "${dll}" dll)
    if(NOT dll MATCHES "^(kernel32|advapi32|msvcrt)\\.dll$")
        string(APPEND errors "imports ${dll}, which Windows does not ship\n")
    endif()
endforeach()

if(errors)
    message(FATAL_ERROR "${DLL}:\n${errors}")
endif()
message(STATUS "exports: ${exports}; imports: ${imports}")
