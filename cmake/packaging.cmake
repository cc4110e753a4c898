# Packages. Debian packages from the default build: `cpack -G DEB` in build/default makes
# rux2tov_VERSION_ARCH.deb (the programs, their man pages and completions) and, with the Python
# module built, python3-rux2tov_VERSION_ARCH.deb (the module for Debian's Python).
set(CPACK_PACKAGE_NAME rux2tov)
set(CPACK_PACKAGE_VENDOR "rux2tov developers")
set(CPACK_PACKAGE_CONTACT "rux2tov developers <rux2tov@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "crystal-structure files to fixed-column target files")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})

if(WIN32)
  # The Windows build's package: cpack -G ZIP in build/windows makes
  # rux2tov-VERSION-windows-x86_64.zip, one folder of that name holding what
  # cmake/windows-package.cmake installs.
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME rux2tov-${PROJECT_VERSION}-windows-x86_64)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
  set(CPACK_ARCHIVE_COMPONENT_INSTALL OFF)
  set(CPACK_COMPONENTS_ALL programs)
  include(CPack)
  return()
endif()
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)

set(CPACK_DEBIAN_PROGRAMS_PACKAGE_NAME rux2tov)
# The completions are files that bash-completion's loader reads: without it they lie unused.
set(CPACK_DEBIAN_PROGRAMS_PACKAGE_RECOMMENDS bash-completion)
set(CPACK_COMPONENT_PROGRAMS_DESCRIPTION
  "rux2tov converts a structure file (.RUX) into a fixed-column target file (.TOV); cif2rux\n\
writes structure files, and target files, from CIFs; tov2cif writes a target file back as CIF.")
if(RUX_STATIC)
  set(CPACK_DEBIAN_PROGRAMS_PACKAGE_DEPENDS "")
else()
  set(CPACK_DEBIAN_PROGRAMS_PACKAGE_SHLIBDEPS ON)
endif()
set(CPACK_COMPONENTS_ALL programs)

if(RUX_PYTHON)
  list(APPEND CPACK_COMPONENTS_ALL python)
  set(CPACK_DEBIAN_PYTHON_PACKAGE_NAME python3-rux2tov)
  set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION python)
  set(CPACK_COMPONENT_PYTHON_DESCRIPTION
    "Python module rux2tov: the conversion, the CIF import and the target reader in process.")
  # The module is built for one Python version: the package says which.
  math(EXPR RUX_PYTHON_NEXT_MINOR "${Python3_VERSION_MINOR} + 1")
  set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS
    "python3 (>= ${Python3_VERSION_MAJOR}.${Python3_VERSION_MINOR}), python3 (<< ${Python3_VERSION_MAJOR}.${RUX_PYTHON_NEXT_MINOR}), libc6, libstdc++6, zlib1g")
endif()
include(CPack)
