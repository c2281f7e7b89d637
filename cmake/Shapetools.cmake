# Build rules shared by every target of the project.
#
# shapetools_build: an interface target carrying the compile and link options of the
# project's own code (warnings, sanitizers, fuzzing instrumentation), linked by
# every library, program and test of the project and by nothing else, so that
# third-party code built alongside keeps its own options.
#
# shapetools_library(NAME FOLDER dir SOURCES ... [DEPENDS ...]): a static library of
# the sources of one folder. Its headers are included as "dir/name.h", and only by
# targets that link it: each library exports a directory of its own that holds
# nothing but a link to its folder, so an include of a folder the target does not
# depend on fails to compile. That keeps the layering honest.
#
# shapetools_program(NAME SOURCES ... DEPENDS ...): a program, installed to bin/
# (none in the browser page's build, SHAPETOOLS_WEB).

add_library(shapetools_build INTERFACE)
set(shapetools_gnu_like "$<CXX_COMPILER_ID:GNU,Clang,AppleClang>")
target_compile_options(shapetools_build INTERFACE
  "$<${shapetools_gnu_like}:-Wall;-Wextra;-Wpedantic;-Wshadow;-Wconversion;-Wno-sign-conversion>"
  "$<$<CXX_COMPILER_ID:MSVC>:/W4>"
  "$<$<AND:$<BOOL:${SHAPETOOLS_WERROR}>,${shapetools_gnu_like}>:-Werror>"
  "$<$<AND:$<BOOL:${SHAPETOOLS_WERROR}>,$<CXX_COMPILER_ID:MSVC>>:/WX>")
if(SHAPETOOLS_SANITIZE)
  target_compile_options(shapetools_build INTERFACE
    -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  target_link_options(shapetools_build INTERFACE -fsanitize=address,undefined -fno-sanitize-recover=all)
endif()
if(SHAPETOOLS_FUZZ)
  # Coverage instrumentation for everything the harnesses reach.
  target_compile_options(shapetools_build INTERFACE
    -fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  target_link_options(shapetools_build INTERFACE -fsanitize=address,undefined)
endif()

function(shapetools_library name)
  cmake_parse_arguments(LIB "" "FOLDER" "SOURCES;DEPENDS" ${ARGN})
  add_library(${name} STATIC ${LIB_SOURCES})
  set(root ${PROJECT_BINARY_DIR}/include/${LIB_FOLDER})
  if(NOT EXISTS ${root}/${LIB_FOLDER})
    file(MAKE_DIRECTORY ${root})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${LIB_FOLDER} ${root}/${LIB_FOLDER} SYMBOLIC COPY_ON_ERROR)
  endif()
  target_include_directories(${name} PUBLIC $<BUILD_INTERFACE:${root}>)
  target_link_libraries(${name} PUBLIC ${LIB_DEPENDS} PRIVATE shapetools_build)
endfunction()

function(shapetools_program name)
  if(SHAPETOOLS_WEB)
    return()  # the browser page's build makes libraries only
  endif()
  cmake_parse_arguments(PROG "" "" "SOURCES;DEPENDS" ${ARGN})
  add_executable(${name} ${PROG_SOURCES})
  target_link_libraries(${name} PRIVATE shapetools_build ${PROG_DEPENDS})
  install(TARGETS ${name})
endfunction()
