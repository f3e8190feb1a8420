# SPDX-License-Identifier: Apache-2.0
# Runs the same call sequence through the Linux library (LINUX_PROGRAM) and the DLL under Wine
# (WINDOWS_PROGRAM, in WINDOWS_DIR), each tracing to a file that already holds a line, and
# requires the same results and byte for byte the same traces.
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")
set(earlier "a line from an earlier run\n")
file(WRITE "${WORK_DIR}/linux.trace" "${earlier}")
file(WRITE "${WORK_DIR}/windows.trace" "${earlier}")

# The Linux library on a card bus of its own: the empty bus the DLL sees, whatever cards the
# user has plugged in (a card at login, say).
string(MD5 bus "${WORK_DIR}")
string(SUBSTRING "${bus}" 0 12 bus)
execute_process(COMMAND ${CMAKE_COMMAND} -E env "KVTDMX32_TRACE=${WORK_DIR}/linux.trace"
                        "KVTCARD_BUS=win32-compare-${bus}" ${LINUX_PROGRAM}
                OUTPUT_VARIABLE linux_results RESULT_VARIABLE linux_rc)
execute_process(COMMAND ${CMAKE_COMMAND} -E env "KVTDMX32_TRACE=${WORK_DIR}/windows.trace"
                        ${WINE} ${WINDOWS_PROGRAM}
                WORKING_DIRECTORY "${WINDOWS_DIR}"
                OUTPUT_VARIABLE windows_results RESULT_VARIABLE windows_rc)
if(NOT linux_rc EQUAL 0 OR NOT windows_rc EQUAL 0)
    message(FATAL_ERROR "the call sequence failed: Linux ${linux_rc}, Windows ${windows_rc}")
endif()
if(NOT linux_results STREQUAL windows_results)
    message(FATAL_ERROR "results differ\nLinux:\n${linux_results}\nWindows:\n${windows_results}")
endif()

file(READ "${WORK_DIR}/linux.trace" linux_trace)
file(READ "${WORK_DIR}/windows.trace" windows_trace)
string(LENGTH "${earlier}" earlier_length)
string(LENGTH "${linux_trace}" linux_length)
if(linux_length LESS_EQUAL earlier_length)
    message(FATAL_ERROR "the Linux library wrote no trace")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files "${WORK_DIR}/linux.trace"
                        "${WORK_DIR}/windows.trace" RESULT_VARIABLE differ)
if(differ)
    message(FATAL_ERROR "the traces differ\nLinux:\n${linux_trace}\nWindows:\n${windows_trace}")
endif()
