# Draws one page through the test client twice, with the testbed helper (which
# makes compositing layers) and with the flatbed (whose renderer never does),
# over five frames 200 ms apart, with the pointer resting at HOVER after the
# second and a tap at TAP after the third, and asks for the same picture at
# every frame but the first (which races with the page's own start), within
# one level (a layer's group rounds anti-aliased edge pixels by one): a layer
# never changes what a widget shows.
# An input page ("<!-- input: --hover X,Y ... -->" on its second line) rests
# the pointer at its own X,Y instead, after 250 ms.
# The viewport comes from the page's first line ("<!-- viewport: WxH -->",
# optionally " dpr: N") or is 320x480 at a device pixel ratio of 1.
# cmake -DCLIENT= -DLAYERED= -DFLAT= -DCOMPARE= -DBUNDLES= -DPAGE= -DOUT= -DHOVER=X,Y -DTAP=X,Y -P layer_truth.cmake
file(STRINGS ${PAGE} first LIMIT_COUNT 1)
set(width 320)
set(height 480)
set(dpr 1)
if(first MATCHES "viewport: ([0-9]+)x([0-9]+)")
  set(width ${CMAKE_MATCH_1})
  set(height ${CMAKE_MATCH_2})
endif()
if(first MATCHES "viewport: [0-9]+x[0-9]+ dpr: ([0-9]+)")
  set(dpr ${CMAKE_MATCH_1})
endif()
set(HOVER_AT 300)
file(READ ${PAGE} head LIMIT 400)
if(head MATCHES "^[^\n]*\n<!-- input: [^;\n]*--hover ([0-9]+,[0-9]+)")
  set(HOVER ${CMAKE_MATCH_1})
  # Halfway between two frames: a short transition the hover starts ends
  # before the next frame on both helpers, not at the frame's own tick.
  set(HOVER_AT 250)
endif()
get_filename_component(name ${PAGE} NAME_WE)
set(options "{\"theme\":{\"colorScheme\":\"light\",\"text\":{\"fontSize\":20,\"lineHeight\":1.2,\"padding\":\"0px\"}},\"validatedOps\":true}")
set(launch "{\"innerWidth\":${width},\"innerHeight\":${height},\"devicePixelRatio\":${dpr},\"theme\":\"light\"}")
set(frames 5)
foreach(helper layered flat)
  if(helper STREQUAL "layered")
    set(program ${LAYERED})
  else()
    set(program ${FLAT})
  endif()
  foreach(k RANGE 1 ${frames})
    file(REMOVE ${OUT}/${name}.${helper}${k}.png)
  endforeach()
  execute_process(
    COMMAND ${CLIENT} --helper ${program} --hosting --bundles ${BUNDLES} --widget ${PAGE} --launch ${launch}
            --host-options ${options} --hover ${HOVER}@${HOVER_AT} --tap ${TAP}@500 --frames ${frames} --frame-ms 200
            --linger 400 --png ${OUT}/${name}.${helper}.png
    OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc TIMEOUT 120)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${name}: the client failed with the ${helper} helper (${rc}):\n${err}\n${out}")
  endif()
  string(REGEX MATCHALL "wrote [^\n]*" wrote "${out}")
  list(LENGTH wrote count)
  if(NOT count EQUAL frames)
    message(FATAL_ERROR "${name}: ${count} pictures with the ${helper} helper, not ${frames}:\n${out}")
  endif()
  foreach(line IN LISTS wrote)
    if(NOT line MATCHES ", all drawn$")
      message(FATAL_ERROR "${name}: a picture has units the tool did not draw: ${line}")
    endif()
  endforeach()
endforeach()
set(failed "")
foreach(k RANGE 2 ${frames})
  execute_process(COMMAND ${COMPARE} ${OUT}/${name}.flat${k}.png ${OUT}/${name}.layered${k}.png
                          ${OUT}/${name}.layers${k}.diff.png 1 1 RESULT_VARIABLE rc OUTPUT_VARIABLE line)
  message(STATUS "${line}")
  if(NOT rc EQUAL 0)
    list(APPEND failed ${k})
  endif()
endforeach()
if(failed)
  message(FATAL_ERROR "${name}: the layered picture differs from the flat one at frames ${failed}")
endif()
