# The benchmarks, linked against the instrument's library. Not part of the tests; build them
# in a Release build:
#   cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DTALVO_BUILD_BENCH=ON
#   cmake --build build/bench --target talvo_bench && build/bench/talvo_bench
# talvo_kit_bench (bench/kit_worst_block.cpp) is a program of its own that times single
# blocks and prints a table; it takes no Google Benchmark options:
#   cmake --build build/bench --target talvo_kit_bench && build/bench/talvo_kit_bench --quick

find_package(benchmark REQUIRED)

function(talvo_add_bench target)
    add_executable(${target} ${ARGN})
    target_link_libraries(${target} PRIVATE TALVO)
    target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR}
        $<TARGET_PROPERTY:TALVO,INCLUDE_DIRECTORIES>)
    target_compile_definitions(${target} PRIVATE $<TARGET_PROPERTY:TALVO,COMPILE_DEFINITIONS>)
endfunction()

set(TALVO_KIT_BENCH_SOURCE ${CMAKE_SOURCE_DIR}/bench/kit_worst_block.cpp)
file(GLOB TALVO_BENCH_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/bench/*.cpp)
list(REMOVE_ITEM TALVO_BENCH_SOURCES ${TALVO_KIT_BENCH_SOURCE})

talvo_add_bench(talvo_bench ${TALVO_BENCH_SOURCES})
target_link_libraries(talvo_bench PRIVATE benchmark::benchmark)

# bench/compare.sh builds this file against an earlier commit's tree, whose bench/ holds only
# the rendering and repaint benchmarks: the kit benchmark needs the engine's silent-voice switch.
if(EXISTS ${TALVO_KIT_BENCH_SOURCE})
    talvo_add_bench(talvo_kit_bench ${TALVO_KIT_BENCH_SOURCE})
endif()
