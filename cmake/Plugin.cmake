# The plug-in target. `KRS6X` is the shared static library of the plug-in's code (JUCE's
# "shared code" target); `KRS6X_VST3` wraps it in JUCE's VST3 client. Tests and tools link
# `KRS6X` through krs_use_plugin_code(), so they never recompile JUCE and never drift from what ships.

if(NOT TARGET juce::juce_core)
    find_package(JUCE 7.0.5 CONFIG REQUIRED)
endif()

# The JUCE settings every JUCE build of the project shares: the plug-in's shared code and the VST3
# host of the tests and tools. Each adds only what is its own.
add_library(krs_juce_definitions INTERFACE)
target_compile_definitions(krs_juce_definitions INTERFACE
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0
    # Debian's JUCE drops its bundled Ogg Vorbis and FLAC sources; nothing here reads compressed audio.
    JUCE_USE_OGGVORBIS=0
    JUCE_USE_FLAC=0
    # The preset manager's save and open dialogs are modal and synchronous.
    JUCE_MODAL_LOOPS_PERMITTED=1)

# libpng and libjpeg for JUCE's image loaders (Debian's JUCE leaves its bundled copies out).
if(TARGET krs_mingw_image_libraries)
    set(KRS_JUCE_IMAGE_LIBRARIES krs_mingw_image_libraries)
else()
    set(KRS_JUCE_IMAGE_LIBRARIES juce::pkgconfig_JUCE_IMG_LINUX_DEPS)
endif()

# AAX is listed for builds where the AAX SDK exists; JUCE drops it on Linux. On Windows and macOS
# JUCE stops without the SDK (juce_set_aax_sdk_path), so there the module is VST3 alone.
set(krs_plugin_formats VST3 AAX)
if((WIN32 OR APPLE) AND NOT TARGET juce_aax_sdk)
    set(krs_plugin_formats VST3)
endif()

juce_add_plugin(KRS6X
    PRODUCT_NAME "KRS6X"
    DESCRIPTION "KRS6X"
    COMPANY_NAME "Corvalen"
    COMPANY_WEBSITE "https://www.corvalen.audio"
    COMPANY_EMAIL ""
    PLUGIN_MANUFACTURER_CODE Manu
    PLUGIN_CODE KRSQ
    VERSION ${PROJECT_VERSION}
    IS_SYNTH FALSE
    NEEDS_MIDI_INPUT TRUE
    NEEDS_MIDI_OUTPUT FALSE
    IS_MIDI_EFFECT FALSE
    EDITOR_WANTS_KEYBOARD_FOCUS FALSE
    COPY_PLUGIN_AFTER_BUILD FALSE
    VST3_CATEGORIES Fx Analyzer
    AAX_IDENTIFIER audio.corvalen.KRS6X
    AAX_CATEGORY ePlugInCategory_Dynamics ePlugInCategory_Harmonic
    FORMATS ${krs_plugin_formats})

target_link_libraries(KRS6X PUBLIC krs_juce_definitions)
target_compile_definitions(KRS6X PUBLIC
    JUCE_VST3_CAN_REPLACE_VST2=0
    # Assertions are logged in debug and test builds, where the tests turn them into failures; a
    # release build has none, so no host's audio thread writes assertion lines.
    $<$<NOT:$<CONFIG:Release>>:JUCE_LOG_ASSERTIONS=1>)

target_link_libraries(KRS6X
    PRIVATE
        juce::juce_audio_utils
        juce::juce_dsp
    PUBLIC
        juce::juce_recommended_config_flags)
if(TARGET krs_mingw_image_libraries)
    target_link_libraries(KRS6X PUBLIC krs_mingw_image_libraries)
endif()

# Link-time optimisation for the shipped module alone. The shared code keeps ordinary object code
# beside its LTO form (fat objects), so the tests and tools that link it link as usual, in parallel.
# Not with MinGW: its linker meets the same inline functions both as LTO code and as COMDAT
# sections and reports them as defined twice.
if(NOT MINGW)
    target_compile_options(KRS6X PRIVATE $<$<CONFIG:Release>:-flto -ffat-lto-objects>)
    target_compile_options(KRS6X_VST3 PRIVATE $<$<CONFIG:Release>:-flto>)
    target_link_options(KRS6X_VST3 PRIVATE $<$<CONFIG:Release>:-flto=4>)
endif()

# Hidden visibility keeps the project's code inside the module, but the standard library's templates
# are declared visible whatever the flags say: the linker exports only the entry points.
if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
    set(krs_exports_map "${CMAKE_CURRENT_LIST_DIR}/Vst3Exports.map")
    target_link_options(KRS6X_VST3 PRIVATE "-Wl,--version-script=${krs_exports_map}")
    set_property(TARGET KRS6X_VST3 APPEND PROPERTY LINK_DEPENDS "${krs_exports_map}")
endif()

# JUCE's headers are system headers for the project's own code (see ProjectWarnings.cmake).
target_compile_options(KRS6X PRIVATE -isystem ${JUCE_MODULES_DIR})

# Gives a test or tool executable the plug-in's code, JUCE's headers and definitions, without
# compiling JUCE's module sources a second time.
function(krs_use_plugin_code target)
    target_link_libraries(${target} PRIVATE KRS6X)
    # The shared code's ordinary object code, not its LTO form (see above).
    target_link_options(${target} PRIVATE $<$<CONFIG:Release>:-fno-lto>)
    target_include_directories(${target} SYSTEM PRIVATE
        $<TARGET_PROPERTY:KRS6X,INCLUDE_DIRECTORIES>)
    target_compile_definitions(${target} PRIVATE
        $<TARGET_PROPERTY:KRS6X,COMPILE_DEFINITIONS>)
endfunction()
