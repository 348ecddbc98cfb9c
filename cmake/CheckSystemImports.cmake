# cmake -DOBJDUMP=<objdump> -DMODULE=<dll> [-DEXPORTS=<name,...>] -P CheckSystemImports.cmake
# Fails unless every DLL the module imports ships with Windows itself (a user copies one file and
# nothing beside it), and, with EXPORTS, unless the module exports exactly those names.

cmake_minimum_required(VERSION 3.22)

set(system_dlls
    advapi32 comctl32 comdlg32 crypt32 d2d1 dwmapi dwrite dxgi gdi32 gdiplus imm32 iphlpapi kernel32
    msvcrt ole32 oleaut32 opengl32 rpcrt4 setupapi shell32 shlwapi user32 uxtheme version winhttp
    wininet winmm winspool ws2_32 wsock32)

execute_process(COMMAND "${OBJDUMP}" -p "${MODULE}" OUTPUT_VARIABLE dump RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "${OBJDUMP} cannot read ${MODULE}")
endif()

string(REGEX MATCHALL "DLL Name: [^\n]+" import_lines "${dump}")
if(NOT import_lines)
    message(FATAL_ERROR "no import table in ${MODULE}")
endif()
set(foreign "")
foreach(line IN LISTS import_lines)
    string(REGEX REPLACE "DLL Name: *" "" dll "${line}")
    string(STRIP "${dll}" dll)
    string(TOLOWER "${dll}" name)
    string(REGEX REPLACE "\\.dll$" "" name "${name}")
    # The API sets (api-ms-win-*) are Windows' own forwarding DLLs.
    if(NOT name IN_LIST system_dlls AND NOT name MATCHES "^api-ms-win-")
        list(APPEND foreign "${dll}")
    endif()
endforeach()
if(foreign)
    message(FATAL_ERROR "${MODULE} imports DLLs that Windows does not ship: ${foreign}")
endif()
message(STATUS "imports: ${import_lines}")

if(DEFINED EXPORTS)
    # objdump lists exports as "[ordinal] name" lines under the name pointer table.
    string(REGEX MATCH "\\[Ordinal/Name Pointer\\] Table[^\n]*\n(([ \t]+\\[ *[0-9]+\\] [^\n]+\n)+)" table "${dump}")
    # Brackets would upset CMake's lists: drop the "[ordinal] " prefixes first.
    string(REGEX REPLACE "[ \t]*\\[ *[0-9]+\\] " "" names "${CMAKE_MATCH_1}")
    string(REGEX MATCHALL "[A-Za-z_][A-Za-z0-9_@]*" exported "${names}")
    list(SORT exported)
    string(REPLACE "," ";" expected "${EXPORTS}")
    list(SORT expected)
    if(NOT exported STREQUAL expected)
        message(FATAL_ERROR "${MODULE} exports [${exported}], expected [${expected}]")
    endif()
    message(STATUS "exports: ${exported}")
endif()
