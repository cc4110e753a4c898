# What the Windows ZIP holds (cpack -G ZIP in build/windows, see cmake/packaging.cmake): the three
# programs at its top, README.txt for Windows users, the examples, and the manual pages rendered
# as HTML by groff (cmake/man-html).
install(TARGETS rux2tov cif2rux tov2cif RUNTIME DESTINATION . COMPONENT programs)
# Notepad and cmd's type show either line end; CR LF is the one every Windows tool takes.
configure_file(${PROJECT_SOURCE_DIR}/docs/windows/README.txt ${CMAKE_BINARY_DIR}/README.txt
  @ONLY NEWLINE_STYLE CRLF)
install(FILES ${CMAKE_BINARY_DIR}/README.txt DESTINATION . COMPONENT programs)
install(FILES examples/QUARZ.RUX examples/corundum.cif examples/SOURCES DESTINATION examples
  COMPONENT programs)

find_program(RUX_GROFF_HTML groff)
if(NOT RUX_GROFF_HTML)
  message(FATAL_ERROR "groff renders the manual pages of the Windows ZIP: tools/setup --windows")
endif()
set(RUX_HTML_PAGES)
foreach(page rux2tov cif2rux tov2cif)
  set(html ${CMAKE_BINARY_DIR}/manual/${page}.html)
  add_custom_command(OUTPUT ${html}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/manual
    COMMAND ${PROJECT_SOURCE_DIR}/cmake/man-html ${PROJECT_SOURCE_DIR}/docs/${page}.1 ${html}
    DEPENDS ${PROJECT_SOURCE_DIR}/docs/${page}.1 ${PROJECT_SOURCE_DIR}/cmake/man-html
    COMMENT "The manual page ${page}(1) as HTML" VERBATIM)
  list(APPEND RUX_HTML_PAGES ${html})
endforeach()
add_custom_target(manual_html ALL DEPENDS ${RUX_HTML_PAGES})
install(FILES ${RUX_HTML_PAGES} DESTINATION manual COMPONENT programs)
