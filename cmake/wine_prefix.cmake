# SPDX-License-Identifier: Apache-2.0
# Makes a fresh Wine prefix at PREFIX (WINEPREFIX and the rest come from the environment).
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND wineboot --init RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "wineboot --init failed: ${rc}")
endif()
