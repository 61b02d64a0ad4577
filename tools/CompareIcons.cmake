# Draws the icons afresh into REDRAWN and fails unless they match the icons
# (and the icon theme's PNGs) kept in KEPT byte for byte, with no icon missing
# on either side.
file(REMOVE_RECURSE ${REDRAWN})
file(MAKE_DIRECTORY ${REDRAWN})
execute_process(COMMAND ${TOOL} --ico-dir ${REDRAWN} --png-dir ${REDRAWN} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "kvlicons failed: ${status}")
endif()

file(GLOB redrawn RELATIVE ${REDRAWN} ${REDRAWN}/*.ico ${REDRAWN}/kvlpowerctrl-*.png)
file(GLOB kept RELATIVE ${KEPT} ${KEPT}/*.ico ${KEPT}/kvlpowerctrl-*.png)
list(SORT redrawn)
list(SORT kept)
if(NOT redrawn STREQUAL kept)
    message(FATAL_ERROR "kvlicons draws [${redrawn}] but ${KEPT} holds [${kept}]")
endif()
if(redrawn STREQUAL "")
    message(FATAL_ERROR "kvlicons wrote no icons")
endif()

set(stale "")
foreach(name IN LISTS redrawn)
    execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${KEPT}/${name} ${REDRAWN}/${name}
                    RESULT_VARIABLE differs)
    if(NOT differs EQUAL 0)
        list(APPEND stale ${name})
    endif()
endforeach()
if(stale)
    message(FATAL_ERROR "Out of date in ${KEPT}: ${stale}. "
                        "Run: cmake --build --preset native --target icons")
endif()
message(STATUS "The icons in ${KEPT} are what kvlicons draws: ${redrawn}")
