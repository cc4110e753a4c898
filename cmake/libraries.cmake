# The system's libraries, defined once: rux_add_libraries(SUFFIX ZLIB) makes each of them named
# with SUFFIX (the programs' copies with "", the Python module's position-independent ones with
# "_pic", the fuzzers' instrumented ones with "_fuzz"), ZLIB being what the files unit of the
# importer links, and sets RUX_LIBRARIES<SUFFIX> in the caller to their names, for the copy's
# own flags. Each library links those beneath it:
#   rux_platform        the platform layer, one implementation per system (src/platform/<system>)
#   rux_numeric         the numeric fields (src/records/numeric), the standard library alone
#   rux2tov_core        the conversion, the dialogue and the record layer
#   rux_cif_import      the importer (src/cif_import): judge_cif, the names and lines of a run;
#                       gemmi and, of the conversion, its public header
#   rux_cif_import_files  the importer's reading of CIF files, plain or gzip (zlib)
#   rux_target_reading  the target-file reader (src/target_reading)
#   rux_cif_writing     a target as a CIF (src/cif_writing), on the reader and the importer
#   rux_program_support what cif2rux and tov2cif share (src/program_support), on the platform
function(rux_add_libraries suffix zlib)
  set(src ${PROJECT_SOURCE_DIR}/src)
  set(names)
  macro(rux_library name)
    add_library(${name}${suffix} STATIC ${ARGN})
    target_include_directories(${name}${suffix} PUBLIC ${src})
    list(APPEND names ${name}${suffix})
  endmacro()
  rux_library(rux_platform ${RUX_PLATFORM_SOURCES})
  rux_library(rux_numeric ${RUX_NUMERIC_SOURCES})
  rux_library(rux2tov_core ${RUX_SOURCES})
  target_link_libraries(rux2tov_core${suffix} PUBLIC rux_numeric${suffix} rux_platform${suffix})
  rux_library(rux_cif_import ${RUX_CIF_IMPORT_SOURCES})
  # gemmi formats its numbers with the C library instead of its stb copy.
  target_compile_definitions(rux_cif_import${suffix} PUBLIC USE_STD_SNPRINTF)
  target_link_libraries(rux_cif_import${suffix} PUBLIC taocpp::pegtl rux2tov_core${suffix})
  rux_library(rux_cif_import_files ${src}/cif_import/file_reading.cpp)
  target_link_libraries(rux_cif_import_files${suffix} PUBLIC rux_cif_import${suffix} ${zlib})
  rux_library(rux_target_reading ${src}/target_reading/target_reader.cpp)
  target_link_libraries(rux_target_reading${suffix} PUBLIC rux2tov_core${suffix})
  rux_library(rux_cif_writing ${RUX_CIF_WRITING_SOURCES})
  target_link_libraries(rux_cif_writing${suffix} PUBLIC rux_target_reading${suffix}
    rux_cif_import${suffix})
  rux_library(rux_program_support ${RUX_PROGRAM_SUPPORT_SOURCES})
  target_link_libraries(rux_program_support${suffix} PUBLIC rux_platform${suffix})
  set_target_properties(rux_cif_import${suffix} rux_cif_import_files${suffix}
    rux_cif_writing${suffix} PROPERTIES CXX_STANDARD ${CIF2RUX_CXX_STANDARD})
  set(RUX_LIBRARIES${suffix} ${names} PARENT_SCOPE)
endfunction()
