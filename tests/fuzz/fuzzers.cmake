# libFuzzer targets, built with clang when TORV_FUZZ is on: fuzz_<what> in the build folder.
# Run one as usual, e.g.  build-fuzz/fuzz_ansi -max_total_time=600 corpus/ansi
set(fuzz_dir ${CMAKE_SOURCE_DIR}/tests/fuzz)
add_library(torv_fuzz_support STATIC ${fuzz_dir}/fuzz_support.cpp)
target_link_libraries(torv_fuzz_support PUBLIC torv_platform_ui)

function(torv_fuzzer name)
    add_executable(fuzz_${name} ${fuzz_dir}/fuzz_${name}.cpp)
    target_link_libraries(fuzz_${name} PRIVATE torv_fuzz_support ${ARGN})
    target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
    set_target_properties(fuzz_${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
endfunction()

torv_fuzzer(ansi torv_app)
torv_fuzzer(picture torv_platform_draw)
torv_fuzzer(font torv_platform_draw)
torv_fuzzer(module torv_module_engine)
torv_fuzzer(pack torv_platform_sys)
torv_fuzzer(pack_file torv_platform_sys)
target_link_options(fuzz_module PRIVATE -Wl,-rpath,${CMAKE_BINARY_DIR}/engine)

# Seeds for the module target, from the tests' own module writer (tools/make_fuzz_seeds.sh), which
# a build without the tests makes for this alone.
if(NOT TARGET torv_module_writer)
    add_subdirectory(${CMAKE_SOURCE_DIR}/tests/modules ${CMAKE_BINARY_DIR}/tests/modules)
endif()
add_executable(make_module_seeds ${fuzz_dir}/make_module_seeds.cpp)
target_link_libraries(make_module_seeds PRIVATE torv_module_writer)
set_target_properties(make_module_seeds PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})

# Seeds for the pack target, from the tests' own pack writer.
find_package(ZLIB REQUIRED)
add_executable(make_pack_seeds ${fuzz_dir}/make_pack_seeds.cpp ${CMAKE_SOURCE_DIR}/tests/support/pack_fixtures.cpp)
target_include_directories(make_pack_seeds PRIVATE ${CMAKE_SOURCE_DIR}/tests/support)
pkg_check_modules(LIBARCHIVE_SEEDS REQUIRED IMPORTED_TARGET libarchive)
target_link_libraries(make_pack_seeds PRIVATE PkgConfig::LIBARCHIVE_SEEDS ZLIB::ZLIB)
set_target_properties(make_pack_seeds PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
