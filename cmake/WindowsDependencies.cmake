# What a Windows build made on Linux needs before anything else: the static MinGW libraries
# (tools/build-mingw-deps.sh, cached outside the tree), Debian's JUCE CMake package, which the
# sysroot restriction hides, and the form in which the build's own paths reach programs under Wine.

set(KRS_MINGW_PREFIX "" CACHE PATH
    "Folder with the MinGW builds of libjpeg, libpng, GoogleTest, Google Benchmark (empty: build or reuse the cached ones)")
if(NOT KRS_MINGW_PREFIX)
    execute_process(
        COMMAND bash "${PROJECT_SOURCE_DIR}/tools/build-mingw-deps.sh"
        OUTPUT_VARIABLE deps_output
        RESULT_VARIABLE deps_result
        OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT deps_result EQUAL 0)
        message(FATAL_ERROR "tools/build-mingw-deps.sh failed (${deps_result})")
    endif()
    string(REGEX REPLACE ".*\n" "" deps_prefix "${deps_output}")
    set(KRS_MINGW_PREFIX "${deps_prefix}" CACHE PATH "" FORCE)
endif()
message(STATUS "MinGW libraries: ${KRS_MINGW_PREFIX}")
list(APPEND CMAKE_FIND_ROOT_PATH "${KRS_MINGW_PREFIX}")
list(APPEND CMAKE_PREFIX_PATH "${KRS_MINGW_PREFIX}")

if(NOT JUCE_DIR)
    set(JUCE_DIR "/usr/lib/x86_64-linux-gnu/cmake/JUCE-7.0.5" CACHE PATH "Debian's JUCE CMake package")
endif()

# Wine shows the Linux file system as drive Z:, and JUCE on Windows takes only drive paths as
# absolute: paths compiled into the tests get this prefix.
set(KRS_TARGET_PATH_PREFIX "Z:")

# Every program and the plug-in's DLL carry the GCC runtime and zlib inside: the module must import
# system DLLs only, and the tests then run under Wine without MinGW's DLLs on the path. (Debian's
# JUCE links a bare `z`, which would otherwise pick zlib's DLL import library.)
add_link_options(-static)

# JUCE's image loaders: Debian's JUCE links its Linux system libraries only on Linux, so the
# Windows build links the static MinGW builds itself (see KRS_JUCE_IMAGE_LIBRARIES in Plugin.cmake).
add_library(krs_mingw_image_libraries INTERFACE)
target_include_directories(krs_mingw_image_libraries SYSTEM INTERFACE "${KRS_MINGW_PREFIX}/include")
target_link_libraries(krs_mingw_image_libraries INTERFACE
    "${KRS_MINGW_PREFIX}/lib/libpng16.a" "${KRS_MINGW_PREFIX}/lib/libjpeg.a" z)

# MinGW's GCC 12 at -O3 sees juce::HeapBlock's size arithmetic inlined into test code and warns of
# allocation sizes no path reaches (a false positive, which warnings-as-errors would make fatal).
add_compile_options(-Wno-alloc-size-larger-than)
