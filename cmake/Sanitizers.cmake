# AddressSanitizer and UndefinedBehaviorSanitizer for the whole build (the library, the
# plug-in module and the test programs), so memory errors and undefined behaviour fail the
# tests instead of passing unnoticed. Every undefined-behaviour report aborts the program.
if(TALVO_SANITIZERS)
    add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined
                        -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined)
endif()
