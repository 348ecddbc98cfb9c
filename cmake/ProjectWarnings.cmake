# Warnings are errors on the project's own code only. JUCE's module sources are compiled inside the
# plug-in's own static library, so a target-wide flag would hit them too: JUCE targets mark only
# their own files with krs_own_sources(), and JUCE's headers are included as system headers.

set(KRS_WARNING_FLAGS -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wcast-align
                      -Wunused -Woverloaded-virtual -Wnull-dereference -Wdouble-promotion
                      -Wformat=2 -Wimplicit-fallthrough)

# Every preset keeps this on, the clang-built fuzz targets included; off is for trying a new compiler.
option(KRS_WARNINGS_AS_ERRORS "Treat warnings in the project's own code as errors" ON)
if(KRS_WARNINGS_AS_ERRORS)
    list(APPEND KRS_WARNING_FLAGS -Werror)
endif()

# For targets made only of the project's own sources (engine, tests, tools).
function(krs_enable_warnings target)
    target_compile_options(${target} PRIVATE ${KRS_WARNING_FLAGS})
endfunction()

# For JUCE-based targets: adds the project's sources with warnings as errors, leaving JUCE's own
# module sources in the same target untouched.
function(krs_own_sources target)
    target_sources(${target} PRIVATE ${ARGN})
    set_source_files_properties(${ARGN} TARGET_DIRECTORY ${target}
                                PROPERTIES COMPILE_OPTIONS "${KRS_WARNING_FLAGS}")
endfunction()
