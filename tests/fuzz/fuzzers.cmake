# libFuzzer targets, built with clang when TORV_FUZZ is on: fuzz_<what> in the build folder.
# Run one as usual, e.g.  build-fuzz/fuzz_ansi -max_total_time=600 corpus/ansi
set(fuzz_dir ${CMAKE_SOURCE_DIR}/tests/fuzz)
add_library(torv_fuzz_support STATIC ${fuzz_dir}/fuzz_support.cpp)
target_link_libraries(torv_fuzz_support PUBLIC torv_platform)

function(torv_fuzzer name)
    add_executable(fuzz_${name} ${fuzz_dir}/fuzz_${name}.cpp)
    target_link_libraries(fuzz_${name} PRIVATE torv_fuzz_support ${ARGN})
    target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
    set_target_properties(fuzz_${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
endfunction()

torv_fuzzer(ansi torv_app)
torv_fuzzer(picture torv_platform)
torv_fuzzer(font torv_platform)
if(EXISTS ${fuzz_dir}/fuzz_module.cpp)
    torv_fuzzer(module torv_app)
endif()
