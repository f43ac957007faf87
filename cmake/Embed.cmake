# torv_embed(<target> <symbol> <file> [DEPENDS <target>])
# Puts the bytes of <file> into <target> as `extern const unsigned char <symbol>[]` with its size in
# `<symbol>Size`. The assembler's .incbin reads the file, so large blobs cost nothing to compile.
function(torv_embed target symbol file)
    cmake_parse_arguments(ARG "" "" "DEPENDS" ${ARGN})
    set(out "${CMAKE_CURRENT_BINARY_DIR}/embed_${symbol}.cpp")
    file(WRITE "${out}.in"
"// Generated: the bytes of ${file}.
#include <cstddef>
__asm__(\".section .rodata\\n\"
        \".global ${symbol}\\n\"
        \".balign 16\\n\"
        \"${symbol}:\\n\"
        \".incbin \\\"${file}\\\"\\n\"
        \".global ${symbol}End\\n\"
        \"${symbol}End:\\n\"
        \".byte 0\\n\"
        \".previous\\n\");
extern \"C\" const unsigned char ${symbol}[];
extern \"C\" const unsigned char ${symbol}End[];
extern const std::size_t ${symbol}Size;
const std::size_t ${symbol}Size = static_cast<std::size_t>(${symbol}End - ${symbol});
")
    configure_file("${out}.in" "${out}" COPYONLY)
    set_source_files_properties("${out}" PROPERTIES OBJECT_DEPENDS "${file}")
    target_sources(${target} PRIVATE "${out}")
    if(ARG_DEPENDS)
        add_dependencies(${target} ${ARG_DEPENDS})
    endif()
endfunction()

# torv_subsystem(<target> <sources...>): a subsystem's static library; an interface library while
# the subsystem has no sources yet.
function(torv_subsystem target)
    if(ARGN)
        add_library(${target} STATIC ${ARGN})
        set(scope PUBLIC)
    else()
        add_library(${target} INTERFACE)
        set(scope INTERFACE)
    endif()
    set(TORV_SCOPE ${scope} PARENT_SCOPE)
endfunction()
