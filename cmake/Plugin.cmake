# The plug-in. juce_add_plugin makes two targets:
#  - TALVO, a static library holding all of the instrument's code and the JUCE modules it
#    uses; the test programs and benchmarks link it, so they exercise what a host loads;
#  - TALVO_VST3, the VST3 module built from that library (TALVO.vst3).

juce_add_plugin(TALVO
    PRODUCT_NAME "TALVO"
    COMPANY_NAME "Brevindor"
    COMPANY_WEBSITE ""
    COMPANY_EMAIL ""
    VERSION ${PROJECT_VERSION}
    PLUGIN_MANUFACTURER_CODE Brvd
    PLUGIN_CODE Tlvo
    FORMATS VST3
    IS_SYNTH TRUE                 # simple-mode flag and the "Instrument|Synth" subcategories
    NEEDS_MIDI_INPUT TRUE
    NEEDS_MIDI_OUTPUT FALSE
    IS_MIDI_EFFECT FALSE
    EDITOR_WANTS_KEYBOARD_FOCUS TRUE
    VST3_CATEGORIES Instrument Synth
    VST_NUM_MIDI_INS 16
    COPY_PLUGIN_AFTER_BUILD FALSE)

# Every source below the instrument's own folders belongs to the library.
file(GLOB_RECURSE TALVO_SOURCES CONFIGURE_DEPENDS
    ${CMAKE_SOURCE_DIR}/plugin/*.cpp
    ${CMAKE_SOURCE_DIR}/engine/*.cpp
    ${CMAKE_SOURCE_DIR}/ui/*.cpp)
target_sources(TALVO PRIVATE ${TALVO_SOURCES})
target_include_directories(TALVO PUBLIC ${CMAKE_SOURCE_DIR})

# Embedded resources (icon and fonts), when there are any.
file(GLOB TALVO_RESOURCES CONFIGURE_DEPENDS
    ${CMAKE_SOURCE_DIR}/resources/*.svg
    ${CMAKE_SOURCE_DIR}/resources/*.ttf)
if(TALVO_RESOURCES)
    juce_add_binary_data(TalvoResources NAMESPACE TalvoBinaryData SOURCES ${TALVO_RESOURCES})
    set_target_properties(TalvoResources PROPERTIES POSITION_INDEPENDENT_CODE ON)
    target_link_libraries(TALVO PRIVATE TalvoResources)
endif()

target_compile_definitions(TALVO
    PUBLIC
        JUCE_VST3_CAN_REPLACE_VST2=0   # the VST2 headers are not shipped with Debian's JUCE
        JUCE_WEB_BROWSER=0
        JUCE_USE_CURL=0
        JUCE_DISPLAY_SPLASH_SCREEN=0
        JUCE_MODAL_LOOPS_PERMITTED=0
        $<$<BOOL:${TALVO_BUILD_TESTS}>:JUCE_LOG_ASSERTIONS=1>)

target_link_libraries(TALVO
    PRIVATE
        juce::juce_audio_processors
        juce::juce_audio_formats
        juce::juce_dsp
        juce::juce_gui_extra
    PUBLIC
        juce::juce_recommended_config_flags
        juce::juce_recommended_warning_flags)

# The Linux platform code (ui/linux/: the editor's X keyboard focus inside a host's window, the
# containment of the framework's X errors) talks to the X server through Xlib itself.
find_package(X11 REQUIRED)
target_link_libraries(TALVO PRIVATE X11::X11)

# Debian's JUCE builds its FLAC and Ogg Vorbis readers on the system libraries but leaves
# linking them to the project.
find_package(PkgConfig REQUIRED)
pkg_check_modules(TALVO_CODECS REQUIRED IMPORTED_TARGET flac vorbisenc vorbisfile vorbis ogg)
target_link_libraries(TALVO PUBLIC PkgConfig::TALVO_CODECS)

# The theme finds system fonts for characters no embedded font holds through fontconfig.
pkg_check_modules(TALVO_FONTCONFIG REQUIRED IMPORTED_TARGET fontconfig)
target_link_libraries(TALVO PUBLIC PkgConfig::TALVO_FONTCONFIG)

# The framework's own headers are system headers: its warnings are not ours to fix.
get_target_property(_juce_core_dirs juce::juce_core INTERFACE_INCLUDE_DIRECTORIES)
target_include_directories(TALVO SYSTEM PUBLIC ${_juce_core_dirs})


# The framework's module sources compile inside the library and the module; their warnings
# are not ours, so only the instrument's own code shows warnings in the build output.
list(GET _juce_core_dirs 0 _juce_modules_dir)
file(GLOB _juce_module_sources ${_juce_modules_dir}/*/*.cpp)
set_source_files_properties(${_juce_module_sources} PROPERTIES COMPILE_OPTIONS "-w")
