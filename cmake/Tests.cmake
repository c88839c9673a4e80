# The test programs.
#  - talvo_tests: every tests/*_test.cpp, linked against the instrument's library, so the
#    tests exercise the real classes. Each test runs in a process of its own with its own
#    temporary home folder, so settings and presets never touch the user's files and
#    process-wide objects start fresh.
#  - talvo_host_tests: loads the built TALVO.vst3 through the framework's own VST3 hosting,
#    the way a host sees it.
#  - talvo_x11_host_tests: a small host of its own (tests/host/X11Host.h) that embeds the
#    plug-in's editors in X windows of a virtual display and drives them from one shared run
#    loop, as Linux hosts do.
#  - talvo_snapshot (cmake/Snapshot.cmake), the command that draws the editor's picture, run
#    with no X server: it must write a PNG of the editor's size.

find_package(GTest REQUIRED)
include(GoogleTest)

file(GLOB TALVO_TEST_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/*_test.cpp)

add_executable(talvo_tests ${CMAKE_SOURCE_DIR}/tests/support/TestMain.cpp
    ${CMAKE_SOURCE_DIR}/tests/support/FontconfigRelease.cpp ${TALVO_TEST_SOURCES})
target_link_libraries(talvo_tests PRIVATE TALVO GTest::gtest GTest::gmock)
# The library links the framework privately (its module sources compile inside it); the
# tests take over its include folders and definitions to use the same headers.
target_include_directories(talvo_tests PRIVATE ${CMAKE_SOURCE_DIR}
    $<TARGET_PROPERTY:TALVO,INCLUDE_DIRECTORIES>)
target_compile_definitions(talvo_tests PRIVATE $<TARGET_PROPERTY:TALVO,COMPILE_DEFINITIONS>)
# Files written by earlier versions, which every later build must keep loading.
target_compile_definitions(talvo_tests PRIVATE TALVO_FIXTURES_DIR="${CMAKE_SOURCE_DIR}/tests/fixtures")
gtest_discover_tests(talvo_tests DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT 300)

# The host test is its own program: the framework is compiled into it a second time, with
# VST3 hosting switched on, and the plug-in module is loaded from the build tree.
juce_add_console_app(talvo_host_tests PRODUCT_NAME "talvo_host_tests")
target_sources(talvo_host_tests PRIVATE
    ${CMAKE_SOURCE_DIR}/tests/support/TestMain.cpp
    ${CMAKE_SOURCE_DIR}/tests/host/HostLoadTest.cpp)
target_include_directories(talvo_host_tests PRIVATE ${CMAKE_SOURCE_DIR})
target_compile_definitions(talvo_host_tests PRIVATE
    JUCE_PLUGINHOST_VST3=1
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_MODAL_LOOPS_PERMITTED=0
    JUCE_LOG_ASSERTIONS=1
    TALVO_VST3_BINARY_DIR="$<TARGET_FILE_DIR:TALVO_VST3>")
target_link_libraries(talvo_host_tests PRIVATE
    juce::juce_audio_processors
    juce::juce_recommended_warning_flags
    GTest::gtest)
target_include_directories(talvo_host_tests SYSTEM PRIVATE ${_juce_core_dirs})
add_dependencies(talvo_host_tests TALVO_VST3)
gtest_discover_tests(talvo_host_tests DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT 300)

# The X11 host tests use a small VST3 host of their own, built on the SDK's interfaces that
# ship with the framework, without the framework: it embeds the plug-in's editors in X windows
# of a virtual display (Xvfb, started by each test) and drives them from one shared run loop.
find_package(X11 REQUIRED)
find_package(Threads REQUIRED)
set(_talvo_vst3_sdk "${_juce_modules_dir}/juce_audio_processors/format_types/VST3_SDK")
set(_talvo_vst3_sdk_sources
    ${_talvo_vst3_sdk}/pluginterfaces/base/funknown.cpp
    ${_talvo_vst3_sdk}/pluginterfaces/base/coreiids.cpp
    ${_talvo_vst3_sdk}/public.sdk/source/vst/vstinitiids.cpp)
set_source_files_properties(${_talvo_vst3_sdk_sources} PROPERTIES COMPILE_OPTIONS "-w")
add_executable(talvo_x11_host_tests
    ${CMAKE_SOURCE_DIR}/tests/host/X11HostMain.cpp
    ${CMAKE_SOURCE_DIR}/tests/host/SharedRunLoopTest.cpp
    ${CMAKE_SOURCE_DIR}/tests/host/XErrorContainmentTest.cpp
    ${CMAKE_SOURCE_DIR}/tests/host/HostedKeyboardTest.cpp
    ${_talvo_vst3_sdk_sources})
target_include_directories(talvo_x11_host_tests PRIVATE ${CMAKE_SOURCE_DIR})
target_include_directories(talvo_x11_host_tests SYSTEM PRIVATE ${_talvo_vst3_sdk})
target_compile_definitions(talvo_x11_host_tests PRIVATE
    TALVO_VST3_MODULE="$<TARGET_FILE:TALVO_VST3>")
target_link_libraries(talvo_x11_host_tests PRIVATE
    GTest::gtest X11::X11 X11::Xtst Threads::Threads ${CMAKE_DL_LIBS})
add_dependencies(talvo_x11_host_tests TALVO_VST3)
gtest_discover_tests(talvo_x11_host_tests DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT 300)

# The picture's command is built with the unit tests (the test script builds only the test
# programs) and runs as on a machine without an X server. Its DISPLAY names a server that
# cannot exist: with DISPLAY unset the framework opens ":0.0" instead, which may be the Xvfb of
# a hosted test running beside it, and when that server goes away the framework's connection
# dies with it (a fatal X IO error).
add_dependencies(talvo_tests talvo_snapshot)
add_test(NAME talvo_snapshot.DrawsTheEditorAtItsSize
    COMMAND ${CMAKE_COMMAND} -E env DISPLAY=:99999
            ${CMAKE_COMMAND} -DSNAPSHOT=$<TARGET_FILE:talvo_snapshot> -DWORK=${CMAKE_CURRENT_BINARY_DIR}
            -P ${CMAKE_SOURCE_DIR}/tests/snapshot_test.cmake)
set_tests_properties(talvo_snapshot.DrawsTheEditorAtItsSize PROPERTIES TIMEOUT 300)
