# Build rules shared by every target of the project.
#
# shapetools_build: an interface target carrying the compile and link options of the
# project's own code (warnings, sanitizers, fuzzing instrumentation), linked by
# every library, program and test of the project and by nothing else, so that
# third-party code built alongside keeps its own options.
#
# shapetools_library(NAME SOURCES ... [DEPENDS ...] [PRIVATE_DEPENDS ...]): a static
# library of the folder it is declared in: its public headers under include/PREFIX/,
# included as "PREFIX/name.h", its sources and private headers under src/. Only
# targets that link it get its include/ folder, so an include of a layer the target
# does not depend on fails to compile: that keeps the layering honest.
# shapetools_program(NAME SOURCES ... DEPENDS ...): a program, built into BUILD/bin/ and
# installed to bin/ (none in the browser page's build, SHAPETOOLS_WEB).
#
# shapetools_run(NAME SOURCES ... DEPENDS ...): the run of a program (all but its
# main.cpp), a static library the program and its tests link; its headers lie
# beside its sources and are included by their bare names.

add_library(shapetools_build INTERFACE)
set(shapetools_gnu_like "$<CXX_COMPILER_ID:GNU,Clang,AppleClang>")
target_compile_options(shapetools_build INTERFACE
  "$<${shapetools_gnu_like}:-Wall;-Wextra;-Wpedantic;-Wshadow;-Wconversion;-Wno-sign-conversion>"
  "$<$<CXX_COMPILER_ID:MSVC>:/W4>"
  "$<$<AND:$<BOOL:${SHAPETOOLS_WERROR}>,${shapetools_gnu_like}>:-Werror>"
  "$<$<AND:$<BOOL:${SHAPETOOLS_WERROR}>,$<CXX_COMPILER_ID:MSVC>>:/WX>")
if(MINGW)
  # No link time in the executables: two builds of one commit are the same bytes.
  target_link_options(shapetools_build INTERFACE -Wl,--no-insert-timestamp)
endif()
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
  cmake_parse_arguments(LIB "" "" "SOURCES;DEPENDS;PRIVATE_DEPENDS" ${ARGN})
  list(TRANSFORM LIB_SOURCES PREPEND src/)
  add_library(${name} STATIC ${LIB_SOURCES})
  target_include_directories(${name}
    PUBLIC $<BUILD_INTERFACE:${CMAKE_CURRENT_SOURCE_DIR}/include>
    PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${LIB_DEPENDS}
    PRIVATE $<BUILD_INTERFACE:shapetools_build> ${LIB_PRIVATE_DEPENDS})
endfunction()

function(shapetools_program name)
  if(SHAPETOOLS_WEB)
    return()  # the browser page's build makes libraries only
  endif()
  cmake_parse_arguments(PROG "" "" "SOURCES;DEPENDS" ${ARGN})
  if(WIN32 AND CMAKE_RC_COMPILER)
    # The application manifest: long paths (packaging/windows/shptools.manifest).
    list(APPEND PROG_SOURCES ${PROJECT_SOURCE_DIR}/packaging/windows/manifest.rc)
  endif()
  add_executable(${name} ${PROG_SOURCES})
  # All four side by side in the build, as they are installed: BUILD/bin/NAME.
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bin)
  target_link_libraries(${name} PRIVATE shapetools_build ${PROG_DEPENDS})
  install(TARGETS ${name})
endfunction()

function(shapetools_run name)
  cmake_parse_arguments(RUN "" "" "SOURCES;DEPENDS" ${ARGN})
  add_library(${name} STATIC ${RUN_SOURCES})
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${RUN_DEPENDS} PRIVATE shapetools_build)
endfunction()
