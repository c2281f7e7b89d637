# Every Windows program carries its application manifest, resource 1 of type 24
# (RT_MANIFEST), with long paths enabled. windres reads the resources back out of
# the executable.
#
#   cmake -DWINDRES=... "-DPROGRAMS=a.exe;b.exe" -P check_manifest.cmake
foreach(program IN LISTS PROGRAMS)
  execute_process(COMMAND ${WINDRES} -i ${program} -O rc OUTPUT_VARIABLE rc RESULT_VARIABLE status
                  ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${program}: windres cannot read its resources: ${err}")
  endif()
  if(NOT rc MATCHES "\n1 24 [^\n]*\nBEGIN\n")
    message(FATAL_ERROR "${program}: no manifest resource (1, RT_MANIFEST):\n${rc}")
  endif()
  if(NOT rc MATCHES "<longPathAware xmlns=\"\"http://schemas.microsoft.com/SMI/2016/WindowsSettings\"\">true</longPathAware>")
    message(FATAL_ERROR "${program}: its manifest does not enable long paths:\n${rc}")
  endif()
  message(STATUS "${program}: long paths enabled in its manifest")
endforeach()
