# SPDX-FileCopyrightText: 2026 the xyz authors
# SPDX-License-Identifier: MIT

# The tools whose output the build reads (the linker's map, nm, objdump,
# readelf, dpkg-query, dpkg-deb, gpgv, ...) write it in the C locale,
# whatever the builder's: the readers know the English text, and a
# translated map or version line would be read as another. Included by
# CMakeLists.txt, for the tools that configure runs, and by each script
# that cpack or the release command runs.
set(ENV{LC_ALL} C)
unset(ENV{LANGUAGE})
# The same, for a command that the build runs later in the builder's own
# environment: the link that writes the map.
set(XYZ_IN_C_LOCALE ${CMAKE_COMMAND} -E env LC_ALL=C --unset=LANGUAGE)
