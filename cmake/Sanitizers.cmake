# KRS_SANITIZE: empty, "address,undefined" or "thread". Applies to everything in the build, JUCE
# included, so that instrumented and uninstrumented code never mix.
set(KRS_SANITIZE "" CACHE STRING "Sanitizers to build with (address,undefined or thread)")

if(KRS_SANITIZE)
    add_compile_options(-fsanitize=${KRS_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
    add_link_options(-fsanitize=${KRS_SANITIZE})
endif()
