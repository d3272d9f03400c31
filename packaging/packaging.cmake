# Install rules for the documentation, and the Debian package of the program: `cpack -G DEB` in a build
# directory (`make package` does it in a build with Debian's hardening flags).
include(GNUInstallDirs)
set(UAINFLECT_HOMEPAGE https://github.com/uainflect/ua-inflect)
set(UAINFLECT_MAINTAINER "The ua-inflect developers <ua-inflect@users.noreply.github.com>")

# The newest changelog entry names the version being built.
file(STRINGS ${PROJECT_SOURCE_DIR}/packaging/changelog changelog_head LIMIT_COUNT 1)
if(NOT changelog_head MATCHES "^ua-inflect \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "packaging/changelog starts with '${changelog_head}', not version ${PROJECT_VERSION}")
endif()

# Debian wants the changelog and the manual page compressed with gzip -9n (no name, no time stamp, so
# that the package is reproducible).
find_program(GZIP gzip REQUIRED)
set(UAINFLECT_DOC_DIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/ua-inflect)
set(compressed)
foreach(source IN ITEMS changelog ua-inflect.1)
  set(gz ${CMAKE_CURRENT_BINARY_DIR}/packaging/${source}.gz)
  add_custom_command(OUTPUT ${gz}
    COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/packaging/${source}
            ${CMAKE_CURRENT_BINARY_DIR}/packaging/${source}
    COMMAND ${GZIP} -9nf ${CMAKE_CURRENT_BINARY_DIR}/packaging/${source}
    DEPENDS ${PROJECT_SOURCE_DIR}/packaging/${source}
    VERBATIM)
  list(APPEND compressed ${gz})
endforeach()
add_custom_target(uainflect_compressed_docs ALL DEPENDS ${compressed})
install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright DESTINATION ${UAINFLECT_DOC_DIR})
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/packaging/changelog.gz DESTINATION ${UAINFLECT_DOC_DIR})
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/packaging/ua-inflect.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ua-inflect)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The ua-inflect developers")
set(CPACK_PACKAGE_CONTACT "${UAINFLECT_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
# Debian's extended description: lines of at most 80 characters; CPack indents them by one space.
set(CPACK_PACKAGE_DESCRIPTION [=[A desktop tool for Japanese-speaking learners of Ukrainian. Type a Ukrainian
word and it fetches the word's inflection table from an online dictionary of
the Ukrainian language: the declension of a noun, adjective or pronoun, or the
conjugation of a verb. The table is shown as a uniform five-column grid, and
every grammar term in it carries its Japanese name in fullwidth parentheses,
so that a learner reads однина（単数） or називний（主格）.
A clipboard watch puts copied words into the word field, and a double-click
copies a cell. The tool keeps no files, settings or history.]=])
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${UAINFLECT_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${UAINFLECT_HOMEPAGE})
set(CPACK_DEBIAN_PACKAGE_SECTION education)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The shared libraries come from dpkg-shlibdeps; the rest is what the program needs at run time but
# does not link: the fonts the grid is drawn with and the certificate store for HTTPS. Qt's Wayland
# platform plugin is a separate package; without it the program runs through XWayland. Without hunspell-uk's
# morphology dictionary the program offers no dictionary forms for a word it did not find.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "ca-certificates, fonts-liberation2 | fonts-liberation, fonts-noto-cjk | fonts-ipafont-gothic")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-wayland, hunspell-uk")
# A stripped program in the package. No -dbgsym package: CMake 3.25's CPACK_DEBIAN_DEBUGINFO_PACKAGE writes
# absolute staging paths into its md5sums and gives it no copyright or changelog.
set(CPACK_STRIP_FILES ON)
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/packaging/strip-comment.cmake)
include(CPack)
