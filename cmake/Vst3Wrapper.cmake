# The VST3 module is compiled from a copy of the framework's VST3 client wrapper with one
# change.
#
# On Linux the wrapper drives every editor of the module from the host's run loop. It keeps
# the run loops of the open editors in a multiset, one entry per open editor, but JUCE 7.0.5
# erases a closing editor's run loop by value, which drops the entries of all the other
# editors too. Hosts hand the same run loop to every editor, so closing one editor left the
# others without event handlers: no timers, no repaints, no mouse. The copy erases the
# closing editor's own entry only.
#
# The copy is made at configure time from the framework's installed file, which must be
# exactly the known 7.0.5 text: any other version stops the configuration, so that a newer
# framework is looked at (and this step dropped when it already erases a single entry).

get_target_property(_talvo_modules_dir juce::juce_audio_plugin_client INTERFACE_JUCE_MODULE_PATH)
set(_talvo_client_dir "${_talvo_modules_dir}/juce_audio_plugin_client")
set(_talvo_wrapper_original "${_talvo_client_dir}/VST3/juce_VST3_Wrapper.cpp")
set(_talvo_wrapper_unit "${_talvo_client_dir}/juce_audio_plugin_client_VST3.cpp")
set(_talvo_wrapper_copy "${CMAKE_BINARY_DIR}/juce_audio_plugin_client/VST3/juce_VST3_Wrapper.cpp")

set(_talvo_wrapper_sha256 394b2e7f715833b8400e08b500cc1ccaf41dc1e780ab72c00e100a2c18fb4fc9)
set(_talvo_wrapper_patched_sha256 b18cff76b8666b56a8a1c9988b2da684d1e746ae1da3fb45c1f700d39d35dd13)
set(_talvo_wrapper_erase_all
    "refreshAttachedEventLoop ([this, runLoop] { hostRunLoops.erase (runLoop); });")
set(_talvo_wrapper_erase_one [=[refreshAttachedEventLoop ([this, runLoop]
            {
                // Only this view's own entry: other views may share the same run loop.
                const auto entry = hostRunLoops.find (runLoop);

                if (entry != hostRunLoops.end())
                    hostRunLoops.erase (entry);
            });]=])

# A changed framework file reruns the configuration, and with it the check below.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${_talvo_wrapper_original}")

if(NOT EXISTS "${_talvo_wrapper_original}")
    message(FATAL_ERROR "The framework's VST3 client wrapper is missing: ${_talvo_wrapper_original}")
endif()
file(SHA256 "${_talvo_wrapper_original}" _talvo_wrapper_found_sha256)
if(NOT _talvo_wrapper_found_sha256 STREQUAL _talvo_wrapper_sha256)
    message(FATAL_ERROR
        "The framework's VST3 client wrapper is not the JUCE 7.0.5 file this build patches:\n"
        "  ${_talvo_wrapper_original}\n"
        "  SHA-256 ${_talvo_wrapper_found_sha256}, expected ${_talvo_wrapper_sha256}.\n"
        "Check whether its EventHandler::unregisterHandlerForFrame still erases every entry "
        "of the run loop from hostRunLoops; then update or remove cmake/Vst3Wrapper.cmake.")
endif()

# file(READ) drops the file's carriage returns; file(CONFIGURE) writes them back, and the
# copy's checksum proves it is the original with the one change.
file(READ "${_talvo_wrapper_original}" _talvo_wrapper_text)
string(FIND "${_talvo_wrapper_text}" "${_talvo_wrapper_erase_all}" _talvo_first)
string(FIND "${_talvo_wrapper_text}" "${_talvo_wrapper_erase_all}" _talvo_last REVERSE)
if(_talvo_first EQUAL -1 OR NOT _talvo_first EQUAL _talvo_last)
    message(FATAL_ERROR "The VST3 client wrapper does not hold the run loop erasure exactly once.")
endif()
string(REPLACE "${_talvo_wrapper_erase_all}" "${_talvo_wrapper_erase_one}"
       _talvo_wrapper_patched "${_talvo_wrapper_text}")
file(CONFIGURE OUTPUT "${_talvo_wrapper_copy}" CONTENT "${_talvo_wrapper_patched}"
     @ONLY NEWLINE_STYLE CRLF)
file(SHA256 "${_talvo_wrapper_copy}" _talvo_copy_found_sha256)
if(NOT _talvo_copy_found_sha256 STREQUAL _talvo_wrapper_patched_sha256)
    message(FATAL_ERROR "The patched copy of the VST3 client wrapper is not the expected text: "
                        "${_talvo_wrapper_copy}")
endif()

# The framework's VST3 translation unit only includes VST3/juce_VST3_Wrapper.cpp; the module
# compiles the copy in its place. The copy's own relative includes ("../utility/...") are
# found in the framework's folder.
get_target_property(_talvo_client_sources juce_audio_plugin_client_VST3 INTERFACE_SOURCES)
list(FIND _talvo_client_sources "${_talvo_wrapper_unit}" _talvo_unit_index)
if(_talvo_unit_index EQUAL -1)
    message(FATAL_ERROR "The framework's VST3 client target does not compile ${_talvo_wrapper_unit}.")
endif()
list(REMOVE_AT _talvo_client_sources ${_talvo_unit_index})
list(APPEND _talvo_client_sources "${_talvo_wrapper_copy}")
set_property(TARGET juce_audio_plugin_client_VST3 PROPERTY INTERFACE_SOURCES ${_talvo_client_sources})
set_source_files_properties("${_talvo_wrapper_copy}" PROPERTIES
    COMPILE_OPTIONS "-w;-iquote;${_talvo_client_dir}/VST3")
