# talvo_snapshot: draws the editor in its default state into a PNG file, with the framework's
# software renderer and without an X server (tools/SnapshotMain.cpp). The README's picture is
# made with it:
#   cmake --build build/release --target talvo_snapshot
#   build/release/talvo_snapshot docs/images/editor.png

add_executable(talvo_snapshot ${CMAKE_SOURCE_DIR}/tools/SnapshotMain.cpp)
target_link_libraries(talvo_snapshot PRIVATE TALVO)
# The library links the framework privately (its module sources compile inside it); the
# program takes over its include folders and definitions to use the same headers.
target_include_directories(talvo_snapshot PRIVATE ${CMAKE_SOURCE_DIR}
    $<TARGET_PROPERTY:TALVO,INCLUDE_DIRECTORIES>)
target_compile_definitions(talvo_snapshot PRIVATE $<TARGET_PROPERTY:TALVO,COMPILE_DEFINITIONS>)
