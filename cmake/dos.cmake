# DOS .COM programs, built by the machine's own g++ for 16-bit real mode.

set(DOS_CXX_FLAGS
    -m16 -march=i386 -Os -std=c++17 -DDOS_PROGRAM
    -ffreestanding -fno-exceptions -fno-rtti -fno-pic -fno-asynchronous-unwind-tables
    -fno-stack-protector -fno-threadsafe-statics -fomit-frame-pointer
    -mregparm=3 -mpreferred-stack-boundary=2 -freg-struct-return
    -ffunction-sections -fdata-sections -malign-data=abi
    -Wall -Wextra -Werror)

set(DOS_OUTPUT_DIR ${CMAKE_BINARY_DIR}/dos)
file(MAKE_DIRECTORY ${DOS_OUTPUT_DIR})

# add_dos_program(<NAME> LINKER_SCRIPT <file> SOURCES <file>...)
# Builds ${DOS_OUTPUT_DIR}/<NAME>.COM, with <NAME>.elf and <NAME>.map beside
# it for the tests and whoever wants the symbols.
function(add_dos_program name)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "LINKER_SCRIPT" "SOURCES")
    set(elf ${name}.elf)
    add_executable(${elf} ${arg_SOURCES})
    target_include_directories(${elf} PRIVATE ${PROJECT_SOURCE_DIR})
    target_compile_options(${elf} PRIVATE
        $<$<COMPILE_LANGUAGE:CXX>:${DOS_CXX_FLAGS}>
        $<$<COMPILE_LANGUAGE:ASM>:-m16>)
    target_link_options(${elf} PRIVATE
        -m16 -nostdlib -static -Wl,--build-id=none -Wl,-z,noexecstack -Wl,--no-warn-rwx-segments -Wl,--gc-sections
        -Wl,-L,${PROJECT_SOURCE_DIR}/cmake -Wl,-T,${arg_LINKER_SCRIPT}
        -Wl,-Map=${DOS_OUTPUT_DIR}/${name}.map)
    set_target_properties(${elf} PROPERTIES
        RUNTIME_OUTPUT_DIRECTORY ${DOS_OUTPUT_DIR}
        LINK_DEPENDS "${arg_LINKER_SCRIPT};${PROJECT_SOURCE_DIR}/cmake/com.ld")
    set(com ${DOS_OUTPUT_DIR}/${name}.COM)
    add_custom_command(OUTPUT ${com}
        COMMAND ${CMAKE_OBJCOPY} -O binary $<TARGET_FILE:${elf}> ${com}
        DEPENDS ${elf}
        COMMENT "Writing ${name}.COM")
    add_custom_target(${name} ALL DEPENDS ${com})
endfunction()

set(DOS_PLATFORM_SOURCES
    ${PROJECT_SOURCE_DIR}/platform/start.S
    ${PROJECT_SOURCE_DIR}/platform/intcall.S
    ${PROJECT_SOURCE_DIR}/platform/services.cpp)
