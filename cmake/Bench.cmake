# The benchmarks: Google Benchmark programs linked against the instrument's library. Not
# part of the tests; build them in a Release build:
#   cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DTALVO_BUILD_BENCH=ON
#   cmake --build build/bench --target talvo_bench && build/bench/talvo_bench

find_package(benchmark REQUIRED)

file(GLOB TALVO_BENCH_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/bench/*.cpp)
add_executable(talvo_bench ${TALVO_BENCH_SOURCES})
target_link_libraries(talvo_bench PRIVATE TALVO benchmark::benchmark)
target_include_directories(talvo_bench PRIVATE ${CMAKE_SOURCE_DIR}
    $<TARGET_PROPERTY:TALVO,INCLUDE_DIRECTORIES>)
target_compile_definitions(talvo_bench PRIVATE $<TARGET_PROPERTY:TALVO,COMPILE_DEFINITIONS>)
