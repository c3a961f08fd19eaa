# The DOS programs: real-mode .COM files for a 386 or later, built with
# clang++ -m16 and ld.lld from C++20 and the runtime in this folder (every
# .cpp and .S here). Each source is compiled by a command of its own, so that
# the build runs them in parallel with everything else; link.sh refuses x87
# code and links, and link.ld refuses a program that does not fit its 64 KB
# segment.
#
# DOS_TOOLCHAIN_MISSING says why they cannot be built here (empty when they can).
# DOS_BOARD_WINDOW is the board's segment (BOARD_SEGMENT, from
#   ground/window_layout.h); DOS_TEST_WINDOW the one at which DOSBox's tests
#   and the DOS benchmark run them, D000 (DOSBox has ROM at the board's).
# dos_folder(OUT WINDOW) sets OUT to the folder of the programs for the board
#   window at segment WINDOW: build/dos/ for the board's own segment,
#   build/dos-WINDOW/ for another one, so that such a build never takes the
#   place of the real one.
# dos_program(OUT NAME WINDOW SOURCE...) adds the rule for NAME.COM in that
#   folder, from the runtime and SOURCE... (paths from the top of the tree),
#   and sets OUT to its path; the caller's target depends on it.
# dos_shipped_programs(OUT WINDOW) does so for BMPLOAD.COM and BOARDCMD.COM:
#   the sources they share with the Linux programs (portable-sources.txt)
#   and each one's DOS main; OUT is set to both paths.
# dos_archive(PROGRAM...): README.TXT and BOARDTLS.ZIP, below.

set(DOS_BOARD_WINDOW ${BOARD_SEGMENT})
set(DOS_TEST_WINDOW D000)
set(DOS_SOURCE_DIR ${CMAKE_CURRENT_LIST_DIR})
file(GLOB DOS_RUNTIME CONFIGURE_DEPENDS RELATIVE ${PROJECT_SOURCE_DIR}
     ${DOS_SOURCE_DIR}/*.cpp ${DOS_SOURCE_DIR}/*.S)
set(DOS_FLAGS -m16 -march=i386 -ffreestanding -fno-exceptions -fno-rtti -fno-pic
    -fno-stack-protector -fno-threadsafe-statics -fno-asynchronous-unwind-tables -nostdlib
    -ffunction-sections -fdata-sections -Os -std=c++20 -Wall -Wextra -I${PROJECT_SOURCE_DIR}
    -I${DOS_SOURCE_DIR} -I${PROJECT_BINARY_DIR}/generated)

# The toolchain: clang++ and ld.lld, and the 32-bit C++ headers that
# clang++ -m16 compiles against.
find_program(DOS_CXX clang++)
find_program(DOS_LD ld.lld)
set(DOS_TOOLCHAIN_MISSING "")
if(NOT DOS_CXX OR NOT DOS_LD)
  set(DOS_TOOLCHAIN_MISSING "clang++ or ld.lld was not found (Debian: clang lld)")
else()
  execute_process(COMMAND ${DOS_CXX} -m16 -ffreestanding -std=c++20 -fsyntax-only -x c++
                          -include cstdint /dev/null
                  RESULT_VARIABLE headers_missing OUTPUT_QUIET ERROR_QUIET)
  if(headers_missing)
    set(DOS_TOOLCHAIN_MISSING "the 32-bit C++ headers were not found (Debian: g++-multilib)")
  endif()
endif()

function(dos_folder out window)
  if(window STREQUAL DOS_BOARD_WINDOW)
    set(${out} ${PROJECT_BINARY_DIR}/dos PARENT_SCOPE)
  else()
    set(${out} ${PROJECT_BINARY_DIR}/dos-${window} PARENT_SCOPE)
  endif()
endfunction()

# The object of one source for one window, its rule added once for the
# folder that asks (the programs of a folder share their objects).
function(dos_object out source window)
  set(object ${CMAKE_CURRENT_BINARY_DIR}/dos-${window}.dir/${source}.o)
  set(${out} ${object} PARENT_SCOPE)
  get_directory_property(made DOS_OBJECTS)
  if(object IN_LIST made)
    return()
  endif()
  set_property(DIRECTORY APPEND PROPERTY DOS_OBJECTS ${object})
  get_filename_component(folder ${object} DIRECTORY)
  file(MAKE_DIRECTORY ${folder})
  add_custom_command(
    OUTPUT ${object}
    COMMAND ${DOS_CXX} ${DOS_FLAGS} -DDOS_WINDOW_SEGMENT=0x${window} -MD -MF ${object}.d
            -c ${PROJECT_SOURCE_DIR}/${source} -o ${object}
    DEPENDS ${PROJECT_SOURCE_DIR}/${source}
    DEPFILE ${object}.d
    COMMENT "DOS CXX ${source} (segment ${window})"
    VERBATIM)
endfunction()

function(dos_program out name window)
  dos_folder(folder ${window})
  set(objects "")
  foreach(source IN LISTS DOS_RUNTIME ARGN)
    dos_object(object ${source} ${window})
    list(APPEND objects ${object})
  endforeach()
  set(program ${folder}/${name}.COM)
  add_custom_command(
    OUTPUT ${program}
    COMMAND sh ${DOS_SOURCE_DIR}/link.sh ${DOS_LD} ${DOS_SOURCE_DIR}/link.ld ${program}
            ${window} ${objects}
    DEPENDS ${objects} ${DOS_SOURCE_DIR}/link.ld ${DOS_SOURCE_DIR}/link.sh
    COMMENT "DOS LD ${name}.COM (segment ${window})"
    VERBATIM)
  set(${out} ${program} PARENT_SCOPE)
endfunction()

function(dos_shipped_programs out window)
  portable_sources(link link)
  list(TRANSFORM link PREPEND link/)
  set(programs "")
  foreach(program bmpload boardcmd)
    portable_sources(own ${program})
    list(TRANSFORM own PREPEND ${program}/)
    string(TOUPPER ${program} name)
    dos_program(path ${name} ${window} ${link} ${own} ${program}/dos_main.cpp)
    list(APPEND programs ${path})
  endforeach()
  set(${out} ${programs} PARENT_SCOPE)
endfunction()

# dos_archive(PROGRAM...) writes README.TXT into the board's folder, from
# docs/dos-readme.txt in DOS form (CR LF lines, under 80 columns, plain
# ASCII), and, where zip is found, adds the target dos_zip: BOARDTLS.ZIP
# there, with the programs, SAMPLE.BMP and README.TXT, their names as DOS
# has them. DOS_ARCHIVE is set to the archive's path, or DOS_ARCHIVE_MISSING
# to why there is none.
function(dos_archive)
  dos_folder(folder ${DOS_BOARD_WINDOW})
  set(text ${PROJECT_SOURCE_DIR}/docs/dos-readme.txt)
  set(VERSION ${PROJECT_VERSION})
  configure_file(${text} ${folder}/README.TXT @ONLY NEWLINE_STYLE DOS)
  file(STRINGS ${folder}/README.TXT lines)
  foreach(line IN LISTS lines)
    string(REPLACE "\r" "" line "${line}")
    string(LENGTH "${line}" length)
    if(length GREATER 79 OR NOT line MATCHES "^[ -~]*$")
      message(FATAL_ERROR "${text}: a line of 80 columns or more, or not plain ASCII: ${line}")
    endif()
  endforeach()
  set(DOS_README ${folder}/README.TXT PARENT_SCOPE)

  find_program(ZIP zip)
  if(NOT ZIP)
    set(DOS_ARCHIVE_MISSING "zip was not found (Debian: zip)" PARENT_SCOPE)
    return()
  endif()
  set(archive ${folder}/BOARDTLS.ZIP)
  set(names "")
  foreach(program IN LISTS ARGN)
    get_filename_component(name ${program} NAME)
    list(APPEND names ${name})
  endforeach()
  add_custom_command(
    OUTPUT ${archive}
    COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/examples/sample.bmp SAMPLE.BMP
    COMMAND ${CMAKE_COMMAND} -E rm -f ${archive}
    COMMAND ${ZIP} -q -X -k ${archive} ${names} SAMPLE.BMP README.TXT
    DEPENDS ${ARGN} ${PROJECT_SOURCE_DIR}/examples/sample.bmp ${folder}/README.TXT
    WORKING_DIRECTORY ${folder}
    COMMENT "DOS ZIP ${archive}"
    VERBATIM)
  add_custom_target(dos_zip ALL DEPENDS ${archive})
  set(DOS_ARCHIVE ${archive} PARENT_SCOPE)
endfunction()
