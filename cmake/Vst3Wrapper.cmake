# The VST3 module is compiled from a copy of the framework's VST3 client wrapper with two
# changes.
#
# 1. On Linux the wrapper drives every editor of the module from the host's run loop. It
#    keeps the run loops of the open editors in a multiset, one entry per open editor, but
#    JUCE 7.0.5 erases a closing editor's run loop by value, which drops the entries of all
#    the other editors too. Hosts hand the same run loop to every editor, so closing one
#    editor left the others without event handlers: no timers, no repaints, no mouse. The
#    copy erases the closing editor's own entry only.
# 2. The wrapper hands the plug-in a buffer made of its own scratch channels, sized for the
#    maximum block of the host's setupProcessing, but with as many samples as the host's block
#    has. A longer block, which VST3 forbids but hosts send, made the plug-in write past those
#    channels (a maximum of 0 left them empty): corrupted audio, then a crash. The copy
#    processes such a block only as far as the buffers reach and clears the rest of the host's
#    outputs; a maximum of 0 processes nothing.
#
# The copy is made at configure time from the framework's installed file, which must be
# exactly the known 7.0.5 text: any other version stops the configuration, so that a newer
# framework is looked at (and each change dropped once the framework makes it itself).

get_target_property(_talvo_modules_dir juce::juce_audio_plugin_client INTERFACE_JUCE_MODULE_PATH)
set(_talvo_client_dir "${_talvo_modules_dir}/juce_audio_plugin_client")
set(_talvo_wrapper_original "${_talvo_client_dir}/VST3/juce_VST3_Wrapper.cpp")
set(_talvo_wrapper_unit "${_talvo_client_dir}/juce_audio_plugin_client_VST3.cpp")
set(_talvo_wrapper_copy "${CMAKE_BINARY_DIR}/juce_audio_plugin_client/VST3/juce_VST3_Wrapper.cpp")

set(_talvo_wrapper_sha256 394b2e7f715833b8400e08b500cc1ccaf41dc1e780ab72c00e100a2c18fb4fc9)
set(_talvo_wrapper_patched_sha256 fd4686f2e26cbfe8135a689c3b33c9ac008ab010fe902cf358c71004a257a540)
set(_talvo_wrapper_erase_all
    "refreshAttachedEventLoop ([this, runLoop] { hostRunLoops.erase (runLoop); });")
set(_talvo_wrapper_erase_one [=[refreshAttachedEventLoop ([this, runLoop]
            {
                // Only this view's own entry: other views may share the same run loop.
                const auto entry = hostRunLoops.find (runLoop);

                if (entry != hostRunLoops.end())
                    hostRunLoops.erase (entry);
            });]=])
set(_talvo_wrapper_process_all [=[
            if      (processSetup.symbolicSampleSize == Vst::kSample32) processAudio<float>  (data);
            else if (processSetup.symbolicSampleSize == Vst::kSample64) processAudio<double> (data);
            else jassertfalse;
]=])
set(_talvo_wrapper_process_fitting [=[
            // The buffers hold the block size they were last prepared with, which preparePlugin
            // also gives the plug-in. A longer block, which VST3 forbids, is processed that far,
            // and the rest of the host's outputs is cleared.
            auto fitting = data;
            fitting.numSamples = jlimit (0, jmax (0, getPluginInstance().getBlockSize()), (int) data.numSamples);

            if      (processSetup.symbolicSampleSize == Vst::kSample32) processAudio<float>  (fitting);
            else if (processSetup.symbolicSampleSize == Vst::kSample64) processAudio<double> (fitting);
            else jassertfalse;

            const auto clearRest = [&] (auto tag)
            {
                for (int32 bus = 0; data.outputs != nullptr && bus < data.numOutputs; ++bus)
                    if (auto** channels = getAudioBusPointer (tag, data.outputs[bus]))
                        for (int32 channel = 0; channel < data.outputs[bus].numChannels; ++channel)
                            if (channels[channel] != nullptr)
                                FloatVectorOperations::clear (channels[channel] + fitting.numSamples,
                                                              (int) (data.numSamples - fitting.numSamples));
            };

            if (data.numSamples > fitting.numSamples)
            {
                if      (processSetup.symbolicSampleSize == Vst::kSample32) clearRest (detail::Tag<float>{});
                else if (processSetup.symbolicSampleSize == Vst::kSample64) clearRest (detail::Tag<double>{});
            }
]=])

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
        "of the run loop from hostRunLoops, and whether process() still hands the plug-in "
        "blocks longer than its buffers; then update or remove cmake/Vst3Wrapper.cmake.")
endif()

# Replaces the text `original`, which must occur exactly once, with `replacement` in the
# variable `text_var`; `what` names the place for the message when it does not.
function(_talvo_wrapper_edit text_var original replacement what)
    string(FIND "${${text_var}}" "${original}" _first)
    string(FIND "${${text_var}}" "${original}" _last REVERSE)
    if(_first EQUAL -1 OR NOT _first EQUAL _last)
        message(FATAL_ERROR "The VST3 client wrapper does not hold ${what} exactly once.")
    endif()
    string(REPLACE "${original}" "${replacement}" _edited "${${text_var}}")
    set(${text_var} "${_edited}" PARENT_SCOPE)
endfunction()

# file(READ) drops the file's carriage returns; file(CONFIGURE) writes them back, and the
# copy's checksum proves it is the original with the two changes.
file(READ "${_talvo_wrapper_original}" _talvo_wrapper_patched)
_talvo_wrapper_edit(_talvo_wrapper_patched "${_talvo_wrapper_erase_all}" "${_talvo_wrapper_erase_one}"
                    "the run loop erasure")
_talvo_wrapper_edit(_talvo_wrapper_patched "${_talvo_wrapper_process_all}" "${_talvo_wrapper_process_fitting}"
                    "the call that processes a block")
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

# The wrapper's one thread-local variable, in the sanitizer build: LeakSanitizer (gcc 12, with
# Debian's glibc) misreads the block of thread-local storage that a thread of the host takes
# from a module it loaded with dlopen, when it reaches it through __tls_get_addr, and its leak
# check at exit then dies on it ("Tracer caught signal 11"), or not, as the build happens to
# place things. In the initial-exec model the module's thread-local lives in the threads' static
# storage, which LeakSanitizer reads right, and no __tls_get_addr is called.
if(TALVO_SANITIZERS)
    set_property(SOURCE "${_talvo_wrapper_copy}" APPEND PROPERTY COMPILE_OPTIONS "-ftls-model=initial-exec")
endif()
