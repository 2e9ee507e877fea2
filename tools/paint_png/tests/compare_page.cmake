# Draws one fixture page through the test client and the testbed helper at the
# page's viewport ("<!-- viewport: WxH -->" on its first line) and a device
# pixel ratio of 1 (or N, with "<!-- viewport: WxH dpr: N -->"), with the client's input flags of an input page's
# second line ("<!-- input: --hover X,Y ; end: ... -->", the browser picture showing the end state), then compares
# the picture with the page's browser picture:
# the test fails when the client fails, when its report names an undrawn
# unit, or when fewer than 99 % of the pixels are within 8 levels.
# cmake -DCLIENT= -DHELPER= -DCOMPARE= -DBUNDLES= -DPAGE= -DOUT= -P compare_page.cmake
file(STRINGS ${PAGE} first LIMIT_COUNT 1)
if(NOT first MATCHES "viewport: ([0-9]+)x([0-9]+)")
  message(FATAL_ERROR "${PAGE}: no viewport line")
endif()
set(width ${CMAKE_MATCH_1})
set(height ${CMAKE_MATCH_2})
set(dpr 1)
if(first MATCHES "viewport: [0-9]+x[0-9]+ dpr: ([0-9]+)")
  set(dpr ${CMAKE_MATCH_1})
endif()
file(READ ${PAGE} head LIMIT 400)
set(input "")
if(head MATCHES "^[^\n]*\n<!-- input: ([^;\n]*)")
  separate_arguments(input UNIX_COMMAND "${CMAKE_MATCH_1}")
endif()
get_filename_component(name ${PAGE} NAME_WE)
get_filename_component(dir ${PAGE} DIRECTORY)
set(picture ${OUT}/${name}.png)
file(REMOVE ${picture})
# The widget's body takes the page's own margin and text size through the theme.
set(options "{\"theme\":{\"colorScheme\":\"light\",\"text\":{\"fontSize\":20,\"lineHeight\":1.2,\"padding\":\"0px\"}},\"validatedOps\":true}")
set(launch "{\"innerWidth\":${width},\"innerHeight\":${height},\"devicePixelRatio\":${dpr},\"theme\":\"light\"}")
execute_process(
  COMMAND ${CLIENT} --helper ${HELPER} --hosting --bundles ${BUNDLES} --widget ${PAGE} --launch ${launch}
          --host-options ${options} ${input} --png ${picture}
  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc TIMEOUT 120)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${name}: the client failed (${rc}):\n${err}\n${out}")
endif()
string(REGEX MATCH "wrote [^\n]*" wrote "${out}")
message(STATUS "${wrote}")
if(NOT wrote MATCHES ", all drawn$")
  message(FATAL_ERROR "${name}: the picture has units the tool did not draw:\n${err}")
endif()
execute_process(COMMAND ${COMPARE} ${dir}/${name}.chromium.png ${picture} ${OUT}/${name}.diff.png 8 0.99
  RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${name}: the picture is not close enough to its browser picture")
endif()
