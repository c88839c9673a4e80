# The picture's command, run as a user runs it, with no X server: it must write a PNG of the
# editor's size, 1200 x 750. Nothing else of the picture is compared.
# Arguments: SNAPSHOT, the talvo_snapshot program; WORK, a folder for the temporary file.

string(RANDOM LENGTH 12 suffix)
set(folder "${WORK}/snapshot-${suffix}")
file(MAKE_DIRECTORY "${folder}")
set(picture "${folder}/editor.png")

execute_process(COMMAND "${SNAPSHOT}" "${picture}" RESULT_VARIABLE result)
if(EXISTS "${picture}")
    file(READ "${picture}" header LIMIT 24 HEX)
else()
    set(header "")
endif()
file(REMOVE_RECURSE "${folder}")

if(NOT result EQUAL 0)
    message(FATAL_ERROR "talvo_snapshot failed: ${result}")
endif()

# A PNG begins with its 8-byte signature and then the IHDR chunk (length 13, "IHDR"), whose
# first fields are the width and the height, 4 bytes each, most significant first.
set(signature "89504e470d0a1a0a")
set(imageHeader "0000000d49484452")
set(width1200 "000004b0")
set(height750 "000002ee")
if(NOT header STREQUAL "${signature}${imageHeader}${width1200}${height750}")
    message(FATAL_ERROR "talvo_snapshot did not write a 1200 x 750 PNG; its file begins with: ${header}")
endif()
